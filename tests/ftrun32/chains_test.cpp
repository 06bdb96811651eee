// Tsukamoto outputs, chained rule bases (output variables in conditions and in
// formulas) and fuzzylite's own examples, compared with fuzzylite: twin rule
// bases in its language, read by our runtime directly and through fuzzylite's
// FCL export.
#include <fl/Headers.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fuzzylite_io.h"
#include "rule_file.h"

namespace {

using ftrtest::fill;

// FclImporter's fromString hands back a raw pointer that the caller has to delete; the unique_ptr
// takes it over at once, so that an assertion leaving a test early still frees the engine.
std::unique_ptr<fl::Engine> importFcl(const std::string& fcl) {
    return std::unique_ptr<fl::Engine>(fl::FclImporter().fromString(fcl));
}

using ftroracle::exportFcl;
using ftroracle::importFll;

// Integrating defuzzifiers at a high resolution; the tolerance each output is
// compared with: fuzzylite's centroids are near 1e-6, its bisectors and maxima
// within a step and a half.
std::vector<double> sharpen(fl::Engine& e, int centroidResolution) {
    // Entry o belongs to output variable o, so each pass of the loop must push exactly one value;
    // compareRows indexes the result with its own output number.
    std::vector<double> tolerance;
    for (std::size_t o = 0; o < e.numberOfOutputVariables(); ++o) {
        fl::OutputVariable* v = e.getOutputVariable(o);
        // The cast gives null for weighted defuzzifiers, which sum over the concluded terms rather
        // than sample a range. They have no resolution to raise, hence the far tighter 1e-9.
        auto* integral = dynamic_cast<fl::IntegralDefuzzifier*>(v->getDefuzzifier());
        if (!integral) {
            tolerance.push_back(1e-9);
        } else if (dynamic_cast<fl::Centroid*>(integral)) {
            // This changes the caller's engine, and the change outlasts the call: later runs of
            // the same engine keep the fine resolution and its cost.
            integral->setResolution(centroidResolution);
            tolerance.push_back(1e-6);
        } else {
            integral->setResolution(1000000);
            // One step is the range over a million samples. For a range of 0 to 10 that is 1e-5,
            // so the tolerance is 1.5e-5; it grows with the range, unlike the centroid's.
            tolerance.push_back(1.5 * v->range() / 1e6);
        }
    }
    return tolerance;
}

// Each row of inputs in turn, every output of both after each row.
void compareRows(const std::string& ours, fl::Engine& theirs,
                 const std::vector<std::vector<double>>& rows, const std::string& what,
                 int centroidResolution = 200000) {
    // The rule base is new for each call, while the engine comes in with whatever state earlier
    // calls left in it. An engine whose outputs depend on earlier rows therefore has to be
    // imported anew before a second comparison.
    ftrtest::RuleBase rb(ours);
    // A fatal assertion leaves only this function. The calling test goes on with its next
    // statement, so callers must not count on the comparison having run.
    ASSERT_NE(rb.handle(), 0) << what;
    const std::vector<double> tolerance = sharpen(theirs, centroidResolution);
    // Our runtime numbers inputs first and outputs after them, in the order of declaration. With
    // two inputs, fuzzylite's output 0 is our variable 2 and its output 2 is our variable 4.
    const auto inputs = theirs.numberOfInputVariables();
    int compared = 0, fired = 0;
    // Nothing is reset between rows, so both sides carry their previous outputs along in step.
    // Reordering or dropping rows changes what a rule base with memory is expected to give.
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < inputs; ++i) {
            rb.set(int32_t(i), row[i]);
            theirs.getInputVariable(i)->setValue(row[i]);
        }
        // All inputs of the row must be set before this call; fuzzylite computes its outputs here,
        // and getValue below merely reads them.
        theirs.process();
        for (std::size_t o = 0; o < theirs.numberOfOutputVariables(); ++o) {
            const double expected = theirs.getOutputVariable(o)->getValue();
            const double got = rb.get(int32_t(inputs + o));
            std::ostringstream at;
            at << what << ": output " << theirs.getOutputVariable(o)->getName() << " at";
            for (double x : row) at << ' ' << x;
            ++compared;
            // With a default of nan, NaN is the right answer where no rule fires. It needs a test
            // of its own because NaN compares unequal even to itself.
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got)) << at.str() << ": ours " << got;
            } else if (std::isinf(expected)) {
                // Infinities are compared for equality, sign included: the difference of two equal
                // ones is NaN, which fits within no tolerance.
                EXPECT_EQ(got, expected) << at.str();
            } else {
                ++fired;
                EXPECT_NEAR(got, expected, tolerance[o]) << at.str();
            }
        }
    }
    // Guards against a comparison that passes because nearly everything is NaN on both sides. The
    // count is over outputs, not rows: 144 rows with three outputs make 432 values, of which more
    // than 216 must be finite. A finite default counts as fired too. With no rows or no outputs
    // there is nothing to demand.
    if (compared > 0) {
        EXPECT_GT(fired, compared / 2) << what << ": most rows must fire some rule";
    }
}

