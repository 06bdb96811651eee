#pragma once
// Where the 3-D view draws: an offscreen framebuffer or a shown window. The renderer binds
// it, draws, and reads its pixels back the same way for both.
#include <cstdint>
#include <vector>

namespace orvex::view3d {

class RenderSurface {
  public:
    virtual ~RenderSurface() = default;
    virtual int Width() const noexcept = 0;
    virtual int Height() const noexcept = 0;
    // Makes the surface's context current on this thread and binds its framebuffer and
    // viewport.
    virtual void Bind() = 0;
    // What was drawn, as RGBA bytes, rows top first.
    virtual std::vector<std::uint8_t> ReadPixels() = 0;
};

}  // namespace orvex::view3d
