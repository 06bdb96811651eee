// The cost of building one frame of the 3-D view for a scenario of four satellites with orbits,
// ground tracks and drop lines, a facility, an aircraft on a route, a vector and a data text,
// against the 2-D map's scene of the same scenario at the same times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "application/engine.h"
#include "model/scenario.h"
#include "output/snapshot.h"
#include "view3d/scene_builder.h"

namespace {

// Four element sets, their nodes 40 degrees apart.
constexpr char kElementSets[] =
    "SAT-1\n"
    "1 90000U 27001A   27001.00000000  .00001000  00000-0  21000-4 0  9997\n"
    "2 90000  51.6400 100.0000 0005000  80.0000 280.1000 15.50000000  1004\n"
    "SAT-2\n"
    "1 90001U 27001A   27001.00000000  .00001000  00000-0  21000-4 0  9998\n"
    "2 90001  51.6400 140.0000 0005000  80.0000 280.1000 15.50000000  1009\n"
    "SAT-3\n"
    "1 90002U 27001A   27001.00000000  .00001000  00000-0  21000-4 0  9999\n"
    "2 90002  51.6400 180.0000 0005000  80.0000 280.1000 15.50000000  1004\n"
    "SAT-4\n"
    "1 90003U 27001A   27001.00000000  .00001000  00000-0  21000-4 0  9990\n"
    "2 90003  51.6400 220.0000 0005000  80.0000 280.1000 15.50000000  1000\n";

// The scenario that the benchmarks share, set up through text commands. Their order matters: an
// object must exist before a command names it, so the satellites are loaded and the facility and
// aircraft created before anything refers to them.
class Fixture {
  public:
    Fixture() {
        const auto file = std::filesystem::temp_directory_path() /
                          ("orvex-scene-bench-" + std::to_string(::getpid()) + ".tle");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the load command reads it.
        std::ofstream(file) << kElementSets;
        engine.Execute("TLEFileLoad */ \"" + file.string() +
                       "\" PROPOn 60 CNOff NewConstellation MERGEOff");
        std::filesystem::remove(file);
        engine.Execute("New / */Facility Base");
        engine.Execute("Setposition */Facility/Base Geodetic 40 -105 1.6");
        engine.Execute("New / */Aircraft Plane");
        engine.Execute("Addwaypoint */Aircraft/Plane DetTimeFromVelAcc 40 -100 10 0.25 0");
        engine.Execute("Addwaypoint */Aircraft/Plane DetTimeFromVelAcc 45 -80 10 0.25 0");
        engine.Execute("Addwaypoint */Aircraft/Plane DetTimeFromVelAcc 50 -20 10 0.25 0");
        engine.Execute("VO */Satellite/SAT-1 ScaleModel 2");
        // The names come from the title lines of kElementSets, so the bound must follow the number
        // of sets there.
        for (int k = 1; k <= 4; ++k) {
            engine.Execute("VO */Satellite/SAT-" + std::to_string(k) +
                           " EphemDropLines Show On Interval 300");
        }
        engine.Execute(
            "VO */Facility/Base SetVectorAxes Add CrdnDef \"Type Vector Name Link "
            "ToObjectPath Satellite/SAT-1\" ShowMagnitude On ShowRaDec On");
        // The vector and the data text both concern this pair. The access computed here is kept in
        // the scenario's `accesses`, the list that BM_SceneFrame_3dAccessNotKept empties.
        engine.Execute("Access */Facility/Base */Satellite/SAT-1 On On On");
        engine.Execute("VO */Facility/Base DynDataText Access Access Satellite/SAT-1 Show On");
    }
    orvex::Engine engine;
};

// Built on the first call, which the benchmarks make before their timed loops, so the loading is
// not measured. They must leave this scenario unchanged, or the results would depend on the order
// in which they run.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The 2-D and 3-D benchmarks both start at scenario.start and advance by this step, so frame k
// shows the same moment in each: frame 100 is at 3700 s.
constexpr double kFrameStepS = 37;

void BM_SceneFrame_Baseline(benchmark::State& state) {
    const orvex::Scenario& scenario = Shared().engine.TheScenario();
    double t = scenario.start;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvex::SceneAt(scenario, t));
        t += kFrameStepS;
    }
}
BENCHMARK(BM_SceneFrame_Baseline)->Unit(benchmark::kMillisecond);

// Times BuildScene frame after frame. One model library serves the whole run, so anything it loads
// for an early frame remains available to later ones.
void Build(benchmark::State& state, const orvex::Scenario& scenario) {
    orvex::view3d::ModelLibrary models;
    double t = scenario.start;
    // Declared outside the loop so that the counters below can read the last frame. Each
    // assignment also releases the previous frame's scene, and that is part of the measured time.
    orvex::view3d::Scene scene;
    for (auto _ : state) {
        scene = orvex::view3d::BuildScene(scenario, t, models);
        benchmark::DoNotOptimize(scene);
        t += kFrameStepS;
    }
    // The counters describe the last frame only, so they can shift a little with the number of
    // iterations as the satellites move.
    std::size_t points = 0;
    for (const auto& line : scene.lines) points += line.points_km.size();
    state.counters["lines"] = static_cast<double>(scene.lines.size());
    state.counters["line_points"] = static_cast<double>(points);
    state.counters["meshes"] = static_cast<double>(scene.meshes.size());
    state.counters["texts"] = static_cast<double>(scene.texts.size());
}

void BM_SceneFrame_3d(benchmark::State& state) {
    Build(state, Shared().engine.TheScenario());
}
BENCHMARK(BM_SceneFrame_3d)->Unit(benchmark::kMillisecond);

// Without the kept access the vector's and data text's access is computed every frame.
void BM_SceneFrame_3dAccessNotKept(benchmark::State& state) {
    // A copy, made before the timed loop, so that clearing its list leaves the shared scenario's
    // kept access in place for the other benchmarks.
    orvex::Scenario scenario = Shared().engine.TheScenario();
    scenario.accesses.clear();
    Build(state, scenario);
}
BENCHMARK(BM_SceneFrame_3dAccessNotKept)->Unit(benchmark::kMillisecond);

}  // namespace
