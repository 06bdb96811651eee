#include "view3d/renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "base/angles.h"
#include "base/files.h"
#include "earth/earth.h"
#include "view3d/snapshot.h"

namespace orvex::view3d {
namespace {

// Column-major, as GL reads it.
using Mat4 = std::array<double, 16>;

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 m{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    }
    return m;
}

std::array<float, 16> ToFloat(const Mat4& m) {
    std::array<float, 16> f{};
    for (std::size_t i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    return f;
}

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Mat4 LookAt(const SceneCamera& camera) {
    const Vec3 view = camera.target_km - camera.position_km;
    if (!Finite(camera.position_km) || !Finite(camera.target_km) || !Finite(camera.up)) {
        throw InputError("the 3-D camera has a coordinate that is not a finite number");
    }
    if (Norm(view) <= 0) throw InputError("the 3-D camera looks at its own position");
    const Vec3 f = view / Norm(view);
    const Vec3 side = Cross(f, camera.up);
    if (Norm(camera.up) <= 0 || Norm(side) <= 1e-9 * Norm(camera.up)) {
        throw InputError("the 3-D camera's up direction is zero or along its view");
    }
    const Vec3 s = side / Norm(side);
    const Vec3 u = Cross(s, f);
    const Vec3 e = camera.position_km;
    return {s.x, u.x, -f.x, 0, s.y,        u.y,        -f.y,      0,
            s.z, u.z, -f.z, 0, -Dot(s, e), -Dot(u, e), Dot(f, e), 1};
}

Mat4 Perspective(double fov_deg, double aspect, double near, double far) {
    if (!(fov_deg > 0 && fov_deg < 180)) {
        throw InputError("the 3-D camera's field of view must be between 0 and 180 degrees");
    }
    const double t = 1 / std::tan(Radians(fov_deg) / 2);
    Mat4 m{};
    m[0] = t / aspect;
    m[5] = t;
    m[10] = (far + near) / (near - far);
    m[11] = -1;
    m[14] = 2 * far * near / (near - far);
    return m;
}

// Near and far planes around what the scene holds, so the depth buffer resolves the Earth's
// surface from afar and close by.
void DepthRange(const Scene& scene, double& near, double& far) {
    const Vec3 eye = scene.camera.position_km;
    double closest = 1e300;
    double farthest = 0;
    auto take = [&](Vec3 p) {
        if (!Finite(p)) throw InputError("a point of the 3-D scene is not a finite number");
        const double d = Norm(p - eye);
        closest = std::min(closest, d);
        farthest = std::max(farthest, d);
    };
    for (const auto& point : scene.points) take(point.position_km);
    for (const auto& line : scene.lines) {
        for (const auto& p : line.points_km) take(p);
    }
    if (scene.earth) {
        closest = std::min(closest, std::abs(Norm(eye) - kWgs84EquatorialRadiusKm));
        farthest = std::max(farthest, Norm(eye) + kWgs84EquatorialRadiusKm);
    }
    if (farthest <= 0) farthest = 1;
    far = farthest * 1.5 + 1;
    near = std::max({closest * 0.5, far * 1e-7, 1e-4});
}

unsigned Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::array<char, 1024> log{};
        glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteShader(shader);
        throw InputError(std::string("the 3-D view's shader does not compile: ") + log.data());
    }
    return shader;
}

unsigned Link(const char* vertex, const char* fragment) {
    const GLuint v = Compile(GL_VERTEX_SHADER, vertex);
    GLuint f = 0;
    try {
        f = Compile(GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        glDeleteShader(v);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::array<char, 1024> log{};
        glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteProgram(program);
        throw InputError(std::string("the 3-D view's shaders do not link: ") + log.data());
    }
    return program;
}

// The Earth: a unit sphere scaled and turned by `model`. Mode 0 is flat colour, 1 the lit
// texture, 2 the lit plain colour; the light comes from the camera.
const char* kEarthVertex = R"(#version 330 core
layout(location = 0) in vec3 unit;
layout(location = 1) in vec2 uv;
uniform mat4 view_projection;
uniform mat4 model;
out vec3 world;
out vec3 normal;
out vec2 tex_uv;
void main() {
    vec4 p = model * vec4(unit, 1.0);
    world = p.xyz;
    normal = mat3(model) * unit;
    tex_uv = uv;
    gl_Position = view_projection * p;
})";

const char* kEarthFragment = R"(#version 330 core
in vec3 world;
in vec3 normal;
in vec2 tex_uv;
uniform int mode;
uniform vec3 colour;
uniform vec3 eye;
uniform sampler2D day;
out vec4 fragment;
void main() {
    if (mode == 0) {
        fragment = vec4(colour, 1.0);
        return;
    }
    vec3 base = mode == 1 ? texture(day, tex_uv).rgb : colour;
    float light = 0.3 + 0.7 * max(dot(normalize(normal), normalize(eye - world)), 0.0);
    fragment = vec4(base * light, 1.0);
})";

