/*
 * Runs all drawing of the 3-D view on one render thread and lets other threads use it. Render,
 * Show and Hide queue a task through Call and wait for its result, while Present leaves a scene in
 * a single slot and returns. Loop takes both under mutex_, releases the lock and works on the
 * thread's own Gl, which holds the current surface and its renderer. Recording sits on top: frames
 * are drawn through Render and passed to the recorder, which recorder_mutex_ guards. Where both
 * mutexes are needed, recorder_mutex_ is taken first, and the render thread takes only mutex_.
 */
#include "view3d/window.h"

#include <chrono>
#include <exception>
#include <future>

#include "view3d/gl_context.h"
#include "view3d/glfw_surface.h"
#include "view3d/renderer.h"
#include "view3d/snapshot.h"

namespace orvex::view3d {

static_assert(kMaxVideoWidth <= kMaxSurfaceSide && kMaxVideoHeight <= kMaxSurfaceSide,
              "every frame size a recording takes can be drawn");
namespace {

// How often a shown window handles its events while nothing is drawn.
constexpr auto kEventInterval = std::chrono::milliseconds(15);
constexpr const char* kTitle = "Orvex 3-D view";

}  // namespace

// What lives on the render thread: one surface at a time (an offscreen context or the shown
// window, never both current on the thread) and its renderer.
struct Window::Gl {
    explicit Gl(std::atomic<bool>& flag) : shown_flag(flag) {}

    std::atomic<bool>& shown_flag;  // whether `shown` is there, for other threads
    std::unique_ptr<GlContext> offscreen;
    std::unique_ptr<GlfwSurface> shown;
    std::unique_ptr<Renderer> renderer;

    static bool Fits(const RenderSurface& surface, PictureSize size) {
        return surface.Width() == size.width && surface.Height() == size.height;
    }

    // The renderer goes first, while the surface it was made on still exists.
    void Drop() noexcept {
        renderer.reset();
        shown.reset();
        shown_flag.store(false, std::memory_order_release);
        offscreen.reset();
    }

    void MakeShown(PictureSize size) {
        // The old surface is gone before the new one is made. If making the window throws, shown
        // stays empty and the flag false, so the next picture is drawn offscreen.
        Drop();
        shown = std::make_unique<GlfwSurface>(size.width, size.height, kTitle);
        shown_flag.store(true, std::memory_order_release);
    }

