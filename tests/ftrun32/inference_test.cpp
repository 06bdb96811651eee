// Inference on small rule bases whose results were worked out by hand.
#include <cmath>
#include <numbers>
#include <string>

#include "rule_file.h"

namespace {

using ftrtest::fill;
using ftrtest::RuleBase;

// One input x whose term `high` is x / 10 on [0, 10]; output y concludes on
// term B, the triangle (0, 0) (1, 1) (4, 0), with the degree of `x IS high`.
const std::string kOneRule =
    std::string("\nFUNCTION_BLOCK one\n") + ftrtest::kRampInput + R"(DEFUZZIFY y
    RANGE := (0 .. 4);
    TERM B := {term};
    METHOD : {method};
END_DEFUZZIFY
RULEBLOCK r
    ACT : {act};
    RULE 1 : IF x IS high THEN y IS B;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

struct OneRuleCase {
    const char* term;
    const char* method;
    const char* act;
    double x, expected;
};

class OneRule : public ::testing::TestWithParam<OneRuleCase> {};

TEST_P(OneRule, MatchesHandValue) {
    const OneRuleCase& c = GetParam();
    RuleBase rb(fill(fill(fill(kOneRule, "term", c.term), "method", c.method), "act", c.act));
    rb.set(0, c.x);
    EXPECT_NEAR(rb.get(1), c.expected, 1e-12)
        << c.term << " " << c.method << " " << c.act << " x=" << c.x;
}

const char* kTri = "(0, 0) (1, 1) (4, 0)";

INSTANTIATE_TEST_SUITE_P(
    Methods, OneRule,
    ::testing::Values(
        // whole triangle: centroid (0 + 1 + 4) / 3; half its area left of 4 - sqrt 6
        OneRuleCase{kTri, "COG", "MIN", 10.0, 5.0 / 3.0},
        OneRuleCase{kTri, "COA", "MIN", 10.0, 4.0 - std::sqrt(6.0)},
        // clipped at 0.5: plateau [0.5, 2.5], centroid 16/9, half area at 1.75
        OneRuleCase{kTri, "COG", "MIN", 5.0, 16.0 / 9.0},
        OneRuleCase{kTri, "COA", "MIN", 5.0, 1.75}, OneRuleCase{kTri, "LM", "MIN", 5.0, 0.5},
        OneRuleCase{kTri, "RM", "MIN", 5.0, 2.5}, OneRuleCase{kTri, "MM", "MIN", 5.0, 1.5},
        // scaled by 0.5: the centroid stays, the maximum is the apex
        OneRuleCase{kTri, "COG", "PROD", 5.0, 5.0 / 3.0}, OneRuleCase{kTri, "LM", "PROD", 5.0, 1.0},
        OneRuleCase{kTri, "MM", "PROD", 5.0, 1.0},
        // a term reaching beyond RANGE is cut at its end: (2, 0) .. (4, 1) .. (6, 0) on [0, 4]
        OneRuleCase{"Triangle 2 4 6", "COG", "MIN", 10.0, 10.0 / 3.0},
        // a half-normal: mean sqrt(2 / pi), median 0.674489750196082 (quadrature path)
        OneRuleCase{"Gaussian 0 0.5", "COG", "PROD", 4.0, 0.5 * std::sqrt(2.0 / std::numbers::pi)},
        OneRuleCase{"Gaussian 0 0.5", "COA", "MIN", 10.0, 0.5 * 0.674489750196082},
        // clipped at 0.5: exp(-2 x^2) >= 0.5 up to sqrt(ln 2 / 2)
        OneRuleCase{"Gaussian 0 0.5", "RM", "MIN", 5.0, std::sqrt(std::log(2.0) / 2.0)},
        OneRuleCase{"Gaussian 0 0.5", "MM", "MIN", 5.0, 0.5 * std::sqrt(std::log(2.0) / 2.0)}));

// A unit Gaussian cut at 4 deviations: the truncated half-normal's mean.
TEST(SmoothShapes, TruncatedHalfNormalMean) {
    RuleBase rb(fill(fill(fill(kOneRule, "term", "Gaussian 0 1"), "method", "COG"), "act", "PROD"));
    rb.set(0, 10.0);
    const double mean = (1.0 - std::exp(-8.0)) / std::sqrt(2.0 * std::numbers::pi) /
                        (0.5 * std::erf(4.0 / std::numbers::sqrt2));
    EXPECT_NEAR(rb.get(1), mean, 1e-12);
}

// A smooth peak has a single maximum, found by search rather than in closed form.
TEST(SmoothShapes, PeakOfScaledGaussian) {
    for (const char* method : {"LM", "RM", "MM"}) {
        RuleBase rb(fill(fill(fill(kOneRule, "term", "Gaussian 1.3 0.5"), "method", method), "act",
                         "PROD"));
        rb.set(0, 5.0);
        EXPECT_NEAR(rb.get(1), 1.3, 1e-7) << method;
    }
}

// Two rules on the same output: term P (0,0) (2,1) (4,0) at full degree and
// term Q (2,0) (4,1) (6,0) weighted by 0.5, scaled (ACT PROD).
const std::string kTwoRules =
    std::string("\nFUNCTION_BLOCK two\n") + ftrtest::kRampInput + R"(DEFUZZIFY y
    RANGE := (0 .. 6);
    TERM P := (0, 0) (2, 1) (4, 0);
    TERM Q := (2, 0) (4, 1) (6, 0);
    TERM R := (0, 0) (1, 1) (4, 0);
    METHOD : COG;
    ACCU : {accu};
END_DEFUZZIFY
RULEBLOCK r
    ACT : {act};
    {rules}
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

struct TwoRuleCase {
    const char* accu;
    const char* act;
    const char* rules;
    double expected;
};

class TwoRules : public ::testing::TestWithParam<TwoRuleCase> {};

TEST_P(TwoRules, AccumulateAsWorkedOut) {
    const TwoRuleCase& c = GetParam();
    RuleBase rb(fill(fill(fill(kTwoRules, "accu", c.accu), "act", c.act), "rules", c.rules));
    rb.set(0, 10.0);
    EXPECT_NEAR(rb.get(1), c.expected, 1e-12) << c.accu << " " << c.act << " " << c.rules;
}

const char* kPandHalfQ =
    "RULE 1 : IF x IS high THEN y IS P; RULE 2 : IF x IS high THEN y IS Q WITH 0.5;";
const char* kRTwice = "RULE 1 : IF x IS high THEN y IS R; RULE 2 : IF x IS high THEN y IS R;";

INSTANTIATE_TEST_SUITE_P(Accumulation, TwoRules,
                         ::testing::Values(
                             // max(P, Q/2): the edges cross at 10/3; area 8/3, moment 564/81
                             TwoRuleCase{"MAX", "PROD", kPandHalfQ, 47.0 / 18.0},
                             // P + Q/2 stays below 1: area 3, moment 8
                             TwoRuleCase{"BSUM", "PROD", kPandHalfQ, 8.0 / 3.0},
                             TwoRuleCase{"NSUM", "PROD", kPandHalfQ, 8.0 / 3.0},
                             TwoRuleCase{"UnboundedSum", "PROD", kPandHalfQ, 8.0 / 3.0},
                             // R twice: MAX and the plain sum keep R's shape; BSUM and
                             // fuzzylite's NSUM, (a + b) / max(1, a + b), cut 2R at 1
                             TwoRuleCase{"MAX", "MIN", kRTwice, 5.0 / 3.0},
                             TwoRuleCase{"UnboundedSum", "MIN", kRTwice, 5.0 / 3.0},
                             TwoRuleCase{"BSUM", "MIN", kRTwice, 16.0 / 9.0},
                             TwoRuleCase{"NSUM", "MIN", kRTwice, 16.0 / 9.0}));

// Two separate stretches at the top, the second one longer: MeanOfMaxima takes
// the middle of the first, as fuzzylite (its sampling sees plateaus; a lone
// apex at the top is a stretch of its own here). Point lists take the exact
// path, Gaussians the sampled and refined one.
TEST(Maxima, MeanOfMaximaTakesTheFirstOfSeparateStretches) {
    const std::string text = R"(
FUNCTION_BLOCK mm
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x TERM t := (0, 0) (1, 1); END_FUZZIFY
DEFUZZIFY y
    RANGE := (0 .. 6);
    TERM P := {p};
    TERM Q := {q};
    METHOD : {method};
END_DEFUZZIFY
RULEBLOCK r
    ACT : {act};
    RULE 1 : IF x IS t THEN y IS {first};
    RULE 2 : IF x IS t THEN y IS {second};
END_RULEBLOCK
END_FUNCTION_BLOCK
)";
    struct Case {
        const char *p, *q, *method, *act;
        double expected;
    };
    const char* triangle = "(0, 0) (1, 1) (2, 0)";
    const char* trapezoid = "(3, 0) (4, 1) (5, 1) (6, 0)";
    const double halfWidth = 0.3 * std::sqrt(2.0 * std::log(2.0));  // P's Gaussian at 0.5
    for (const Case& c : {
             // clipped at 0.5: [0.5, 1.5] and [3.5, 5.5]
             Case{triangle, trapezoid, "MM", "MIN", 1.0},
             Case{triangle, trapezoid, "LM", "MIN", 0.5},
             Case{triangle, trapezoid, "RM", "MIN", 5.5},
             // scaled to 0.5: the apex 1 alone, then [4, 5]
             Case{triangle, trapezoid, "MM", "PROD", 1.0},
             Case{triangle, trapezoid, "RM", "PROD", 5.0},
             // the longer stretch first
             Case{trapezoid, "(5.5, 0) (5.75, 1) (6, 0)", "MM", "MIN", 4.5},
             Case{"Gaussian 1 0.3", "Gaussian 5 0.6", "MM", "MIN", 1.0},
             Case{"Gaussian 1 0.3", "Gaussian 5 0.6", "LM", "MIN", 1.0 - halfWidth},
             Case{"Gaussian 1 0.3", "Gaussian 5 0.6", "MM", "PROD", 1.0},
             Case{"Gaussian 5 0.3", "Gaussian 2 0.6", "MM", "MIN", 2.0},
         }) {
        for (const bool swapped : {false, true}) {  // the rules' order does not matter
            std::string t = fill(fill(text, "p", c.p), "q", c.q);
            t = fill(fill(t, "first", swapped ? "Q" : "P"), "second", swapped ? "P" : "Q");
            RuleBase rb(fill(fill(t, "method", c.method), "act", c.act));
            rb.set(0, 0.5);
            EXPECT_NEAR(rb.get(1), c.expected, 1e-9)
                << c.p << " " << c.q << " " << c.method << " " << c.act;
        }
    }
}

