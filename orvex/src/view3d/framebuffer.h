#pragma once
// A framebuffer object with colour and depth, the pictures of both kinds of render surface
// are drawn into; made and read in the context current on the calling thread.
#include <cstdint>
#include <vector>

namespace orvex::view3d {

struct Framebuffer {
    unsigned framebuffer = 0;
    unsigned colour = 0;
    unsigned depth = 0;
};

// Throws InputError ("no OpenGL context: the framebuffer of W x H pixels is incomplete"),
// having deleted what it made.
Framebuffer MakeFramebuffer(int width, int height);
void DeleteFramebuffer(Framebuffer& buffers) noexcept;
// The framebuffer's pixels as RGBA bytes, rows top first.
std::vector<std::uint8_t> ReadFramebuffer(const Framebuffer& buffers, int width, int height);

}  // namespace orvex::view3d
