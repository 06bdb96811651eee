#pragma once
// Draws a scene of the 3-D view into a GlContext's framebuffer: the Earth as a textured
// sphere, points and line strips, all in km in an Earth-centred frame.
#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"
#include "view3d/gl_context.h"
#include "view3d/image.h"

namespace orvex::view3d {

// Debian's xplanet-images: an equirectangular day picture, 2048 x 1024.
inline constexpr const char* kEarthTexturePath = "/usr/share/xplanet/images/earth.jpg";

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct ScenePoint {
    Vec3 position_km;
    Rgb8 colour;
    float size_px = 6;
};

struct SceneLine {
    std::vector<Vec3> points_km;
    Rgb8 colour;
};

struct SceneCamera {
    Vec3 position_km{42000, 0, 0};
    Vec3 target_km;
    Vec3 up{0, 0, 1};
    double vertical_fov_deg = 45;
};

struct Scene {
    SceneCamera camera;
    std::vector<ScenePoint> points;
    std::vector<SceneLine> lines;
    bool earth = true;
    // The Earth-fixed frame's turn about Z from the scene's frame (e.g. the Earth rotation
    // angle for an inertial scene), rad.
    double earth_rotation_rad = 0;
    // The Earth's colour without its texture and in flat mode.
    Rgb8 earth_colour{40, 80, 160};
    Rgb8 background{0, 0, 0};
    // For tests: no texture, no lighting, each item in its exact colour.
    bool flat = false;
};

class Renderer {
  public:
    // A texture that is missing or unreadable leaves the Earth in its plain colour.
    explicit Renderer(GlContext& context, const std::string& texture_path = kEarthTexturePath);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool HasTexture() const noexcept { return texture_ != 0; }

    // Throws InputError for a camera that sees nothing (target at its position, up along the
    // view, field of view outside 0 to 180 degrees, a coordinate not finite).
    void Draw(const Scene& scene);
    Image Render(const Scene& scene);
    // Refuses an unknown extension before drawing.
    void Snapshot(const Scene& scene, const std::string& path);

  private:
    GlContext& context_;
    unsigned earth_program_ = 0;
    unsigned item_program_ = 0;
    unsigned sphere_vao_ = 0;
    unsigned sphere_vbo_ = 0;
    unsigned sphere_ibo_ = 0;
    int sphere_indices_ = 0;
    unsigned item_vao_ = 0;
    unsigned item_vbo_ = 0;
    unsigned texture_ = 0;
};

}  // namespace orvex::view3d
