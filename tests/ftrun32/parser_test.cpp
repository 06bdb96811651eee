// Reading rule files: every construct of the language, both dialects, and the
// diagnostics of malformed files.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rule_file.h"

namespace {

using ftrtest::fill;
using ftrtest::load;
using ftrtest::RuleBase;

// Output y reads the degree of term t at input x: rule 1 weighs singleton 1 by
// the degree, rule 2 weighs singleton 0 by its complement.
const std::string kDegreeOfTerm = R"(
FUNCTION_BLOCK degree
VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x
    RANGE := (0 .. 1);
    TERM t := {shape};
END_FUZZIFY
DEFUZZIFY y
    TERM zero := 0;
    TERM one := 1;
    METHOD : COGS;
END_DEFUZZIFY
RULEBLOCK degree
    RULE 1 : IF x IS t THEN y IS one;
    RULE 2 : IF x IS NOT t THEN y IS zero;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

// The shape text is pasted after `TERM t := ` in the template, so it may be written in whatever
// form a term definition accepts.
struct ShapeCase {
    const char* shape;
    double x;
    double degree;
};

class ShapeDegree : public ::testing::TestWithParam<ShapeCase> {};

// The two rules fire with d and 1 - d, so the divisor of the weighted mean is 1 and y is d itself.
// For d = 0.25: (0.25 * 1 + 0.75 * 0) / (0.25 + 0.75) = 0.25.
TEST_P(ShapeDegree, MatchesHandValue) {
    const ShapeCase& c = GetParam();
    RuleBase rb(fill(kDegreeOfTerm, "shape", c.shape));
    rb.set(0, c.x);
    EXPECT_NEAR(rb.get(1), c.degree, 1e-12) << c.shape << " at " << c.x;
}

const double kLn3 = std::log(3.0);

// The short names can take their parameters in another order: `gbell 1 2 0` is width, slope,
// centre where `Bell 0 1 2` puts the centre first, and both give 1 / (1 + 2^4) = 1/17 at 2. `sigm`
// likewise takes the slope first. Two points with the same abscissa make a step whose later degree
// holds at the step itself: 1 at x = 1, still 0 at 0.99. SShape 0 4 at 1 is 2 * (1/4)^2 = 0.125.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeDegree,
    ::testing::Values(
        // point lists, flat beyond their ends (inputs beyond RANGE used as given)
        ShapeCase{"(0, 0) (2, 1) (4, 0)", 1.0, 0.5}, ShapeCase{"(0, 0.2) (1, 0.8)", -5.0, 0.2},
        ShapeCase{"(0, 0.2) (1, 0.8)", 9.0, 0.8}, ShapeCase{"(0, 0) (4, 1)", 2.0, 0.5},
        ShapeCase{"(1, 0) (1, 1) (2, 1)", 1.0, 1.0}, ShapeCase{"(1, 0) (1, 1) (2, 1)", 0.99, 0.0},
        ShapeCase{"(-1.5e0, 0) (+.5, 1)", -0.5, 0.5},
        // singletons
        ShapeCase{"3", 3.0, 1.0}, ShapeCase{"3", 3.1, 0.0}, ShapeCase{"Singleton -2", -2.0, 1.0},
        // linear named shapes and their short forms
        ShapeCase{"Triangle 0 2 4", 1.0, 0.5}, ShapeCase{"trian 0 2 4", 3.5, 0.25},
        ShapeCase{"TRIANGLE(0, 2, 4)", 2.0, 1.0}, ShapeCase{"Trapezoid 0 1 3 4", 3.5, 0.5},
        ShapeCase{"trape 0 1 3 4", 2.0, 1.0}, ShapeCase{"Rectangle 1 2", 1.5, 1.0},
        ShapeCase{"Rectangle 1 2", 2.5, 0.0}, ShapeCase{"Ramp 0 4", 1.0, 0.25},
        ShapeCase{"Ramp 4 0", 1.0, 0.75}, ShapeCase{"Discrete 0 0 2 1", 1.0, 0.5},
        // smooth shapes
        ShapeCase{"Gaussian 0 1", 1.0, std::exp(-0.5)}, ShapeCase{"gauss 0 2", 2.0, std::exp(-0.5)},
        ShapeCase{"GaussianProduct 0 1 2 1", 1.0, 1.0},
        ShapeCase{"GaussianProduct 0 1 2 1", 3.0, std::exp(-0.5)},
        ShapeCase{"Bell 0 2 1", 2.0, 0.5}, ShapeCase{"Bell 0 1 2", 2.0, 1.0 / 17.0},
        ShapeCase{"gbell 1 2 0", 2.0, 1.0 / 17.0}, ShapeCase{"Sigmoid 0 1", kLn3, 0.75},
        ShapeCase{"sigm 1 2", 2.0, 0.5}, ShapeCase{"sigm 2 0", kLn3 / 2.0, 0.75},
        ShapeCase{"SShape 0 4", 1.0, 0.125}, ShapeCase{"SShape 0 4", 3.0, 0.875},
        ShapeCase{"ZShape 0 4", 1.0, 0.875}, ShapeCase{"PiShape 0 2 4 6", 1.0, 0.5},
        ShapeCase{"PiShape 0 2 4 6", 3.0, 1.0}, ShapeCase{"PiShape 0 2 4 6", 5.0, 0.5},
        ShapeCase{"Cosine 0 4", 1.0, 0.5}, ShapeCase{"Cosine 0 4", 2.5, 0.0}));

