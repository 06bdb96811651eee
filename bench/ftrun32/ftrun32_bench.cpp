// Evaluations per second of our runtime against fuzzylite at its default
// resolution, on the same rule bases and inputs. Each benchmark also reports
// max_error: the largest deviation over its inputs from fuzzylite run at a
// resolution high enough to stand in for the exact value.
#include <benchmark/benchmark.h>
#include <fl/Headers.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "twins.h"

namespace {

// Used only while the reference values are built, outside the timed loops, because the cost of one
// evaluation grows with the resolution.
constexpr int kReferenceResolution = 200000;
// The loops that step through the states wrap around after this many. Changing the inputs on each
// pass keeps our runtime from answering out of its cache.
constexpr std::size_t kStates = 256;

// Deterministic pseudo-random states in [lo, hi].
std::vector<double> sequence(std::size_t n, double lo, double hi, unsigned seed) {
    std::vector<double> v(n);
    unsigned s = seed;
    for (double& x : v) {
        // Unsigned arithmetic wraps, so overflow is well defined here and a seed always yields the
        // same sequence.
        s = s * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones in a generator of this kind, and scales the
        // other 24 to a fraction below 1. With s = 0x80000000 the fraction is 0.5, so a range of 0
        // to 10 gives 5.
        x = lo + (hi - lo) * double(s >> 8) / double(1u << 24);
    }
    return v;
}

// Reads the text as FCL or FLL and returns an engine the caller owns. A resolution of 0 leaves the
// defuzzifiers as the importer set them up.
std::unique_ptr<fl::Engine> fuzzylite(const std::string& text, bool fcl, int resolution) {
    std::unique_ptr<fl::Engine> e(fcl ? fl::FclImporter().fromString(text)
                                      : fl::FllImporter().fromString(text));
    // The cast yields null for weighted defuzzifiers, which have no resolution, and for an output
    // without a defuzzifier. Both are skipped.
    for (fl::OutputVariable* out : e->outputVariables())
        if (auto* d = dynamic_cast<fl::IntegralDefuzzifier*>(out->getDefuzzifier()))
            if (resolution > 0) d->setResolution(resolution);
    // fuzzylite needs an operator to evaluate "and" or "or", so blocks that name none get minimum
    // and maximum. The block takes ownership of the new object.
    for (fl::RuleBlock* block : e->ruleBlocks()) {
        if (!block->getConjunction()) block->setConjunction(new fl::Minimum);
        if (!block->getDisjunction()) block->setDisjunction(new fl::Maximum);
    }
    return e;
}

// ---- twin rule bases: one output, inputs in [0, 10] ------------------------------

const ftrtwin::Config kMinMaxCog{
    ftrtwin::kMin, ftrtwin::kMax, ftrtwin::kMin, ftrtwin::kMax, ftrtwin::kCog, 0, 0.0};

// One rule base in the two notations, with its inputs and expected outputs. values is indexed by
// input, then state; reference by state alone.
struct TwinCase {
    std::string ours, theirs;  // theirs in fuzzylite's form, resolution still open
    std::size_t inputs;
    std::vector<std::vector<double>> values;
    std::vector<double> reference;

    // Our text is configured once here, while theirs stays open because engine() fills in a
    // resolution on each call. The body calls engine(), so theirs has to be initialized before it
    // runs.
    TwinCase(const std::string& oursText, const std::string& theirsText, std::size_t n)
        : ours(ftrtwin::configure(oursText, kMinMaxCog, true)), theirs(theirsText), inputs(n) {
        // A seed of its own for each input keeps the inputs from moving in step.
        for (std::size_t i = 0; i < n; ++i)
            values.push_back(sequence(kStates, 0.0, 10.0, unsigned(i + 1)));
        auto e = engine(kReferenceResolution);
        for (std::size_t s = 0; s < kStates; ++s) {
            for (std::size_t i = 0; i < n; ++i) e->getInputVariable(i)->setValue(values[i][s]);
            e->process();
            reference.push_back(e->getOutputVariable(0)->getValue());
        }
    }

