// Rule bases written in fuzzylite's language, exported by fuzzylite to FCL,
// read by our runtime and compared with fuzzylite evaluating them at a high
// resolution: heights, hedges, the shapes of fuzzylite's list, Takagi-Sugeno
// outputs, the activation methods of rule blocks and the lock options.
#include <fl/Headers.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fuzzylite_io.h"
#include "rule_file.h"

namespace {

using ftrtest::fill;

using ftroracle::exportFcl;
// Evaluates the same rule base in our runtime and in fuzzylite over a grid of inputs and requires
// equal outputs. Each test fills in an FLL template, imports it into a fuzzylite engine, and
// compares that engine with our runtime twice: once reading the FCL fuzzylite exports, once
// reading the FLL text directly. A failure in the first comparison alone therefore points to the
// FCL route. The engine is both the source of the export and the reference, and compare() changes
// its inputs as it goes.
constexpr auto import = ftroracle::importFll;

// Every output of both on a grid over inputs a and b in [0, 10].
void compare(const std::string& ours, fl::Engine& theirs, double tolerance) {
    ftrtest::RuleBase rb(ours);
    // Fatal only for compare(): it returns here, but the calling test goes on to its next
    // comparison.
    ASSERT_NE(rb.handle(), 0);
    const int inputs = int(theirs.numberOfInputVariables());
    // Twelve values, so two inputs give 144 points. Both ends of the range are included, along
    // with points where terms start, peak or end, such as 4 and 5.
    const std::vector<double> grid{0.0, 0.7, 1.5, 2.5, 3.3, 4.0, 5.0, 5.8, 6.6, 7.5, 8.9, 10.0};
    int fired = 0, compared = 0;
    for (double a : grid) {
        for (double b : grid) {
            // Room for two values, so a base compared here may have at most two inputs.
            const double in[2] = {a, b};
            for (int i = 0; i < inputs; ++i) {
                rb.set(i, in[i]);
                theirs.getInputVariable(std::size_t(i))->setValue(in[i]);
            }
            theirs.process();
            for (std::size_t o = 0; o < theirs.numberOfOutputVariables(); ++o) {
                const double expected = theirs.getOutputVariable(o)->getValue();
                // The shell numbers inputs before outputs: with two inputs, the first output is
                // index 2.
                const double got = rb.get(int32_t(inputs + int(o)));
                ++compared;
                // The bases default to nan, so NaN here means fuzzylite had no rule firing. Our
                // side must then be NaN as well, which needs its own check because EXPECT_NEAR
                // fails on NaN.
                if (std::isnan(expected)) {
                    EXPECT_TRUE(std::isnan(got)) << "output " << o << " at " << a << ", " << b;
                } else {
                    ++fired;
                    EXPECT_NEAR(got, expected, tolerance)
                        << "output " << o << " at " << a << ", " << b;
                }
            }
            // With one input the value of b is not used, so further passes would repeat the same
            // point.
            if (inputs == 1) break;
        }
    }
    // Keeps a base that hardly ever fires from passing on matching NaNs alone. Of 144 comparisons
    // at least 73 must have a number.
    EXPECT_GT(fired, compared / 2) << "most of the grid must fire some rule";
}

// Heights on input and output terms, the shapes fuzzylite adds to the
// standard ones, and every hedge.
const std::string kMamdani = R"(Engine: shapes
InputVariable: a
  enabled: true
  range: 0.000 10.000
  lock-range: false
  term: low Trapezoid -1 0 2 6 0.8
  term: mid Triangle 2 5 8 0.9
  term: spk Spike 5 4 0.9
  term: cc Concave 3 6
  term: dc Concave 7 4 0.7
  term: bin Binary 4 10
  term: rect Rectangle 6 9 0.6
InputVariable: b
  enabled: true
  range: 0.000 10.000
  lock-range: false
  term: low Ramp 5 0 0.9
  term: hump SigmoidDifference 2 3 1 7
  term: prod SigmoidProduct 3 2 -1.5 7 0.8
  term: g Gaussian 6 1.5 0.7
  term: dis Discrete 2 0 4 1 8 0.2
OutputVariable: y
  enabled: true
  range: 0.000 10.000
  lock-range: false
  aggregation: Maximum
  defuzzifier: Centroid 200000
  default: nan
  lock-previous: false
  term: small Triangle 0 2 5 0.5
  term: mid Gaussian 5 1.2 0.8
  term: large Trapezoid 5 8 10 11 0.9
  term: spike Spike 7 3 0.6
  term: bell Bell 3 1.5 2 0.7
RuleBlock: rules
  enabled: true
  conjunction: {and}
  disjunction: {or}
  implication: {imp}
  activation: General
  rule: if a is very low and b is not somewhat hump then y is small
  rule: if a is extremely mid or b is seldom low then y is large with 0.8
  rule: if a is not very spk and b is prod then y is mid
  rule: if a is cc or a is bin then y is spike
  rule: if a is somewhat dc and b is very g then y is bell
  rule: if a is rect or b is extremely dis then y is mid with 0.6
  rule: if a is any and b is not seldom g then y is small with 0.3
)";

struct Norms {
    // Names as fuzzylite's language spells them, put in place of {and}, {or} and {imp}.
    const char *andOp, *orOp, *imp;
};

class HeightsHedgesShapes : public ::testing::TestWithParam<Norms> {};