// Every combination of the values per input.
std::vector<std::vector<double>> grid(std::size_t inputs, const std::vector<double>& values) {
    // Starts from a single empty row, not from no rows: each round extends the rows it finds, so
    // an empty list would stay empty. With zero inputs the result is that one empty row.
    std::vector<std::vector<double>> rows{{}};
    for (std::size_t i = 0; i < inputs; ++i) {
        std::vector<std::vector<double>> next;
        for (const auto& r : rows)
            for (double x : values) {
                // Copies the row so far and appends one value, so the last input varies fastest.
                // Twelve values for two inputs give 12, then 144 rows.
                next.push_back(r);
                next.back().push_back(x);
            }
        rows.swap(next);
    }
    return rows;
}

// No rule degree at a threshold of the tests: fuzzylite compares within 1e-6.
const std::vector<double> kGrid{0.0, 0.7, 1.5, 2.5, 3.3, 4.0, 5.0, 5.9, 6.6, 7.5, 8.9, 10.0};

// ---- Tsukamoto outputs --------------------------------------------------------

// Every monotonic shape rising and falling, with heights, beside constants,
// Linear and Function terms; at 0, 5 and 10 some rules fire fully, where
// fuzzylite's Sigmoids reach the ends of the range.
const std::string kTsukamoto = R"(Engine: tsukamoto
InputVariable: a
  enabled: true
  range: 0.000 10.000
  term: low Ramp 6 0
  term: mid Triangle 2 5 8
  term: high Ramp 4 10
InputVariable: b
  enabled: true
  range: 0.000 10.000
  term: low ZShape 1 7
  term: high SShape 3 9
OutputVariable: y
  enabled: true
  range: -2.000 12.000
  aggregation: {aggregation}
  defuzzifier: {method} {type}
  default: nan
  term: up Ramp 1 9
  term: down Ramp 8 2 0.7
  term: rise Sigmoid 5 1.5
  term: fall Sigmoid 6 -2 0.8
  term: s SShape 2 7 0.9
  term: z ZShape 3 8
  term: cup Concave 0.5 0.9
  term: cap Concave 0.9 0.4 0.8
  term: k Constant 4.5
  term: lin Linear 0.3 -0.2 1
  term: f Function 1 + a/(1+b)
RuleBlock: rules
  enabled: true
  conjunction: Minimum
  disjunction: Maximum
  implication: none
  activation: General
  rule: if a is low then y is up
  rule: if a is high then y is down with 0.8
  rule: if a is mid and b is low then y is rise
  rule: if b is high then y is fall
  rule: if a is mid or b is high then y is s with 0.9
  rule: if a is low and b is low then y is z
  rule: if a is high and b is not low then y is cup
  rule: if a is mid then y is cap with 0.75
  rule: if a is very low then y is k
  rule: if b is somewhat high then y is lin with 0.6
  rule: if a is high or b is low then y is f with 0.5
)";

