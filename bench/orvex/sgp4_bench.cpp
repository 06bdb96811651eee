// SGP4 propagation and element set file loading against python3-sgp4 on the same element
// sets and times, in the same run. The baselines run bench/orvex/sgp4_baseline.py with
// Debian's /usr/bin/python3 and take the seconds it measured around SatrecArray.sgp4 (all
// sets at all times) and around reading the file with Satrec.twoline2rv per set.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/engine.h"
#include "bench_sets.h"
#include "propagators/sgp4.h"
#include "propagators/tle.h"

namespace {

using namespace orvex;
using bench::PythonSeconds;
using bench::Random;
using bench::SetChecksum;

// Nine in ten sets low Earth orbits; the tenth deep space: GPS-like half-day orbits,
// Molniya orbits (half-day resonance) and geosynchronous ones (one-day resonance). Epochs
// fall in 2024 January 1..4.
std::string ElementSetText(int count) {
    // Seeding anew on each call, with draws that do not depend on count, makes the text for 2000
    // sets the beginning of the text for 20000.
    Random rng(20240101);
    std::string text;
    char l1[96], l2[96];
    for (int i = 0; i < count; ++i) {
        double incl, ecc, n;
        // Sets 0, 30, 60 and so on are GPS-like, 10, 40, 70 Molniya, and 20, 50, 80
        // geosynchronous. Of 2000 sets, 200 are deep space: 67, 67 and 66.
        if (i % 10 != 0) {
            incl = rng.Uniform(20, 100);
            ecc = rng.Uniform(0.0001, 0.01);
            n = rng.Uniform(13.5, 15.6);
        } else if ((i / 10) % 3 == 0) {
            incl = rng.Uniform(53, 57);
            ecc = rng.Uniform(0.001, 0.02);
            n = rng.Uniform(2.004, 2.007);
        } else if ((i / 10) % 3 == 1) {
            incl = rng.Uniform(62, 65);
            ecc = rng.Uniform(0.65, 0.74);
            n = rng.Uniform(2.004, 2.008);
        } else {
            incl = rng.Uniform(0.01, 5);
            ecc = rng.Uniform(0.0001, 0.001);
            n = rng.Uniform(1.0025, 1.0029);
        }
        // Day of the year with its fraction: 1.5 is noon on January 1. The full day of times runs
        // from day 2.5 to day 3.5, so sets are propagated from about 1.5 days before their epoch
        // to 2.5 days after it.
        const double day = rng.Uniform(1.0, 4.0);
        const int ndot = static_cast<int>(rng.Uniform(0, 20000));
        const int bstar = static_cast<int>(rng.Uniform(10000, 99999));
        // The drag term has an implied leading decimal point, so 50000-4 means 0.5e-4. Deep space
        // sets get a power of ten less.
        const int bstar_exp = i % 10 != 0 ? 4 : 5;
        // Columns are fixed, and SetChecksum writes at a fixed position. The catalogue number i +
        // 1 must therefore stay within five digits, and the remainders keep the other numbers
        // within their fields.
        std::snprintf(l1, sizeof l1,
                      "1 %05dU 24%03dA   %02d%012.8f  .%08d  00000-0  %05d-%d 0 %4d0", i + 1,
                      i % 1000, 24, day, ndot, bstar, bstar_exp, i % 1000);
        std::snprintf(l2, sizeof l2, "2 %05d %8.4f %8.4f %07d %8.4f %8.4f %11.8f%5d0", i + 1, incl,
                      rng.Uniform(0, 360), static_cast<int>(ecc * 1e7), rng.Uniform(0, 360),
                      rng.Uniform(0, 360), n, i % 100000);
        SetChecksum(l1);
        SetChecksum(l2);
        text += l1;
        text += '\n';
        text += l2;
        text += '\n';
    }
    return text;
}

// The times: one a minute over a day from 2024-01-02 12:00 UTC (Julian date 2460312.0).
constexpr double kFirstJd = 2460312.0;
// The first instant must stay equal to kFirstJd, which the Python baseline receives instead. Each
// time is computed from its index, so rounding does not build up along the list.
std::vector<UtcSeconds> Times(int count) {
    std::vector<UtcSeconds> times(static_cast<size_t>(count));
    const UtcSeconds first = UtcFromCalendar(2024, 1, 2, 12);
    for (int k = 0; k < count; ++k) times[static_cast<size_t>(k)] = first + 60.0 * k;
    return times;
}

// One set of inputs in two forms: the file is read by the Python scripts and the load benchmark,
// while the initialised models serve the propagation benchmarks.
struct SetFile {
    std::string path;
    std::vector<Sgp4> sats;
};

const SetFile& SetFileOf(int count) {
    static std::map<int, std::unique_ptr<SetFile>> files;
    auto& f = files[count];
    if (!f) {
        f = std::make_unique<SetFile>();
        f->path = (std::filesystem::temp_directory_path() /
                   ("orvex_sgp4_bench_" + std::to_string(count) + ".tle"))
                      .string();
        // The unnamed stream closes at the end of this statement, which flushes the text to disk
        // before ReadTleFile opens the file on the next line.
        std::ofstream(f->path) << ElementSetText(count);
        for (const ElementSet& set : ReadTleFile(f->path)) f->sats.emplace_back(set);
    }
    return *f;
}

void BM_Sgp4Propagate_Baseline(benchmark::State& state) {
    const auto n_sets = static_cast<int>(state.range(0));
    const auto n_times = static_cast<int>(state.range(1));
    const SetFile& file = SetFileOf(n_sets);
    char times[96];
    // Seventeen significant digits carry a double through text unchanged. The step is one minute
    // expressed in days, matching the 60 seconds used in Times.
    std::snprintf(times, sizeof times, " %.17g 0 %d %.17g", kFirstJd, n_times, 1.0 / 1440.0);
    const std::string arguments = "propagate '" + file.path + "'" + times;
    for (auto _ : state) {
        const double seconds = PythonSeconds("sgp4_baseline.py", arguments);
        if (seconds < 0) {
            state.SkipWithError("the python3-sgp4 baseline did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * n_sets * n_times);
}

// The models, times and result arrays are prepared before the loop, so only PropagateBatch is
// timed. There is one result and one error code per set and time: 20000 sets at 1440 times need
// 28,800,000 of each.
void PropagateAll(benchmark::State& state, unsigned threads) {
    const auto n_sets = static_cast<int>(state.range(0));
    const auto n_times = static_cast<int>(state.range(1));
    const SetFile& file = SetFileOf(n_sets);
    const std::vector<UtcSeconds> times = Times(n_times);
    const size_t n = file.sats.size() * times.size();
    std::vector<State> out(n);
    std::vector<int> errors(n);
    for (auto _ : state) {
        PropagateBatch(file.sats, times, out, errors, threads);
        benchmark::DoNotOptimize(out.data());
        // Together with DoNotOptimize, this makes the compiler treat the results as read, so the
        // writes to out cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Counts the nonzero codes of the last pass, outside the timing. Failed propagations still
    // count as processed items, so this counter belongs beside the rate.
    size_t failed = 0;
    for (int e : errors) failed += e != 0;
    state.counters["failed"] = static_cast<double>(failed);
    state.SetItemsProcessed(state.iterations() * n_sets * n_times);
}

void BM_Sgp4Propagate(benchmark::State& state) {
    PropagateAll(state, 1);
}
// A thread count of 0 asks for all cores, where BM_Sgp4Propagate passes 1.
void BM_Sgp4Propagate_AllCores(benchmark::State& state) {
    PropagateAll(state, 0);
}

void BM_TleFileLoad_Baseline(benchmark::State& state) {
    const SetFile& file = SetFileOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const double seconds = PythonSeconds("sgp4_baseline.py", "load '" + file.path + "'");
        if (seconds < 0) {
            state.SkipWithError("the python3-sgp4 baseline did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reading, parsing and initialising the model of every set.
void BM_TleFileLoad(benchmark::State& state) {
    // The first call for a size also writes the file and builds its models, so it has to stay
    // outside the timed loop.
    const SetFile& file = SetFileOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<Sgp4> sats;
        const std::vector<ElementSet> sets = ReadTleFile(file.path);
        // Reserving the full size first avoids moving models already built as the vector grows.
        sats.reserve(sets.size());
        for (const ElementSet& set : sets) sats.emplace_back(set);
        benchmark::DoNotOptimize(sats.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The command TLEFileLoad into a constellation (CNOn), on a fresh engine each time: reading,
// building the satellites and grouping them; it grows linearly with the number of sets.
void BM_TleFileLoad_Command(benchmark::State& state) {
    const SetFile& file = SetFileOf(static_cast<int>(state.range(0)));
    const std::string command = "TLEFileLoad */ \"" + file.path + "\" PROPOn 60 CNOn All MERGEOff";
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine->Execute(command));
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One position of a geosynchronous set (one-day resonance): near its epoch (the baseline),
// and 90 to 97 years from it, at one-minute steps (0) or at scattered times (1).
const Sgp4& Geosynchronous() {
    static const Sgp4 model(
        ReadTleText("1 90002U 27001A   27001.00000000  .00000000  00000-0  00000-0 0  9990\n"
                    "2 90002   0.0500  80.0000 0002000 270.0000  10.0000  1.00270000  1000\n",
                    "bench", {{}, false})
            .front());
    return model;
}
void BM_Sgp4FarFromEpoch_Baseline(benchmark::State& state) {
    const Sgp4& model = Geosynchronous();
    double minutes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.Propagate(minutes));
        minutes = minutes < 1440 ? minutes + 1 : 0;
    }
}
void BM_Sgp4FarFromEpoch(benchmark::State& state) {
    const Sgp4& model = Geosynchronous();
    constexpr double kYear = 365.25 * 1440, kFirst = 90 * kYear, kSpan = 7 * kYear;
    const bool scattered = state.range(0) == 1;
    double minutes = kFirst;
    Random rng(7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.Propagate(minutes));
        minutes = scattered ? kFirst + rng.Uniform(0, kSpan)
                            : (minutes < kFirst + kSpan ? minutes + 1 : kFirst);
    }
}
BENCHMARK(BM_Sgp4FarFromEpoch_Baseline);
BENCHMARK(BM_Sgp4FarFromEpoch)->Arg(0)->Arg(1);

// The full size is minutes per python iteration: one iteration of it; a small size too.
BENCHMARK(BM_Sgp4Propagate_Baseline)
    ->Args({2000, 144})
    ->Args({20000, 1440})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sgp4Propagate)->Args({2000, 144})->Args({20000, 1440})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sgp4Propagate_AllCores)
    ->Args({2000, 144})
    ->Args({20000, 1440})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TleFileLoad_Baseline)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TleFileLoad)->Arg(10000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TleFileLoad_Command)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
