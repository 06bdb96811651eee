/*
 * Shows frames in a desktop window. Drawing goes to a framebuffer object of fixed size, and
 * Present copies that to the window's own framebuffer, swaps and polls events, so ReadPixels reads
 * the frame and not the window. The constructor starts GLFW and Release stops it, undoing window
 * and buffers in reverse order. Present leaves the window's framebuffer as the draw target, so
 * each new frame has to begin with Bind.
 */
#include "view3d/glfw_surface.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>

#include "base/types.h"
#include "view3d/framebuffer.h"

namespace orvex::view3d {
namespace {

[[noreturn]] void NoDisplay(const std::string& why) {
    throw InputError("no display to show the 3-D window on: " + why);
}

// GLFW's description of its last error, or `fallback`.
std::string LastGlfwError(const char* fallback) {
    // GLFW owns this text and keeps it only until the next error or termination, hence the copy
    // into a returned string.
    const char* description = nullptr;
    glfwGetError(&description);
    return description != nullptr && *description != '\0' ? description : fallback;
}

}  // namespace

GlfwSurface::GlfwSurface(int width, int height, const std::string& title)
    : width_(width), height_(height) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') NoDisplay("DISPLAY is not set");
    if (width < 1 || height < 1) NoDisplay("a window needs at least one pixel a side");
    if (glfwInit() != GLFW_TRUE) NoDisplay(LastGlfwError("GLFW cannot start"));
    // Hints stay set from one window to the next, so they are reset before this window's own are
    // given.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window_ == nullptr) {
        // Taken before glfwTerminate, which would discard the description.
        const std::string why = LastGlfwError("the window cannot be made");
        glfwTerminate();
        NoDisplay(why);
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(0);  // presenting never waits for the screen
    try {
        buffers_ = MakeFramebuffer(width, height);
    } catch (const InputError& e) {
        // The destructor will not run after a throw from here, so the window and GLFW are released
        // by hand.
        Release();
        NoDisplay(e.what());
    }
}

GlfwSurface::~GlfwSurface() {
    Release();
}

void GlfwSurface::Release() noexcept {
    if (window_ == nullptr) return;
    // The framebuffer's names exist in this window's context, so it must be current for their
    // deletion.
    glfwMakeContextCurrent(window_);
    DeleteFramebuffer(buffers_);
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
}

void GlfwSurface::Bind() {
    glfwMakeContextCurrent(window_);
    glBindFramebuffer(GL_FRAMEBUFFER, buffers_.framebuffer);
    glViewport(0, 0, width_, height_);
}

std::vector<std::uint8_t> GlfwSurface::ReadPixels() {
    Bind();
    return ReadFramebuffer(buffers_, width_, height_);
}

void GlfwSurface::Present() {
    Bind();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, buffers_.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int window_width = width_, window_height = height_;
    // This size is in pixels and may differ from the size asked for, as on a scaled desktop. A
    // 1280 x 720 frame is then stretched over, say, 1920 x 1080.
    glfwGetFramebufferSize(window_, &window_width, &window_height);
    // Linear filtering is allowed because only colour is copied; a blit that includes depth must
    // use GL_NEAREST.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, window_width, window_height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glfwSwapBuffers(window_);
    glfwPollEvents();
}

void GlfwSurface::PollEvents() {
    glfwPollEvents();
}

bool GlfwSurface::CloseRequested() const {
    // The flag changes while events are handled, so a loop that calls neither Present nor
    // PollEvents would not see the button pressed.
    return glfwWindowShouldClose(window_) == GLFW_TRUE;
}

}  // namespace orvex::view3d
