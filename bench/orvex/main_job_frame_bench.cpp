// Frames of the 3-D view of the main job's scenario (four satellites with orbits and ground
// tracks, a facility, an aircraft on its route, the station's glTF model and drop lines, a
// vector, an access data text) at 1280x720: built and drawn with the read-back, and recorded
// (drawn, read back, encoded to VP9), against a frame of the same view with no objects.
// Each iteration moves the animation one 60 s step, as recording a day does. Also the first
// picture of a new engine against a later one. llvmpipe and the encoder run on several
// threads: the figures are wall-clock time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "application/engine.h"
#include "base/types.h"
#include "model/scenario.h"
#include "output/video_recorder.h"
#include "view3d/gl_context.h"
#include "view3d/models.h"
#include "view3d/renderer.h"
#include "view3d/scene_builder.h"

namespace {

using namespace orvex;

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kStepS = 60;
const std::string kExamples = ORVEX_SOURCE_DIR "/examples";

// The main job's scenario, from the middle of the station's first pass over the facility; with
// `objects` false, the same view of an empty scenario.
void MakeScenario(Engine& engine, bool objects) {
    const std::string station = "*/Satellite/ORBITAL-STATION";
    const std::string commands[] = {
        "TLEFileLoad */ \"" + kExamples +
            "/satellites.tle\" PROPOn 60 CNOff NewConstellation MERGEOff",
        "New / */Facility Boulder",
        "Setposition */Facility/Boulder Geodetic 40.015 -105.27 1.655",
        "New / */Aircraft Courier",
        "Addwaypoint */Aircraft/Courier DetTimeFromVelAcc 39.86 -104.67 10.5 0.22 0",
        "Addwaypoint */Aircraft/Courier DetTimeFromVelAcc 41.14 -104.82 10.5 0.22 0",
        "Addwaypoint */Aircraft/Courier DetTimeFromVelAcc 42.87 -106.33 10.5 0.22 0",
        "Access */Facility/Boulder " + station + " On On On",
        "VO " + station + " Model On \"" + kExamples + "/models/station.gltf\"",
        "VO " + station + " ScaleModel 1.5",
        "VO " + station + " EphemDropLines Show On Interval 120 Linewidth 1",
        "VO */Facility/Boulder SetVectorAxes Add CrdnDef \"Type Vector Name ToStation "
        "ToObjectPath " +
            station +
            "\" Show On ShowName On Color 4 ShowMagnitude On MagUnit km ShowRaDec On "
            "IntervalType DuringAccess",
        "VO */Facility/Boulder SetVectorAxes Data FixVectorAxesScaleToModel On Scale 8",
        "VO */Facility/Boulder DynDataText Access \"Access\" Satellite/ORBITAL-STATION Show On "
        "Position Left 15 Bottom 100",
    };
    if (objects) {
        for (const std::string& command : commands) engine.Execute(command);
    }
    engine.Execute("VO * View Top");
    engine.Execute("VO * View Zoom Distance 24000");
    engine.Execute("Animate * SetTime \"1 Jan 2027 09:28:00.00\"");
}

// The process's resident memory, MB.
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Builds and draws one frame a step; `record`: encodes it too. The counter window_MB is what
// the window (context, textures, renderer, recorder) added to the resident memory.
void Frames(benchmark::State& state, bool objects, bool record) {
    try {
        Engine engine;
        MakeScenario(engine, objects);
        Scenario& scenario = engine.TheScenario();
        const double before = ResidentMb();
        view3d::GlContext context(kWidth, kHeight);
        view3d::Renderer renderer(context);
        view3d::ModelLibrary models;
        const auto file = std::filesystem::temp_directory_path() /
                          ("orvex-main-job-frames-" + std::to_string(::getpid()) + ".webm");
        std::optional<VideoRecorder> recorder;
        if (record) recorder.emplace(file.string(), kWidth, kHeight, 30);
        UtcSeconds t = scenario.animation.time;
        for (auto _ : state) {
            const view3d::Image image =
                renderer.Render(view3d::BuildScene(scenario, t, models, {kWidth, kHeight}));
            if (recorder) recorder->AddFrame(image.rgba);
            benchmark::DoNotOptimize(image.rgba.data());
            t += kStepS;
        }
        state.counters["window_MB"] = ResidentMb() - before;
        if (recorder) recorder->Finish();
        std::filesystem::remove(file);
    } catch (const InputError& e) {
        state.SkipWithError(e.what());
    }
}

void BM_MainJobFrame_Baseline(benchmark::State& state) {
    Frames(state, false, false);
}
BENCHMARK(BM_MainJobFrame_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainJobFrame_Drawn(benchmark::State& state) {
    Frames(state, true, false);
}
BENCHMARK(BM_MainJobFrame_Drawn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainJobFrame_Recorded(benchmark::State& state) {
    Frames(state, true, true);
}
BENCHMARK(BM_MainJobFrame_Recorded)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first picture of a new engine (the window's thread, context, textures and shaders made,
// the station's model read, the frame drawn and written as JPEG) against a later one.
void Snaps(benchmark::State& state, bool first) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("orvex-first-frame-" + std::to_string(::getpid()) + ".jpg");
    const std::string snap = "VO */ SnapFrame ToFile \"" + file.string() + "\"";
    try {
        std::optional<Engine> engine;
        if (!first) {
            engine.emplace();
            MakeScenario(*engine, true);
            engine->Execute(snap);
        }
        for (auto _ : state) {
            if (first) {
                state.PauseTiming();
                engine.emplace();
                MakeScenario(*engine, true);
                state.ResumeTiming();
            }
            engine->Execute(snap);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    std::filesystem::remove(file);
}

void BM_FirstSnapFrame_Baseline(benchmark::State& state) {
    Snaps(state, false);
}
BENCHMARK(BM_FirstSnapFrame_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstSnapFrame_NewEngine(benchmark::State& state) {
    Snaps(state, true);
}
BENCHMARK(BM_FirstSnapFrame_NewEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
