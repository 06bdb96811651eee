#pragma once
// The 3-D window of one application. Every OpenGL call happens on the window's own render
// thread, made with the first picture asked for (so nothing else of the engine waits for
// OpenGL); callers on any thread hand it scenes, plain data, and wait for the pictures. It
// draws offscreen, or into a shown window where a display allows one, and records frames
// into a video file. The render thread takes no lock of the caller's, so a caller may hold
// its own while it waits.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "output/video_recorder.h"
#include "view3d/image.h"
#include "view3d/scene.h"
#include "view3d/scene_builder.h"

namespace orvex::view3d {

class Window {
  public:
    Window();
    // Finishes an open recording (discarding it if that fails) and stops the render thread.
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The scene drawn at `size`: also on the shown window while there is one. Throws
    // InputError "no OpenGL context: …" where none can be made, and as Renderer::Draw.
    Image Render(const Scene& scene, PictureSize size);
    // Refuses an unknown extension before drawing; the whole file or none.
    void Snapshot(const Scene& scene, PictureSize size, const std::string& path);

    // Shows the window at `size` (made again at another size). Throws InputError "no display
    // to show the 3-D window on: …" where there is none; drawing offscreen goes on.
    void Show(PictureSize size);
    // Hides the window, as its close button does; the pictures are drawn offscreen again.
    void Hide();
    bool Shown() const noexcept { return shown_.load(std::memory_order_acquire); }
    // Hands the scene to the shown window without waiting for it to be drawn; a scene not
    // drawn yet is replaced by the next. Nothing happens while the window is not shown.
    void Present(Scene scene, PictureSize size);

    // Opens a recording of frames of `size` at `rate` frames a second (VideoRecorder's
    // checks); refused while one is open.
    void StartRecording(const std::string& path, PictureSize size, double rate);
    // Draws the scene at the recording's size and adds it; nothing while not recording. A
    // frame that fails stops the recording, discards its file and throws InputError
    // "recording stopped: …".
    void RecordFrame(const Scene& scene);
    // Writes the whole file and closes the recording; nothing while not recording. A failure
    // discards the file and throws InputError; the recording is closed either way.
    void FinishRecording();
    // Closes the recording without writing its file.
    void DiscardRecording() noexcept;
    bool Recording() const;

  private:
    struct Gl;
    using Task = std::function<void(Gl&)>;

    // Runs the work on the render thread and waits for it, rethrowing what it threw.
    void Call(const Task& work);
    void Loop();

    mutable std::mutex mutex_;  // the render thread's queue
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::optional<std::pair<Scene, PictureSize>> presented_;
    bool stopping_ = false;
    std::thread thread_;
    std::atomic<bool> shown_{false};

    mutable std::mutex recorder_mutex_;
    std::unique_ptr<VideoRecorder> recorder_;
};

}  // namespace orvex::view3d
