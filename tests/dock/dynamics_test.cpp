// The relative-motion model: fixed-step RK4 against the closed-form free drift.
#include "dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace dock {
namespace {

const double kN = MeanMotion(400e3);

State Integrate(State s, double n, double h, long steps) {
    for (long i = 0; i < steps; ++i) s = Rk4Step(s, n, {}, h);
    return s;
}

// Relative error of a whole state, velocities measured in the orbit's length unit (v / n), so
// that a state that comes back to rest after an orbit still has a scale.
double RelativeError(const State& got, const State& want) {
    const Vec3 dr = got.r - want.r, dv = (1 / kN) * (got.v - want.v), w = (1 / kN) * want.v;
    return std::sqrt(Norm(dr) * Norm(dr) + Norm(dv) * Norm(dv)) /
           std::sqrt(Norm(want.r) * Norm(want.r) + Norm(w) * Norm(w));
}

TEST(Dynamics, MeanMotionOfA400KmOrbit) {
    // A 400 km circular orbit takes about 92.6 minutes.
    EXPECT_NEAR(2 * std::numbers::pi / kN / 60, 92.56, 0.01);
}

struct DriftCase {
    const char* name;
    State s0;
};

class FreeDriftOverOneOrbit : public ::testing::TestWithParam<DriftCase> {};

TEST_P(FreeDriftOverOneOrbit, Rk4MatchesTheClosedForm) {
    const double period = 2 * std::numbers::pi / kN;
    const long steps = std::lround(period);
    const double h = period / static_cast<double>(steps);  // about 1 s, one orbit exactly
    const State s0 = GetParam().s0;
    const State rk = Integrate(s0, kN, h, steps);
    const State exact = FreeDrift(s0, kN, period);
    EXPECT_LT(RelativeError(rk, exact), 1e-9);
    std::printf("[ figures  ] %s: relative error after one orbit %.2e\n", GetParam().name,
                RelativeError(rk, exact));
    // Half way round as well, where no periodic term has come back to its start.
    const State half = Integrate(s0, kN, h, steps / 2);
    const State exact_half = FreeDrift(s0, kN, h * static_cast<double>(steps / 2));
    EXPECT_LT(RelativeError(half, exact_half), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    States, FreeDriftOverOneOrbit,
    ::testing::Values(DriftCase{"AlongTrackOffsetAtRest", {{150, 0, 0}, {0, 0, 0}}},
                      DriftCase{"RadialOffset", {{0, 0, 20}, {0, 0, 0}}},
                      DriftCase{"OutOfPlaneOffset", {{0, -20, 0}, {0, 0, 0}}},
                      DriftCase{"MixedWithDrift", {{200, 20, -15}, {-0.05, 0.01, 0.02}}},
                      DriftCase{"VelocityOnly", {{0, 0, 0}, {0.1, -0.03, 0.04}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Dynamics, ClosedFormStartsAtTheInitialState) {
    const State s0{{200, 20, -15}, {-0.05, 0.01, 0.02}};
    const State at0 = FreeDrift(s0, kN, 0);
    EXPECT_LT(Norm(at0.r - s0.r), 1e-12);
    EXPECT_LT(Norm(at0.v - s0.v), 1e-12);
}

TEST(Dynamics, LowerCircularOrbitDriftsAheadByThreePiTimesItsHeightEachOrbit) {
    // 10 m below the target on a circular orbit (along-track rate 3/2 n z): after one orbit
    // the chaser is 3 pi z ahead and as low as before.
    const double z0 = 10, period = 2 * std::numbers::pi / kN;
    const State s0{{0, 0, z0}, {1.5 * kN * z0, 0, 0}};
    const State s = FreeDrift(s0, kN, period);
    EXPECT_NEAR(s.r.x, 3 * std::numbers::pi * z0, 1e-9);
    EXPECT_NEAR(s.r.z, z0, 1e-9);
    const State rk = Integrate(s0, kN, period / 5566, 5566);
    EXPECT_NEAR(rk.r.x, 3 * std::numbers::pi * z0, 1e-7);
}

TEST(Dynamics, Rk4ErrorFallsWithTheFourthPowerOfTheStep) {
    const State s0{{200, 20, -15}, {-0.05, 0.01, 0.02}};
    const double t = 4000;
    auto error = [&](double h) {
        const State s = Integrate(s0, kN, h, std::lround(t / h));
        return Norm(s.r - FreeDrift(s0, kN, t).r);
    };
    const double ratio = error(40) / error(20);
    EXPECT_GT(ratio, 14);
    EXPECT_LT(ratio, 18);
}

TEST(Dynamics, ConstantThrustInFreeSpaceIsUniformAcceleration) {
    const State s = Integrate({{0, 0, 0}, {1, 0, 0}}, 0.0, 0.5, 20);
    // Without orbital terms: x = v t, and a held acceleration adds a t^2 / 2.
    EXPECT_NEAR(s.r.x, 10, 1e-12);
    State a{{0, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 20; ++i) a = Rk4Step(a, 0.0, {0, 0.2, -0.1}, 0.5);
    EXPECT_NEAR(a.r.y, 0.5 * 0.2 * 100, 1e-12);
    EXPECT_NEAR(a.v.z, -0.1 * 10, 1e-12);
}

}  // namespace
}  // namespace dock