// Singletons a = 1 and b = 3 with degrees 0.2 for a and 0.6 and 0.7 for b.
TEST(Singletons, CentreOfGravityAccumulatesPerTerm) {
    const std::string text = R"(
FUNCTION_BLOCK s
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x TERM t := (0, 0) (1, 1); END_FUZZIFY
DEFUZZIFY y TERM a := 1; TERM b := 3; METHOD : {method}; ACCU : {accu}; END_DEFUZZIFY
RULEBLOCK r
    RULE 1 : IF x IS t THEN y IS a WITH 0.2;
    RULE 2 : IF x IS t THEN y IS b WITH 0.6;
    RULE 3 : IF x IS t THEN y IS b WITH 0.7;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";
    struct Case {
        const char *method, *accu;
        double expected;
    };
    for (const Case& c :
         {Case{"COGS", "MAX", 2.3 / 0.9}, Case{"COGS", "BSUM", 3.2 / 1.2},
          Case{"COGS", "NSUM", 3.2 / 1.2}, Case{"COGS", "UnboundedSum", 4.1 / 1.5},
          Case{"COG", "MAX", 2.3 / 0.9}, Case{"LM", "MAX", 3.0}, Case{"MM", "MAX", 3.0}}) {
        RuleBase rb(fill(fill(text, "method", c.method), "accu", c.accu));
        rb.set(0, 1.0);
        EXPECT_NEAR(rb.get(1), c.expected, 1e-12) << c.method << " " << c.accu;
        EXPECT_EQ(rb.fired(1), 1);
    }
}

