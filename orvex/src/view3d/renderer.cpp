/*
 * Draws a scene of Earth, points, lines, meshes and text with OpenGL onto a RenderSurface. Draw
 * takes the path of a frame: it checks the camera, binds the surface, validates the scene and
 * fetches its meshes through Prepare, fits the depth range to the contents, then draws Earth,
 * points, lines, opaque meshes, translucent meshes and text in that order. Bad input is refused
 * with InputError before the picture is cleared. Matrices are combined in double precision and
 * narrowed to float only when handed to the shaders. The GL objects belong to the surface's
 * context, so it has to be current whenever they are made, used or deleted.
 */
#include "view3d/renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "base/angles.h"
#include "base/files.h"
#include "earth/earth.h"
#include "view3d/gl_program.h"
#include "view3d/mesh_cache.h"
#include "view3d/snapshot.h"
#include "view3d/text_overlay.h"

namespace orvex::view3d {
namespace {

// Column-major, as GL reads it.
using Mat4 = std::array<double, 16>;

// Returns a * b, the matrix that applies b first and then a. Element (row r, column c) sits at
// index c * 4 + r, so projection * view is written Multiply(projection, view).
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

// Narrowing comes last, after the products: rounding the factors first would lose the small
// differences between large scene coordinates.
std::array<float, 16> ToFloat(const Mat4& m) {
    std::array<float, 16> f{};
    for (std::size_t i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    return f;
}

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Builds the world-to-view matrix: the camera ends up at the origin looking along -z, with x to
// the right and y up. The up vector need not be unit length or square to the view, since it only
// fixes the side direction and u is rebuilt from that.
Mat4 LookAt(const SceneCamera& camera) {
    const Vec3 view = camera.target_km - camera.position_km;
    // Tested before the lengths, because a NaN length would pass the <= 0 test below and spread
    // through the matrix.
    if (!Finite(camera.position_km) || !Finite(camera.target_km) || !Finite(camera.up)) {
        throw InputError("the 3-D camera has a coordinate that is not a finite number");
    }
    if (Norm(view) <= 0) throw InputError("the 3-D camera looks at its own position");
    const Vec3 f = view / Norm(view);
    const Vec3 side = Cross(f, camera.up);
    // Norm(side) is the length of up times the sine of its angle to the view, so dividing out that
    // length makes the limit an angle of about 1e-9 radians, however long up is.
    if (Norm(camera.up) <= 0 || Norm(side) <= 1e-9 * Norm(camera.up)) {
        throw InputError("the 3-D camera's up direction is zero or along its view");
    }
    const Vec3 s = side / Norm(side);
    const Vec3 u = Cross(s, f);
    const Vec3 e = camera.position_km;
    // The rows of the rotation are s, u and -f, laid out here by columns. The last column moves
    // the eye to the origin: for a point at e, each row's dot product cancels against its own
    // translation.
    return {s.x, u.x, -f.x, 0, s.y,        u.y,        -f.y,      0,
            s.z, u.z, -f.z, 0, -Dot(s, e), -Dot(u, e), Dot(f, e), 1};
}

// Maps view depth -near to -1 and -far to 1 after the divide by w, where w is the distance along
// the view. With near 1 and far 2, m[10] is -3 and m[14] is -4: z = -1 gives -1 / 1 = -1, and z =
// -2 gives 2 / 2 = 1.
Mat4 Perspective(double fov_deg, double aspect, double near, double far) {
    // Written as a negated range so that a NaN angle, which fails both comparisons, is refused
    // too.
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

// A mesh's placement: model coordinates to the scene's, axes scaled by scale_km.
struct Placement {
    // Includes the scale and the position, unlike axes, which stay unit length so that they can
    // turn normals.
    Mat4 model{};
    // The turn of model directions into the scene's frame, columns x, y, z.
    std::array<Vec3, 3> axes{};
};

// Turns a mesh's position, two axes and scale into a right-handed frame. The z axis is kept
// exactly and x gives way: z = (0, 0, 1) with x = (1, 0, 1) yields x = (1, 0, 0) and y = (0, 1,
// 0).
Placement Place(const SceneMesh& item) {
    if (!Finite(item.position_km) || !Finite(item.x_axis) || !Finite(item.z_axis) ||
        !std::isfinite(item.scale_km) || !std::isfinite(item.alpha)) {
        throw InputError(
            "a mesh of the 3-D scene has a place, axis, scale or alpha that is not "
            "a finite number");
    }
    if (!(item.scale_km > 0)) throw InputError("a mesh of the 3-D scene has a scale not above 0");
    if (Norm(item.z_axis) <= 0 || Norm(item.x_axis) <= 0) {
        throw InputError("a mesh of the 3-D scene has a zero axis");
    }
    const Vec3 z = item.z_axis / Norm(item.z_axis);
    const Vec3 x_in = item.x_axis / Norm(item.x_axis);
    // x is made orthogonal to z; along z it gives no direction at all.
    const Vec3 x_off = x_in - Dot(x_in, z) * z;
    // Both inputs are unit vectors here, so the length left over is the sine of the angle between
    // them and the limit does not depend on how long the given axes were.
    if (Norm(x_off) <= 1e-9) throw InputError("a mesh of the 3-D scene has its x axis along z");
    const Vec3 x = x_off / Norm(x_off);
    const Vec3 y = Cross(z, x);
    const double k = item.scale_km;
    const Vec3 p = item.position_km;
    Placement placement;
    placement.model = {k * x.x, k * x.y, k * x.z, 0, k * y.x, k * y.y, k * y.z, 0,
                       k * z.x, k * z.y, k * z.z, 0, p.x,     p.y,     p.z,     1};
    placement.axes = {x, y, z};
    return placement;
}

// A mesh of the scene ready to draw.
struct PreparedMesh {
    // Points into the scene given to Prepare, so that scene has to outlive this record.
    const SceneMesh* item = nullptr;
    // Borrowed from the mesh cache, which keeps ownership.
    const GpuMesh* gpu = nullptr;
    Placement placement;
    // Orders the translucent meshes. It is measured to the origin, not to the nearest surface, so
    // large meshes that overlap are ordered by their origins alone.
    double distance_km = 0;  // from the camera to its origin
};

// Near and far planes around what the scene holds, so the depth buffer resolves the Earth's
// surface from afar and close by.
void DepthRange(const Scene& scene, const std::vector<const PreparedMesh*>& meshes, double& near,
                double& far) {
    const Vec3 eye = scene.camera.position_km;
    double closest = 1e300;
    double farthest = 0;
    auto take = [&](Vec3 p, double radius) {
        // Positions of points and line vertices are tested here rather than in Prepare, still
        // ahead of the first clear.
        if (!Finite(p)) throw InputError("a point of the 3-D scene is not a finite number");
        const double d = Norm(p - eye);
        // A camera inside a mesh's bounding sphere would give a negative distance, so it counts as
        // 0.
        closest = std::min(closest, std::max(d - radius, 0.0));
        farthest = std::max(farthest, d + radius);
    };
    for (const auto& point : scene.points) take(point.position_km, 0);
    for (const auto& line : scene.lines) {
        for (const auto& p : line.points_km) take(p, 0);
    }
    for (const PreparedMesh* mesh : meshes) {
        take(mesh->item->position_km, mesh->item->scale_km * mesh->gpu->radius);
    }
    // The nearest the surface can be is the camera's height above it, or its depth below when the
    // camera is inside. The farthest is the opposite side of the sphere.
    if (scene.earth) {
        closest = std::min(closest, std::abs(Norm(eye) - kWgs84EquatorialRadiusKm));
        farthest = std::max(farthest, Norm(eye) + kWgs84EquatorialRadiusKm);
    }
    if (farthest <= 0) farthest = 1;
    far = farthest * 1.5 + 1;
    // Near is half the closest distance, with floors that keep it above 0 and bound far / near at
    // 1e7. With the Earth alone seen from 42164 km out, closest is about 35786 and farthest about
    // 48542, giving near 17893 and far 72814.
    near = std::max({closest * 0.5, far * 1e-7, 1e-4});
}

// How far below the drawn sphere an anchor still counts as on the ground: more than the
// WGS-84 ellipsoid's depth at the poles.
constexpr double kGroundToleranceKm = 25;

// Whether the straight way from the camera to `anchor` passes through the Earth. An anchor on
// the ground below the sphere (a place near a pole) is tested against the sphere through it.
bool HiddenByEarth(Vec3 eye, Vec3 anchor) {
    // Solves for where the ray from the eye enters and leaves the sphere and compares those
    // distances with the anchor's. From (10000, 0, 0), an anchor at the far side (-6378, 0, 0) has
    // t_in near 3622 against a length of 16378 and is hidden.
    const double below = kWgs84EquatorialRadiusKm - Norm(anchor);
    // An anchor this deep counts as buried and needs no ray. One at a pole, about 21.4 km below
    // the drawn sphere, goes on to the test with a smaller sphere.
    if (below > kGroundToleranceKm) return true;
    // The tiny shrink, some 6 mm on the Earth's radius, keeps an anchor lying on the surface from
    // being hidden by the very point it marks, as rounding could otherwise make t_in fall just
    // short of length.
    const double radius = std::min(kWgs84EquatorialRadiusKm, Norm(anchor)) * (1 - 1e-9);
    const Vec3 d = anchor - eye;
    const double length = Norm(d);
    // An anchor at the eye has no direction to divide out and nothing in between.
    if (length <= 0) return false;
    const Vec3 u = d / length;
    const double b = Dot(eye, u);
    const double c = Dot(eye, eye) - radius * radius;
    // The distances are the roots of t * t + 2 * b * t + c = 0. A discriminant of 0 or less means
    // that the line misses the sphere or only grazes it.
    const double disc = b * b - c;
    if (disc <= 0) return false;
    const double t_in = -b - std::sqrt(disc);
    const double t_out = -b + std::sqrt(disc);
    // The stretch inside the sphere must overlap the way from eye to anchor: a sphere wholly
    // behind the eye has t_out <= 0, and one beyond the anchor has t_in >= length.
    return t_out > 0 && t_in < length;
}

// The Earth: a unit sphere scaled and turned by `model`. Mode 0 is flat colour, 1 the lit
// texture, 2 the lit plain colour. Lit from the Sun where sun_lit is set, with the night
// picture on the dark side past a soft terminator; else from the camera.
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

// The normal is normalised here since the model matrix has scaled it by the Earth's radius. The
// terminator blends over a sine of sun height from -0.1 to 0.1, about 6 degrees either side; at
// exactly 0 the two shades mix half and half. The sun vector must already be unit length, in scene
// coordinates.
const char* kEarthFragment = R"(#version 330 core
in vec3 world;
in vec3 normal;
in vec2 tex_uv;
uniform int mode;
uniform vec3 colour;
uniform vec3 eye;
uniform int sun_lit;
uniform vec3 sun;
uniform int has_night;
uniform sampler2D day;
uniform sampler2D night;
out vec4 fragment;
const float ambient = 0.06;
void main() {
    if (mode == 0) {
        fragment = vec4(colour, 1.0);
        return;
    }
    vec3 base = mode == 1 ? texture(day, tex_uv).rgb : colour;
    vec3 n = normalize(normal);
    if (sun_lit == 0) {
        float light = 0.3 + 0.7 * max(dot(n, normalize(eye - world)), 0.0);
        fragment = vec4(base * light, 1.0);
        return;
    }
    float d = dot(n, sun);
    float day_side = smoothstep(-0.1, 0.1, d);
    vec3 dark = base * ambient + (has_night == 1 ? texture(night, tex_uv).rgb : vec3(0.0));
    vec3 lit = base * (ambient + (1.0 - ambient) * max(d, 0.0));
    fragment = vec4(mix(dark, lit, day_side), 1.0);
})";

// Points and line strips: each vertex with its colour, and its point size or line width.
const char* kItemVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in float size;
uniform mat4 view_projection;
out Item {
    vec4 colour;
    float size;
} item;
void main() {
    item.colour = colour;
    item.size = size;
    gl_PointSize = size;
    gl_Position = view_projection * vec4(position, 1.0);
})";

// Serves both points and lines: the interface is matched by the block name Item, so the geometry
// shader's output block has to keep that name and its members. Alpha is written as 1 whatever the
// vertex holds.
const char* kItemFragment = R"(#version 330 core
in Item {
    vec4 colour;
    float size;
} item;
out vec4 fragment;
void main() { fragment = vec4(item.colour.rgb, 1.0); })";

// Line strips: each segment widened on the screen into a quad of the line's width in pixels,
// centred on where the segment projects and cut where it comes nearer than the near plane.
const char* kLineGeometry = R"(#version 330 core
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
uniform vec2 viewport;
uniform float near_w;
in Item {
    vec4 colour;
    float size;
} item[];
out Item {
    vec4 colour;
    float size;
} widened;
void main() {
    vec4 a = gl_in[0].gl_Position;
    vec4 b = gl_in[1].gl_Position;
    if (a.w < near_w && b.w < near_w) return;
    if (a.w < near_w) a = mix(a, b, (near_w - a.w) / (b.w - a.w));
    else if (b.w < near_w) b = mix(b, a, (near_w - b.w) / (a.w - b.w));
    vec2 pa = a.xy / a.w * viewport * 0.5;
    vec2 pb = b.xy / b.w * viewport * 0.5;
    float len = length(pb - pa);
    vec2 along = len > 1e-4 ? (pb - pa) / len : vec2(1.0, 0.0);
    float half_width = 0.5 * item[0].size;
    // Square ends half a width long close the joints between segments.
    vec2 across = vec2(-along.y, along.x) * half_width;
    vec2 cap = along * half_width;
    vec2 to_ndc = 2.0 / viewport;
    widened.colour = item[0].colour;
    widened.size = item[0].size;
    gl_Position = vec4(a.xy + (across - cap) * to_ndc * a.w, a.zw);
    EmitVertex();
    gl_Position = vec4(a.xy + (-across - cap) * to_ndc * a.w, a.zw);
    EmitVertex();
    gl_Position = vec4(b.xy + (across + cap) * to_ndc * b.w, b.zw);
    EmitVertex();
    gl_Position = vec4(b.xy + (-across + cap) * to_ndc * b.w, b.zw);
    EmitVertex();
    EndPrimitive();
})";

