// Centroids of smooth shapes against an independent brute-force integration:
// the aggregated function rebuilt here from the shapes' textbook formulas and
// summed by the midpoint rule on a million points.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "rule_file.h"
#include "twins.h"

namespace {

using ftrtest::fill;

// Degree of `x IS high` is x / 10; rule i concludes the twins' smooth term i
// with a weight of its own.
const std::string kRules =
    std::string("\nFUNCTION_BLOCK smooth\n") + ftrtest::kRampInput + R"(DEFUZZIFY y
{terms}    METHOD : COG;
    ACCU : {accu};
END_DEFUZZIFY
RULEBLOCK r
    ACT : {act};
{rules}END_RULEBLOCK
END_FUNCTION_BLOCK
)";

double gauss(double y, double m, double s) {
    return std::exp(-(y - m) * (y - m) / (2.0 * s * s));
}

double rise(double y, double a, double b) {  // smooth step from a to b
    if (y <= a) return 0.0;
    if (y >= b) return 1.0;
    const double t = (y - a) / (b - a);
    return t <= 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
}

const std::array<std::function<double(double)>, 8> kShapes = {
    [](double y) { return gauss(y, 2.0, 1.2); },
    [](double y) { return 1.0 / (1.0 + std::pow(std::abs((y - 5.0) / 1.5), 4.0)); },
    [](double y) { return 1.0 / (1.0 + std::exp(-1.5 * (y - 7.0))); },
    [](double y) { return rise(y, 1.0, 3.0) * (1.0 - rise(y, 4.0, 6.0)); },
    [](double y) {
        return std::abs(y - 7.0) > 2.0 ? 0.0
                                       : 0.5 * (1.0 + std::cos(std::numbers::pi * (y - 7.0) / 2.0));
    },
    [](double y) { return 1.0 - rise(y, 0.0, 3.0); },
    [](double y) { return rise(y, 6.0, 9.0); },
    [](double y) {
        return (y < 4.0 ? gauss(y, 4.0, 0.5) : 1.0) * (y > 5.0 ? gauss(y, 5.0, 0.8) : 1.0);
    },
};

struct Case {
    const char* act;
    const char* accu;
    double scale;  // of every weight
};

class BruteForce : public ::testing::TestWithParam<Case> {};

TEST_P(BruteForce, CentroidWithinOneBillionthOfTheRange) {
    const Case& c = GetParam();
    const std::array<double, 8> weights = {1.0, 0.9, 0.7, 0.5, 0.8, 0.3, 0.4, 0.6};
    std::string text =
        fill(fill(fill(kRules, "terms", ftrtwin::kSmoothTerms), "act", c.act), "accu", c.accu);
    const std::array<const char*, 8> names = {"lowG", "midB", "highS", "pi",
                                              "cos",  "z",    "sh",    "gp"};
    std::string rules;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        char rule[96];
        std::snprintf(rule, sizeof rule, "    RULE %zu : IF x IS high THEN y IS %s WITH %.17g;\n",
                      i + 1, names[i], c.scale * weights[i]);
        rules += rule;
    }
    text = fill(text, "rules", rules);
    ftrtest::RuleBase rb(text);
    const bool prod = std::string(c.act) == "PROD", max = std::string(c.accu) == "MAX";
    for (double x : {2.0, 3.7, 5.0, 7.5, 8.8, 10.0}) {
        constexpr int kPoints = 1000000;
        double area = 0.0, moment = 0.0;
        for (int i = 0; i < kPoints; ++i) {
            const double y = 10.0 * (i + 0.5) / kPoints;
            double f = 0.0;
            for (std::size_t t = 0; t < kShapes.size(); ++t) {
                const double d = c.scale * weights[t] * x / 10.0, m = kShapes[t](y);
                const double g = prod ? d * m : std::min(d, m);
                f = max ? std::max(f, g) : f + g;
            }
            if (std::string(c.accu) == "BSUM" || std::string(c.accu) == "NSUM")
                f = std::min(f, 1.0);
            area += f;
            moment += f * (y - 5.0);
        }
        rb.set(0, x);
        EXPECT_NEAR(rb.get(1), 5.0 + moment / area, 1e-9 * 10.0)
            << c.act << " " << c.accu << " scale " << c.scale << " x=" << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BruteForce,
                         ::testing::Values(Case{"MIN", "MAX", 1.0}, Case{"PROD", "MAX", 1.0},
                                           Case{"MIN", "BSUM", 1.0}, Case{"PROD", "BSUM", 1.0},
                                           Case{"MIN", "NSUM", 1.0},
                                           Case{"MIN", "UnboundedSum", 1.0},
                                           Case{"PROD", "UnboundedSum", 1.0},
                                           // degrees near 1e-9: integrated from the shapes
                                           Case{"MIN", "MAX", 1e-9}, Case{"PROD", "BSUM", 1e-9}));