TEST_P(HeightsHedgesShapes, AgreesWithFuzzyliteThroughItsFcl) {
    const Norms n = GetParam();
    // Each fill replaces one placeholder, so all three are needed before the text can be imported.
    const std::string fll = fill(fill(fill(kMamdani, "and", n.andOp), "or", n.orOp), "imp", n.imp);
    auto theirs = import(fll);
    // The tolerance allows for fuzzylite's centroid, which is a sum over 200000 samples and not an
    // exact integral.
    compare(exportFcl(*theirs), *theirs, 1e-6);
    compare(fll, *theirs, 1e-6);  // the same base read from fuzzylite's language
}

// One set clips and the other scales, so the output shapes differ in kind: with a degree of 0.5,
// Minimum cuts a term flat at 0.5 while AlgebraicProduct halves it everywhere.
INSTANTIATE_TEST_SUITE_P(Norms, HeightsHedgesShapes,
                         ::testing::Values(Norms{"Minimum", "Maximum", "Minimum"},
                                           Norms{"AlgebraicProduct", "AlgebraicSum",
                                                 "AlgebraicProduct"}));

// Takagi-Sugeno: constants, Linear and Function terms.
const std::string kSugeno = R"(Engine: sugeno
InputVariable: a
  enabled: true
  range: 0.000 10.000
  term: low Ramp 8 0
  term: mid Triangle 1 5 9 0.9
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
  defuzzifier: {method} TakagiSugeno
  default: nan
  term: c1 Constant 2.5
  term: c2 Constant -1
  term: l1 Linear 0.5 -1.25 3
  term: l2 Linear 2 0.75
  term: f1 Function a*sin(b)+2
  term: f2 Function sqrt(a+1)^2/(1+b) - 3.25*b + pow(a, 0.5) + 2^3^0.5 - exp(~b) + a%3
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
  rule: if a is very high and b is not low then z is f2
  rule: if a is mid and b is high then z is c2 with 0.5
  rule: if a is low then z is c1 with 0.4
)";

class TakagiSugeno : public ::testing::TestWithParam<const char*> {};

TEST_P(TakagiSugeno, AgreesWithFuzzyliteThroughItsFcl) {
    const std::string fll = fill(kSugeno, "method", GetParam());
    auto theirs = import(fll);
    // No integration is involved, only weighted values of the terms, so the tolerance can be far
    // tighter than for the centroid.
    compare(exportFcl(*theirs), *theirs, 1e-9);
    compare(fll, *theirs, 1e-9);
}

// The average divides by the sum of the degrees and the sum does not, so the second also shows an
// error in a common factor of the degrees, which the first would cancel.
INSTANTIATE_TEST_SUITE_P(Defuzzifiers, TakagiSugeno,
                         ::testing::Values("WeightedAverage", "WeightedSum"));

// Activation methods of a rule block, on the Mamdani and Takagi-Sugeno bases;
// fuzzylite's FCL leaves them out, so they are added as ACTIVATION.
struct Activation {
    // The same method in the spelling of each language. The two must describe one setting, since
    // fuzzylite runs the first and our FCL reader the second.
    const char *fll, *fcl;
};

class ActivationMethods : public ::testing::TestWithParam<Activation> {};

// Puts the setting right after the line that opens the rule block; `$1` restores that line. The
// pattern needs a one-word block name followed directly by a line break, and text without such a
// line comes back unchanged. END_RULEBLOCK does not match, having no name after it.
std::string withActivation(const std::string& fcl, const char* activation) {
    return std::regex_replace(fcl, std::regex(R"((RULEBLOCK \w+\n))"),
                              std::string("$1  ACTIVATION : ") + activation + ";\n");
}

TEST_P(ActivationMethods, AgreeWithFuzzylite) {
    const Activation& act = GetParam();
    for (const std::string& base :
         {fill(fill(fill(kMamdani, "and", "Minimum"), "or", "Maximum"), "imp", "Minimum"),
          fill(kSugeno, "method", "WeightedAverage")}) {
        // Both templates say General, so this swaps in the method under test for fuzzylite and for
        // our FLL reader alike.
        const std::string fll = std::regex_replace(base, std::regex("activation: General"),
                                                   std::string("activation: ") + act.fll);
        auto theirs = import(fll);
        // One tolerance serves both bases, so it is the wider one the centroid needs.
        compare(withActivation(exportFcl(*theirs), act.fcl), *theirs, 1e-6);
        compare(fll, *theirs, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ActivationMethods,
                         ::testing::Values(Activation{"General", "GENERAL"},
                                           Activation{"First 2 0", "FIRST 2 0"},
                                           Activation{"First 1 0.3", "FIRST 1 0.3"},
                                           Activation{"Last 2 0.1", "LAST 2 0.1"},
                                           Activation{"Highest 2", "HIGHEST 2"},
                                           Activation{"Lowest 3", "LOWEST 3"},
                                           Activation{"Proportional", "PROPORTIONAL"},
                                           Activation{"Threshold >= 0.3", "THRESHOLD >= 0.3"},
                                           Activation{"Threshold < 0.6", "THRESHOLD < 0.6"}),
                         [](const ::testing::TestParamInfo<Activation>& p) {
                             // Each character that is not a letter or digit becomes an underscore:
                             // "First 1 0.3" gives First_1_0_3, and "Threshold >= 0.3" gives
                             // Threshold____0_3. The numbers keep the two Threshold and the two
                             // First cases apart.
                             std::string name;
                             for (const char* c = p.param.fll; *c; ++c)
                                 name += (std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
                             return name;
                         });

}  // namespace
