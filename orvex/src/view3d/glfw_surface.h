#pragma once
// A shown window of the 3-D view: a GLFW window with an OpenGL 3.3 core context, drawn into
// through a framebuffer object of the frame's size that Present copies onto the window. Every
// call belongs to the thread that made it (the window's render thread).
#include <cstdint>
#include <string>
#include <vector>

#include "view3d/framebuffer.h"
#include "view3d/render_surface.h"

struct GLFWwindow;

namespace orvex::view3d {

class GlfwSurface : public RenderSurface {
  public:
    // Throws InputError "no display to show the 3-D window on: <why>" where DISPLAY is not
    // set, GLFW cannot start or the window or its context cannot be made.
    GlfwSurface(int width, int height, const std::string& title);
    ~GlfwSurface() override;
    GlfwSurface(const GlfwSurface&) = delete;
    GlfwSurface& operator=(const GlfwSurface&) = delete;

    int Width() const noexcept override { return width_; }
    int Height() const noexcept override { return height_; }
    void Bind() override;
    std::vector<std::uint8_t> ReadPixels() override;

    // Copies what was drawn onto the window, shows it and handles the window's events.
    void Present();
    // Handles the window's events without drawing.
    void PollEvents();
    // Whether the window's close button was pressed.
    bool CloseRequested() const;

  private:
    void Release() noexcept;

    int width_;
    int height_;
    GLFWwindow* window_ = nullptr;
    Framebuffer buffers_;
};

}  // namespace orvex::view3d
