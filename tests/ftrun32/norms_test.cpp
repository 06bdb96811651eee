// Norms worked out by hand where fuzzylite's sampling cannot check them, and
// the diagnostics of norms written where they do not belong.
#include <cctype>
#include <cmath>
#include <string>

#include "rule_file.h"

namespace {

using ftrtest::fill;
using ftrtest::load;
using ftrtest::RuleBase;

// x's term `high` is x / 10; three output triangles on [0, 10].
const std::string kBase = std::string("FUNCTION_BLOCK norms\n") + ftrtest::kRampInput + R"(
DEFUZZIFY y
    RANGE := (0 .. 10);
    TERM left := Triangle 0 2 4;
    TERM mid := Triangle 3 5 7;
    TERM right := Triangle 6 8 10;
    METHOD : {method};
    ACCU : {accu};
    DEFAULT := NAN;
END_DEFUZZIFY
RULEBLOCK r
    ACT : {act};
    RULE 1 : IF x IS high THEN y IS left;
    RULE 2 : IF x IS high THEN y IS mid WITH 0.5;
    RULE 3 : IF x IS high THEN y IS right WITH {w3};
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

struct Worked {
    const char *method, *accu, *act, *w3;
    double x, expected;
    const char* why;
};

class WorkedNorms : public ::testing::TestWithParam<Worked> {};

TEST_P(WorkedNorms, MatchHandValues) {
    const Worked& c = GetParam();
    std::string text = fill(fill(kBase, "method", c.method), "accu", c.accu);
    RuleBase rb(fill(fill(text, "act", c.act), "w3", c.w3));
    rb.set(0, c.x);
    EXPECT_NEAR(rb.get(1), c.expected, 1e-9) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkedNorms,
                         ::testing::Values(
                             // Drastic sum: 1 wherever two terms overlap; with degrees 1, 0.5 and 0
                             // its top 1 is left's apex 2 and the overlap of left and mid, which
                             // ends where left falls to 1e-6, at 4 - 2e-6.
                             Worked{"LM", "DSUM", "MIN", "0", 10, 2.0, "isolated apex first"},
                             Worked{"RM", "DSUM", "MIN", "0", 10, 4.0 - 2e-6, "end of the overlap"},
                             // Drastic implication of degrees 0.5 and 0.25 (x = 5) leaves only
                             // the apexes, within 1e-6 of 1: spikes 4e-6 wide at 2 and 5.
                             Worked{"COG", "MAX", "DPROD", "0", 5, 3.0, "spikes weighted 2 : 1"},
                             Worked{"LM", "MAX", "DPROD", "0", 5, 2.0 - 2e-6, "the higher spike"},
                             Worked{"RM", "MAX", "DPROD", "0", 5, 2.0 + 2e-6, "the higher spike"},
                             // Hamacher implication keeps a term of degree 1 whole and bends mid
                             // to m / (1 + m) below 0.5: left's apex alone is the top.
                             Worked{"MM", "MAX", "HPROD", "0", 10, 2.0, "apex of left"},
                             // Hamacher sum with a term at 1 is 1: the apexes of left and right.
                             Worked{"RM", "HSUM", "MIN", "1", 10, 8.0, "apex of right"},
                             Worked{"LM", "HSUM", "MIN", "1", 10, 2.0, "apex of left"},
                             // Degrees 1, 0.5 and 1: the aggregates are symmetric about 5.
                             Worked{"COG", "ESUM", "PROD", "1", 10, 5.0, "symmetric"},
                             Worked{"COA", "NMAX", "MIN", "1", 10, 5.0, "symmetric"},
                             Worked{"COG", "UnboundedSum", "BDIF", "1", 10, 5.0, "symmetric"}),
                         [](const ::testing::TestParamInfo<Worked>& p) {
                             return std::string(p.param.method) + "_" + p.param.accu + "_" +
                                    p.param.act + "_x" + std::to_string(int(p.param.x));
                         });

// Singleton outputs accumulate each position's implications with the norm.
TEST(NormSingletons, AccumulatePerPosition) {
    const std::string text = std::string("FUNCTION_BLOCK s\n") + ftrtest::kRampInput + R"(
DEFUZZIFY y TERM a := 1; TERM b := 3; METHOD : COGS; ACCU : {accu}; END_DEFUZZIFY
RULEBLOCK r
    ACT : {act};
    RULE 1 : IF x IS high THEN y IS a WITH 0.2;
    RULE 2 : IF x IS high THEN y IS b WITH 0.6;
    RULE 3 : IF x IS high THEN y IS b WITH 0.7;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";
    struct Case {
        const char *accu, *act;
        double a, b;  // accumulated degrees at 1 and 3, x = 10
    };
    for (const Case& c :
         {Case{"ASUM", "MIN", 0.2, 0.6 + 0.7 - 0.42}, Case{"ESUM", "MIN", 0.2, 1.3 / 1.42},
          Case{"NMAX", "MIN", 0.2, 1.0},  // 0.6 + 0.7 >= 1
          Case{"MAX", "HPROD", 0.2, 0.7}, Case{"DSUM", "MIN", 0.2, 1.0}}) {
        RuleBase rb(fill(fill(text, "accu", c.accu), "act", c.act));
        rb.set(0, 10.0);
        const double expected = (c.a * 1.0 + c.b * 3.0) / (c.a + c.b);
        EXPECT_NEAR(rb.get(1), expected, 1e-12) << c.accu << " " << c.act;
    }
}

struct BadNorm {
    const char* name;
    std::string text;
    int line, column;
    const char* expected;
};

class MalformedNorms : public ::testing::TestWithParam<BadNorm> {};

TEST_P(MalformedNorms, NameLineColumnAndTheAcceptedNorms) {
    const BadNorm& c = GetParam();
    const auto r = load(c.text);
    ASSERT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.line, c.line) << c.name << ": " << r.message;
    EXPECT_EQ(r.column, c.column) << c.name << ": " << r.message;
    EXPECT_EQ(r.expected, c.expected) << c.name;
    EXPECT_FALSE(r.found.empty()) << c.name;
}

