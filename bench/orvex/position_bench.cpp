// Position through Telvane against the engine's own work for the same answer: the element
// set's propagation and the frame conversions of one position record. The ratio shows what
// the command channel, the reply text and Telvane's record add.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "automation/automation.h"
#include "earth/frames.h"
#include "propagators/sgp4.h"
#include "propagators/tle.h"
#include "telvane/connect.h"
#include "time/time_text.h"

namespace {

constexpr char kStation[] =
    "STATION-1\n"
    "1 90001U 27001A   27001.00000000  .00012000  00000-0  21000-3 0  9999\n"
    "2 90001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1007\n";

// One day at one-minute steps, cycled through.
std::vector<orvex::UtcSeconds> Times() {
    std::vector<orvex::UtcSeconds> times;
    for (int i = 0; i < 1440; ++i) times.push_back(orvex::UtcFromCalendar(2027, 1, 1) + 60.0 * i);
    return times;
}

void BM_PositionThroughTelvane_Baseline(benchmark::State& state) {
    const orvex::Sgp4 model(orvex::ReadTleText(kStation, "bench").front());
    const auto times = Times();
    std::size_t i = 0;
    for (auto _ : state) {
        const orvex::UtcSeconds t = times[i++ % times.size()];
        benchmark::DoNotOptimize(orvex::MakePositionRecord({model.At(t), orvex::Frame::Teme}, t));
    }
}
BENCHMARK(BM_PositionThroughTelvane_Baseline);

void BM_PositionThroughTelvane(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / "orvex-position-bench.tle";
    std::ofstream(file) << kStation;
    telvane::Connect connect;
    connect.LoadOrvex();
    std::string serr;
    if (!connect.TLEFileLoad(file.string(), true, 60, "", "", false, false, serr)) {
        state.SkipWithError("the element set did not load");
        return;
    }
    std::vector<std::string> texts;
    for (orvex::UtcSeconds t : Times()) texts.push_back(orvex::FormatUtcgText(t));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            connect.Position("*/Satellite/STATION-1", serr, texts[i++ % texts.size()]));
    }
    if (!serr.empty()) state.SkipWithError(serr.c_str());
    std::filesystem::remove(file);
}
BENCHMARK(BM_PositionThroughTelvane);

}  // namespace
