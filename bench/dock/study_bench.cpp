// Docking studies. BM_Study/T flies the example study (DOCK_BENCH_CASES cases, default
// 10000) on T threads, its baseline BM_Study_Baseline on one thread; the scaling efficiency
// on T threads is 1 / (T * ratio).
// BM_CaseCost flies N copies of one fixed case as a study on one thread, its baseline the
// same case flown N times as single runs (what one moorix-dock run does, without files).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include "run.h"
#include "study.h"

namespace {

long BenchCases() {
    const char* given = std::getenv("DOCK_BENCH_CASES");
    const long n = given ? std::atol(given) : 0;
    return n > 0 ? n : 10000;
}

void FlyStudy(benchmark::State& state, int threads) {
    dock::Study s = dock::LoadStudy(DOCK_EXAMPLES "/study.toml");
    s.cases = BenchCases();
    long docked = 0;
    for (auto _ : state) {
        const std::vector<dock::CaseRow> rows = dock::RunStudy(s, 0, s.cases, threads);
        for (const dock::CaseRow& r : rows) docked += r.docked ? 1 : 0;
        benchmark::DoNotOptimize(docked);
    }
    state.counters["cases"] = static_cast<double>(s.cases);
    state.counters["cases_per_s"] =
        benchmark::Counter(static_cast<double>(s.cases) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_Study_Baseline(benchmark::State& state) {
    FlyStudy(state, 1);
}
BENCHMARK(BM_Study_Baseline)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_Study(benchmark::State& state) {
    FlyStudy(state, static_cast<int>(state.range(0)));
}

void StudyThreads(benchmark::internal::Benchmark* b) {
    const int all = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (int t : {2, 4, 8}) {
        if (t < all) b->Arg(t);
    }
    if (all > 1) b->Arg(all);
}
BENCHMARK(BM_Study)->Apply(StudyThreads)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

dock::Study FixedCaseStudy(long cases) {
    return dock::ParseStudy("cases = " + std::to_string(cases) +
                                "\nrules = \"" DOCK_EXAMPLES
                                "/docking.fcl\"\nwaypoints = \"" DOCK_EXAMPLES "/waypoints.xml\"\n",
                            "fixed.toml", "");
}

void BM_CaseCost_Baseline(benchmark::State& state) {
    const dock::Study s = FixedCaseStudy(state.range(0));
    dock::Options o = s.base;
    o.rules = s.rules[0];
    double dv = 0;
    for (auto _ : state) {
        for (long i = 0; i < state.range(0); ++i) dv += dock::Fly(o).dv.x;
        benchmark::DoNotOptimize(dv);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CaseCost_Baseline)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CaseCost(benchmark::State& state) {
    const dock::Study s = FixedCaseStudy(state.range(0));
    double dv = 0;
    for (auto _ : state) {
        for (const dock::CaseRow& r : dock::RunStudy(s, 0, s.cases, 1)) dv += r.dv.x;
        benchmark::DoNotOptimize(dv);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CaseCost)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
