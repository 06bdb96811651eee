#pragma once
// An offscreen OpenGL 3.3 core context through EGL on Mesa's surfaceless platform, drawing
// into a framebuffer object with colour and depth. Current on the thread that made it.
#include <cstdint>
#include <vector>

#include "view3d/framebuffer.h"
#include "view3d/render_surface.h"

namespace orvex::view3d {

// The largest side of a surface: above every frame size a recording takes (7680 x 4320).
inline constexpr int kMaxSurfaceSide = 8192;

class GlContext : public RenderSurface {
  public:
    // Throws InputError ("no OpenGL context: EGL_NOT_INITIALIZED") where none can be made,
    // and for a side outside 1 to kMaxSurfaceSide.
    explicit GlContext(int width = 1280, int height = 720);
    ~GlContext() override;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    int Width() const noexcept override { return width_; }
    int Height() const noexcept override { return height_; }

    // Makes the context current on this thread and binds its framebuffer and viewport.
    void Bind() override;
    // The framebuffer as RGBA bytes, rows top first.
    std::vector<std::uint8_t> ReadPixels() override;

  private:
    void Release() noexcept;

    int width_;
    int height_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    Framebuffer buffers_;
};

}  // namespace orvex::view3d