// DEFAULT, NC and `value | NC` when no rule fires; the flag tells which.
TEST(Defaults, NoRuleFiringGivesDefaultOrLastValue) {
    const std::string text = R"(
FUNCTION_BLOCK d
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x TERM t := (0, 0) (1, 1); END_FUZZIFY
DEFUZZIFY y
    RANGE := (0 .. 4);
    TERM P := (0, 0) (1, 1) (2, 0);
    TERM Q := (2, 0) (3, 1) (4, 0);
    {default}
END_DEFUZZIFY
RULEBLOCK r
    RULE 1 : IF x IS t THEN y IS Q;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";
    struct Case {
        const char* line;
        double before;  // never fired
        bool keeps;     // after firing once: the last value, or else `before` again
    };
    for (const Case& c :
         {Case{"", 0.0, false}, Case{"DEFAULT := 7;", 7.0, false},
          Case{"DEFAULT := NC;", 0.0, true}, Case{"DEFAULT := -2 | NC;", -2.0, true}}) {
        RuleBase rb(fill(text, "default", c.line));
        EXPECT_EQ(rb.get(1), c.before) << c.line;  // x never set is 0: nothing fires
        EXPECT_EQ(rb.fired(1), 0);
        rb.set(0, 0.8);
        const double fired = rb.get(1);
        EXPECT_NEAR(fired, 3.0, 1e-12) << c.line;
        EXPECT_EQ(rb.fired(1), 1);
        rb.set(0, -1.0);
        EXPECT_EQ(rb.get(1), c.keeps ? fired : c.before) << c.line;
        EXPECT_EQ(rb.fired(1), 0);
    }
    RuleBase nan(fill(text, "default", "DEFAULT := NAN;"));
    EXPECT_TRUE(std::isnan(nan.get(1)));
}

