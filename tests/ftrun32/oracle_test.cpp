// Agreement with fuzzylite, evaluated at a high defuzzifier resolution, on
// twin rule bases: ours in the standard form, the twin in fuzzylite's own
// language.
#include <fl/Headers.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "rule_file.h"
#include "twins.h"

namespace {

using ftrtest::fill;
using namespace ftrtwin;

// Evaluates both twins on a grid of inputs and compares output y.
void compare(const std::string& ours, const std::string& theirs, int inputs,
             const std::vector<double>& grid, double tolerance) {
    // Both twins are loaded before any comparison. The ASSERT macros return from this helper only,
    // which is enough because the tests that use it have nothing left to do after the call.
    ftrtest::RuleBase rb(ours);
    ASSERT_NE(rb.handle(), 0);
    // The importer hands back a raw pointer that the caller must delete, so it goes straight into
    // a unique_ptr.
    std::unique_ptr<fl::Engine> engine(fl::FllImporter().fromString(theirs));
    std::string status;
    ASSERT_TRUE(engine->isReady(&status)) << status;
    int compared = 0, fired = 0;
    // One grid index per input, used like the digits of a counter: at[0] turns fastest, and all
    // start at grid[0].
    std::vector<std::size_t> at(std::size_t(inputs), 0);
    for (;;) {
        for (int i = 0; i < inputs; ++i) {
            rb.set(i, grid[at[std::size_t(i)]]);
            engine->getInputVariable(std::size_t(i))->setValue(grid[at[std::size_t(i)]]);
        }
        engine->process();
        const double expected = engine->getOutputVariable(0)->getValue();
        // Variables are numbered with the inputs first, so the first output has the index
        // `inputs`. fuzzylite numbers its outputs separately, from 0.
        const double got = rb.get(inputs);
        // NaN needs its own branch because EXPECT_NEAR fails whenever either side is NaN, even
        // when both are.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << "nothing fires in fuzzylite; ours gives " << got;
        } else {
            // The message reads at[1] only when there is a second input; with one input it prints
            // 0 in its place.
            EXPECT_NEAR(got, expected, tolerance)
                << "inputs " << grid[at[0]] << ", " << (inputs > 1 ? grid[at[1]] : 0.0);
            ++fired;
        }
        ++compared;
        // Advance the counter: a digit that reaches grid.size() goes back to 0 and carries into
        // the next one. With two inputs and four grid values the pairs run (0,0), (1,0), (2,0),
        // (3,0), (0,1) and so on; after the sixteenth the carry leaves the last digit, i equals
        // inputs and the loop ends.
        int i = 0;
        while (i < inputs && ++at[std::size_t(i)] == grid.size()) at[std::size_t(i++)] = 0;
        if (i == inputs) break;
    }
    // Without this count two engines that both answer NaN nearly everywhere would pass as
    // agreeing.
    EXPECT_GT(fired, compared / 2) << "most of the grid must fire some rule";
}

// Crosses 2 activations, 4 accumulations and 3 AND/OR pairs into 24 configurations, each with
// resolution 200000 and tolerance 1e-6. The operators vary as pairs, not independently.
std::vector<Config> centroidConfigs() {
    std::vector<Config> out;
    for (const Norms& act : {kMin, kProd})
        for (const Norms& accu : {kMax, kBsum, kNsum, kUsum})
            for (const auto& [andOp, orOp] :
                 {std::pair{kMin, kMax}, std::pair{kProd, kAsum}, std::pair{kBdif, kBsum}})
                out.push_back({act, accu, andOp, orOp, kCog, 200000, 1e-6});
    return out;
}

// Midpoint sampling at step h: the bisector and maxima are found to within h.
std::vector<Config> sampledConfigs() {
    // The step is 10 / 1000000 = 1e-5, so the tolerance used below is 1.5e-5. The 10 stands for
    // the width of the output range; a twin with a wider range would need a larger step here.
    constexpr int kResolution = 1000000;
    constexpr double kStep = 10.0 / kResolution;
    // Order matters: the smooth suite picks entries 0 and 1 by index, so the two COA
    // configurations must stay in front.
    return {{kMin, kMax, kMin, kMax, kCoa, kResolution, 1.5 * kStep},
            {kProd, kBsum, kProd, kAsum, kCoa, kResolution, 1.5 * kStep},
            {kMin, kMax, kMin, kMax, kLm, kResolution, 1.5 * kStep},
            {kMin, kUsum, kBdif, kBsum, kRm, kResolution, 1.5 * kStep}};
}