// One set of substitutions for the placeholders of kTsukamoto. The members point to string
// literals, which outlive the registered tests.
struct Weighted {
    const char *method, *type, *aggregation;
};

class Tsukamoto : public ::testing::TestWithParam<Weighted> {};

TEST_P(Tsukamoto, AgreesWithFuzzyliteDirectlyAndThroughItsFcl) {
    const Weighted& w = GetParam();
    const std::string fll = fill(fill(fill(kTsukamoto, "method", w.method), "type", w.type),
                                 "aggregation", w.aggregation);
    auto theirs = importFll(fll);
    // The engine can serve both comparisons, since no condition or formula here reads y: each
    // row's result depends on that row's a and b alone.
    compareRows(fll, *theirs, grid(2, kGrid), "FLL");
    // fuzzylite's FCL has no type: COGS and COGSS are Automatic.
    if (std::string(w.type) != "TakagiSugeno")
        compareRows(exportFcl(*theirs), *theirs, grid(2, kGrid), "FCL");
}

// The last set is the one that stops after the FLL comparison; the other three go through FCL as
// well.
INSTANTIATE_TEST_SUITE_P(Types, Tsukamoto,
                         ::testing::Values(Weighted{"WeightedAverage", "Automatic", "none"},
                                           Weighted{"WeightedSum", "Tsukamoto", "none"},
                                           Weighted{"WeightedAverage", "Tsukamoto", "Maximum"},
                                           Weighted{"WeightedAverage", "TakagiSugeno", "none"}),
                         [](const ::testing::TestParamInfo<Weighted>& p) {
                             // GoogleTest wants unique names of letters, digits and underscores.
                             // The three parts are plain words and can be joined as they are, as
                             // in WeightedAverageAutomaticnone.
                             return std::string(p.param.method) + p.param.type +
                                    p.param.aggregation;
                         });

// ---- output variables in conditions ----------------------------------------------

// Conditions on output terms before and after the rules that conclude them,
// in the same block and the next, with hedges and negation.
const std::string kChained = R"(Engine: chained
InputVariable: a
  enabled: true
  range: 0.000 10.000
  term: low Ramp 6 0
  term: mid Triangle 2 5 8
  term: high Ramp 4 10
InputVariable: b
  enabled: true
  range: 0.000 10.000
  term: low ZShape 1 7
  term: high SShape 3 9
OutputVariable: power
  enabled: true
  range: 0.000 10.000
  aggregation: {aggregation}
  defuzzifier: Centroid 200
  default: nan
  term: LOW Triangle 0 2 5
  term: MID Trapezoid 3 5 6 8
  term: HIGH Triangle 5 8 10
OutputVariable: level
  enabled: true
  range: 0.000 10.000
  aggregation: none
  defuzzifier: WeightedSum TakagiSugeno
  default: nan
  term: one Constant 1
  term: two Constant 2
OutputVariable: inverse
  enabled: true
  range: 0.000 10.000
  aggregation: Maximum
  defuzzifier: Centroid 200
  default: nan
  term: LOW Ramp 6 0
  term: HIGH Ramp 4 10
RuleBlock: first
  enabled: true
  conjunction: Minimum
  disjunction: Maximum
  implication: Minimum
  activation: {activation}
  rule: if inverse is HIGH then level is two
  rule: if a is low then power is LOW
  rule: if a is mid then power is MID with 0.8
  rule: if power is LOW then level is one
  rule: if b is high then power is LOW with 0.6
  rule: if power is very LOW or b is low then inverse is HIGH
  rule: if power is not MID and a is high then power is HIGH
RuleBlock: second
  enabled: true
  conjunction: AlgebraicProduct
  disjunction: AlgebraicSum
  implication: AlgebraicProduct
  activation: General
  rule: if power is LOW then level is one with 0.5
  rule: if power is HIGH or inverse is HIGH then inverse is LOW
  rule: if level is one then inverse is HIGH with 0.4
  rule: if inverse is somewhat HIGH and level is not two then level is two with 0.3
)";