// Several rule blocks; each output sees only the rules that conclude on it.
TEST(Blocks, EachOutputEvaluatesItsOwnRules) {
    RuleBase rb(R"(
FUNCTION_BLOCK blocks
VAR_INPUT a : REAL; b : REAL; END_VAR
VAR_OUTPUT p : REAL; q : REAL; END_VAR
FUZZIFY a TERM t := (0, 0) (1, 1); END_FUZZIFY
FUZZIFY b TERM t := (0, 0) (1, 1); END_FUZZIFY
DEFUZZIFY p TERM zero := 0; TERM one := 1; METHOD : COGS; END_DEFUZZIFY
DEFUZZIFY q TERM zero := 0; TERM ten := 10; METHOD : COGS; END_DEFUZZIFY
RULEBLOCK first
    RULE 1 : IF a IS t THEN p IS one;
    RULE 2 : IF a IS NOT t THEN p IS zero;
END_RULEBLOCK
RULEBLOCK second
    AND : PROD;
    RULE 1 : IF a IS t AND b IS t THEN q IS ten;
    RULE 2 : IF NOT (a IS t AND b IS t) THEN q IS zero;
END_RULEBLOCK
END_FUNCTION_BLOCK
)");
    rb.set(0, 0.5);
    rb.set(1, 0.4);
    EXPECT_NEAR(rb.get(2), 0.5, 1e-12);
    EXPECT_NEAR(rb.get(3), 2.0, 1e-12);
    rb.set(1, 1.0);  // p does not read b; q follows it
    EXPECT_NEAR(rb.get(2), 0.5, 1e-12);
    EXPECT_NEAR(rb.get(3), 5.0, 1e-12);
    rb.set(0, 1.0);
    EXPECT_NEAR(rb.get(2), 1.0, 1e-12);
    EXPECT_NEAR(rb.get(3), 10.0, 1e-12);
}

// Hedges in a conclusion modify the rule's degree and, as in fuzzylite, carry
// over to the conclusions after it; a rule that does not fire concludes nothing,
// whatever NOT would make of its degree. Constants 0 and 10 weighted.
TEST(ConclusionHedges, ModifyTheDegreeAndCarryOver) {
    const std::string text = R"(
FUNCTION_BLOCK h
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; z : REAL; END_VAR
FUZZIFY x TERM t := (0, 0) (1, 1); TERM all := (0, 1) (1, 1); END_FUZZIFY
DEFUZZIFY y TERM p := 0; TERM q := 10; METHOD : COGS; END_DEFUZZIFY
DEFUZZIFY z TERM p := 0; TERM q := 10; METHOD : COGS; END_DEFUZZIFY
RULEBLOCK r
    RULE 1 : IF x IS t THEN y IS {hedges} p AND z IS p;
    RULE 2 : IF x IS all THEN y IS q AND z IS q;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";
    struct Case {
        const char* hedges;
        double x, p;  // the degree p is concluded with
    };
    const double extremelySomewhat = 1.0 - 2.0 * std::pow(1.0 - std::sqrt(0.5), 2.0);
    for (const Case& c : {Case{"very", 0.5, 0.25}, Case{"NOT", 0.8, 0.2},
                          Case{"extremely somewhat", 0.5, extremelySomewhat}, Case{"any", 0.8, 1.0},
                          Case{"NOT", 0.0, 0.0}}) {
        RuleBase rb(fill(text, "hedges", c.hedges));
        rb.set(0, c.x);
        const double expected = 10.0 / (c.p + 1.0);
        EXPECT_NEAR(rb.get(1), expected, 1e-12) << c.hedges << " at " << c.x;
        EXPECT_NEAR(rb.get(2), expected, 1e-12) << c.hedges << " at " << c.x << ", carried";
    }
}

}  // namespace
