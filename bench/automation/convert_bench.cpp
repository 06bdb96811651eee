// Number text and text to number against the C library's "%.15G" and strtod, on the same
// inputs in the same run. The counter "per_conversion" is the time of one conversion.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "automation/convert.h"

namespace {

constexpr std::size_t kCount = 4096;

// Random bit patterns: full-precision values over the whole exponent range.
std::vector<double> RandomDoubles() {
    std::mt19937_64 rng(42);
    std::vector<double> out;
    while (out.size() < kCount) {
        const uint64_t bits = rng();
        const auto d = std::bit_cast<double>(bits);
        if (std::isfinite(d)) out.push_back(d);
    }
    return out;
}

// Values as reply and file texts carry them: a few digits, a fraction, an integer now and then.
std::vector<double> ShortDoubles() {
    std::mt19937_64 rng(7);
    std::vector<double> out;
    for (std::size_t i = 0; i < kCount; ++i) {
        const double mantissa =
            static_cast<double>(static_cast<int64_t>(rng() % 20000001) - 10000000);
        out.push_back(mantissa / std::pow(10.0, static_cast<double>(rng() % 8)));
    }
    return out;
}

const std::vector<double>& Inputs(int set) {
    static const std::vector<double> random = RandomDoubles();
    static const std::vector<double> short_values = ShortDoubles();
    return set == 0 ? random : short_values;
}

// The same values as "%.15G" texts (the C locale is in force in this program).
const std::vector<std::string>& Texts(int set) {
    static const auto make = [](const std::vector<double>& values) {
        std::vector<std::string> out;
        for (double d : values) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15G", d);
            out.emplace_back(buf);
        }
        return out;
    };
    static const std::vector<std::string> random = make(Inputs(0));
    static const std::vector<std::string> short_values = make(Inputs(1));
    return set == 0 ? random : short_values;
}

// Times `convert` over every input of the set given by the benchmark's argument.
template <class Input, class Convert>
void Run(benchmark::State& state, const std::vector<Input>& inputs, Convert convert) {
    for (auto _ : state) {
        for (const Input& input : inputs) benchmark::DoNotOptimize(convert(input));
    }
    state.SetLabel(state.range(0) == 0 ? "random bits" : "short decimals");
    state.counters["per_conversion"] = benchmark::Counter(
        static_cast<double>(inputs.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

char g_buffer[40];

void BM_NumberText(benchmark::State& state) {
    Run(state, Inputs(static_cast<int>(state.range(0))),
        [](double d) { return automation::NumberTextTo(d, g_buffer); });
}

void BM_Snprintf15G(benchmark::State& state) {
    Run(state, Inputs(static_cast<int>(state.range(0))),
        [](double d) { return std::snprintf(g_buffer, sizeof g_buffer, "%.15G", d); });
}

void BM_TextToDouble(benchmark::State& state) {
    Run(state, Texts(static_cast<int>(state.range(0))),
        [](const std::string& t) { return automation::TextToDouble(t); });
}

void BM_Strtod(benchmark::State& state) {
    Run(state, Texts(static_cast<int>(state.range(0))),
        [](const std::string& t) { return std::strtod(t.c_str(), nullptr); });
}

BENCHMARK(BM_NumberText)->Arg(0)->Arg(1);
BENCHMARK(BM_Snprintf15G)->Arg(0)->Arg(1);
BENCHMARK(BM_TextToDouble)->Arg(0)->Arg(1);
BENCHMARK(BM_Strtod)->Arg(0)->Arg(1);

}  // namespace