// Meshes: positions in model coordinates, matrices made in double precision relative to the
// camera. Lambert lighting in view space, both faces lit; without normals each triangle's
// own, from the screen-space derivatives of its model positions.
const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 colour;
uniform mat4 model_view_projection;
uniform mat4 model_view;
uniform mat3 normal_to_view;
out vec3 model_position;
out vec3 view_position;
out vec3 view_normal;
out vec3 vertex_colour;
void main() {
    model_position = position;
    view_position = (model_view * vec4(position, 1.0)).xyz;
    view_normal = normal_to_view * normal;
    vertex_colour = colour;
    gl_Position = model_view_projection * vec4(position, 1.0);
})";

// Lighting runs from 0.25 of the base colour edge-on or turned away to the full colour facing the
// light. A normal facing away from the eye is flipped, which lights both sides, and a zero one
// falls back to the view's z axis to avoid normalising nothing. The sun vector is expected in view
// space, unlike in the Earth's shader.
const char* kMeshFragment = R"(#version 330 core
in vec3 model_position;
in vec3 view_position;
in vec3 view_normal;
in vec3 vertex_colour;
uniform int flat_colour;
uniform int has_normals;
uniform int has_colours;
uniform vec3 colour;
uniform float alpha;
uniform int sun_lit;
uniform vec3 sun;
uniform mat3 normal_to_view;
out vec4 fragment;
const float ambient = 0.25;
void main() {
    if (flat_colour == 1) {
        fragment = vec4(colour, 1.0);
        return;
    }
    vec3 base = has_colours == 1 ? vertex_colour : colour;
    vec3 n = has_normals == 1
                 ? view_normal
                 : normal_to_view * cross(dFdx(model_position), dFdy(model_position));
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, 1.0);
    vec3 to_eye = normalize(-view_position);
    if (dot(n, to_eye) < 0.0) n = -n;
    vec3 light = sun_lit == 1 ? sun : to_eye;
    fragment = vec4(base * (ambient + (1.0 - ambient) * max(dot(n, light), 0.0)), alpha);
})";

