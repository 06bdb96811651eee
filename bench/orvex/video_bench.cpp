// The cost of recording one 1280x720 frame (RGBA to YUV, encoding, writing) for VP9 and H.264,
// against copying the frame's bytes, the least a recorder must do with each frame. The
// encoders run on several threads: their figures are wall-clock time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/types.h"
#include "output/video_recorder.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 8;

// Frames of a view in motion: a gradient sky and a square crossing it.
std::vector<std::vector<std::uint8_t>> Frames() {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int f = 0; f < kFrames; ++f) {
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                const bool square = x >= 100 + 40 * f && x < 300 + 40 * f && y >= 200 && y < 400;
                p[0] = static_cast<std::uint8_t>(square ? 250 : x * 255 / kWidth);
                p[1] = static_cast<std::uint8_t>(square ? 200 : y * 255 / kHeight);
                p[2] = static_cast<std::uint8_t>(square ? 40 : 128 + (x + y + f) % 64);
                p[3] = 255;
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

void BM_VideoFrame1280x720_Baseline(benchmark::State& state) {
    const auto frames = Frames();
    std::vector<std::uint8_t> copy(frames[0].size());
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& frame = frames[i++ % frames.size()];
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VideoFrame1280x720_Baseline)->Unit(benchmark::kMillisecond);

void Record(benchmark::State& state, const char* extension) {
    const auto frames = Frames();
    const auto file = std::filesystem::temp_directory_path() /
                      ("orvex-video-bench-" + std::to_string(::getpid()) + extension);
    try {
        orvex::VideoRecorder recorder(file.string(), kWidth, kHeight, 30);
        std::size_t i = 0;
        for (auto _ : state) recorder.AddFrame(frames[i++ % frames.size()]);
        recorder.Finish();
    } catch (const orvex::InputError& e) {
        state.SkipWithError(e.what());
    }
    std::filesystem::remove(file);
}

void BM_VideoFrame1280x720_Vp9(benchmark::State& state) {
    Record(state, ".webm");
}
BENCHMARK(BM_VideoFrame1280x720_Vp9)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrame1280x720_H264(benchmark::State& state) {
    Record(state, ".mp4");
}
BENCHMARK(BM_VideoFrame1280x720_H264)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