// Points and line strips: each vertex with its colour and point size.
const char* kItemVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in float size;
uniform mat4 view_projection;
out vec4 item_colour;
void main() {
    item_colour = colour;
    gl_PointSize = size;
    gl_Position = view_projection * vec4(position, 1.0);
})";

const char* kItemFragment = R"(#version 330 core
in vec4 item_colour;
out vec4 fragment;
void main() { fragment = vec4(item_colour.rgb, 1.0); })";

struct ItemVertex {
    float x, y, z;
    std::uint8_t r, g, b, a;
    float size;
};

struct SphereVertex {
    float x, y, z, u, v;
};

constexpr int kLatitudeRings = 64;
constexpr int kLongitudeSegments = 128;

// Rows of the texture run from the north pole down; columns east from longitude -180.
void BuildSphere(std::vector<SphereVertex>& vertices, std::vector<GLuint>& indices) {
    for (int i = 0; i <= kLatitudeRings; ++i) {
        const double v = static_cast<double>(i) / kLatitudeRings;
        const double lat = kPi / 2 - v * kPi;
        for (int j = 0; j <= kLongitudeSegments; ++j) {
            const double u = static_cast<double>(j) / kLongitudeSegments;
            const double lon = -kPi + u * 2 * kPi;
            vertices.push_back({static_cast<float>(std::cos(lat) * std::cos(lon)),
                                static_cast<float>(std::cos(lat) * std::sin(lon)),
                                static_cast<float>(std::sin(lat)), static_cast<float>(u),
                                static_cast<float>(v)});
        }
    }
    const GLuint row = kLongitudeSegments + 1;
    for (GLuint i = 0; i < kLatitudeRings; ++i) {
        for (GLuint j = 0; j < kLongitudeSegments; ++j) {
            const GLuint a = i * row + j;
            const GLuint b = a + row;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
}

// The texture as RGBA, or nothing where the file is missing or unreadable.
bool LoadTexture(const std::string& path, Image& image) {
    try {
        image = DecodeJpeg(ReadWholeFile(path, std::size_t{64} << 20));
        return image.width > 0 && image.height > 0;
    } catch (const InputError&) {
        return false;
    }
}

}  // namespace

std::optional<std::pair<double, double>> ProjectToPixel(const Scene& scene, int width, int height,
                                                        Vec3 point_km) {
    if (width <= 0 || height <= 0) throw InputError("a picture of the 3-D view has no pixels");
    const Mat4 view = LookAt(scene.camera);
    // The near and far planes change depth alone, not where a point lands.
    const Mat4 m = Multiply(
        Perspective(scene.camera.vertical_fov_deg, static_cast<double>(width) / height, 1, 2),
        view);
    const double p[4] = {point_km.x, point_km.y, point_km.z, 1};
    double clip[4] = {};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) clip[r] += m[k * 4 + r] * p[k];
    }
    if (!(clip[3] > 0)) return std::nullopt;
    const double x = clip[0] / clip[3];
    const double y = clip[1] / clip[3];
    return std::pair{(x + 1) / 2 * width, (1 - y) / 2 * height};
}

Renderer::Renderer(RenderSurface& context, const std::string& texture_path) : context_(context) {
    context_.Bind();
    earth_program_ = Link(kEarthVertex, kEarthFragment);
    try {
        item_program_ = Link(kItemVertex, kItemFragment);
    } catch (...) {
        glDeleteProgram(earth_program_);
        throw;
    }

    std::vector<SphereVertex> vertices;
    std::vector<GLuint> indices;
    BuildSphere(vertices, indices);
    sphere_indices_ = static_cast<int>(indices.size());
    glGenVertexArrays(1, &sphere_vao_);
    glBindVertexArray(sphere_vao_);
    glGenBuffers(1, &sphere_vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, sphere_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SphereVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &sphere_ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sphere_ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SphereVertex),
                          reinterpret_cast<const void*>(offsetof(SphereVertex, u)));

    glGenVertexArrays(1, &item_vao_);
    glBindVertexArray(item_vao_);
    glGenBuffers(1, &item_vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, item_vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ItemVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ItemVertex),
                          reinterpret_cast<const void*>(offsetof(ItemVertex, r)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(ItemVertex),
                          reinterpret_cast<const void*>(offsetof(ItemVertex, size)));
    glBindVertexArray(0);

    Image picture;
    if (LoadTexture(texture_path, picture)) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, picture.rgba.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

