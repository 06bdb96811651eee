/*
 * Makes, reads back and deletes an offscreen render target: a framebuffer object with an RGBA8
 * colour and a 24-bit depth renderbuffer. The names travel in a plain struct without a destructor,
 * so whoever holds one must pass it to DeleteFramebuffer. The calls act on the current context,
 * which must be the one the names belong to.
 */
#include "view3d/framebuffer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>
#include <string>

#include "base/types.h"

namespace orvex::view3d {

Framebuffer MakeFramebuffer(int width, int height) {
    Framebuffer b;
    glGenFramebuffers(1, &b.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, b.framebuffer);
    glGenRenderbuffers(1, &b.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, b.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.colour);
    glGenRenderbuffers(1, &b.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, b.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, b.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // The caller gets no Framebuffer when this throws, so the names have to be deleted here.
        DeleteFramebuffer(b);
        throw InputError("no OpenGL context: the framebuffer of " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels is incomplete");
    }
    glViewport(0, 0, width, height);
    return b;
}

void DeleteFramebuffer(Framebuffer& b) noexcept {
    if (b.depth != 0) glDeleteRenderbuffers(1, &b.depth);
    if (b.colour != 0) glDeleteRenderbuffers(1, &b.colour);
    if (b.framebuffer != 0) glDeleteFramebuffers(1, &b.framebuffer);
    // Zeroed names make a second call do nothing.
    b = {};
}

std::vector<std::uint8_t> ReadFramebuffer(const Framebuffer& b, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, b.framebuffer);
    const auto row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height));
    // Rows are packed without padding, as the row arithmetic here expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    // GL counts rows from the bottom; pictures from the top.
    std::vector<std::uint8_t> pixels(bottom_up.size());
    for (int y = 0; y < height; ++y) {
        // With height 3, picture row 0 comes from GL row 2 and row 2 from GL row 0.
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * row,
                    bottom_up.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    }
    return pixels;
}

}  // namespace orvex::view3d