    // The resolution goes into the text through the configuration, so the 0 passed to fuzzylite()
    // keeps the helper from setting it a second time.
    std::unique_ptr<fl::Engine> engine(int resolution) const {
        ftrtwin::Config c = kMinMaxCog;
        c.resolution = resolution;
        return fuzzylite(ftrtwin::configure(theirs, c, false), false, 0);
    }
};

// NaN minus NaN is NaN, so two results without a value must be matched explicitly to count as
// agreement.
double deviation(double got, double expected) {
    if (std::isnan(got) && std::isnan(expected)) return 0.0;
    return std::abs(got - expected);
}

// Measures accuracy over all states first and speed afterwards, so the comparison adds nothing to
// the timed loop.
void runOurs(benchmark::State& state, const TwinCase& c) {
    ftrtest::RuleBase rb(c.ours);
    // Our runtime numbers outputs after the inputs: with two inputs, 0 and 1, the output is 2.
    const int32_t h = rb.handle(), out = int32_t(c.inputs);
    double error = 0.0;
    for (std::size_t s = 0; s < kStates; ++s) {
        for (std::size_t i = 0; i < c.inputs; ++i) rb.set(int32_t(i), c.values[i][s]);
        error = std::max(error, deviation(rb.get(out), c.reference[s]));
    }
    std::size_t s = 0;
    // The timed part calls the C functions directly with the handle. One iteration sets every
    // input and reads the output once.
    for (auto _ : state) {
        for (std::size_t i = 0; i < c.inputs; ++i) ftrSetShellValue(h, int32_t(i), c.values[i][s]);
        double y = 0.0;
        ftrGetShellValue(h, out, &y, nullptr);
        benchmark::DoNotOptimize(y);
        s = (s + 1) % kStates;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["max_error"] = error;
}

void runFuzzylite(benchmark::State& state, const TwinCase& c) {
    // The default is looked up and passed on explicitly because TwinCase::engine writes a
    // resolution into the text. It is also reported as a counter, to be read next to max_error.
    const int resolution = fl::IntegralDefuzzifier::defaultResolution();
    auto e = c.engine(resolution);
    // The engine owns the variable, so the pointer is good only as long as e lives.
    fl::OutputVariable* y = e->getOutputVariable(0);
    double error = 0.0;
    for (std::size_t s = 0; s < kStates; ++s) {
        for (std::size_t i = 0; i < c.inputs; ++i) e->getInputVariable(i)->setValue(c.values[i][s]);
        e->process();
        error = std::max(error, deviation(y->getValue(), c.reference[s]));
    }
    std::size_t s = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < c.inputs; ++i) e->getInputVariable(i)->setValue(c.values[i][s]);
        e->process();
        benchmark::DoNotOptimize(y->getValue());
        s = (s + 1) % kStates;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["max_error"] = error;
    state.counters["resolution"] = resolution;
}

// Two inputs, three point-list terms on the output.
const TwinCase& linearCase() {
    // Built on the first call and then shared, so the slow reference run happens once for both
    // benchmarks. It is over before the timing starts, since the case is an argument of the run
    // function.
    static const TwinCase c(ftrtwin::kOursLinear, ftrtwin::kTheirsLinear, 2);
    return c;
}

// One input, eight smooth terms on the output (integrated by quadrature).
const TwinCase& smoothCase() {
    // The last argument is the number of inputs, which also fixes the index of the output.
    static const TwinCase c(ftrtwin::kOursSmooth, ftrtwin::kTheirsSmooth, 1);
    return c;
}

void BM_Linear_Ours(benchmark::State& state) {
    runOurs(state, linearCase());
}
void BM_Linear_Fuzzylite(benchmark::State& state) {
    runFuzzylite(state, linearCase());
}
void BM_Smooth_Ours(benchmark::State& state) {
    runOurs(state, smoothCase());
}
void BM_Smooth_Fuzzylite(benchmark::State& state) {
    runFuzzylite(state, smoothCase());
}

// ---- Takagi-Sugeno: constants, Linear and Function terms, read from FLL -----------
// The same FLL text serves both; its weighted average has no resolution.

const char* const kSugenoFll = R"(Engine: sugeno
InputVariable: a
  enabled: true
  range: 0.000 10.000
  term: low Ramp 8 0
  term: mid Triangle 1 5 9
  term: high Ramp 3 10
InputVariable: b
  enabled: true
  range: 0.000 10.000
  term: low ZShape 1 7
  term: high SShape 3 9
OutputVariable: z
  enabled: true
  range: -100.000 100.000
  aggregation: none
  defuzzifier: WeightedAverage TakagiSugeno
  default: nan
  term: c1 Constant 2.5
  term: c2 Constant -1
  term: l1 Linear 0.5 -1.25 3
  term: l2 Linear 2 0.75
  term: f1 Function a*sin(b)+2
RuleBlock: rules
  enabled: true
  conjunction: Minimum
  disjunction: Maximum
  implication: none
  activation: General
  rule: if a is low and b is low then z is c1
  rule: if a is low and b is high then z is l1 with 0.9
  rule: if a is mid then z is f1 with 0.7
  rule: if a is high or b is high then z is l2 with 0.95
  rule: if a is very high and b is not low then z is c2
  rule: if a is mid and b is high then z is c2 with 0.5
)";

