/*
 * Sets up OpenGL with no window: takes a process-wide EGL display, creates a context on it, makes
 * that current without a surface and gives it a framebuffer object to draw into. Drawing starts
 * with Bind, and ReadPixels binds by itself before it copies the picture out. Teardown goes
 * through Release, both from the destructor and from a constructor that fails half way. The
 * display is shared between contexts under a mutex and outlives them.
 */
#include "view3d/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

// Must come before the header, which otherwise declares only function pointer types and not the
// functions called here.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <mutex>
#include <string>

#include "base/types.h"
#include "view3d/framebuffer.h"

namespace orvex::view3d {
namespace {

const char* EglErrorName(EGLint error) {
    switch (error) {
        case EGL_SUCCESS:
            return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED:
            return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS:
            return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC:
            return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE:
            return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG:
            return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT:
            return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE:
            return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY:
            return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH:
            return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP:
            return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW:
            return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER:
            return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE:
            return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST:
            return "EGL_CONTEXT_LOST";
        default:
            return "unknown EGL error";
    }
}

[[noreturn]] void NoContext(const std::string& what) {
    throw InputError("no OpenGL context: " + what);
}

// eglGetError reports on the thread's latest EGL call and then resets, so this has to run straight
// after the call that failed, with no other EGL call between.
[[noreturn]] void NoContext() {
    NoContext(EglErrorName(eglGetError()));
}

// The surfaceless display is one per process, initialised by the first context and kept:
// terminating it unloads the driver, which costs the next context its loading again.
std::mutex display_mutex;
// Guarded by display_mutex. It is set only after eglInitialize succeeds, so a failed start is
// tried again by the next context.
bool display_ready = false;

EGLDisplay AcquireDisplay() {
    std::lock_guard lock(display_mutex);
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) NoContext();
    if (!display_ready && !eglInitialize(display, nullptr, nullptr)) NoContext();
    display_ready = true;
    return display;
}

}  // namespace

GlContext::GlContext(int width, int height) : width_(width), height_(height) {
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        throw InputError("a 3-D view of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels: each side must be 1 to " + std::to_string(kMaxSurfaceSide));
    }
    // Stands outside the try block: if it throws, this object owns nothing that needs releasing.
    display_ = AcquireDisplay();
    try {
        const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                            EGL_PBUFFER_BIT,
                                            EGL_RENDERABLE_TYPE,
                                            EGL_OPENGL_BIT,
                                            EGL_RED_SIZE,
                                            8,
                                            EGL_GREEN_SIZE,
                                            8,
                                            EGL_BLUE_SIZE,
                                            8,
                                            EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Asks for one configuration at most. The call also succeeds when none matches, which is
        // why count is tested separately.
        if (!eglChooseConfig(display_, config_attributes, &config, 1, &count)) NoContext();
        if (count < 1) NoContext("no EGL configuration draws OpenGL");
        // The API binding belongs to the thread and starts as OpenGL ES. Without this call
        // eglCreateContext would not make a desktop OpenGL context.
        if (!eglBindAPI(EGL_OPENGL_API)) NoContext();
        const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                             3,
                                             EGL_CONTEXT_MINOR_VERSION,
                                             3,
                                             EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                             EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                             EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, context_attributes);
        if (context_ == EGL_NO_CONTEXT) NoContext();
        // No surface is attached, as all drawing goes to the framebuffer object made next. That
        // needs the context to be current already.
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) NoContext();

        buffers_ = MakeFramebuffer(width, height);
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so the context is
        // given back here.
        Release();
        throw;
    }
}

GlContext::~GlContext() {
    Release();
}

void GlContext::Release() noexcept {
    if (context_ != nullptr) {
        // GL names are deleted in whichever context is current. If this one cannot be made
        // current, the delete is skipped so that it does not hit another context's objects; the
        // names then go with the context.
        if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            DeleteFramebuffer(buffers_);
        }
        // EGL puts off destroying a context while it is current, so it is detached first.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        // A null context makes a further Release skip the teardown.
        context_ = nullptr;
    }
    display_ = nullptr;
}

// Sets context, framebuffer and viewport together, because another surface or a Present on the
// same thread may have changed any of them.
void GlContext::Bind() {
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) NoContext();
    glBindFramebuffer(GL_FRAMEBUFFER, buffers_.framebuffer);
    glViewport(0, 0, width_, height_);
}

std::vector<std::uint8_t> GlContext::ReadPixels() {
    Bind();
    return ReadFramebuffer(buffers_, width_, height_);
}

}  // namespace orvex::view3d
