// Every norm fuzzylite writes, in each place it may stand (AND, OR,
// implication, accumulation), against fuzzylite on the twin rule bases: read
// from fuzzylite's language and from fuzzylite's FCL export of the same base.
// Centroids are compared with fuzzylite's own aggregated function integrated
// here to far below the tolerance; the bisector and maxima with fuzzylite's
// sampling defuzzifiers.
#include <fl/Headers.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fuzzylite_io.h"
#include "rule_file.h"
#include "twins.h"

namespace {

using namespace ftrtwin;

// The norm formulas themselves, on degrees and on the sums above 1 that an
// unbounded OR can give.
TEST(NormFormulas, MatchFuzzyliteOnAGridOfArguments) {
    const std::vector<double> grid{0.0, 0.1, 0.25, 0.3, 0.5, 0.6, 0.7, 0.75, 0.9, 1.0, 1.3, 1.6};
    struct Check {
        const char* name;
        std::unique_ptr<fl::Norm> theirs;
    };
    std::vector<Check> checks;
    for (const char* t : {"Minimum", "AlgebraicProduct", "BoundedDifference", "DrasticProduct",
                          "EinsteinProduct", "HamacherProduct", "NilpotentMinimum"})
        checks.push_back({t, std::unique_ptr<fl::Norm>(
                                 fl::FactoryManager::instance()->tnorm()->constructObject(t))});
    for (const char* s : {"Maximum", "AlgebraicSum", "BoundedSum", "DrasticSum", "EinsteinSum",
                          "HamacherSum", "NilpotentMaximum", "NormalizedSum", "UnboundedSum"})
        checks.push_back({s, std::unique_ptr<fl::Norm>(
                                 fl::FactoryManager::instance()->snorm()->constructObject(s))});
    // Ours through a rule base whose output is the degree of `a OP b`, the
    // constant 1 weighted by it; for the norms an unbounded OR of two terms
    // makes a of up to 2.
    for (const Check& c : checks) {
        const bool conorm = std::string(c.name).find("Sum") != std::string::npos ||
                            std::string(c.name).find("Max") != std::string::npos;
        const std::string text = std::string(R"(Engine: formula
InputVariable: a
  range: 0 10
  term: v Ramp 0 1
  term: w Ramp 0 1
InputVariable: b
  range: 0 10
  term: v Ramp 0 1
OutputVariable: y
  range: 0 1
  aggregation: UnboundedSum
  defuzzifier: WeightedSum
  default: nan
  term: one Constant 1
RuleBlock: r
  conjunction: )") + (conorm ? "Minimum" : c.name) +
                                 "\n  disjunction: " + (conorm ? c.name : "UnboundedSum") +
                                 "\n  rule: if " +
                                 (conorm ? "a is v or b is v" : "(a is v or a is w) and b is v") +
                                 " then y is one\n";
        ftrtest::RuleBase rb(text);
        ASSERT_NE(rb.handle(), 0) << c.name;
        for (double a : grid) {
            if (conorm && a > 1.0) continue;  // an input's degree stays at most 1
            for (double b : grid) {
                if (b > 1.0) continue;
                const double expected = c.theirs->compute(a, b);
                rb.set(0, conorm ? a : 0.5 * a);  // norms take a as a / 2 + a / 2
                rb.set(1, b);
                const double got = rb.get(2);
                if (expected == 0.0)
                    EXPECT_TRUE(got == 0.0 || std::isnan(got))
                        << c.name << "(" << a << ", " << b << ")";
                else
                    EXPECT_NEAR(got, expected, 1e-15 * std::abs(expected))
                        << c.name << "(" << a << ", " << b << ")";
            }
        }
    }
}

using ftroracle::exportFcl;
constexpr auto import = ftroracle::importFll;

// Area and first moment of f on [a, b] by adaptive Simpson, refined to
// `perUnit` of error per unit of length; pieces with a jump end at the depth
// limit, where they weigh about 1e-14.
template <typename F>
void simpson(const F& f, double a, double fa, double b, double fb, double fm, double& area,
             double& moment, double perUnit, int depth) {
    const double m = 0.5 * (a + b), l = 0.5 * (a + m), r = 0.5 * (m + b);
    const double fl_ = f(l), fr = f(r), h = b - a;
    const double whole = h / 6.0 * (fa + 4.0 * fm + fb);
    const double halves = h / 12.0 * (fa + 4.0 * fl_ + 2.0 * fm + 4.0 * fr + fb);
    const double wholeM = h / 6.0 * (a * fa + 4.0 * m * fm + b * fb);
    const double halvesM =
        h / 12.0 * (a * fa + 4.0 * l * fl_ + 2.0 * m * fm + 4.0 * r * fr + b * fb);
    if (depth >= 50 ||
        (std::abs(halves - whole) <= 15.0 * perUnit * h &&
         std::abs(halvesM - wholeM) <= 15.0 * perUnit * h * (std::abs(a) + std::abs(b)))) {
        area += halves + (halves - whole) / 15.0;
        moment += halvesM + (halvesM - wholeM) / 15.0;
        return;
    }
    simpson(f, a, fa, m, fm, fl_, area, moment, perUnit, depth + 1);
    simpson(f, m, fm, b, fb, fr, area, moment, perUnit, depth + 1);
}

// Centre of gravity of fuzzylite's aggregated output; nan when it is empty.
double oracleCentroid(const fl::OutputVariable& out) {
    const fl::Aggregated* agg = out.fuzzyOutput();
    const auto f = [&](double x) { return agg->membership(x); };
    const double lo = out.getMinimum(), hi = out.getMaximum();
    constexpr int kPanels = 200;
    double area = 0.0, moment = 0.0;
    for (int i = 0; i < kPanels; ++i) {
        const double a = lo + (hi - lo) * i / kPanels, b = lo + (hi - lo) * (i + 1) / kPanels;
        simpson(f, a, f(a), b, f(b), f(0.5 * (a + b)), area, moment, 1e-14, 0);
    }
    return area > 0.0 ? moment / area : fl::nan;
}

struct Place {
    const char* name;  // which of the block's norms the case sets
    Norms norm;
};

// The base's norms: MIN / MAX / MIN / MAX, one of them replaced.
Config configFor(const Place& p, const Norms& method, int resolution) {
    Config c{kMin, kMax, kMin, kMax, method, resolution, 0.0};
    const std::string place = p.name;
    (place == "AND" ? c.andOp : place == "OR" ? c.orOp : place == "ACT" ? c.act : c.accu) = p.norm;
    return c;
}

// Evaluates fuzzylite and both of our readings of the base over the grid.
void compare(const std::string& fll, int inputs, const std::vector<double>& grid, bool centroid,
             double tolerance) {
    auto theirs = import(fll);
    ftrtest::RuleBase fromFll(fll), fromFcl(exportFcl(*theirs));
    ASSERT_NE(fromFll.handle(), 0);
    ASSERT_NE(fromFcl.handle(), 0);
    int fired = 0, compared = 0;
    std::vector<std::size_t> at(std::size_t(inputs), 0);
    for (;;) {
        std::string where;
        for (int i = 0; i < inputs; ++i) {
            const double x = grid[at[std::size_t(i)]];
            where += " " + std::to_string(x);
            fromFll.set(i, x);
            fromFcl.set(i, x);
            theirs->getInputVariable(std::size_t(i))->setValue(x);
        }
        theirs->process();
        const fl::OutputVariable& out = *theirs->getOutputVariable(0);
        const double expected = centroid ? oracleCentroid(out) : out.getValue();
        const double a = fromFll.get(inputs), b = fromFcl.get(inputs);
        ++compared;
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(a) && std::isnan(b)) << "at" << where << ": " << a << ", " << b;
        } else {
            ++fired;
            EXPECT_NEAR(a, expected, tolerance) << "FLL at" << where;
            EXPECT_NEAR(b, expected, tolerance) << "FCL at" << where;
            EXPECT_NEAR(a, b, 1e-12) << "FLL and FCL at" << where;
        }
        int i = 0;
        while (i < inputs && ++at[std::size_t(i)] == grid.size()) at[std::size_t(i++)] = 0;
        if (i == inputs) break;
    }
    EXPECT_GT(fired, compared / 2) << "most of the grid must fire some rule";
}