    // The renderer of a surface of `size`: the shown window's while there is one.
    Renderer& For(PictureSize size) {
        if (shown) {
            if (!Fits(*shown, size)) MakeShown(size);
        } else if (!offscreen || !Fits(*offscreen, size)) {
            Drop();
            offscreen = std::make_unique<GlContext>(size.width, size.height);
        }
        // Missing after a change of surface, since Drop clears it, or when making it threw last
        // time.
        if (!renderer) {
            renderer =
                shown ? std::make_unique<Renderer>(*shown) : std::make_unique<Renderer>(*offscreen);
        }
        return *renderer;
    }
};

Window::Window() = default;

Window::~Window() {
    {
        // The recording is closed before the thread is told to stop, and the lock is released
        // before the join.
        const std::lock_guard lock(recorder_mutex_);
        if (recorder_) {
            try {
                recorder_->Finish();
            } catch (const std::exception&) {
                // The recorder discards what it could not finish.
            }
            recorder_.reset();
        }
    }
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so that Loop cannot check it, miss the change and then sleep through
        // the notification.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Must not be called from the render thread, which would wait for a task only it can run.
void Window::Call(const Task& work) {
    std::promise<void> done;
    std::future<void> result = done.get_future();
    {
        const std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread(&Window::Loop, this);
        // Capturing by reference holds because this call does not return until the task has set
        // its result or exception.
        tasks_.push_back([&](Gl& gl) {
            try {
                work(gl);
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
    }
    wake_.notify_all();
    result.get();
}

void Window::Loop() {
    Gl gl(shown_);
    // The shown window's close button hides it.
    const auto handle_close = [&] {
        if (gl.shown && gl.shown->CloseRequested()) gl.Drop();
    };
    std::unique_lock lock(mutex_);
    for (;;) {
        if (tasks_.empty() && !presented_ && !stopping_) {
            if (gl.shown) {
                // The timeout keeps the window's events handled while nothing is asked for. Waking
                // with no work is harmless: the pass below finds nothing to draw.
                wake_.wait_for(lock, kEventInterval);
            } else {
                wake_.wait(lock);
            }
        }
        // Tasks already queued are run before the thread ends, so no caller is left waiting on its
        // future.
        if (tasks_.empty() && !presented_ && stopping_) break;
        // The work is moved out and run unlocked, so other threads can queue more while a picture
        // is being drawn.
        std::deque<Task> tasks = std::move(tasks_);
        tasks_.clear();
        std::optional<std::pair<Scene, PictureSize>> presented = std::move(presented_);
        presented_.reset();
        lock.unlock();
        for (const Task& task : tasks) task(gl);
        // Checked after the tasks, because one of them may have hidden the window; the scene is
        // then dropped.
        if (presented && gl.shown) {
            try {
                gl.For(presented->second).Draw(presented->first);
                if (gl.shown) gl.shown->Present();
            } catch (const std::exception&) {
                // Nobody waits for a presented scene; the next one is drawn afresh.
            }
        }
        if (gl.shown) gl.shown->PollEvents();
        handle_close();
        lock.lock();
    }
    lock.unlock();
    gl.Drop();
}

Image Window::Render(const Scene& scene, PictureSize size) {
    Image image;
    Call([&](Gl& gl) {
        image = gl.For(size).Render(scene);
        if (gl.shown) gl.shown->Present();
    });
    return image;
}

void Window::Snapshot(const Scene& scene, PictureSize size, const std::string& path) {
    SnapshotFormatOf(path);
    WriteSnapshot(path, Render(scene, size));
}

void Window::Show(PictureSize size) {
    Call([&](Gl& gl) {
        if (gl.shown && Gl::Fits(*gl.shown, size)) return;
        gl.MakeShown(size);
    });
}

void Window::Hide() {
    // Also avoids starting the render thread just to hide a window that was never there.
    if (!Shown()) return;
    Call([&](Gl& gl) {
        if (gl.shown) gl.Drop();
    });
}

void Window::Present(Scene scene, PictureSize size) {
    if (!Shown()) return;
    {
        const std::lock_guard lock(mutex_);
        // Replaces a scene still waiting: if three arrive during one slow draw, only the third is
        // drawn next.
        presented_.emplace(std::move(scene), size);
    }
    wake_.notify_all();
}

void Window::StartRecording(const std::string& path, PictureSize size, double rate) {
    const std::lock_guard lock(recorder_mutex_);
    if (recorder_) throw InputError("a recording is open already (to " + recorder_->Path() + ")");
    recorder_ = std::make_unique<VideoRecorder>(path, size.width, size.height, rate);
}

void Window::RecordFrame(const Scene& scene) {
    const std::lock_guard lock(recorder_mutex_);
    if (!recorder_) return;
    try {
        // The recorder's lock is held across the drawing, so the recording cannot be finished,
        // discarded or replaced before its frame is added.
        const Image image = Render(scene, {recorder_->Width(), recorder_->Height()});
        recorder_->AddFrame(image.rgba);
    } catch (const InputError& e) {
        recorder_.reset();
        throw InputError(std::string("recording stopped: ") + e.what());
    }
}

void Window::FinishRecording() {
    const std::lock_guard lock(recorder_mutex_);
    if (!recorder_) return;
    // Taken out of the member first, so the recording counts as closed even when Finish throws.
    const std::unique_ptr<VideoRecorder> recorder = std::move(recorder_);
    recorder->Finish();
}

void Window::DiscardRecording() noexcept {
    const std::lock_guard lock(recorder_mutex_);
    recorder_.reset();
}

bool Window::Recording() const {
    const std::lock_guard lock(recorder_mutex_);
    return recorder_ != nullptr;
}

}  // namespace orvex::view3d