// Output y reads the degree of a condition on inputs a and b (each term t is
// the identity on [0, 1]).
const std::string kDegreeOfCondition = R"(
FUNCTION_BLOCK ops
VAR_INPUT a : REAL; b : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY a TERM t := (0, 0) (1, 1); END_FUZZIFY
FUZZIFY b TERM t := (0, 0) (1, 1); END_FUZZIFY
DEFUZZIFY y TERM zero := 0; TERM one := 1; METHOD : COGS; END_DEFUZZIFY
RULEBLOCK ops
    {settings}
    RULE 1 : IF {cond} THEN y IS one;
    RULE 2 : IF NOT ({cond}) THEN y IS zero;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

// `settings` holds the operator lines of the rule block and may be empty, which tests the
// defaults; `cond` is pasted twice, plain and inside NOT.
struct ConditionCase {
    const char* settings;
    const char* cond;
    double a, b, degree;
};

class ConditionDegree : public ::testing::TestWithParam<ConditionCase> {};

// As with single terms, the condition and its negation add up to 1, so output 2, after inputs a
// and b, is the degree itself.
TEST_P(ConditionDegree, MatchesHandValue) {
    const ConditionCase& c = GetParam();
    RuleBase rb(fill(fill(kDegreeOfCondition, "settings", c.settings), "cond", c.cond));
    rb.set(0, c.a);
    rb.set(1, c.b);
    EXPECT_NEAR(rb.get(2), c.degree, 1e-12) << c.settings << " " << c.cond;
}