class LinearTwin : public ::testing::TestWithParam<Config> {};

TEST_P(LinearTwin, AgreesWithFuzzylite) {
    const Config& c = GetParam();
    // The centroid runs on 8 values, hence 64 input pairs. The other methods use five times the
    // resolution, so they get 4 values and 16 pairs to keep the run short.
    const std::vector<double> grid = c.method.ours == kCog.ours
                                         ? std::vector<double>{0, 1.5, 3, 4.2, 5, 6.5, 8, 10}
                                         : std::vector<double>{0.5, 3, 5.5, 8.5};
    compare(configure(kOursLinear, c, true), configure(kTheirsLinear, c, false), 2, grid,
            c.tolerance);
}

class SmoothTwin : public ::testing::TestWithParam<Config> {};

TEST_P(SmoothTwin, AgreesWithFuzzylite) {
    const Config& c = GetParam();
    // One input only, so the grid can be denser than in the linear test: 10 points for the
    // centroid, 3 for the finer sampled runs.
    const std::vector<double> grid = c.method.ours == kCog.ours
                                         ? std::vector<double>{0, 1, 2.5, 3, 4.4, 5, 6, 7, 8.2, 10}
                                         : std::vector<double>{1, 4.4, 7};
    compare(configure(kOursSmooth, c, true), configure(kTheirsSmooth, c, false), 1, grid,
            c.tolerance);
}

// Builds the test name from the method and the four norms. googletest requires names to be unique
// within an instantiation, so two configurations that differ only in resolution or tolerance would
// clash.
std::string configName(const ::testing::TestParamInfo<Config>& p) {
    const Config& c = p.param;
    return std::string(c.method.ours) + "_" + c.act.ours + "_" + c.accu.ours + "_" + c.andOp.ours +
           "_" + c.orOp.ours;
}

INSTANTIATE_TEST_SUITE_P(Centroid, LinearTwin, ::testing::ValuesIn(centroidConfigs()), configName);
INSTANTIATE_TEST_SUITE_P(Sampled, LinearTwin, ::testing::ValuesIn(sampledConfigs()), configName);
INSTANTIATE_TEST_SUITE_P(Centroid, SmoothTwin, ::testing::ValuesIn(centroidConfigs()), configName);
// Only the two bisector configurations run on the smooth twin; the LM and RM entries are left to
// the linear one.
INSTANTIATE_TEST_SUITE_P(Sampled, SmoothTwin,
                         ::testing::Values(sampledConfigs()[0], sampledConfigs()[1]), configName);

// Singletons, each concluded by one rule: centre of gravity of singletons
// against fuzzylite's weighted average of constants.
TEST(SingletonTwin, AgreesWithFuzzylite) {
    // Each output term is concluded by a single rule, so no accumulation takes place and the plain
    // weighted average is the same quantity. The point list of b's `high` is the same line as Ramp
    // 5 10 in the twin.
    const std::string ours = R"(
FUNCTION_BLOCK singles
VAR_INPUT a : REAL; b : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY a TERM low := Ramp 6 0; TERM mid := Triangle 2 5 8; TERM high := gauss 9 2; END_FUZZIFY
FUZZIFY b TERM mid := Bell 5 2 2; TERM high := (5, 0) (10, 1); END_FUZZIFY
DEFUZZIFY y
    TERM n2 := -2; TERM z := 0; TERM p3 := 3; TERM p5 := 5;
    METHOD : COGS;
    DEFAULT := NAN;
END_DEFUZZIFY
RULEBLOCK r
    AND : PROD;
    RULE 1 : IF a IS low THEN y IS n2;
    RULE 2 : IF a IS mid AND b IS mid THEN y IS z;
    RULE 3 : IF a IS high THEN y IS p3;
    RULE 4 : IF b IS high THEN y IS p5 WITH 0.5;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";
    const std::string theirs = R"(Engine: singles
InputVariable: a
  enabled: true
  range: 0.000 10.000
  term: low Ramp 6 0
  term: mid Triangle 2 5 8
  term: high Gaussian 9 2
InputVariable: b
  enabled: true
  range: 0.000 10.000
  term: mid Bell 5 2 2
  term: high Ramp 5 10
OutputVariable: y
  enabled: true
  range: -2.000 5.000
  aggregation: none
  defuzzifier: WeightedAverage Automatic
  default: nan
  term: n2 Constant -2
  term: z Constant 0
  term: p3 Constant 3
  term: p5 Constant 5
RuleBlock: r
  enabled: true
  conjunction: AlgebraicProduct
  disjunction: AlgebraicSum
  implication: none
  activation: General
  rule: if a is low then y is n2
  rule: if a is mid and b is mid then y is z
  rule: if a is high then y is p3
  rule: if b is high then y is p5 with 0.5
)";
    // Neither side samples an output range here, so the tolerance can be 1e-9 instead of the 1e-6
    // of the centroid tests.
    compare(ours, theirs, 2, {0, 1.5, 3, 5, 6.5, 8, 10}, 1e-9);
}

