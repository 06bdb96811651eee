#pragma once
// Draws a scene of the 3-D view onto a render surface: the Earth as a textured sphere lit by
// the Sun, points, lines, meshes, labels and texts.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "view3d/image.h"
#include "view3d/render_surface.h"
#include "view3d/scene.h"

namespace orvex::view3d {

// Debian's xplanet-images: equirectangular day and night pictures, 2048 x 1024.
inline constexpr const char* kEarthTexturePath = "/usr/share/xplanet/images/earth.jpg";
inline constexpr const char* kNightTexturePath = "/usr/share/xplanet/images/night.jpg";

// Where a point of the scene lands on a picture of width x height pixels: x from the left,
// y from the top, in pixels; nullopt behind the camera. Throws InputError for a camera that
// sees nothing, as Draw does.
std::optional<std::pair<double, double>> ProjectToPixel(const Scene& scene, int width, int height,
                                                        Vec3 point_km);

class MeshCache;
class TextOverlay;

class Renderer {
  public:
    // A texture that is missing or unreadable leaves the Earth in its plain colour; a night
    // picture that is missing leaves the night side dark.
    explicit Renderer(RenderSurface& surface, const std::string& texture_path = kEarthTexturePath,
                      const std::string& night_path = kNightTexturePath);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool HasTexture() const noexcept { return texture_ != 0; }
    bool HasNightTexture() const noexcept { return night_texture_ != 0; }

    // Throws InputError, before drawing, for a camera that sees nothing (target at its
    // position, up along the view, field of view outside 0 to 180 degrees, a coordinate not
    // finite), and for any item of the scene that cannot be drawn as scene.h describes it (a
    // mesh index out of range, mesh axes zero, parallel or not finite, a text size outside 1
    // to 500 pixels, a number not finite). Meshes are uploaded once per Mesh object.
    void Draw(const Scene& scene);
    Image Render(const Scene& scene);
    // Refuses an unknown extension before drawing.
    void Snapshot(const Scene& scene, const std::string& path);

  private:
    void Release() noexcept;

    RenderSurface& context_;
    unsigned earth_program_ = 0;
    unsigned item_program_ = 0;
    unsigned sphere_vao_ = 0;
    unsigned sphere_vbo_ = 0;
    unsigned sphere_ibo_ = 0;
    int sphere_indices_ = 0;
    unsigned item_vao_ = 0;
    unsigned item_vbo_ = 0;
    unsigned texture_ = 0;
    unsigned night_texture_ = 0;
    unsigned line_program_ = 0;
    unsigned mesh_program_ = 0;
    std::unique_ptr<MeshCache> meshes_;
    std::unique_ptr<TextOverlay> overlay_;
};

}  // namespace orvex::view3d