// With 0.3 and 0.6, ASUM gives 0.3 + 0.6 - 0.18 = 0.72; with 0.7 and 0.6, BDIF gives 0.7 + 0.6 - 1
// = 0.3 and BSUM is capped at 1. The precedence case tells the groupings apart: a OR (b AND NOT a)
// is max(0.9, min(0.1, 0.1)) = 0.9, while grouping the OR first would give 0.1, as the
// parenthesised case before it does.
INSTANTIATE_TEST_SUITE_P(
    Operators, ConditionDegree,
    ::testing::Values(ConditionCase{"", "a IS t AND b IS t", 0.3, 0.6,
                                    0.3},  // MIN and MAX by default
                      ConditionCase{"", "a IS t OR b IS t", 0.3, 0.6, 0.6},
                      ConditionCase{"AND : PROD;", "a IS t AND b IS t", 0.3, 0.6, 0.18},
                      ConditionCase{"AND : BDIF;", "a IS t AND b IS t", 0.3, 0.6, 0.0},
                      ConditionCase{"AND : BDIF;", "a IS t AND b IS t", 0.7, 0.6, 0.3},
                      ConditionCase{"OR : ASUM;", "a IS t OR b IS t", 0.3, 0.6, 0.72},
                      ConditionCase{"OR : BSUM;", "a IS t OR b IS t", 0.3, 0.6, 0.9},
                      ConditionCase{"OR : BSUM;", "a IS t OR b IS t", 0.7, 0.6, 1.0},
                      // one operator of a pair given: the dual completes it
                      ConditionCase{"AND : PROD;", "a IS t OR b IS t", 0.3, 0.6, 0.72},
                      ConditionCase{"OR : BSUM;", "a IS t AND b IS t", 0.7, 0.6, 0.3},
                      ConditionCase{"AND : MIN; OR : ASUM;", "a IS t OR b IS t", 0.5, 0.5, 0.75},
                      ConditionCase{"", "NOT a IS t", 0.3, 0.0, 0.7},
                      ConditionCase{"", "a IS NOT t", 0.3, 0.0, 0.7},
                      ConditionCase{"", "NOT NOT a IS t", 0.3, 0.0, 0.3},
                      ConditionCase{"", "NOT (a IS t AND b IS t)", 0.3, 0.6, 0.7},
                      ConditionCase{"", "(a IS t OR b IS t) AND a IS NOT t", 0.9, 0.1, 0.1},
                      // AND binds tighter than OR
                      ConditionCase{"", "a IS t OR b IS t AND a IS NOT t", 0.9, 0.1, 0.9},
                      ConditionCase{"", "((((a IS t))))", 0.4, 0.0, 0.4}));

// Numbers read the same whatever the C locale's decimal mark: under a German
// locale "2.5" must not stop at the full stop.
TEST(Numbers, IndependentOfTheCLocale) {
    // Puts the locale back on each way out, including a failed ASSERT and the skip, so that later
    // tests in the process are not affected.
    struct Restore {
        // The name is copied at once because a later setlocale call may overwrite the string that
        // the returned pointer refers to.
        std::string saved = std::setlocale(LC_ALL, nullptr);
        ~Restore() { std::setlocale(LC_ALL, saved.c_str()); }
    } restore;
    // The same locale is spelt differently from system to system, so both common spellings are
    // tried.
    bool german =
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8");
    if (!german) {  // build one where the system has none
        const std::string dir = ::testing::TempDir() + "ftrun32_locales";
        std::filesystem::create_directories(dir);
        // The output is silenced and the directory is quoted, since the temporary path may contain
        // spaces.
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        // localedef can exit nonzero over mere warnings and still write the locale, so an existing
        // LC_NUMERIC counts as success too.
        if (std::system(command.c_str()) == 0 ||
            std::filesystem::exists(dir + "/de_DE.UTF-8/LC_NUMERIC")) {
            // LOCPATH makes the C library look in the new directory. It is needed only while
            // setlocale loads the locale, which stays in effect once the variable is removed
            // again.
            setenv("LOCPATH", dir.c_str(), 1);
            german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
            unsetenv("LOCPATH");
        }
    }
    if (!german) GTEST_SKIP() << "no German locale here nor localedef to build one";
    // Confirms that formatting really uses the comma now; otherwise the checks below would pass
    // without testing anything.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the German locale is not in effect";
    // At 1.25, halfway to 2.5, the degree is 0.5; if reading stopped at the full stop the point
    // would lie at 2 and give 0.625. At 3.5, midway between 2.5 and 4.5, it is (1 + 0.25) / 2 =
    // 0.625, which also covers a number with an exponent.
    RuleBase rb(fill(kDegreeOfTerm, "shape", "(0, 0) (2.5, 1) (4.5e0, 0.25)"));
    rb.set(0, 1.25);
    EXPECT_NEAR(rb.get(1), 0.5, 1e-12);
    rb.set(0, 3.5);
    EXPECT_NEAR(rb.get(1), 0.625, 1e-12);
}

