// Ranges with unbounded ends, as fuzzylite writes them for variables without a range: an
// output's open end is bounded by its terms, an input's stays open.
#include <cmath>
#include <cstdlib>
#include <string>

#include "rule_file.h"

namespace {

using ftrtest::fill;
using ftrtest::load;
using ftrtest::RuleBase;

// Two overlapping triangles on [-2, 6] and a ramp input; {in} and {out} are the ranges.
const std::string kFcl = R"(FUNCTION_BLOCK f
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x RANGE := ({in}); TERM lo := Ramp 1 0; TERM hi := Ramp 0 1; END_FUZZIFY
DEFUZZIFY y RANGE := ({out}); TERM a := Triangle -2 0 2; TERM b := Triangle 1 4 6;
  METHOD : COG; ACCU : MAX; DEFAULT := nan; END_DEFUZZIFY
RULEBLOCK r AND : MIN; ACT : MIN;
  RULE 1 : IF x IS lo THEN y IS a;
  RULE 2 : IF x IS hi THEN y IS b;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

const std::string kFll = R"(Engine: e
InputVariable: x
  range: {in}
  term: lo Ramp 1 0
  term: hi Ramp 0 1
OutputVariable: y
  range: {out}
  aggregation: Maximum
  defuzzifier: Centroid 200
  default: nan
  term: a Triangle -2 0 2
  term: b Triangle 1 4 6
RuleBlock: r
  conjunction: Minimum
  implication: Minimum
  rule: if x is lo then y is a
  rule: if x is hi then y is b
)";

std::string Ranges(const std::string& text, const std::string& in, const std::string& out) {
    return fill(fill(text, "in", in), "out", out);
}

double Output(const std::string& text, double x) {
    RuleBase base(text);
    base.set(0, x);
    return base.get(1);
}

TEST(UnboundedRange, OutputsBoundedByTheirTerms) {
    for (const double x : {0.1, 0.45, 0.9}) {
        // Open at both ends: the terms' extent, [-2, 6].
        const double bounded = Output(Ranges(kFcl, "0 .. 1", "-2 .. 6"), x);
        EXPECT_DOUBLE_EQ(Output(Ranges(kFcl, "-inf .. inf", "-inf .. inf"), x), bounded) << x;
        EXPECT_DOUBLE_EQ(Output(Ranges(kFll, "-inf inf", "-inf inf"), x), bounded) << x;
        // One end open: the stated end clips, the open one is the terms'.
        const double clipped = Output(Ranges(kFcl, "0 .. 1", "0 .. 6"), x);
        EXPECT_DOUBLE_EQ(Output(Ranges(kFcl, "0 .. 1", "0 .. +inf"), x), clipped) << x;
        EXPECT_DOUBLE_EQ(Output(Ranges(kFll, "0 1", "0 inf"), x), clipped) << x;
        EXPECT_NE(clipped, bounded) << x;
    }
}

TEST(UnboundedRange, MisuseNamesLineAndColumn) {
    struct Bad {
        std::string text;
        int line, column;
        const char* expected;
    };
    for (const Bad& b : {
             // A stated end beyond every term leaves nothing to integrate.
             Bad{Ranges(kFcl, "0 .. 1", "7 .. inf"), 5, 11, "terms overlap"},
             Bad{Ranges(kFcl, "inf .. 1", "0 .. 1"), 4, 21, "below its upper end"},
             Bad{Ranges(kFcl, "0 .. -", "0 .. 1"), 4, 27, "upper end of the range"},
             Bad{Ranges(kFll, "-inf -inf", "0 1"), 3, 10, "below its upper end"},
         }) {
        const ftrtest::LoadResult r = load(b.text);
        EXPECT_FALSE(r.ok) << b.text;
        EXPECT_EQ(r.line, b.line) << r.message;
        EXPECT_EQ(r.column, b.column) << r.message;
        EXPECT_NE(r.expected.find(b.expected), std::string::npos) << r.message;
    }
}