// Holds inputs only. With no resolution involved, an ordinary fuzzylite run supplies the expected
// values and no stored reference is needed.
struct SugenoCase {
    std::vector<double> a = sequence(kStates, 0.0, 10.0, 11), b = sequence(kStates, 0.0, 10.0, 12);
};

const SugenoCase& sugenoCase() {
    static const SugenoCase c;
    return c;
}

void BM_Sugeno_Ours(benchmark::State& state) {
    const SugenoCase& c = sugenoCase();
    ftrtest::RuleBase rb(kSugenoFll);
    const int32_t h = rb.handle();
    // This engine serves the accuracy pass alone and takes no part in the timed loop.
    auto e = fuzzylite(kSugenoFll, false, 0);
    double error = 0.0;
    for (std::size_t s = 0; s < kStates; ++s) {
        rb.set(0, c.a[s]);
        rb.set(1, c.b[s]);
        e->getInputVariable(0)->setValue(c.a[s]);
        e->getInputVariable(1)->setValue(c.b[s]);
        e->process();
        // The rule base's default is nan, so a state where no rule fires should give NaN on both
        // sides, which deviation() counts as equal.
        error = std::max(error, deviation(rb.get(2), e->getOutputVariable(0)->getValue()));
    }
    std::size_t s = 0;
    for (auto _ : state) {
        ftrSetShellValue(h, 0, c.a[s]);
        ftrSetShellValue(h, 1, c.b[s]);
        double y = 0.0;
        ftrGetShellValue(h, 2, &y, nullptr);
        benchmark::DoNotOptimize(y);
        s = (s + 1) % kStates;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["max_error"] = error;
}

// Reports no max_error, since fuzzylite is itself the yardstick for this rule base.
void BM_Sugeno_Baseline(benchmark::State& state) {
    const SugenoCase& c = sugenoCase();
    auto e = fuzzylite(kSugenoFll, false, 0);
    fl::OutputVariable* z = e->getOutputVariable(0);
    std::size_t s = 0;
    for (auto _ : state) {
        e->getInputVariable(0)->setValue(c.a[s]);
        e->getInputVariable(1)->setValue(c.b[s]);
        e->process();
        benchmark::DoNotOptimize(z->getValue());
        s = (s + 1) % kStates;
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- the docking rule base, called as the controller calls it -------------------
// One control step: alignment for Z and for Y (inputs 0, 1, 2, output 6), then
// approach (inputs 2, 3, 4, output 7). Three evaluations per step.

struct DockingCase {
    // The file's text as read. Our runtime takes it unchanged, while fuzzylite gets it through
    // toFuzzyliteFcl.
    std::string text;
    // Different seeds let the six quantities vary independently of each other.
    std::vector<double> rateZ = sequence(kStates, -1.0, 1.0, 3),
                        rateY = sequence(kStates, -1.0, 1.0, 4),
                        z = sequence(kStates, 0.0, 20.0, 5), y = sequence(kStates, 0.0, 20.0, 6),
                        x = sequence(kStates, 0.0, 200.0, 7),
                        xdot = sequence(kStates, -1.0, 1.0, 8);
    std::vector<double> reference;  // three per step

    // Plays every state through step() with fuzzylite at the reference resolution and appends each
    // result in the order of the calls.
    DockingCase() {
        std::ifstream in(FTRUN32_DOCKING_FCL, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        auto e = fuzzylite(ftrtwin::toFuzzyliteFcl(text), true, kReferenceResolution);
        for (std::size_t i = 0; i < kStates; ++i)
            step(
                i,
                [&](int32_t index, double v) {
                    e->getInputVariable(std::size_t(index))->setValue(v);
                },
                [&](int32_t index) {
                    e->process();
                    // Outputs are numbered on from the inputs, so 6 is fuzzylite's output variable
                    // 0 and 7 is variable 1.
                    reference.push_back(e->getOutputVariable(std::size_t(index - 6))->getValue());
                });
    }

    // Fixes the order of sets and gets for the reference run and both benchmarks. That order ties
    // a result to its reference: state i owns entries 3i to 3i + 2, so state 2 owns 6, 7 and 8. A
    // get added, dropped or moved here shifts the meaning of those entries. Input 4 is the lateral
    // distance: y = 3 and z = 4 give 5.
    template <typename Set, typename Get>
    void step(std::size_t i, Set set, Get get) const {
        set(0, rateZ[i]);
        set(1, z[i]);
        set(2, x[i]);
        get(6);
        set(0, rateY[i]);
        set(1, y[i]);
        set(2, x[i]);
        get(6);
        set(2, x[i]);
        set(3, xdot[i]);
        set(4, std::hypot(y[i], z[i]));
        get(7);
    }
};

const DockingCase& dockingCase() {
    static const DockingCase c;
    return c;
}

void BM_Docking_Ours(benchmark::State& state) {
    const DockingCase& c = dockingCase();
    ftrtest::RuleBase rb(c.text);
    const int32_t h = rb.handle();
    double error = 0.0;
    // Counts the gets across all states and so walks the reference in the order it was filled.
    std::size_t k = 0;
    for (std::size_t i = 0; i < kStates; ++i)
        c.step(
            i, [&](int32_t index, double v) { ftrSetShellValue(h, index, v); },
            [&](int32_t index) {
                error = std::max(error, deviation(rb.get(index), c.reference[k++]));
            });
    std::size_t i = 0;
    for (auto _ : state) {
        c.step(
            i, [&](int32_t index, double v) { ftrSetShellValue(h, index, v); },
            [&](int32_t index) {
                double v = 0.0;
                ftrGetShellValue(h, index, &v, nullptr);
                benchmark::DoNotOptimize(v);
            });
        i = (i + 1) % kStates;
    }
    // One iteration is a control step with three evaluations, so the rate counts evaluations, not
    // steps.
    state.SetItemsProcessed(3 * state.iterations());
    state.counters["max_error"] = error;
}

void BM_Docking_Fuzzylite(benchmark::State& state) {
    const DockingCase& c = dockingCase();
    // Resolution 0 keeps what the importer chose, unlike the reference engine, which is built from
    // the same converted text.
    auto e = fuzzylite(ftrtwin::toFuzzyliteFcl(c.text), true, 0);
    const auto set = [&](int32_t index, double v) {
        e->getInputVariable(std::size_t(index))->setValue(v);
    };
    double error = 0.0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < kStates; ++i)
        c.step(i, set, [&](int32_t index) {
            e->process();
            const double v = e->getOutputVariable(std::size_t(index - 6))->getValue();
            error = std::max(error, deviation(v, c.reference[k++]));
        });
    std::size_t i = 0;
    for (auto _ : state) {
        c.step(i, set, [&](int32_t index) {
            // process() works through the whole engine, so each of the three reads in a step pays
            // for a full evaluation, including the output that is not read.
            e->process();
            benchmark::DoNotOptimize(e->getOutputVariable(std::size_t(index - 6))->getValue());
        });
        i = (i + 1) % kStates;
    }
    state.SetItemsProcessed(3 * state.iterations());
    state.counters["max_error"] = error;
}

// An output read again with no input changed comes from the cache.
void BM_Docking_Ours_RepeatedRead(benchmark::State& state) {
    ftrtest::RuleBase rb(dockingCase().text);
    // The inputs are set once, before the loop. Setting one inside it would time an evaluation as
    // well as the read.
    rb.set(2, 60.0);
    rb.set(3, 0.3);
    double v = 0.0;
    for (auto _ : state) {
        ftrGetShellValue(rb.handle(), 7, &v, nullptr);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- fuzzylite's own Takagi-Sugeno examples, where installed ------------------------
// Every input set from states across its range, then every output read.

struct ExampleCase {
    std::string text;
    // Indexed by state, then input, the other way round from TwinCase, so one row is a complete
    // set of inputs.
    std::vector<std::vector<double>> inputs;  // per state
};

ExampleCase exampleCase(const std::string& path) {
    ExampleCase c;
    std::ifstream in(path, std::ios::binary);
    c.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Loaded only to learn the number of inputs and their ranges; the engine is dropped on return.
    auto e = fuzzylite(c.text, false, 0);
    // The rows must exist first, because the values are generated input by input but stored state
    // by state.
    for (std::size_t s = 0; s < kStates; ++s) c.inputs.emplace_back();
    for (std::size_t i = 0; i < e->numberOfInputVariables(); ++i) {
        const fl::InputVariable* v = e->getInputVariable(i);
        const auto values = sequence(kStates, v->getMinimum(), v->getMaximum(), unsigned(i + 21));
        for (std::size_t s = 0; s < kStates; ++s) c.inputs[s].push_back(values[s]);
    }
    return c;
}

void BM_Example_Ours(benchmark::State& state, const std::string& path) {
    const ExampleCase c = exampleCase(path);
    ftrtest::RuleBase rb(c.text);
    const int32_t h = rb.handle();
    auto e = fuzzylite(c.text, false, 0);
    // The counts come from fuzzylite and are applied to our handle too, where output o has index
    // inputs + o.
    const auto inputs = int32_t(e->numberOfInputVariables()),
               outputs = int32_t(e->numberOfOutputVariables());
    double error = 0.0;
    for (const auto& values : c.inputs) {
        for (int32_t i = 0; i < inputs; ++i) {
            rb.set(i, values[std::size_t(i)]);
            e->getInputVariable(std::size_t(i))->setValue(values[std::size_t(i)]);
        }
        // A single process() fills all outputs, so it follows the last input and precedes the
        // first read.
        e->process();
        for (int32_t o = 0; o < outputs; ++o)
            error = std::max(error, deviation(rb.get(inputs + o),
                                              e->getOutputVariable(std::size_t(o))->getValue()));
    }
    std::size_t s = 0;
    for (auto _ : state) {
        const auto& values = c.inputs[s];
        for (int32_t i = 0; i < inputs; ++i) ftrSetShellValue(h, i, values[std::size_t(i)]);
        // Reading every output keeps the work comparable with fuzzylite, whose process() computes
        // them all.
        for (int32_t o = 0; o < outputs; ++o) {
            double y = 0.0;
            ftrGetShellValue(h, inputs + o, &y, nullptr);
            benchmark::DoNotOptimize(y);
        }
        s = (s + 1) % kStates;
    }
    // Asked for after the timed loop and reported beside the speed, to be read together with it.
    int32_t compiled = 0;
    ftrCompiledOutputs(h, &compiled);
    state.SetItemsProcessed(state.iterations());
    state.counters["max_error"] = error;
    state.counters["compiled"] = compiled;
}

void BM_Example_Fuzzylite(benchmark::State& state, const std::string& path) {
    const ExampleCase c = exampleCase(path);
    auto e = fuzzylite(c.text, false, 0);
    std::size_t s = 0;
    for (auto _ : state) {
        const auto& values = c.inputs[s];
        for (std::size_t i = 0; i < values.size(); ++i) e->getInputVariable(i)->setValue(values[i]);
        e->process();
        for (std::size_t o = 0; o < e->numberOfOutputVariables(); ++o)
            benchmark::DoNotOptimize(e->getOutputVariable(o)->getValue());
        s = (s + 1) % kStates;
    }
    state.SetItemsProcessed(state.iterations());
}

// Registers at run time because the example files may not be installed. Each example gives a pair
// of benchmarks under the same suffix, so the two results are easy to match.
void registerExamples() {
    const std::string dir = "/usr/share/doc/fuzzylite/examples/takagi-sugeno/";
    for (const char* name : {"approximation", "SimpleDimmer", "ObstacleAvoidance",
                             "octave/cubic_approximator", "octave/heart_disease_risk",
                             "octave/linear_tip_calculator", "octave/sugeno_tip_calculator"}) {
        const std::string path = dir + name + ".fll";
        // A file that cannot be opened is passed over without a message, and its benchmarks do not
        // appear in the list.
        if (!std::ifstream(path)) continue;
        benchmark::RegisterBenchmark((std::string("BM_Example_Ours/") + name).c_str(),
                                     BM_Example_Ours, path);
        benchmark::RegisterBenchmark((std::string("BM_Example_Fuzzylite/") + name).c_str(),
                                     BM_Example_Fuzzylite, path);
    }
}

}  // namespace

// These registrations run during static initialization, so they come before the examples that main
// adds.
BENCHMARK(BM_Linear_Ours);
BENCHMARK(BM_Linear_Fuzzylite);
BENCHMARK(BM_Smooth_Ours);
BENCHMARK(BM_Smooth_Fuzzylite);
BENCHMARK(BM_Docking_Ours);
BENCHMARK(BM_Docking_Fuzzylite);
BENCHMARK(BM_Docking_Ours_RepeatedRead);
BENCHMARK(BM_Sugeno_Ours);
BENCHMARK(BM_Sugeno_Baseline);

int main(int argc, char** argv) {
    // Has to come before RunSpecifiedBenchmarks, which runs only what is registered by then. This
    // extra step is why the program has its own main.
    registerExamples();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv. Anything left over is reported and ends the
    // program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