const char* kFclT = "MIN, PROD, BDIF, DPROD, EPROD, HPROD or NMIN";
const char* kFclS = "MAX, ASUM, BSUM, DSUM, ESUM, HSUM, NMAX, NSUM or UnboundedSum";
const char* kFllT =
    "Minimum, AlgebraicProduct, BoundedDifference, DrasticProduct, EinsteinProduct, "
    "HamacherProduct, NilpotentMinimum or none";
const char* kFllS =
    "Maximum, AlgebraicSum, BoundedSum, DrasticSum, EinsteinSum, HamacherSum, "
    "NilpotentMaximum, NormalizedSum, UnboundedSum or none";

std::string fclBlock(const std::string& settings) {
    return std::string("FUNCTION_BLOCK b\n") + ftrtest::kRampInput +
           "DEFUZZIFY y TERM o := (0, 0) (1, 1); END_DEFUZZIFY\nRULEBLOCK r\n" + settings +
           "\nRULE 1 : IF x IS high THEN y IS o;\nEND_RULEBLOCK\nEND_FUNCTION_BLOCK\n";
}

std::string fllBlock(const std::string& key, const std::string& value) {
    const std::string head =
        "Engine: b\nInputVariable: x\n  range: 0 1\n  term: t Ramp 0 1\n"
        "OutputVariable: y\n  range: 0 1\n";
    const std::string out = key == "aggregation" ? "  aggregation: " + value + "\n" : "";
    const std::string block = key == "aggregation" ? "" : "  " + key + ": " + value + "\n";
    return head + out + "  term: o Triangle 0 0.5 1\nRuleBlock: r\n" + block +
           "  rule: if x is t then y is o\n";
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedNorms,
    ::testing::Values(
        BadNorm{"unknown AND", fclBlock("AND : XPROD;"), 7, 7, kFclT},
        BadNorm{"conorm for AND", fclBlock("AND : DSUM;"), 7, 7, kFclT},
        BadNorm{"norm for OR", fclBlock("OR : NMIN;"), 7, 6, kFclS},
        BadNorm{"norm for ACT", fclBlock("ACT : NMAX;"), 7, 7, kFclT},
        BadNorm{"norm for ACCU in a block", fclBlock("ACCU : EPROD;"), 7, 8, kFclS},
        BadNorm{"norm for ACCU",
                std::string("FUNCTION_BLOCK b\n") + ftrtest::kRampInput +
                    "DEFUZZIFY y\n  ACCU : HPROD;\nEND_DEFUZZIFY\nEND_FUNCTION_BLOCK\n",
                6, 10, kFclS},
        BadNorm{"a number for a norm", fclBlock("AND : 1;"), 7, 7, kFclT},
        BadNorm{"conorm for conjunction", fllBlock("conjunction", "EinsteinSum"), 9, 16, kFllT},
        BadNorm{"norm for disjunction", fllBlock("disjunction", "HamacherProduct"), 9, 16, kFllS},
        BadNorm{"conorm for implication", fllBlock("implication", "NormalizedSum"), 9, 16, kFllT},
        BadNorm{"norm for aggregation", fllBlock("aggregation", "NilpotentMinimum"), 7, 16, kFllS},
        BadNorm{"abbreviation misspelt", fllBlock("aggregation", "Drastic"), 7, 16, kFllS}),
    [](const ::testing::TestParamInfo<BadNorm>& p) {
        std::string name;
        for (const char* c = p.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Rules of a block with a general implication that do not fire leave the
// others' result as it was, though their activations are no longer merged
// per term (smooth terms: the proxy's path; point lists: the exact one).
TEST(MixedImplications, IdleBlockLeavesTheResult) {
    const std::string text = std::string("FUNCTION_BLOCK mixed\n") + ftrtest::kRampInput + R"(
DEFUZZIFY y
    RANGE := (0 .. 10);
    TERM g := {g};
    TERM b := {b};
    METHOD : COG;
END_DEFUZZIFY
RULEBLOCK one
    ACT : MIN;
    RULE 1 : IF x IS high THEN y IS g;
    RULE 2 : IF x IS NOT high THEN y IS b WITH 0.7;
    RULE 3 : IF x IS high THEN y IS g WITH 0.4;
    RULE 4 : IF x IS high THEN y IS b WITH 0.2;
END_RULEBLOCK
{second}
END_FUNCTION_BLOCK
)";
    const std::string second =
        "RULEBLOCK two\n    ACT : HPROD;\n    RULE 1 : IF x IS high AND x IS NOT high "
        "THEN y IS b;\nEND_RULEBLOCK";
    for (const auto& [g, b] : {std::pair{"Gaussian 3 1.2", "Bell 7 2 3"},
                               std::pair{"Triangle 1 3 6", "Trapezoid 4 6 7 9"}}) {
        const std::string base = fill(fill(text, "g", g), "b", b);
        RuleBase alone(fill(base, "second", "")), mixed(fill(base, "second", second));
        // `x IS high AND x IS NOT high` is 0 at both ends; at 10 two rules conclude g.
        for (double x : {0.0, 10.0}) {
            alone.set(0, x);
            mixed.set(0, x);
            EXPECT_NEAR(mixed.get(1), alone.get(1), 1e-11) << g << " at " << x;
        }
    }
}

}  // namespace