// A rule with a weight and two conclusions, written in the standard form and
// in the form other tools write; both must read the same.
const std::string kStandardForm = R"((* standard form *)
FUNCTION_BLOCK weights
VAR_INPUT a : REAL; END_VAR
VAR_OUTPUT y : REAL; z : REAL; END_VAR
FUZZIFY a
    TERM t := (0, 0) (1, 1);
END_FUZZIFY
DEFUZZIFY y
    TERM zero := 0; TERM one := 1;
    METHOD : COGS;
    DEFAULT := NC;
END_DEFUZZIFY
DEFUZZIFY z
    RANGE := (0 .. 4);
    TERM lo := (0, 0) (1, 1) (2, 0);
    TERM hi := (2, 0) (3, 1) (4, 0);
    METHOD : COG;
END_DEFUZZIFY
RULEBLOCK first
    ACT : MIN;
    ACCU : MAX;
    RULE 1 : IF a IS t THEN y IS one WITH 0.5, z IS hi;
END_RULEBLOCK
RULEBLOCK second
    RULE 2 : IF a IS NOT t THEN y IS zero, z IS lo;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

// Differs from the standard form in ways the reader must accept: lower-case keywords, a hyphen in
// the block name, a rule block without a name, rules without a closing semicolon, a second rule
// without a number, `and` between conclusions and `nan | NC` as a default. Named shapes replace
// the point lists but describe the same terms.
const std::string kOtherForm = R"(//Code written by another tool
function_block weights-other
var_input
  a: REAL;
end_var
var_output
  y: REAL;
  z: REAL;
end_var
fuzzify a
  term t := Ramp 0 1;
end_fuzzify
defuzzify y
  term zero := 0.000;
  term one := 1.000;
  method : COGS;
  default := nan | NC;
end_defuzzify
defuzzify z
  range := (0.000 .. 4.000);
  term lo := Triangle 0.000 1.000 2.000;
  term hi := Triangle 2.000 3.000 4.000;
  method : COG;
  accu : MAX;
  default := 0;
end_defuzzify
ruleblock
  act : MIN;
  rule 1 : if a is t then y is one with 0.5 and z is hi
  if a is not t then y is zero and z is lo
end_ruleblock
end_function_block
)";

TEST(Dialects, StandardAndOtherFormAgree) {
    RuleBase standard(kStandardForm), other(kOtherForm);
    for (double a : {0.0, 0.25, 0.6, 1.0}) {
        standard.set(0, a);
        other.set(0, a);
        const double mu = a, w = 0.5 * mu;
        EXPECT_NEAR(standard.get(1), w / (w + 1.0 - mu), 1e-12) << a;  // weighted singleton
        EXPECT_NEAR(other.get(1), standard.get(1), 1e-12) << a;
        EXPECT_NEAR(other.get(2), standard.get(2), 1e-12) << a;
    }
    // At a = 1 the degree of NOT t is 0, so `lo` adds nothing to the area.
    standard.set(0, 1.0);  // only the hi triangle, whole: centre 3
    EXPECT_NEAR(standard.get(2), 3.0, 1e-12);
}

// ---- malformed files ----------------------------------------------------------

struct BadCase {
    // Becomes the test's name once other characters are replaced by underscores, so two cases must
    // still differ after that.
    const char* name;
    std::string text;
    // Both count from 1, as seen in the empty file, which is reported at 1:1.
    int line, column;
    const char* expected;  // part of the expected text
};

std::string block(const std::string& body) {
    return "FUNCTION_BLOCK f\nVAR_INPUT x : REAL; END_VAR\nVAR_OUTPUT y : REAL; END_VAR\n" + body +
           "END_FUNCTION_BLOCK\n";
}