// The activation method is held twice, in the spelling of each language. Both must name the same
// method with the same parameters, or the FCL comparison would set two different rule bases
// against each other. The aggregation goes to the output `power` alone.
struct Chain {
    const char *activation, *fcl, *aggregation;
};

class Chained : public ::testing::TestWithParam<Chain> {};

TEST_P(Chained, AgreesWithFuzzyliteDirectlyAndThroughItsFcl) {
    const Chain& c = GetParam();
    const std::string fll =
        fill(fill(kChained, "activation", c.activation), "aggregation", c.aggregation);
    auto theirs = importFll(fll);
    compareRows(fll, *theirs, grid(2, kGrid), "FLL");
    // fuzzylite's FCL leaves activation methods out.
    const std::string fcl =
        std::regex_replace(exportFcl(*theirs), std::regex(R"(RULEBLOCK first\n)"),
                           std::string("RULEBLOCK first\n  ACTIVATION : ") + c.fcl + ";\n");
    // Only block `first` has received an ACTIVATION line. That insertion needs the export to write
    // the header exactly as `RULEBLOCK first` with the newline right after it, because
    // regex_replace returns the text unchanged when nothing matches.
    compareRows(fcl, *theirs, grid(2, kGrid), "FCL");
}

INSTANTIATE_TEST_SUITE_P(Orders, Chained,
                         ::testing::Values(Chain{"General", "GENERAL", "Maximum"},
                                           Chain{"General", "GENERAL", "BoundedSum"},
                                           Chain{"First 3 0", "FIRST 3 0", "Maximum"},
                                           Chain{"Last 4 0.1", "LAST 4 0.1", "Maximum"},
                                           Chain{"Highest 4", "HIGHEST 4", "Maximum"},
                                           Chain{"Lowest 5", "LOWEST 5", "BoundedSum"},
                                           Chain{"Proportional", "PROPORTIONAL", "Maximum"},
                                           Chain{"Threshold >= 0.3", "THRESHOLD >= 0.3",
                                                 "Maximum"}),
                         [](const ::testing::TestParamInfo<Chain>& p) {
                             // The aggregation belongs in the name because GENERAL occurs twice,
                             // with Maximum and with BoundedSum, and names must not repeat.
                             std::string name =
                                 std::string(p.param.fcl) + "_" + p.param.aggregation;
                             // Turns blanks, dots and comparison signs into underscores, one for
                             // one: `THRESHOLD >= 0.3` with Maximum becomes
                             // THRESHOLD____0_3_Maximum. The cast matters because isalnum is
                             // undefined for negative char values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// ---- formulas naming outputs ---------------------------------------------------------

// fuzzylite reads formulas naming the output itself or a later one from FCL
// only, and gives them their values of the evaluation before; earlier outputs
// have their new values. Rows repeat, so that those values carry over.
const std::string kFormulas = R"(FUNCTION_BLOCK formulas
VAR_INPUT
  u: REAL;
END_VAR
VAR_OUTPUT
  B: REAL;
  A: REAL;
  C: REAL;
END_VAR
FUZZIFY u
  RANGE := (0.000 .. 10.000);
  TERM lo := Ramp 5 0;
  TERM all := Rectangle -1 11;
END_FUZZIFY
DEFUZZIFY B
  RANGE := (-100.000 .. 100.000);
  TERM g := Function 2*u + 0.5*A - 0.1*B;
  METHOD : COGS;
  DEFAULT := 5;
END_DEFUZZIFY
DEFUZZIFY A
  RANGE := (-100.000 .. 100.000);
  TERM f := Function u + B;
  TERM r := Ramp 0 10;
  METHOD : COGS;
  DEFAULT := 7;
END_DEFUZZIFY
DEFUZZIFY C
  RANGE := (-100.000 .. 100.000);
  TERM h := Function sqrt(fabs(A - B)) + u;
  METHOD : COGSS;
  DEFAULT := 0;
END_DEFUZZIFY
RULEBLOCK
  RULE 1 : if u is lo then B is g
  RULE 2 : if u is all then A is f
  RULE 3 : if u is lo then A is r with 0.5
  RULE 4 : if u is not lo then C is h
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

TEST(FormulasNamingOutputs, AgreeWithFuzzyliteRowAfterRow) {
    std::vector<std::vector<double>> rows;
    // The order is part of the test. At 8, `lo` has degree 0, so B takes its default 5 and A is 8
    // + 5 = 13; no formula needs a value from before the start. At 2, B is then 2*2 + 0.5*13 -
    // 0.1*5 = 10, from the A and B of the row before. The next 2 starts from other values and need
    // not give the same outputs.
    for (double u : {8.0, 2.0, 2.0, 2.0, 8.0, 3.5, 3.5, 0.5, 9.0, 9.0, 4.0}) rows.push_back({u});
    auto theirs = importFcl(kFormulas);
    compareRows(kFormulas, *theirs, rows, "FCL");
}

// ---- fuzzylite's examples --------------------------------------------------------

std::string slurp(const std::filesystem::path& p) {
    // Binary mode keeps line ends as they are in the file. A file that cannot be opened yields an
    // empty string, not an error.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FuzzyliteExamples, EveryOneAgreesDirectlyAndThroughTheFclOfItsBinary) {
    const std::filesystem::path dir = FTR_FUZZYLITE_EXAMPLES;
    // Without the examples the test is reported as skipped, so the count demanded at the end does
    // not fail on such a machine.
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no examples at " << dir;
    const std::string binary = FTR_FUZZYLITE_BINARY;
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".fll") continue;
        const std::string fll = slurp(entry.path());
        // Loaded once here just for the message, and closed again, as compareRows opens a rule
        // base of its own. A file that fails to load is recorded and passed over, and the
        // remaining examples still run.
        const ftrtest::LoadResult loaded = ftrtest::load(fll);
        if (loaded.ok) ftrClose(loaded.handle);
        EXPECT_TRUE(loaded.ok) << entry.path() << ": " << loaded.message;
        if (!loaded.ok) continue;
        auto theirs = importFll(fll);
        std::vector<double> values;  // five points inside each input's range
        // The same product as in grid, but with values of each input's own range. The rows number
        // five to the power of the inputs: 125 for three.
        std::vector<std::vector<double>> rows{{}};
        for (std::size_t i = 0; i < theirs->numberOfInputVariables(); ++i) {
            const fl::InputVariable* in = theirs->getInputVariable(i);
            std::vector<std::vector<double>> next;
            for (const auto& r : rows)
                for (int k = 0; k < 5; ++k) {
                    next.push_back(r);
                    // The offset keeps the points off both ends of the range. For 0 to 10 they are
                    // 0.74, 2.74, 4.74, 6.74 and 8.74.
                    next.back().push_back(in->getMinimum() +
                                          (k + 0.37) / 5.0 * (in->getMaximum() - in->getMinimum()));
                }
            rows.swap(next);
        }
        compareRows(fll, *theirs, rows, entry.path().string(), 1000000);
        // Counted before the export step, so the final check holds with or without a fuzzylite
        // binary.
        ++compared;
        if (binary.empty()) continue;
        const auto fcl = ftrtest::freshPath(".fcl");
        // Twelve decimals keep the rounding of exported numbers well below the 1e-9 allowed for
        // weighted outputs. The quotes let paths contain blanks.
        const std::string command = binary + " -i '" + entry.path().string() + "' -of fcl -o '" +
                                    fcl.string() + "' -decimals 12 > /dev/null 2>&1";
        // A nonzero status ends the whole test, and the examples not yet visited stay uncompared.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        auto fresh = importFll(fll);  // the state of lock-previous starts anew
        compareRows(slurp(fcl), *fresh, rows, fcl.string() + " from " + entry.path().string(),
                    1000000);
        // Reached even when the comparison fails, since assertions inside compareRows do not leave
        // this loop.
        std::filesystem::remove(fcl);
    }
    // Fails if the directory exists but holds too few usable examples; at least 21 must have been
    // compared.
    EXPECT_GT(compared, 20) << "examples compared";
}

}  // namespace