const Norms kDprod{"DPROD", "DrasticProduct"}, kEprod{"EPROD", "EinsteinProduct"},
    kHprod{"HPROD", "HamacherProduct"}, kNmin{"NMIN", "NilpotentMinimum"},
    kDsum{"DSUM", "DrasticSum"}, kEsum{"ESUM", "EinsteinSum"}, kHsum{"HSUM", "HamacherSum"},
    kNmax{"NMAX", "NilpotentMaximum"};

std::vector<Place> everyPlace() {
    std::vector<Place> out;
    for (const char* place : {"AND", "ACT"})
        for (const Norms& n : {kMin, kProd, kBdif, kDprod, kEprod, kHprod, kNmin})
            out.push_back({place, n});
    for (const char* place : {"OR", "ACCU"})
        for (const Norms& n : {kMax, kAsum, kBsum, kDsum, kEsum, kHsum, kNmax, kNsum, kUsum})
            out.push_back({place, n});
    return out;
}

std::string placeName(const ::testing::TestParamInfo<Place>& p) {
    return std::string(p.param.name) + "_" + p.param.norm.theirs;
}

class NormInPlace : public ::testing::TestWithParam<Place> {};

TEST_P(NormInPlace, LinearCentroidAgreesWithFuzzylite) {
    const Config c = configFor(GetParam(), kCog, 1000);
    compare(configure(kTheirsLinear, c, false), 2, {0, 1.5, 3, 4.2, 5, 6.5, 8, 10}, true, 1e-8);
}