// COG of MAX over clipped point lists, where no more than two terms overlap,
// against the same rule base with one more term (never concluded) over the
// whole range: three terms then overlap, and the pieces are merged one by one.
// The terms have degrees between 0 and 1 at their bends, a vertical step,
// and reach past the range; `a` is concluded twice.
const std::string kClippedRules = std::string("FUNCTION_BLOCK clipped\n") + ftrtest::kRampInput +
                                  R"(DEFUZZIFY y
    RANGE := (1 .. 9);
    TERM a := {a};
    TERM b := (4, 0) (4, 0.7) (6, 0.7) (7, 0);
    TERM c := (6, 0) (8, 1) (10, 1);
{spoiler}    METHOD : COG;
    DEFAULT := NAN;
END_DEFUZZIFY
RULEBLOCK r
    ACT : MIN;
    ACCU : MAX;
    RULE 1 : IF x IS high THEN y IS a;
    RULE 2 : IF x IS NOT high THEN y IS b WITH 0.9;
    RULE 3 : IF x IS high THEN y IS c WITH 0.6;
    RULE 4 : IF x IS NOT high THEN y IS a WITH 0.3;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

// A zigzag of n points on [0, 4.5], from 0 to 0, with many degrees between.
std::string zigzag(int n) {
    std::string points;
    for (int i = 0; i < n; ++i) {
        const double m = i == 0 || i == n - 1 ? 0.0 : 0.5 + 0.5 * std::sin(1.7 * i);
        char point[64];
        std::snprintf(point, sizeof point, " (%.17g, %.3f)", 4.5 * i / (n - 1), m);
        points += point;
    }
    return points;
}

class ClippedPointLists : public ::testing::TestWithParam<std::string> {};

TEST_P(ClippedPointLists, AgreeWithMergedPieces) {
    const std::string text = fill(kClippedRules, "a", GetParam());
    ftrtest::RuleBase clipped(fill(text, "spoiler", ""));
    ftrtest::RuleBase merged(fill(text, "spoiler", "    TERM all := (0, 1) (10, 1);\n"));
    for (int i = 0; i <= 40; ++i) {
        const double x = 0.25 * i;
        clipped.set(0, x);
        merged.set(0, x);
        const double expected = merged.get(1);
        ASSERT_TRUE(std::isfinite(expected)) << "x=" << x;
        EXPECT_NEAR(clipped.get(1), expected, 1e-12 * 8.0) << "x=" << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, ClippedPointLists,
                         ::testing::Values("(0, 0) (1.5, 0.4) (2.5, 0.4) (3.5, 1) (4.5, 0)",
                                           zigzag(200)),
                         [](const auto& param) {
                             return std::string(param.index == 0 ? "FewDegrees" : "Zigzag");
                         });

// Thousands of smooth output terms: too many to fit at load, integrated from
// the shapes. One Gaussian fires, centred on the range: its centroid is 5.
TEST(ManySmoothTerms, LoadAndIntegrateTheShapes) {
    std::string terms = "    RANGE := (0 .. 10);\n";
    for (int i = 0; i < 3000; ++i) {
        char term[64];
        std::snprintf(term, sizeof term, "    TERM t%d := gauss %.17g 1;\n", i, i / 300.0);
        terms += term;
    }
    const std::string text = std::string("FUNCTION_BLOCK many\n") + ftrtest::kRampInput +
                             "DEFUZZIFY y\n" + terms +
                             "    METHOD : COG;\nEND_DEFUZZIFY\nRULEBLOCK r\n"
                             "    RULE 1 : IF x IS high THEN y IS t1500;\n"
                             "END_RULEBLOCK\nEND_FUNCTION_BLOCK\n";
    ftrtest::RuleBase rb(text);
    rb.set(0, 7.0);
    EXPECT_NEAR(rb.get(1), 5.0, 1e-9);
}

}  // namespace
