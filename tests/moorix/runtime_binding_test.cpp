// The controller with the real fuzzy runtime, found by name beside its own library.
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.h"
#include "moorix/moorix.h"

namespace {

#ifdef MOORIX_DOCKING_RULES
TEST(RuntimeBinding, LoadsTheDockingRulesAndSteers) {
    moorix::Moorix m;
    std::string serr;
    EXPECT_FALSE(m.LoadFuzzySystem("/nonexistent/rules.fcl", serr));
    EXPECT_EQ(serr, "Fuzzy System not loaded");
    serr.clear();
    ASSERT_TRUE(m.LoadFuzzySystem(MOORIX_DOCKING_RULES, serr));
    m.SetEngineType(moorix::EngType::Thrust);
    m.SetEpochSecond(0);
    // Far out, well off the axis and drifting away: the Z engine fires, X stays within bounds.
    double x = 120, z = 15, zv = 0.3, xv = -0.5;
    int16_t zi = 0, xi = 0;
    const double zr = m.FuzzyZEngine(x, z, zv, zi, serr);
    const double xr = m.FuzzyXEngine(xv, x, xi, serr);
    EXPECT_EQ(serr, "");
    EXPECT_GT(zr, 0);
    EXPECT_LE(zr, 1);
    EXPECT_GE(xr, 0);
    EXPECT_LE(xr, 1);
    EXPECT_TRUE(zi == moorix::kZPos || zi == moorix::kZNeg);
    EXPECT_NO_THROW(m.CloseFuzzy());
}

// A stale handle does nothing in the runtime: engine calls after CloseFuzzy read 0, a second
// CloseFuzzy is harmless, and a second load (without closing the first) steers again.
TEST(RuntimeBinding, EngineCallsAfterCloseFuzzyAndASecondLoadAreSafe) {
    moorix::Moorix m;
    std::string serr;
    ASSERT_TRUE(m.LoadFuzzySystem(MOORIX_DOCKING_RULES, serr));
    m.SetEngineType(moorix::EngType::Thrust);
    m.CloseFuzzy();
    auto step = [&] {
        m.SetEpochSecond(0);
        double x = 120, z = 15, zv = 0.3, xv = -0.5;
        int16_t zi = 0, xi = 0;
        const double zr = m.FuzzyZEngine(x, z, zv, zi, serr);
        return std::pair{zr, m.FuzzyXEngine(xv, x, xi, serr)};
    };
    EXPECT_EQ(step(), (std::pair{0.0, 0.0}));
    EXPECT_NO_THROW(m.CloseFuzzy());
    ASSERT_TRUE(m.LoadFuzzySystem(MOORIX_DOCKING_RULES, serr));
    ASSERT_TRUE(m.LoadFuzzySystem(MOORIX_DOCKING_RULES, serr));
    EXPECT_GT(step().first, 0);
    EXPECT_EQ(serr, "");
    m.CloseFuzzy();
}
#else
TEST(RuntimeBinding, LoadsTheDockingRulesAndSteers) {
    GTEST_SKIP() << "no fuzzy runtime in this build";
}
#endif

}  // namespace