TEST_P(NormInPlace, SmoothCentroidAgreesWithFuzzylite) {
    const Config c = configFor(GetParam(), kCog, 1000);
    compare(configure(kTheirsSmooth, c, false), 1, {0, 1, 2.5, 3, 4.4, 5, 6, 7, 8.2, 10}, true,
            1e-8);
}

// fuzzylite samples the bisector and maxima at midpoints of its resolution:
// they agree to within a step. Its samples miss, or widen, what a few norms
// make of the twin's terms:
//  - drastic implication leaves a triangle's apex (within 1e-6 of 1) as a
//    spike narrower than the step, which fuzzylite may not see at all: its
//    centroid above is all that is compared;
//  - a drastic sum reaches its top at an isolated apex, which midpoints miss,
//    and Hamacher implication and sum flatten tops to within 1e-6, all of
//    which fuzzylite takes as maximal: the bisector alone is compared.
std::vector<Norms> sampledMethods(const Place& p) {
    const std::string place = p.name, norm = p.norm.theirs;
    if (place == "ACT" && norm == "DrasticProduct") return {};
    if ((place == "ACT" && norm == "HamacherProduct") ||
        (place == "ACCU" && (norm == "DrasticSum" || norm == "HamacherSum")))
        return {kCoa};
    return {kCoa, kLm, kRm};
}

TEST_P(NormInPlace, LinearBisectorAndMaximaAgreeWithFuzzylite) {
    constexpr int kResolution = 400000;
    constexpr double kStep = 10.0 / kResolution;
    const std::vector<Norms> methods = sampledMethods(GetParam());
    if (methods.empty()) GTEST_SKIP() << "a spike narrower than fuzzylite's step";
    for (const Norms& method : methods) {
        SCOPED_TRACE(method.theirs);
        const Config c = configFor(GetParam(), method, kResolution);
        compare(configure(kTheirsLinear, c, false), 2, {0.5, 3, 5.5, 8.5}, false, 1.5 * kStep);
    }
}

INSTANTIATE_TEST_SUITE_P(Norms, NormInPlace, ::testing::ValuesIn(everyPlace()), placeName);

}  // namespace
