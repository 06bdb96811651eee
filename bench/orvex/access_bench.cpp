// Access computation: one facility and one LEO satellite over a week against Skyfield's
// EarthSatellite.find_events for the same pair and span (bench/orvex/access_baseline.py, run
// with Debian's /usr/bin/python3, timing find_events alone), and grids of facilities x
// satellites over one day on every core, reported per pair-day.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access/access.h"
#include "bench_sets.h"
#include "motion/motion.h"

namespace {

using namespace orvex;
using bench::PythonSeconds;
using bench::Random;
using bench::SetChecksum;

// The Skyfield script and the engine are given these same two lines, so both sides propagate one
// element set. Its epoch, day 001 of 2027 at 00:00, is also kStart, so the measured week covers
// days 0 to 7 from the epoch.
constexpr char kLeoLine1[] =
    "1 91001U 27001A   27001.00000000  .00010000  00000-0  18000-3 0  9994";
constexpr char kLeoLine2[] =
    "2 91001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1008";
constexpr double kSiteLat = 40.0, kSiteLon = -75.0, kSiteAltKm = 0.1;
constexpr UtcSeconds kStart = UtcFromCalendar(2027, 1, 1);

// Builds a facility but does not add it to the scenario; the caller must do that. The motion is
// set first because BuildMotion derives `built` from it, so a later change of `motion` alone would
// leave `built` stale.
std::shared_ptr<SceneObject> Facility(const Scenario& scenario, const std::string& name, double lat,
                                      double lon, double alt) {
    auto f = std::make_shared<SceneObject>();
    f->cls = ObjectClass::Facility;
    f->name = name;
    f->motion = SiteSpec{lat, lon, alt};
    f->built = BuildMotion(f->motion, scenario);
    return f;
}

std::shared_ptr<SceneObject> Satellite(const Scenario& scenario, const std::string& name,
                                       const std::string& l1, const std::string& l2) {
    auto s = std::make_shared<SceneObject>();
    s->cls = ObjectClass::Satellite;
    s->name = name;
    s->motion = ElementSetSpec{l1, l2, true};
    s->built = BuildMotion(s->motion, scenario);
    return s;
}

void BM_AccessLeoWeek_Baseline(benchmark::State& state) {
    // Each element line holds spaces, so it is put in single quotes to reach the script as one
    // argument. std::to_string writes six decimals (-75.000000, 0.100000), enough for these site
    // values. The closing 7 is the span in days and must match the span given to ComputeAccess in
    // BM_AccessLeoWeek.
    const std::string arguments = "'" + std::string(kLeoLine1) + "' '" + kLeoLine2 + "' " +
                                  std::to_string(kSiteLat) + " " + std::to_string(kSiteLon) + " " +
                                  std::to_string(kSiteAltKm) + " 7";
    for (auto _ : state) {
        const double seconds = PythonSeconds("access_baseline.py", arguments);
        // PythonSeconds returns a negative number when the pipe does not open, nothing is printed
        // or the exit status is not zero. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (seconds < 0) {
            state.SkipWithError("the Skyfield baseline did not run");
            break;
        }
        // Only the seconds the script printed count as the iteration's time, so starting the
        // interpreter and importing its modules stay out of the comparison.
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_AccessLeoWeek_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AccessLeoWeek(benchmark::State& state) {
    // The scenario and both objects are made before the loop, so the time is that of ComputeAccess
    // alone.
    Scenario scenario;
    const auto site = Facility(scenario, "Site", kSiteLat, kSiteLon, kSiteAltKm);
    const auto leo = Satellite(scenario, "Leo", kLeoLine1, kLeoLine2);
    scenario.Add(site);
    scenario.Add(leo);
    std::size_t intervals = 0;
    for (auto _ : state) {
        const auto found =
            ComputeAccess(scenario, *site, *leo, kStart, kStart + 7 * kSecondsPerDay);
        // Assigned, not summed: the counter is the number of intervals of one run, however many
        // iterations the library chooses.
        intervals = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["intervals"] = static_cast<double>(intervals);
}
BENCHMARK(BM_AccessLeoWeek)->Unit(benchmark::kMillisecond);

// Facilities spread over latitudes -60..60, and LEO satellites (inclinations 20..100
// degrees, 13.5..15.6 revolutions a day) with epochs on 1 Jan 2027.
struct Grid {
    Scenario scenario;
    std::vector<std::shared_ptr<const SceneObject>> facilities, satellites;
};

// Returns the grid of this size, building it on the first request. Each grid starts its own
// generator from the same seed, so its content does not depend on which sizes ran before. The
// grids live on the heap until exit, so the returned reference stays valid when others are added.
// The map has no lock: call this from one thread.
const Grid& GridOf(int facilities, int satellites) {
    static std::map<std::pair<int, int>, std::unique_ptr<Grid>> grids;
    auto& g = grids[{facilities, satellites}];
    if (g) return *g;
    g = std::make_unique<Grid>();
    Random rng(20270101);
    for (int i = 0; i < facilities; ++i) {
        auto f = Facility(g->scenario, "F" + std::to_string(i), rng.Uniform(-60, 60),
                          rng.Uniform(-180, 180), rng.Uniform(0, 2));
        g->scenario.Add(f);
        g->facilities.push_back(f);
    }
    char l1[96], l2[96];
    for (int i = 0; i < satellites; ++i) {
        // The field widths must add up to exactly 69 columns, since the format is positional and
        // SetChecksum writes at index 68. The random number is the epoch's day fraction: 25000000
        // gives 27001.25000000, 06:00 on 1 January.
        std::snprintf(l1, sizeof l1,
                      "1 %05dU 27001A   27001.%08d  .00001000  00000-0  10000-3 0  9990", i + 1,
                      static_cast<int>(rng.Uniform(0, 99999999)));
        // The eccentricity is written as seven digits with the decimal point implied: 0.005 * 1e7
        // = 50000 is printed as 0050000.
        std::snprintf(l2, sizeof l2, "2 %05d %8.4f %8.4f %07d %8.4f %8.4f %11.8f%5d0", i + 1,
                      rng.Uniform(20, 100), rng.Uniform(0, 360),
                      static_cast<int>(rng.Uniform(0.0001, 0.01) * 1e7), rng.Uniform(0, 360),
                      rng.Uniform(0, 360), rng.Uniform(13.5, 15.6), i % 100000);
        // The 0 that ends each format only holds the place of the checksum, which is set here
        // before the lines are parsed.
        SetChecksum(l1);
        SetChecksum(l2);
        auto s = Satellite(g->scenario, "S" + std::to_string(i), l1, l2);
        g->scenario.Add(s);
        g->satellites.push_back(s);
    }
    return *g;
}

// Arguments: facilities, satellites; one day on every core.
void BM_AccessGrid(benchmark::State& state) {
    const Grid& grid = GridOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t intervals = 0;
    for (auto _ : state) {
        const auto found = ComputeAccessGrid(grid.scenario, grid.facilities, grid.satellites,
                                             kStart, kStart + kSecondsPerDay);
        // Reset on each iteration, so that the counter gives the intervals of one grid run and not
        // a running total.
        intervals = 0;
        for (const auto& list : found) intervals += list.size();
        benchmark::DoNotOptimize(found.data());
    }
    // The span is one day, so the number of pairs is also the number of pair-days: 10 x 100 gives
    // 1000, and a run of 2 s is then reported as 0.002 s per pair-day.
    const double pairs = static_cast<double>(grid.facilities.size() * grid.satellites.size());
    state.counters["pair_days"] = pairs;
    state.counters["intervals"] = static_cast<double>(intervals);
    // Seconds of wall time per pair-day.
    state.counters["s_per_pair_day"] = benchmark::Counter(
        pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The work is spread over several threads, so wall time is used, for the inverted rate counter
// too; the CPU time of the calling thread would miss the other threads' share.
BENCHMARK(BM_AccessGrid)
    ->Args({10, 100})
    ->Args({30, 300})
    ->Args({100, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