// One vertex of the shared point and line buffer. The attribute pointers set in the constructor
// read this layout, so a change to the fields must be matched there and in kItemVertex.
struct ItemVertex {
    float x, y, z;
    std::uint8_t r, g, b, a;
    float size;
};

// The position on the unit sphere doubles as the surface normal; u and v are the texture
// coordinates.
struct SphereVertex {
    float x, y, z, u, v;
};

// The grid has one more row and column of vertices than of cells: 65 by 129 vertices, and 64 * 128
// * 6 = 49152 indices.
constexpr int kLatitudeRings = 64;
constexpr int kLongitudeSegments = 128;
// Line widths are clamped to this range in Draw before they reach the geometry shader.
constexpr float kMinLineWidthPx = 1;
constexpr float kMaxLineWidthPx = 16;

// Rows of the texture run from the north pole down; columns east from longitude -180.
void BuildSphere(std::vector<SphereVertex>& vertices, std::vector<GLuint>& indices) {
    for (int i = 0; i <= kLatitudeRings; ++i) {
        const double v = static_cast<double>(i) / kLatitudeRings;
        const double lat = kPi / 2 - v * kPi;
        // The last column repeats the first in place but has u = 1 instead of 0. Sharing the
        // vertices would make the last cells run from u = 127/128 back to 0 and squeeze the whole
        // picture into them.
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
            // a is the cell's north-west corner and b the one south of it. The first cell has a =
            // 0 and b = 129, giving triangles (0, 129, 1) and (1, 129, 130). At the poles one of
            // the two has no area.
            const GLuint a = i * row + j;
            const GLuint b = a + row;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
}

// The picture at `path` as a mipmapped texture, or 0 where the file is missing or unreadable.
unsigned LoadTexture(const std::string& path) {
    Image picture;
    try {
        picture = DecodeJpeg(ReadWholeFile(path, std::size_t{64} << 20));
    } catch (const InputError&) {
        // A picture that cannot be had is not an error: 0 is GL's name for no texture, and Draw
        // turns to plain colour or leaves the night side without lights.
        return 0;
    }
    if (picture.width <= 0 || picture.height <= 0) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, picture.rgba.data());
    // Has to follow the upload of level 0, from which the smaller levels are made; the minifying
    // filter below needs the whole chain.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Repeating in longitude lets filtering blend across the seam at 180 degrees, while clamping
    // in latitude keeps the north edge from mixing with the south.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Like the other setters, this writes to the program in use, so glUseProgram must have been called
// with the same program. A name the linked program lacks gives location -1, which GL ignores
// without an error.
void SetMatrix(unsigned program, const char* name, const std::array<float, 16>& m) {
    glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, m.data());
}