// Ranges and terms near the largest double, written as a base on [-1, 1] (or
// so) times 10^{s}: each method's result is the small base's times the scale,
// in generated code and interpreted alike.
const std::string kScaled = R"(FUNCTION_BLOCK wide
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x RANGE := (0 .. 1); TERM lo := Ramp 1 0; TERM hi := Ramp 0 1; END_FUZZIFY
DEFUZZIFY y RANGE := ({range}); TERM a := {a}; TERM b := {b};
  METHOD : {method}; ACCU : {accu}; DEFAULT := nan; END_DEFUZZIFY
RULEBLOCK r ACT : {act};
  RULE 1 : IF x IS lo THEN y IS a;
  RULE 2 : IF x IS hi THEN y IS b;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

struct Wide {
    const char *range, *a, *b;
    int exponent;
};

// y at x with code generation on or off; flag its fired flag.
double WideOutput(const std::string& text, bool native, double x, int32_t& flag) {
    if (native)
        unsetenv("FTRUN32_NATIVE");
    else
        setenv("FTRUN32_NATIVE", "0", 1);
    RuleBase rb(text);
    unsetenv("FTRUN32_NATIVE");
    rb.set(0, x);
    flag = rb.fired(1);
    return rb.get(1);
}

TEST(ExtremeRange, ResultsScaleWithTheRange) {
    const Wide cases[] = {
        {"-1{s} .. 1{s}", "Triangle -1{s} 0 1{s}", "Trapezoid -0.5{s} 0 0.5{s} 1{s}", 308},
        {"-1{s} .. 1{s}", "Triangle -1{s} 0 1{s}", "Triangle 0.2{s} 0.6{s} 0.9{s}", 200},
        {"-1.7{s} .. 1.7{s}", "Triangle -1.7{s} -1{s} 1.7{s}", "Ramp 0 1.7{s}", 308},
        {"-1{s} .. 1{s}", "Gaussian 0.1{s} 0.1{s}", "Bell -0.5{s} 0.2{s} 2", 308},
        {"0 .. 1{s}", "Gaussian 0.1{s} 0.1{s}", "Triangle 0 0.5{s} 1{s}", 308},
        {"-1{s} .. 1{s}", "GaussianProduct -0.3{s} 0.1{s} 0.2{s} 0.3{s}", "Cosine 0.5{s} 0.8{s}",
         300},
        {"-1{s} .. 1{s}", "PiShape -0.9{s} -0.5{s} 0 0.4{s}", "SShape 0.1{s} 0.9{s}", 250},
    };
    for (const Wide& c : cases) {
        for (const char* method : {"COG", "COA", "MM", "LM", "RM"}) {
            for (const auto& [act, accu] : {std::pair{"MIN", "MAX"}, {"PROD", "BSUM"}}) {
                std::string text = fill(fill(kScaled, "method", method), "act", act);
                text = fill(fill(fill(text, "accu", accu), "a", c.a), "b", c.b);
                text = fill(text, "range", c.range);
                const std::string small = fill(text, "s", "");
                const std::string wide = fill(text, "s", "e" + std::to_string(c.exponent));
                const double scale = std::pow(10.0, c.exponent);
                for (double x : {0.3, 0.8}) {
                    SCOPED_TRACE(wide + " at x = " + std::to_string(x));
                    int32_t smallFlag = 0, nativeFlag = 0, interpretedFlag = 0;
                    const double expected = WideOutput(small, true, x, smallFlag) * scale;
                    const double native = WideOutput(wide, true, x, nativeFlag);
                    const double interpreted = WideOutput(wide, false, x, interpretedFlag);
                    ASSERT_EQ(smallFlag, 1);
                    EXPECT_EQ(nativeFlag, 1);
                    EXPECT_EQ(interpretedFlag, 1);
                    EXPECT_NEAR(native, expected, 1e-9 * scale);
                    EXPECT_EQ(native, interpreted);
                }
            }
        }
    }
}

}  // namespace
