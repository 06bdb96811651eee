// The constructs read from fuzzylite's files: malformed uses with their line
// and column, and the lock options by hand values.
#include <cmath>
#include <functional>
#include <string>

#include "rule_file.h"

namespace {

using ftrtest::load;
using ftrtest::RuleBase;

// Loads small rule bases from FCL and FLL text and checks either where and why loading stops or
// which value comes out. Malformed texts go through load(), whose result carries the position and
// the expected and found parts. Well-formed ones become a RuleBase with a single input at index 0
// and a single output at index 1, set and read in turn. The shared text pieces have fixed line
// breaks, and the expected positions are counted from them, so adding or removing a line there
// moves the numbers in the table.
struct BadForm {
    const char* name;
    std::string text;
    // Both count from 1: a key that opens the second line is at 2, 1.
    int line, column;
    const char* expected;  // part of the expected text
};

const std::string kHead =
    "FUNCTION_BLOCK f\nVAR_INPUT x : REAL; END_VAR\nVAR_OUTPUT y : REAL; END_VAR\n";
// A single line, number 4 in the finished text. On [0, 1] the degree of t is x itself, which keeps
// the hand values below simple.
const std::string kFuzzify = "FUZZIFY x TERM t := Ramp 0 1; END_FUZZIFY\n";

std::string fcl(const std::string& body) {
    return kHead + body + "END_FUNCTION_BLOCK\n";
}
// Line 6 holds the output's terms, line 9 the block's settings.
std::string sugeno(const std::string& terms, const std::string& block) {
    return fcl(kFuzzify + "DEFUZZIFY y\n" + terms +
               "\nMETHOD : COGS; END_DEFUZZIFY\nRULEBLOCK r\n" + block +
               "\nRULE 1 : IF x IS t THEN y IS c;\nEND_RULEBLOCK\n");
}
const std::string kFll = "Engine: e\nInputVariable: x\n  range: 0 1\n  term: t Ramp 0 1\n";

class MalformedForm : public ::testing::TestWithParam<BadForm> {};

TEST_P(MalformedForm, NamesLineColumnAndExpectation) {
    const BadForm& c = GetParam();
    const auto r = load(c.text);
    // Fatal, because the position and the expected text mean nothing if the text loaded.
    ASSERT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.line, c.line) << c.name << ": " << r.message;
    EXPECT_EQ(r.column, c.column) << c.name << ": " << r.message;
    // Only a part has to match, so a case can name the telling words, such as "not 's'", and leave
    // out the rest of a long list.
    EXPECT_NE(r.expected.find(c.expected), std::string::npos) << c.name << ": " << r.message;
    EXPECT_FALSE(r.found.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MalformedForm,
    ::testing::Values(
        BadForm{"height above 1", fcl("FUZZIFY x\nTERM t := Triangle 0 1 2 1.5; END_FUZZIFY\n"), 5,
                11, "a height between 0 and 1"},
        BadForm{"too many parameters", fcl("FUZZIFY x\nTERM t := Spike 0 1 2 3; END_FUZZIFY\n"), 5,
                11, "2 parameters (center, width)"},
        BadForm{"binary without direction", fcl("FUZZIFY x\nTERM t := Binary 1 1; END_FUZZIFY\n"),
                5, 11, "a direction"},
        BadForm{"hedge with no term",
                fcl(kFuzzify + "DEFUZZIFY y TERM o := 1; END_DEFUZZIFY\nRULEBLOCK r\n"
                               "RULE 1 : IF x IS very THEN y IS o;\nEND_RULEBLOCK\n"),
                7, 18, "a term of 'x'"},
        BadForm{"hedge before a term unknown",
                fcl(kFuzzify + "DEFUZZIFY y TERM o := 1; END_DEFUZZIFY\nRULEBLOCK r\n"
                               "RULE 1 : IF x IS somewhat q THEN y IS o;\nEND_RULEBLOCK\n"),
                7, 27, "a term of 'x'"},
        BadForm{"formula cut short", sugeno("TERM c := Function x * ;", ""), 6, 23,
                "a number, name or '(' in the formula"},
        BadForm{"formula with an unknown name", sugeno("TERM c := Function 2 * speed;", ""), 6, 24,
                "an input or output variable, a constant (pi, e) or a function in the formula"},
        BadForm{"formula with an open parenthesis", sugeno("TERM c := Function sin(x;", ""), 6, 25,
                "')' in the formula"},
        BadForm{"empty formula", sugeno("TERM c := Function ;", ""), 6, 20, "a formula"},
        BadForm{"Linear with a wrong count", sugeno("TERM c := Linear 1 2 3;", ""), 5, 11,
                "1 coefficients and a constant"},
        BadForm{"Linear in an input", fcl("FUZZIFY x\nTERM t := Linear 1 2; END_FUZZIFY\n"), 5, 11,
                "a membership shape"},
        BadForm{"Takagi-Sugeno with a shape",
                sugeno("TERM c := Linear 1 0; TERM s := Triangle 0 1 2;", ""), 5, 11,
                "all constants, Linear or Function"},
        BadForm{"Tsukamoto with a shape it cannot invert",
                sugeno("TERM c := Ramp 0 1; TERM s := Triangle 0 1 2;", ""), 5, 11,
                "Ramp, Sigmoid, SShape, ZShape or Concave (Tsukamoto), constants, Linear or "
                "Function, not 's'"},
        BadForm{"Tsukamoto with a point list",
                sugeno("TERM c := Sigmoid 0.5 10; TERM s := (0, 0) (1, 1);", ""), 5, 11, "not 's'"},
        BadForm{"Tsukamoto with a bad Linear",
                sugeno("TERM c := Ramp 0 1; TERM l := Linear 1 2 3;", ""), 5, 11,
                "1 coefficients and a constant"},
        BadForm{"output in a condition with an unknown term",
                sugeno("TERM c := 1;", "RULE 0 : IF y IS d THEN y IS c;"), 9, 18, "a term of 'y'"},
        BadForm{"output in a condition without IS",
                sugeno("TERM c := 1;", "RULE 0 : IF y THEN y IS c;"), 9, 15, "IS"},
        BadForm{"output with a hedge and no term",
                sugeno("TERM c := 1;", "RULE 0 : IF y IS very THEN y IS c;"), 9, 18,
                "a term of 'y'"},
        BadForm{"formula naming an undeclared output", sugeno("TERM c := Function x + z;", ""), 6,
                24, "an input or output variable"},
        BadForm{"input declared after a formula naming an output",
                fcl(kFuzzify + "DEFUZZIFY y TERM c := Function x + y; END_DEFUZZIFY\n"
                               "VAR_INPUT w : REAL; END_VAR\n"),
                6, 11, "input variables declared before the formulas that name output variables"},
        BadForm{"FLL formula naming a later output",
                kFll + "OutputVariable: y\n  term: c Function x + z\nOutputVariable: z\n", 6, 24,
                "an input or output variable"},
        BadForm{"unknown activation", sugeno("TERM c := 1;", "ACTIVATION : Sometimes;"), 9, 14,
                "General, First, Last"},
        BadForm{"fractional count", sugeno("TERM c := 1;", "ACTIVATION : HIGHEST 1.5;"), 9, 22,
                "a whole number of rules"},
        BadForm{"threshold beyond 1", sugeno("TERM c := 1;", "ACTIVATION : FIRST 1 2;"), 9, 22,
                "a threshold between 0 and 1"},
        BadForm{"bad comparison", sugeno("TERM c := 1;", "ACTIVATION : THRESHOLD => 0.5;"), 9, 24,
                "a comparison"},
        BadForm{"FLL key outside its section", "Engine: e\nrange: 0 1\n", 2, 1,
                "a key of this section"},
        BadForm{"FLL unknown key", kFll + "  colour: red\n", 5, 3, "a key of fuzzylite's language"},
        BadForm{"FLL bad boolean", kFll + "  lock-range: maybe\n", 5, 15, "true or false"},
        BadForm{"FLL extra words", kFll + "  range: 0 1 2\n", 5, 14, "the end of the line"},
        BadForm{"FLL unknown weighted type",
                kFll + "OutputVariable: y\n  defuzzifier: WeightedAverage Mamdani\n", 6, 32,
                "a resolution, TakagiSugeno, Tsukamoto or Automatic"},
        BadForm{"FLL Tsukamoto with a Gaussian",
                kFll + "OutputVariable: y\n  defuzzifier: WeightedSum Tsukamoto\n"
                       "  term: a Ramp 0 1\n  term: g Gaussian 0 1\n",
                5, 17, "not 'g'"},
        BadForm{"FLL output in a condition with an unknown term",
                kFll + "OutputVariable: y\n  term: c Constant 1\nRuleBlock: r\n"
                       "  rule: if y is not low then y is c\n",
                8, 21, "a term of 'y'"},
        BadForm{"FLL not key and value", kFll + "  term t Ramp 0 1\n", 5, 3, "key: value"},
        BadForm{"FLL rule without then",
                kFll + "OutputVariable: y\n  term: o Constant 1\nRuleBlock: r\n  rule: if x is t\n",
                9, 1, "THEN"}),
    [](const ::testing::TestParamInfo<BadForm>& p) {
        // Test names may hold only letters, digits and underscores, so "height above 1" becomes
        // height_above_1. They must also be unique, so two cases may not differ in punctuation
        // alone.
        std::string name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can have.
        for (const char* c = p.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// LOCK : RANGE keeps an output inside its range; lock-previous keeps the last
// value while no rule fires; lock-range on an input takes values at its ends.
TEST(LockOptions, RangeAndPrevious) {
    // COGSS adds degree times value without dividing by the degrees. At 0.2 that gives 0.2 * 4 =
    // 0.8, where an average over the one rule would give 4.
    RuleBase fclBase(
        fcl("FUZZIFY x TERM t := Ramp 0 1; END_FUZZIFY\n"
            "DEFUZZIFY y RANGE := (0 .. 10); TERM c := Linear 20 0; METHOD : COGSS;\n"
            "LOCK : RANGE; DEFAULT := 3 | NC; END_DEFUZZIFY\n"
            "RULEBLOCK r RULE 1 : IF x IS t THEN y IS c; END_RULEBLOCK\n"));
    fclBase.set(0, 0.2);  // degree 0.2, value 20 x = 4: 0.8
    EXPECT_DOUBLE_EQ(fclBase.get(1), 0.8);
    fclBase.set(0, 0.9);  // 0.9 * 18 = 16.2, held at 10
    EXPECT_DOUBLE_EQ(fclBase.get(1), 10.0);
    fclBase.set(0, -1.0);  // nothing fires: the last value stays
    // What is kept is the limited 10, neither the raw 16.2 nor the default 3.
    EXPECT_DOUBLE_EQ(fclBase.get(1), 10.0);
    // The flag reports whether a rule fired in this evaluation, so it is 0 even though the output
    // still has a usable value.
    EXPECT_EQ(fclBase.fired(1), 0);

    // With a default of nan, losing the previous value would show at once, as NaN equals nothing.
    RuleBase fllBase(
        "Engine: e\nInputVariable: x\n  range: 0 1\n  lock-range: true\n  term: t Ramp 0 1\n"
        "OutputVariable: y\n  range: 0 10\n  lock-previous: true\n  default: nan\n"
        "  defuzzifier: WeightedSum TakagiSugeno\n  term: c Function 10*x\n"
        "RuleBlock: r\n  rule: if x is t then y is c\n");
    fllBase.set(0, 5.0);  // taken at 1: 1 * 10
    // The input reads back as the limited value, not as the 5 that was written.
    EXPECT_DOUBLE_EQ(fllBase.get(0), 1.0);
    EXPECT_DOUBLE_EQ(fllBase.get(1), 10.0);
    fllBase.set(0, -3.0);  // taken at 0: nothing fires, 10 stays
    EXPECT_DOUBLE_EQ(fllBase.get(1), 10.0);
}

// Hedges by hand: very squares, somewhat takes the root, any is 1, not
// outside a hedge complements it.
TEST(Hedges, HandValues) {
    // Builds a new base for each condition. The single rule concludes on the constant 1 and COGSS
    // does not divide, so the output is the degree of the condition itself; a weighted average
    // would give 1 for any degree above 0.
    const auto at = [](const std::string& condition, double x) {
        RuleBase rb(fcl(kFuzzify +
                        "DEFUZZIFY y TERM one := 1; METHOD : COGSS; END_DEFUZZIFY\n"
                        "RULEBLOCK r RULE 1 : IF " +
                        condition + " THEN y IS one; END_RULEBLOCK\n"));
        rb.set(0, x);
        return rb.get(1);
    };
    EXPECT_DOUBLE_EQ(at("x IS very t", 0.3), 0.09);
    EXPECT_DOUBLE_EQ(at("x IS somewhat t", 0.25), 0.5);
    // The square comes first and the complement after it: 1 - 0.3 * 0.3 = 0.91.
    EXPECT_DOUBLE_EQ(at("x IS not very t", 0.3), 0.91);
    // Each hedge works on the result of the next: 0.5 becomes 0.25, then 0.0625.
    EXPECT_DOUBLE_EQ(at("x IS very very t", 0.5), 0.0625);
    // Up to one half, extremely is twice the square: 2 * 0.25 * 0.25 = 0.125.
    EXPECT_DOUBLE_EQ(at("x IS extremely t", 0.25), 0.125);
    // Up to one half, seldom is the root of half the degree: sqrt(0.5 * 0.08) = 0.2.
    EXPECT_DOUBLE_EQ(at("x IS seldom t", 0.08), 0.2);
    // The hedge any is accepted with or without a term after it. At x = 0 the degree of t is 0, so
    // the 1 can only come from the hedge.
    EXPECT_DOUBLE_EQ(at("x IS any", 0.0), 1.0);
    EXPECT_DOUBLE_EQ(at("x IS any t", 0.0), 1.0);
}

// Function terms against the same arithmetic in C++: constant parts folded
// at load, operands taken straight from constants and inputs, and sin and cos
// over arguments from tiny to large, within a few units in the last place.
TEST(FunctionTerms, AgreeWithTheLibrary) {
    struct Case {
        const char* formula;
        std::function<double(double)> expected;
    };
    // Some formulas also pin down precedence. In `4/2^2` the power goes first, giving 1, and `-(x)
    // ^ 2` is the negated square, not the square of -x. Comparisons and `and` yield 1 or 0.
    const Case cases[] = {
        {"sin(x)", [](double x) { return std::sin(x); }},
        {"cos(x)", [](double x) { return std::cos(x); }},
        {"2*3 + x*(1+1) - sin(0)", [](double x) { return 6.0 + 2.0 * x; }},
        {"x - 4/2^2 + max(x, 1)", [](double x) { return x - 1.0 + std::max(x, 1.0); }},
        {"-(x) ^ 2 + cos(pi) * x", [](double x) { return -(x * x) - x; }},
        {"x > 2 and x < 1e3", [](double x) { return x > 2.0 && x < 1e3 ? 1.0 : 0.0; }},
        {"sin(x)^2 + cos(x)^2 - 1",
         [](double x) { return std::pow(std::sin(x), 2.0) + std::pow(std::cos(x), 2.0) - 1.0; }},
    };
    // The values include both zeros, arguments near pi/4 and pi, and magnitudes where reducing the
    // argument of sin and cos is hard. At -1e300 a square overflows to infinity.
    const double xs[] = {0.0,     -0.0,
                         1e-300,  1e-8,
                         0.5,     0.785398163397448,
                         1.5,     3.1415926535897931,
                         -2.75,   10.0,
                         123.456, 1e5,
                         -4e5,    6e5,
                         1e22,    -1e300};
    for (const Case& c : cases) {
        // The ramp falls from 1e302 to 1e301, so its degree is 1 at every x tried, and the hedge
        // any would give 1 too. With that degree the weighted sum is the value of the formula
        // alone.
        RuleBase rb(
            "Engine: e\nInputVariable: x\n  range: -1e300 1e300\n  term: any Ramp 1e302 "
            "1e301\nOutputVariable: y\n  range: -1e308 1e308\n  default: nan\n"
            "  defuzzifier: WeightedSum TakagiSugeno\n  term: f Function " +
            std::string(c.formula) + "\nRuleBlock: r\n  rule: if x is any then y is f\n");
        for (double x : xs) {
            rb.set(0, x);
            const double expected = c.expected(x), got = rb.get(1);
            // Infinity minus infinity is NaN, which would fail EXPECT_NEAR even when both sides
            // agree, so infinite results are compared exactly. For finite ones the tolerance is
            // relative above 1 and absolute below, which matters for sin(x)^2 + cos(x)^2 - 1,
            // whose value is only rounding error.
            if (std::isinf(expected))
                EXPECT_EQ(got, expected) << c.formula << " at x = " << x;
            else
                EXPECT_NEAR(got, expected, 1e-15 * std::max(1.0, std::abs(expected)))
                    << c.formula << " at x = " << x;
        }
    }
}

// A Function term of a rule that does not fire leaves no trace, even where
// its value is infinite (1/x at 0), whether its formula is evaluated every
// time (plain arithmetic) or only for firing rules (a library call).
TEST(FunctionTerms, OfRulesThatDoNotFireLeaveNoTrace) {
    struct Case {
        double x, average, sum;
    };
    // The degrees are 1 - x for low and x for high, held within 0 and 1. They add up to 1 in each
    // case, so average and sum agree. At x = 0 the second rule would contribute 0 times infinity,
    // which is NaN and would spoil the total if it were added.
    const Case cases[] = {
        {0.0, 3.0, 3.0},  // only low fires: 1 * 3
        {0.5, 2.5, 2.5},  // both at 0.5: (0.5 * 3 + 0.5 * 2) / 1
        {2.0, 0.5, 0.5},  // only high fires: 1 * 1/2
    };
    // Both formulas have the same value, so one set of expected results serves for both.
    for (const char* formula : {"1/x", "pow(x, -1)"}) {
        for (const char* method : {"WeightedAverage", "WeightedSum"}) {
            RuleBase rb(std::string("Engine: e\nInputVariable: x\n  range: 0 10\n"
                                    "  term: low Ramp 1 0\n  term: high Ramp 0 1\n"
                                    "OutputVariable: y\n  range: -100 100\n  default: nan\n"
                                    "  defuzzifier: ") +
                        method + " TakagiSugeno\n  term: c Constant 3\n  term: f Function " +
                        formula +
                        "\nRuleBlock: r\n  rule: if x is low then y is c\n"
                        "  rule: if x is high then y is f\n");
            for (const Case& c : cases) {
                rb.set(0, c.x);
                const bool average = std::string(method) == "WeightedAverage";
                EXPECT_DOUBLE_EQ(rb.get(1), average ? c.average : c.sum)
                    << formula << ", " << method << " at x = " << c.x;
            }
        }
    }
}

}  // namespace