void SetVector(unsigned program, const char* name, Vec3 v) {
    glUniform3f(glGetUniformLocation(program, name), static_cast<float>(v.x),
                static_cast<float>(v.y), static_cast<float>(v.z));
}

// Scales bytes to the range 0 to 1, so 255 becomes exactly 1.
void SetColour(unsigned program, const char* name, Rgb8 c) {
    glUniform3f(glGetUniformLocation(program, name), c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

// The rotation part of a column-major matrix applied to v.
Vec3 Turn(const Mat4& m, Vec3 v) {
    // The translation in the last column is left out, which is right for directions such as the
    // Sun's and a mesh's axes but not for positions.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// Everything of the scene checked, and the meshes uploaded, before anything is drawn.
struct Prepared {
    std::vector<PreparedMesh> opaque;
    std::vector<PreparedMesh> translucent;  // farthest first
    // Entries hold pointers to strings in the scene, not copies, so the scene must stay unchanged
    // until the overlay is drawn.
    std::vector<OverlayText> texts;
    // Unit length when set; when empty, the shaders light from the camera instead.
    std::optional<Vec3> sun;
};

// Meshes that would not show and labels that are hidden or behind the camera are left out, so Draw
// can go through the result without testing again.
Prepared Prepare(const Scene& scene, MeshCache& cache, int width, int height) {
    if (!std::isfinite(scene.earth_rotation_rad)) {
        throw InputError("the Earth's rotation angle is not a finite number");
    }
    Prepared prepared;
    if (scene.sun_direction) {
        const Vec3 sun = *scene.sun_direction;
        if (!Finite(sun) || Norm(sun) <= 0) {
            throw InputError("the direction to the Sun is zero or not a finite number");
        }
        prepared.sun = sun / Norm(sun);
    }
    for (const auto& point : scene.points) {
        // Only finiteness is checked, since Draw clamps the size to its range. std::clamp would
        // let a NaN through, because comparisons with it are false.
        if (!std::isfinite(point.size_px)) {
            throw InputError("the size of a point of the 3-D scene is not a finite number");
        }
    }
    for (const auto& line : scene.lines) {
        if (!std::isfinite(line.width_px)) {
            throw InputError("the width of a line of the 3-D scene is not a finite number");
        }
    }
    const Vec3 eye = scene.camera.position_km;
    for (const auto& item : scene.meshes) {
        PreparedMesh mesh{&item, nullptr, Place(item), Norm(item.position_km - eye)};
        mesh.gpu = &cache.Get(item.mesh);
        // A mesh that is fully transparent or has no triangles is still validated and fetched, but
        // is not drawn and does not widen the depth range.
        if (item.alpha <= 0 || mesh.gpu->index_count == 0) continue;
        (item.alpha < 1 ? prepared.translucent : prepared.opaque).push_back(mesh);
    }
    // Stable, so meshes at equal distance keep their scene order and do not swap from one frame to
    // the next.
    std::stable_sort(
        prepared.translucent.begin(), prepared.translucent.end(),
        [](const PreparedMesh& a, const PreparedMesh& b) { return a.distance_km > b.distance_km; });
    for (const auto& label : scene.labels) {
        if (!Finite(label.anchor_km)) {
            throw InputError("the anchor of the label \"" + label.text +
                             "\" is not a finite number");
        }
        CheckText(label.text, label.dx_px, label.dy_px, label.size_px, "the label");
        // Tested only when the Earth is drawn. Labels are laid over the finished picture without a
        // depth test against it, so this takes the place of one.
        if (scene.earth && HiddenByEarth(eye, label.anchor_km)) continue;
        const auto at = ProjectToPixel(scene, width, height, label.anchor_km);
        if (!at) continue;
        // Offsets are added in pixels after projection, so they do not shrink with distance.
        // Positive dy_px moves the label down, as rows count from the top.
        prepared.texts.push_back({&label.text, at->first + label.dx_px, at->second + label.dy_px,
                                  label.colour, label.size_px});
    }
    for (const auto& text : scene.texts) {
        CheckText(text.text, text.x_px, text.y_px, text.size_px, "the text");
        prepared.texts.push_back({&text.text, text.x_px, text.y_px, text.colour, text.size_px});
    }
    return prepared;
}

}  // namespace

// Follows the same view and projection as Draw, so a label lands on what it marks. Pixels are
// measured from the top left corner: in an 800 by 600 picture the camera's target maps to (400,
// 300). Points outside the picture still get coordinates, which may be negative or beyond its
// size.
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
    // The fourth coordinate is the distance along the view direction, so a point beside or behind
    // the camera has no place on the picture. Dividing by a negative value would mirror it into
    // view.
    if (!(clip[3] > 0)) return std::nullopt;
    const double x = clip[0] / clip[3];
    const double y = clip[1] / clip[3];
    return std::pair{(x + 1) / 2 * width, (1 - y) / 2 * height};
}

Renderer::Renderer(RenderSurface& context, const std::string& texture_path,
                   const std::string& night_path)
    : context_(context) {
    // The context has to be current before the first program is linked, and it stays so for the
    // buffers and textures below.
    context_.Bind();
    try {
        earth_program_ = LinkProgram(kEarthVertex, kEarthFragment);
        item_program_ = LinkProgram(kItemVertex, kItemFragment);
        line_program_ = LinkProgram(kItemVertex, kItemFragment, kLineGeometry);
        mesh_program_ = LinkProgram(kMeshVertex, kMeshFragment);
        overlay_ = std::make_unique<TextOverlay>();
    } catch (...) {
        // A constructor that throws never has its destructor run, so what was made so far is
        // released by hand. Ids not yet made must be 0 for this, as GL ignores 0 when deleting.
        Release();
        throw;
    }
    meshes_ = std::make_unique<MeshCache>();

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
    // The index buffer binding is recorded in the vertex array, so this must come while
    // sphere_vao_ is bound; Draw then binds the vertex array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sphere_ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SphereVertex),
                          reinterpret_cast<const void*>(offsetof(SphereVertex, u)));

    // The item buffer gets its layout here and its contents in each Draw. The vertex array
    // remembers the buffer's name, so refilling the buffer leaves these pointers valid.
    glGenVertexArrays(1, &item_vao_);
    glBindVertexArray(item_vao_);
    glGenBuffers(1, &item_vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, item_vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ItemVertex), nullptr);
    glEnableVertexAttribArray(1);
    // Normalised, so the shader sees the four colour bytes as values from 0 to 1.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ItemVertex),
                          reinterpret_cast<const void*>(offsetof(ItemVertex, r)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(ItemVertex),
                          reinterpret_cast<const void*>(offsetof(ItemVertex, size)));
    glBindVertexArray(0);

    texture_ = LoadTexture(texture_path);
    night_texture_ = LoadTexture(night_path);
}