// Each of these takes exactly one line, which keeps positions after them easy to count.
const std::string kOkFuzzify = "FUZZIFY x TERM t := (0, 0) (1, 1); END_FUZZIFY\n";
const std::string kOkDefuzzify = "DEFUZZIFY y TERM o := (0, 0) (1, 1); END_DEFUZZIFY\n";

std::string withRule(const std::string& rule) {
    return block(kOkFuzzify + kOkDefuzzify + "RULEBLOCK r\n" + rule + "\nEND_RULEBLOCK\n");
}

class Malformed : public ::testing::TestWithParam<BadCase> {};

// The expected text is matched as a part, so a case needs to quote only the telling words of a
// long list. What was found must be named even at the end of the file.
TEST_P(Malformed, NamesLineColumnAndExpectation) {
    const BadCase& c = GetParam();
    const auto r = load(c.text);
    ASSERT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.line, c.line) << c.name << ": " << r.message;
    EXPECT_EQ(r.column, c.column) << c.name << ": " << r.message;
    EXPECT_NE(r.expected.find(c.expected), std::string::npos) << c.name << ": " << r.message;
    EXPECT_FALSE(r.found.empty()) << c.name;
}

// Errors at the end of the text point just past it: the comment-only file has 21 characters and
// reports column 22. An unterminated comment is reported where it opens, and wrong shape
// parameters at the shape's name. In the nesting case the first parenthesis is in column 13, so
// column 77 is the 65th: 64 levels are accepted. Names differing only in case, such as X and x,
// are duplicates. For conflicting ACCU settings the second one is blamed.
INSTANTIATE_TEST_SUITE_P(
    Files, Malformed,
    ::testing::Values(
        BadCase{"empty", "", 1, 1, "FUNCTION_BLOCK"},
        BadCase{"comment only", "(* nothing *) // here", 1, 22, "FUNCTION_BLOCK"},
        BadCase{"unterminated comment", "FUNCTION_BLOCK f\n  (* open", 2, 3, "'*)'"},
        BadCase{"stray character", "FUNCTION_BLOCK f\nVAR_INPUT x @", 2, 13, "punctuation"},
        BadCase{"eof in declarations", "FUNCTION_BLOCK f\nVAR_INPUT\n x : REAL;\n", 4, 1,
                "END_VAR"},
        BadCase{"not REAL", "FUNCTION_BLOCK f\nVAR_INPUT x : INT; END_VAR", 2, 15, "REAL"},
        BadCase{"missing semicolon", "FUNCTION_BLOCK f\nVAR_INPUT x : REAL END_VAR", 2, 20, "';'"},
        BadCase{"keyword as name", "FUNCTION_BLOCK f\nVAR_INPUT IF : REAL; END_VAR", 2, 11,
                "variable name"},
        BadCase{"duplicate variable", block("VAR_OUTPUT X : REAL; END_VAR\n"), 4, 12,
                "not declared before"},
        BadCase{"fuzzify undeclared", block("FUZZIFY w END_FUZZIFY\n"), 4, 9, "VAR_INPUT"},
        BadCase{"fuzzify output", block("FUZZIFY y END_FUZZIFY\n"), 4, 9, "VAR_INPUT"},
        BadCase{"fuzzify twice", block(kOkFuzzify + "FUZZIFY x END_FUZZIFY\n"), 5, 9,
                "not fuzzified before"},
        BadCase{"duplicate term", block("FUZZIFY x TERM a := 1; TERM A := 2; END_FUZZIFY\n"), 4, 29,
                "not used before"},
        BadCase{"abscissa goes back", block("FUZZIFY x TERM a := (2, 0) (1, 1); END_FUZZIFY\n"), 4,
                29, "not below the previous"},
        BadCase{"degree above one", block("FUZZIFY x TERM a := (0, 0) (1, 1.5); END_FUZZIFY\n"), 4,
                32, "between 0 and 1"},
        BadCase{"unknown shape", block("FUZZIFY x TERM a := Hexagon 1 2; END_FUZZIFY\n"), 4, 21,
                "Triangle"},
        BadCase{"too few parameters", block("FUZZIFY x TERM a := Triangle 0 1; END_FUZZIFY\n"), 4,
                21, "3 parameters"},
        BadCase{"unordered triangle", block("FUZZIFY x TERM a := trian 2 1 0; END_FUZZIFY\n"), 4,
                21, "left <= top <= right"},
        BadCase{"zero deviation", block("FUZZIFY x TERM a := Gaussian 0 0; END_FUZZIFY\n"), 4, 21,
                "positive deviation"},
        BadCase{"huge number", block("FUZZIFY x TERM a := 1e999; END_FUZZIFY\n"), 4, 21,
                "range of a double"},
        BadCase{"empty range", block("FUZZIFY x RANGE := (1 .. 1); END_FUZZIFY\n"), 4, 21,
                "lower end is below"},
        BadCase{"range without dots", block("FUZZIFY x RANGE := (0, 1); END_FUZZIFY\n"), 4, 22,
                "'..'"},
        BadCase{"unknown method", block("DEFUZZIFY y METHOD : MOM; END_DEFUZZIFY\n"), 4, 22,
                "COG, COGS"},
        BadCase{"unknown accumulation", block("DEFUZZIFY y ACCU : PROD; END_DEFUZZIFY\n"), 4, 20,
                "MAX, ASUM, BSUM, DSUM, ESUM, HSUM, NMAX, NSUM or UnboundedSum"},
        BadCase{"bad default", block("DEFUZZIFY y DEFAULT := high; END_DEFUZZIFY\n"), 4, 24,
                "NAN or NC"},
        BadCase{"COGS on shapes",
                block("DEFUZZIFY y TERM o := (0, 0) (1, 1);\nMETHOD : COGS; END_DEFUZZIFY\n"), 5,
                10, "singleton terms"},
        BadCase{"mixed singletons",
                block("DEFUZZIFY y TERM o := 1; TERM p := (0, 0) (1, 1); END_DEFUZZIFY\n"), 4, 11,
                "all singletons or all shapes"},
        BadCase{"unbounded output", block("DEFUZZIFY y TERM o := Gaussian 0 1; END_DEFUZZIFY\n"), 4,
                11, "RANGE"},
        BadCase{"unknown input in rule", withRule("RULE 1 : IF w IS t THEN y IS o;"), 7, 13,
                "input variable"},
        BadCase{"unknown output term in condition", withRule("RULE 1 : IF y IS p THEN y IS o;"), 7,
                18, "a term of 'y'"},
        BadCase{"unknown term", withRule("RULE 1 : IF x IS tt THEN y IS o;"), 7, 18,
                "a term of 'x'"},
        BadCase{"input concluded", withRule("RULE 1 : IF x IS t THEN x IS t;"), 7, 25,
                "output variable"},
        BadCase{"missing THEN", withRule("RULE 1 : IF x IS t y IS o;"), 7, 20, "THEN"},
        BadCase{"missing parenthesis", withRule("RULE 1 : IF (x IS t THEN y IS o;"), 7, 21, "')'"},
        BadCase{"weight above one", withRule("RULE 1 : IF x IS t THEN y IS o WITH 2;"), 7, 37,
                "weight between 0 and 1"},
        BadCase{"ACT conorm", withRule("ACT : MAX;"), 7, 7,
                "MIN, PROD, BDIF, DPROD, EPROD, HPROD or NMIN"},
        BadCase{"nesting too deep", withRule("RULE 1 : IF " + std::string(100, '(')), 7, 77,
                "nested"},
        BadCase{"conflicting ACCU",
                block(kOkFuzzify + kOkDefuzzify +
                      "RULEBLOCK a ACCU : MAX; RULE 1 : IF x IS t THEN y IS o; END_RULEBLOCK\n"
                      "RULEBLOCK b ACCU : BSUM; RULE 2 : IF x IS t THEN y IS o; END_RULEBLOCK\n"),
                7, 13, "same ACCU"},
        BadCase{"missing end", "FUNCTION_BLOCK f\nVAR_INPUT x : REAL; END_VAR\n", 3, 1,
                "END_FUNCTION_BLOCK"},
        BadCase{"trailing text", block("") + "FUZZIFY", 5, 1, "end of file"}),
    [](const ::testing::TestParamInfo<BadCase>& p) {
        // googletest accepts only letters, digits and underscores in names. The cast matters
        // because isalnum is undefined for negative char values.
        std::string n = p.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The third argument starts as -7, so an untouched handle can be told from one overwritten with 0.
// In the second line `INT` begins in column 15, after `VAR_INPUT x : `.
TEST(Diagnostics, MessageNamesFileLineColumnExpectedAndFound) {
    const auto path = ftrtest::writeFile("FUNCTION_BLOCK f\nVAR_INPUT x : INT; END_VAR");
    int32_t handle = -7;
    EXPECT_EQ(ftrOpen(0, path.c_str(), &handle), 0);
    EXPECT_EQ(handle, -7) << "no handle is written on failure";
    const FtrDiagnostic* d = ftrLastError();
    EXPECT_EQ(std::string(d->file), path.string());
    EXPECT_EQ(std::string(d->message), path.string() + ":2:15: expected REAL, found 'INT'");
    std::filesystem::remove(path);
}

TEST(Diagnostics, FileProblemsHaveNoPosition) {
    int32_t handle = -7;
    // The path is never created, so opening it fails with the system's own message, which is
    // passed on as the found text.
    const auto missing = ftrtest::freshPath();
    EXPECT_EQ(ftrOpen(0, missing.c_str(), &handle), 0);
    EXPECT_EQ(ftrLastError()->line, 0);
    EXPECT_NE(std::string(ftrLastError()->found).find("No such file"), std::string::npos);

    const auto dir = missing.parent_path();  // a directory cannot be read as a file
    EXPECT_EQ(ftrOpen(0, dir.c_str(), &handle), 0);
    EXPECT_NE(std::string(ftrLastError()->expected).find("readable"), std::string::npos);

    // A null path must be reported like other failures, with the argument named as what was
    // expected.
    EXPECT_EQ(ftrOpen(0, nullptr, &handle), 0);
    EXPECT_NE(std::string(ftrLastError()->expected).find("path"), std::string::npos);
    EXPECT_EQ(handle, -7);

    const auto big = ftrtest::freshPath();
    {
        // The inner scope closes the stream, so all the data is on disk before the file is opened
        // for reading.
        std::ofstream out(big, std::ios::binary);
        // 17 blocks of 1 MiB exceed the 16 MiB limit. As the content is blank, dropping the size
        // check would give the error for an empty rule file instead, and the test below would
        // notice.
        const std::string spaces(1 << 20, ' ');
        for (int i = 0; i < 17; ++i) out << spaces;
    }
    EXPECT_EQ(ftrOpen(0, big.c_str(), &handle), 0);
    EXPECT_NE(std::string(ftrLastError()->expected).find("16 MiB"), std::string::npos);
    std::filesystem::remove(big);
}

TEST(Diagnostics, SuccessClearsTheLastError) {
    // Leaves an error behind first, so that the empty message afterwards shows it was cleared. The
    // block loaded next has declarations only, which is enough to be valid.
    ASSERT_FALSE(load("").ok);
    const auto r = load(block(""));
    ASSERT_TRUE(r.ok);
    EXPECT_STREQ(ftrLastError()->message, "");
    EXPECT_EQ(ftrLastError()->line, 0);
    // `load` leaves a successful handle open, and its caller has to close it.
    ftrClose(r.handle);
}

// Every prefix of a real rule file and a set of byte mutations of it either
// loads or fails with a position inside the text; none may crash or hang.
TEST(Robustness, PrefixesAndMutationsOfTheDockingRulesFailCleanly) {
    std::ifstream in(FTRUN32_DOCKING_FCL, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields an empty string here, which would leave nothing to cut
    // or mutate.
    ASSERT_GT(text.size(), 1000u);
    // One more than the newlines, because the end of a text that finishes with a newline counts as
    // the next line. The bound also holds for the mutations, as no replacement character is a
    // newline.
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    std::vector<std::string> variants;
    // Cuts at multiples of 13 bytes, starting with the empty text, so the ends fall inside words,
    // numbers and comments as well as between them.
    for (std::size_t n = 0; n < text.size(); n += 13) variants.push_back(text.substr(0, n));
    // Punctuation that opens or closes constructs, plus a null byte and 0xff, which is negative
    // where char is signed. It is a plain array without a terminator, so sizeof counts exactly the
    // ten entries.
    const char replacements[] = {'(', ')', ';', '\0', '*', '-', 'x', '\xff', ':', '.'};
    // Changes one byte in a fresh copy every 17 positions, taking the replacements in turn; each
    // of them comes round again after 170 bytes.
    for (std::size_t i = 0, k = 0; i < text.size(); i += 17, ++k) {
        std::string v = text;
        v[i] = replacements[k % sizeof replacements];
        variants.push_back(std::move(v));
    }
    int failures = 0;
    for (const auto& v : variants) {
        const auto r = load(v);
        // Some variants are still valid, for example when the changed byte lies in a comment.
        // Their handles are closed at once so that they do not pile up over the loop.
        if (r.ok) {
            ftrClose(r.handle);
            continue;
        }
        ++failures;
        EXPECT_GE(r.line, 1);
        EXPECT_LE(r.line, lines);
        EXPECT_GE(r.column, 1);
        EXPECT_FALSE(r.expected.empty());
    }
    // Makes sure that the position checks above ran for most variants; a reader that accepted
    // nearly anything would fail here.
    EXPECT_GT(failures, int(variants.size()) / 2);
}

// Many names, terms, conditions and conclusions: loading stays linear.
TEST(Robustness, LargeRuleBasesLoad) {
    constexpr int kMany = 100000, kLong = 20000;
    std::string text = "FUNCTION_BLOCK big\nVAR_INPUT\n";
    // Declares v0 to v99999, which take the indices 0 to 99999, so the output declared after them
    // has the index kMany.
    for (int i = 0; i < kMany; ++i) {
        text += 'v';
        text += std::to_string(i) + " : REAL;\n";
    }
    text += "END_VAR\nVAR_OUTPUT y : REAL; END_VAR\nFUZZIFY v0\n";
    // Each t<i> is a singleton at i, so an input of 3 belongs to t3 alone.
    for (int i = 0; i < kMany; ++i)
        text += "TERM t" + std::to_string(i) + " := " + std::to_string(i) + ";\n";
    text +=
        "END_FUZZIFY\nDEFUZZIFY y TERM one := 1; TERM zero := 0; METHOD : COGS; ACCU : MAX;\n"
        "END_DEFUZZIFY\n";
    // A chain of 20000 conditions without parentheses, so the nesting limit does not apply and its
    // length is what gets tested.
    text += "RULEBLOCK r\nRULE 1 : IF v0 IS t0";
    for (int i = 1; i < kLong; ++i) text += " OR v0 IS t" + std::to_string(i);
    text += " THEN y IS one";
    // Adds 19999 conclusions on the same term. Under ACCU : MAX they accumulate to 0.5 rather than
    // to a sum near 10000, which is why the result can be worked out by hand.
    for (int i = 1; i < kLong; ++i) text += ", y IS zero WITH 0.5";
    text += ";\nEND_RULEBLOCK\nEND_FUNCTION_BLOCK\n";
    RuleBase rb(text);
    rb.set(0, 3.0);  // t3 holds: the one rule fires with degree 1
    // Singleton 1 has weight 1 and singleton 0 has weight 0.5, so y = (1 * 1 + 0.5 * 0) / 1.5,
    // about 0.6667.
    EXPECT_NEAR(rb.get(kMany), 1.0 / (1.0 + 0.5), 1e-12);
}

}  // namespace