// The docking rule base against fuzzylite's reading of it, over the values the
// controller feeds.
TEST(DockingTwin, AgreesWithFuzzylite) {
    std::ifstream in(FTRUN32_DOCKING_FCL, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ftrtest::RuleBase rb(text);
    ASSERT_NE(rb.handle(), 0);
    std::unique_ptr<fl::Engine> engine(fl::FclImporter().fromString(toFuzzyliteFcl(text)));
    // Checks that the converted text kept its two blocks and 32 rules; a rule lost on import would
    // otherwise show up only as puzzling numeric differences.
    ASSERT_EQ(engine->numberOfRuleBlocks(), 2u);
    ASSERT_EQ(engine->getRuleBlock(0)->numberOfRules() + engine->getRuleBlock(1)->numberOfRules(),
              32u);
    // Resolution exists only on integral defuzzifiers, so this loop relies on each output of the
    // rule file using one.
    for (fl::OutputVariable* out : engine->outputVariables())
        dynamic_cast<fl::IntegralDefuzzifier*>(out->getDefuzzifier())->setResolution(200000);
    for (fl::RuleBlock* block : engine->ruleBlocks()) {  // its FCL reader drops a lone AND
        // The rule block takes ownership of the new norms and frees them itself.
        block->setConjunction(new fl::Minimum);
        block->setDisjunction(new fl::Maximum);
    }
    // Sets the listed inputs in both engines and compares one output. Inputs not listed keep the
    // values of earlier calls, the same on both sides. Outputs 6 and 7 follow six inputs, so
    // subtracting 6 gives fuzzylite's output index 0 or 1.
    const auto evaluate = [&](int32_t output,
                              std::initializer_list<std::pair<int32_t, double>> values) {
        std::string state;
        for (const auto& [index, value] : values) {
            state += " [" + std::to_string(index) + "]=" + std::to_string(value);
            rb.set(index, value);
            engine->getInputVariable(std::size_t(index))->setValue(value);
        }
        engine->process();
        const double expected = engine->getOutputVariable(std::size_t(output - 6))->getValue();
        EXPECT_NEAR(rb.get(output), expected, 1e-6) << "output " << output << state;
    };
    // 7 x 7 x 3 = 147 states for output 6, from inputs 0, 1 and 2.
    for (double rate : {-0.5, -0.02, 0.0, 0.07, 0.2, 0.5, 1.2})
        for (double offset : {0.0, 0.2, 1.0, 3.3, 8.0, 15.0, 25.0})
            for (double x : {0.0, 20.0, 250.0}) evaluate(6, {{0, rate}, {1, offset}, {2, x}});
    // 6 x 7 x 5 = 210 states for output 7, from inputs 2, 3 and 4.
    for (double x : {0.0, 4.0, 20.0, 80.0, 150.0, 250.0})
        for (double rate : {-0.5, -0.02, 0.0, 0.07, 0.2, 0.5, 1.2})
            for (double yz : {0.0, 0.8, 1.5, 5.0, 40.0}) evaluate(7, {{2, x}, {3, rate}, {4, yz}});
}

}  // namespace