// Needs the context current. The ids are not reset, so it may run just once per renderer: from the
// constructor when that fails, or else from the destructor. The null checks cover a constructor
// that failed before the overlay or cache existed.
void Renderer::Release() noexcept {
    if (meshes_) meshes_->Clear();
    if (overlay_) overlay_->Free();
    if (night_texture_ != 0) glDeleteTextures(1, &night_texture_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    glDeleteBuffers(1, &item_vbo_);
    glDeleteVertexArrays(1, &item_vao_);
    glDeleteBuffers(1, &sphere_ibo_);
    glDeleteBuffers(1, &sphere_vbo_);
    glDeleteVertexArrays(1, &sphere_vao_);
    for (const unsigned program : {mesh_program_, line_program_, item_program_, earth_program_}) {
        if (program != 0) glDeleteProgram(program);
    }
}

Renderer::~Renderer() {
    try {
        context_.Bind();
    } catch (const InputError&) {
        // Without the surface's own context, delete calls would have no context or would hit
        // objects of the same number in another one.
        return;
    }
    Release();
}

// The camera is checked before the surface is bound, and the rest of the scene before the clear,
// so a refused scene leaves the last picture's pixels as they were.
void Renderer::Draw(const Scene& scene) {
    const int width = context_.Width();
    const int height = context_.Height();
    const Mat4 view = LookAt(scene.camera);
    Perspective(scene.camera.vertical_fov_deg, 1, 1, 2);  // refuses a bad field of view early
    context_.Bind();
    // Swept before Prepare takes pointers from the cache, and not again until the frame is done
    // with them.
    meshes_->Sweep();
    const Prepared prepared = Prepare(scene, *meshes_, width, height);
    double near = 0;
    double far = 0;
    // Points into the vectors of prepared, which is const and so cannot move its elements while
    // these are in use.
    std::vector<const PreparedMesh*> meshes;
    for (const auto* group : {&prepared.opaque, &prepared.translucent}) {
        for (const auto& mesh : *group) meshes.push_back(&mesh);
    }
    DepthRange(scene, meshes, near, far);
    const Mat4 projection =
        Perspective(scene.camera.vertical_fov_deg, static_cast<double>(width) / height, near, far);
    const Mat4 view_projection_d = Multiply(projection, view);
    const auto view_projection = ToFloat(view_projection_d);

    // The state is set anew for each frame rather than assumed, since other drawing in the same
    // context may have changed it.
    glDisable(GL_BLEND);
    // Both faces are drawn: the mesh shader lights either side, and neither the sphere nor the
    // meshes have to keep a winding order.
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // Must precede the clear, because glClear leaves the depth buffer alone while depth writes are
    // off.
    glDepthMask(GL_TRUE);
    // Nothing of the scene is cut at the near and far planes.
    glEnable(GL_DEPTH_CLAMP);
    // Without this GL ignores the gl_PointSize that the item shader writes.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glClearColor(scene.background.r / 255.0f, scene.background.g / 255.0f,
                 scene.background.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (scene.earth) {
        const double c = std::cos(scene.earth_rotation_rad);
        const double s = std::sin(scene.earth_rotation_rad);
        const double r = kWgs84EquatorialRadiusKm;
        // A turn about the z axis times the Earth's radius, by columns. At angle 0 longitude 0
        // lies along +x; a quarter turn brings it to +y.
        const auto model =
            ToFloat({c * r, s * r, 0, 0, -s * r, c * r, 0, 0, 0, 0, r, 0, 0, 0, 0, 1});
        const int mode = scene.flat ? 0 : texture_ != 0 ? 1 : 2;
        glUseProgram(earth_program_);
        SetMatrix(earth_program_, "view_projection", view_projection);
        SetMatrix(earth_program_, "model", model);
        glUniform1i(glGetUniformLocation(earth_program_, "mode"), mode);
        SetColour(earth_program_, "colour", scene.earth_colour);
        SetVector(earth_program_, "eye", scene.camera.position_km);
        glUniform1i(glGetUniformLocation(earth_program_, "sun_lit"), prepared.sun ? 1 : 0);
        // The fallback direction only gives the uniform a value; with sun_lit at 0 the shader
        // returns before reading it.
        SetVector(earth_program_, "sun", prepared.sun.value_or(Vec3{1, 0, 0}));
        glUniform1i(glGetUniformLocation(earth_program_, "has_night"), night_texture_ != 0);
        glUniform1i(glGetUniformLocation(earth_program_, "day"), 0);
        glUniform1i(glGetUniformLocation(earth_program_, "night"), 1);
        // The night picture goes on unit 1 and the day picture on unit 0, matching the sampler
        // values above. Ending with unit 0 leaves the usual unit active for later texture calls.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, night_texture_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glBindVertexArray(sphere_vao_);
        glDrawElements(GL_TRIANGLES, sphere_indices_, GL_UNSIGNED_INT, nullptr);
    }

    // Points and lines share one buffer, points first, so that a single upload serves both
    // programs.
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
    // Taken before the lines are added: it is both the number of points and the index of the first
    // line vertex.
    const auto point_count = static_cast<GLsizei>(items.size());
    for (const auto& line : scene.lines) {
        const float width_px = std::clamp(line.width_px, kMinLineWidthPx, kMaxLineWidthPx);
        for (const auto& p : line.points_km) items.push_back(vertex(p, line.colour, width_px));
    }
    if (!items.empty()) {
        glBindVertexArray(item_vao_);
        glBindBuffer(GL_ARRAY_BUFFER, item_vbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(items.size() * sizeof(ItemVertex)),
                     items.data(), GL_STREAM_DRAW);
        if (point_count > 0) {
            glUseProgram(item_program_);
            SetMatrix(item_program_, "view_projection", view_projection);
            glDrawArrays(GL_POINTS, 0, point_count);
        }
        glUseProgram(line_program_);
        SetMatrix(line_program_, "view_projection", view_projection);
        glUniform2f(glGetUniformLocation(line_program_, "viewport"), static_cast<float>(width),
                    static_cast<float>(height));
        // Clip-space w is the distance along the view, so the geometry shader can compare it with
        // near directly. It has to cut segments itself, since dividing by a w of 0 or below would
        // throw their ends across the screen.
        glUniform1f(glGetUniformLocation(line_program_, "near_w"), static_cast<float>(near));
        GLint first = point_count;
        for (const auto& line : scene.lines) {
            const auto count = static_cast<GLsizei>(line.points_km.size());
            // A line with fewer than two vertices has no segment to draw, yet its vertices are in
            // the buffer, so first moves past them all the same. With 3 points and lines of 4 and
            // 2 vertices, the strips start at 3 and 7.
            if (count >= 2) glDrawArrays(GL_LINE_STRIP, first, count);
            first += count;
        }
    }

    if (!prepared.opaque.empty() || !prepared.translucent.empty()) {
        glUseProgram(mesh_program_);
        glUniform1i(glGetUniformLocation(mesh_program_, "flat_colour"), scene.flat ? 1 : 0);
        glUniform1i(glGetUniformLocation(mesh_program_, "sun_lit"), prepared.sun ? 1 : 0);
        // Meshes are lit in view space, so the Sun's direction is turned into it.
        SetVector(mesh_program_, "sun", Turn(view, prepared.sun.value_or(Vec3{1, 0, 0})));
        auto draw = [&](const PreparedMesh& mesh) {
            // Multiplied in double so that the large positions of camera and mesh cancel before
            // narrowing. At 7000 km from the Earth's centre a float steps by about half a metre,
            // which would make a mesh seen close up jitter.
            const Mat4 model_view = Multiply(view, mesh.placement.model);
            SetMatrix(mesh_program_, "model_view", ToFloat(model_view));
            SetMatrix(mesh_program_, "model_view_projection",
                      ToFloat(Multiply(projection, model_view)));
            std::array<float, 9> normal_to_view{};
            for (std::size_t c = 0; c < 3; ++c) {
                // The unit axes carry no scale, and the scale is the same along all three, so this
                // rotation alone turns normals correctly without an inverse transpose.
                const Vec3 a = Turn(view, mesh.placement.axes[c]);
                normal_to_view[c * 3] = static_cast<float>(a.x);
                normal_to_view[c * 3 + 1] = static_cast<float>(a.y);
                normal_to_view[c * 3 + 2] = static_cast<float>(a.z);
            }
            glUniformMatrix3fv(glGetUniformLocation(mesh_program_, "normal_to_view"), 1, GL_FALSE,
                               normal_to_view.data());
            glUniform1i(glGetUniformLocation(mesh_program_, "has_normals"),
                        mesh.gpu->has_normals ? 1 : 0);
            glUniform1i(glGetUniformLocation(mesh_program_, "has_colours"),
                        mesh.gpu->has_colours && !scene.flat ? 1 : 0);
            SetColour(mesh_program_, "colour", mesh.item->colour);
            // Only the upper end needs a limit, as Prepare has dropped meshes with an alpha of 0
            // or less.
            glUniform1f(glGetUniformLocation(mesh_program_, "alpha"),
                        std::min(mesh.item->alpha, 1.f));
            glBindVertexArray(mesh.gpu->vao);
            glDrawElements(GL_TRIANGLES, mesh.gpu->index_count, GL_UNSIGNED_INT, nullptr);
        };
        // Opaque meshes fill the depth buffer first, so translucent ones are hidden by what stands
        // in front of them and blend over what stands behind.
        for (const auto& mesh : prepared.opaque) draw(mesh);
        if (!prepared.translucent.empty()) {
            // Behind what is opaque, over one another from the farthest; in flat mode in
            // their exact colours.
            glDepthMask(GL_FALSE);
            if (!scene.flat) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            for (const auto& mesh : prepared.translucent) draw(mesh);
            // Blending and depth writes are put back so that the text overlay does not inherit the
            // translucent pass's settings.
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    }
    glBindVertexArray(0);
    // Comes last so that text lies over the whole scene. Flat mode is passed on to it as well.
    overlay_->Draw(prepared.texts, width, height, scene.flat);
}

// Pixels are read straight after the draw, on the surface that Draw has bound, and come back as
// RGBA rows from the top.
Image Renderer::Render(const Scene& scene) {
    Draw(scene);
    return {context_.Width(), context_.Height(), context_.ReadPixels()};
}

// The path goes to SnapshotFormatOf first, so an exception from it ends the call before any
// drawing is done.
void Renderer::Snapshot(const Scene& scene, const std::string& path) {
    SnapshotFormatOf(path);
    WriteSnapshot(path, Render(scene));
}

}  // namespace orvex::view3d