Renderer::~Renderer() {
    try {
        context_.Bind();
    } catch (const InputError&) {
        return;
    }
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    glDeleteBuffers(1, &item_vbo_);
    glDeleteVertexArrays(1, &item_vao_);
    glDeleteBuffers(1, &sphere_ibo_);
    glDeleteBuffers(1, &sphere_vbo_);
    glDeleteVertexArrays(1, &sphere_vao_);
    glDeleteProgram(item_program_);
    glDeleteProgram(earth_program_);
}

void Renderer::Draw(const Scene& scene) {
    if (!std::isfinite(scene.earth_rotation_rad)) {
        throw InputError("the Earth's rotation angle is not a finite number");
    }
    double near = 0;
    double far = 0;
    DepthRange(scene, near, far);
    const Mat4 view = LookAt(scene.camera);
    const Mat4 projection =
        Perspective(scene.camera.vertical_fov_deg,
                    static_cast<double>(context_.Width()) / context_.Height(), near, far);
    const auto view_projection = ToFloat(Multiply(projection, view));

    context_.Bind();
    glEnable(GL_DEPTH_TEST);
    // Nothing of the scene is cut at the near and far planes.
    glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glClearColor(scene.background.r / 255.0f, scene.background.g / 255.0f,
                 scene.background.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (scene.earth) {
        const double c = std::cos(scene.earth_rotation_rad);
        const double s = std::sin(scene.earth_rotation_rad);
        const double r = kWgs84EquatorialRadiusKm;
        const auto model =
            ToFloat({c * r, s * r, 0, 0, -s * r, c * r, 0, 0, 0, 0, r, 0, 0, 0, 0, 1});
        const int mode = scene.flat ? 0 : texture_ != 0 ? 1 : 2;
        glUseProgram(earth_program_);
        glUniformMatrix4fv(glGetUniformLocation(earth_program_, "view_projection"), 1, GL_FALSE,
                           view_projection.data());
        glUniformMatrix4fv(glGetUniformLocation(earth_program_, "model"), 1, GL_FALSE,
                           model.data());
        glUniform1i(glGetUniformLocation(earth_program_, "mode"), mode);
        glUniform3f(glGetUniformLocation(earth_program_, "colour"), scene.earth_colour.r / 255.0f,
                    scene.earth_colour.g / 255.0f, scene.earth_colour.b / 255.0f);
        const Vec3 eye = scene.camera.position_km;
        glUniform3f(glGetUniformLocation(earth_program_, "eye"), static_cast<float>(eye.x),
                    static_cast<float>(eye.y), static_cast<float>(eye.z));
        glUniform1i(glGetUniformLocation(earth_program_, "day"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glBindVertexArray(sphere_vao_);
        glDrawElements(GL_TRIANGLES, sphere_indices_, GL_UNSIGNED_INT, nullptr);
    }

    std::vector<ItemVertex> items;
    auto vertex = [](Vec3 p, Rgb8 c, float size) {
        return ItemVertex{static_cast<float>(p.x),
                          static_cast<float>(p.y),
                          static_cast<float>(p.z),
                          c.r,
                          c.g,
                          c.b,
                          255,
                          size};
    };
    for (const auto& point : scene.points) {
        items.push_back(
            vertex(point.position_km, point.colour, std::clamp(point.size_px, 1.f, 64.f)));
    }
    const auto point_count = static_cast<GLsizei>(items.size());
    for (const auto& line : scene.lines) {
        for (const auto& p : line.points_km) items.push_back(vertex(p, line.colour, 1));
    }
    if (items.empty()) return;
    glUseProgram(item_program_);
    glUniformMatrix4fv(glGetUniformLocation(item_program_, "view_projection"), 1, GL_FALSE,
                       view_projection.data());
    glBindVertexArray(item_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, item_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(items.size() * sizeof(ItemVertex)),
                 items.data(), GL_STREAM_DRAW);
    if (point_count > 0) glDrawArrays(GL_POINTS, 0, point_count);
    GLint first = point_count;
    for (const auto& line : scene.lines) {
        const auto count = static_cast<GLsizei>(line.points_km.size());
        if (count >= 2) glDrawArrays(GL_LINE_STRIP, first, count);
        first += count;
    }
    glBindVertexArray(0);
}

Image Renderer::Render(const Scene& scene) {
    Draw(scene);
    return {context_.Width(), context_.Height(), context_.ReadPixels()};
}

void Renderer::Snapshot(const Scene& scene, const std::string& path) {
    SnapshotFormatOf(path);
    WriteSnapshot(path, Render(scene));
}

}  // namespace orvex::view3d
