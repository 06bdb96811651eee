#pragma once
// Video files from frames given one by one as RGBA buffers: WebM with VP9 (".webm") or MP4
// with H.264 (".mp4"), encoded through libavcodec with settings chosen for speed. The file
// is written under a temporary name in the target's folder and renamed into place by Finish,
// so a recording that fails or is abandoned leaves no file (and a previous one untouched).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/graphics_state.h"

namespace orvex {

inline constexpr int kMinVideoSide = kMinFrameSide;
inline constexpr int kMaxVideoWidth = kMaxFrameWidth;
inline constexpr int kMaxVideoHeight = kMaxFrameHeight;
inline constexpr double kMaxVideoRate = kMaxFrameRate;

class VideoRecorder {
  public:
    // Opens the recording of frames of width x height pixels (even, 16..7680 x 16..4320) at
    // `rate` frames a second (0 < rate <= 240). An unknown extension, a bad size or rate, a
    // missing encoder or a folder that cannot be written throws InputError, with nothing
    // left behind.
    VideoRecorder(std::string path, int width, int height, double rate);
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;
    // Discards the recording unless finished.
    ~VideoRecorder();

    // One frame: width x height x 4 bytes (R, G, B, A), rows top first. A wrong size, or a
    // failing encoder or disk, throws InputError; after a failure the recording is discarded
    // and every further call throws.
    void AddFrame(std::span<const std::uint8_t> rgba);
    // Drains the encoder, writes the file's index and renames it into place. Throws
    // InputError on failure (the target is then untouched).
    void Finish();

    const std::string& Path() const noexcept { return path_; }
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    std::int64_t FrameCount() const noexcept { return frames_; }

  private:
    struct Av;

    [[noreturn]] void Fail(const std::string& what, int av_error);
    void Discard() noexcept;
    void Encode(bool flush);

    std::string path_;
    int width_ = 0, height_ = 0;
    std::int64_t frames_ = 0;
    bool done_ = false;
    std::unique_ptr<Av> av_;
};

}  // namespace orvex
