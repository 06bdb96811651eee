// The axis engines: rounding, closing rates, engine choice, pulses and failure paths.
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.h"
#include "moorix/moorix.h"

namespace {

using automation::Error;
using automation::ErrorCode;
using automation::Variant;
using moorix::EngType;
using moorix::Moorix;
using standin::Call;

// Output numbers in the rule base: Z and Y both read 6, X reads 7. Z and Y therefore take their
// values from one queue, in the order they are called.
constexpr int kAlign = 6;
constexpr int kApproach = 7;

// Starts every test with a loaded rule base, whose handle is the 7 seen in the expected calls. The
// recorded calls are cleared after loading, so a test's list begins with its own first engine
// call.
class Engines : public moorix_test::StandinTest {
  protected:
    void SetUp() override {
        StandinTest::SetUp();
        std::string serr;
        ASSERT_TRUE(m_.LoadFuzzySystem("docking.fcl", serr));
        standin::ClearCalls();
    }
    // The inputs are passed by value, so the rounded numbers the engines write back stay in these
    // copies. The index and the error text go to members and carry over from call to call.
    double Z(double x, double d, double v) { return m_.FuzzyZEngine(x, d, v, zi_, serr_); }
    double Y(double x, double d, double v) { return m_.FuzzyYEngine(x, d, v, yi_, serr_); }
    double X(double v, double d) { return m_.FuzzyXEngine(v, d, xi_, serr_); }
    // Calls of one kind, in order.
    std::vector<Call> Calls(const std::string& function) const {
        std::vector<Call> calls;
        for (const Call& c : standin::Calls()) {
            if (c.function == function) calls.push_back(c);
        }
        return calls;
    }

    Moorix m_;
    int16_t zi_ = -1, yi_ = -1, xi_ = -1;
    std::string serr_;
};

// One step on an axis: the inputs, the raw output the runtime is told to give, and what must
// follow. A positive closing_rate means the distance is shrinking.
struct AxisCase {
    double distance, velocity, output;
    double closing_rate;
    int16_t index;
};

// Z and Y: an output of the distance's sign selects the positive engine.
TEST_F(Engines, AlignmentChoosesTheEngineByTheSignsOfOutputAndDistance) {
    const AxisCase cases[] = {
        {3, -1, -0.4, 1, moorix::kZNeg}, {-3, 1, -0.4, 1, moorix::kZPos},
        {3, 1, 0.4, -1, moorix::kZPos},  {-3, -1, 0.4, -1, moorix::kZNeg},
        {0, -1, 0.4, 1, moorix::kZPos},  {0, 1, -0.4, -1, moorix::kZNeg},
        {-3, 0, 0.2, 0, moorix::kZNeg},  {3, 0, 0.2, -0.0, moorix::kZPos},
    };
    m_.SetEngineType(EngType::Thrust);
    for (const AxisCase& c : cases) {
        for (bool z : {true, false}) {
            standin::ClearCalls();
            standin::QueueOutput(kAlign, {c.output});
            m_.SetEpochSecond(1);
            const double result =
                z ? Z(-50, c.distance, c.velocity) : Y(-50, c.distance, c.velocity);
            EXPECT_EQ(result, std::fabs(c.output));
            const int16_t expected = z ? c.index : static_cast<int16_t>(c.index + 2);
            EXPECT_EQ(z ? zi_ : yi_, expected) << c.distance << " " << c.output;
            EXPECT_EQ(z ? m_.State().ZIndex : m_.State().YIndex, expected);
            // inputs 0, 1, 2 in that order, then output 6
            EXPECT_EQ(standin::Calls(), (std::vector<Call>{{"set", 7, 0, c.closing_rate, {}},
                                                           {"set", 7, 1, std::fabs(c.distance), {}},
                                                           {"set", 7, 2, 50, {}},
                                                           {"get", 7, kAlign, 0, {}}}));
        }
    }
}

// X: an output of the distance's sign selects the negative engine.
TEST_F(Engines, ApproachChoosesTheEngineTheOtherWayRound) {
    const AxisCase cases[] = {
        {10, -2, 0.8, 2, moorix::kXNeg},    {-10, 2, 0.8, 2, moorix::kXPos},
        {10, 2, 0.8, -2, moorix::kXNeg},    {10, -2, -0.8, 2, moorix::kXPos},
        {-10, -2, -0.8, -2, moorix::kXNeg},
    };
    m_.SetEngineType(EngType::Thrust);
    double y = 4, yv = 0, z = -3, zv = 0;
    m_.SetEpochSecond(0);
    standin::QueueOutput(kAlign, {0.1, 0.1});
    Z(10, z, zv);
    Y(10, y, yv);
    for (const AxisCase& c : cases) {
        standin::ClearCalls();
        standin::QueueOutput(kApproach, {c.output});
        EXPECT_EQ(X(c.velocity, c.distance), std::fabs(c.output));
        EXPECT_EQ(xi_, c.index) << c.distance << " " << c.output;
        EXPECT_EQ(m_.State().XRate, c.closing_rate);
        EXPECT_EQ(m_.State().XDistance, std::fabs(c.distance));
        EXPECT_EQ(m_.State().YZAlignment, 5);
        EXPECT_EQ(standin::Calls(), (std::vector<Call>{{"set", 7, 2, std::fabs(c.distance), {}},
                                                       {"set", 7, 3, c.closing_rate, {}},
                                                       {"set", 7, 4, 5, {}},
                                                       {"get", 7, kApproach, 0, {}}}));
    }
}

// The engines replace the caller's arguments with rounded doubles whatever type came in: the text
// "123.456" becomes 123.5 and the int16 7 becomes 7.0. The empty index comes back as an int16.
// State holds the rounded values, not the ones passed in.
TEST_F(Engines, InputsComeBackRoundedAsDoubles) {
    m_.SetEngineType(EngType::Thrust);
    m_.SetEpochSecond(0);
    Variant x("123.456"), d(int16_t{7}), v(-1.23456), i, serr;
    m_.FuzzyZEngine(x, d, v, i, serr);
    EXPECT_EQ(x, Variant(123.5));
    EXPECT_EQ(d, Variant(7.0));
    EXPECT_EQ(v, Variant(-1.235));
    EXPECT_EQ(i.Type(), automation::VarType::Int16);
    Variant xv(0), xd(9.9999), xi(int16_t{0});
    m_.FuzzyXEngine(xv, xd, xi, serr);
    EXPECT_EQ(xv, Variant(0.0));
    EXPECT_EQ(xd, Variant(10.0));
    EXPECT_EQ(m_.State().ZDistance, 7);
    EXPECT_EQ(m_.State().ZVelocity, -1.235);
}

// Z and Y write the controller's own index, still 0, over the caller's 42, while X leaves the
// caller's variable alone. The runtime is not called at all.
TEST_F(Engines, WithoutEvaluationThrustEnginesReturnZeroAndKeepTheirIndexes) {
    Moorix fresh;  // neither EngineType nor EpochSecond set
    std::string serr;
    double x = 10, d = 3, v = -1;
    int16_t i = 42, xi = 42;
    EXPECT_EQ(fresh.FuzzyZEngine(x, d, v, i, serr), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(fresh.FuzzyYEngine(x, d, v, i, serr), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(fresh.FuzzyXEngine(v, x, xi, serr), 0);
    EXPECT_EQ(xi, 42);
    EXPECT_TRUE(standin::Calls().empty());
}

TEST_F(Engines, WithoutARuleBaseAlignmentReadsHandleZeroAndApproachGivesZero) {
    Moorix unloaded;
    unloaded.SetEngineType(EngType::Thrust);
    unloaded.SetEpochSecond(0);
    standin::QueueOutput(kAlign, {0.5});
    standin::QueueOutput(kApproach, {0.5});
    double x = 10, d = 3, v = -1;
    int16_t i = 0;
    std::string serr;
    EXPECT_EQ(unloaded.FuzzyZEngine(x, d, v, i, serr), 0);
    EXPECT_EQ(unloaded.FuzzyXEngine(v, x, i, serr), 0);
    EXPECT_EQ(standin::Calls(), (std::vector<Call>{{"get", 0, kAlign, 0, {}}}));
    EXPECT_EQ(serr, "");
}

// A period is EvalFreq divided by the size of the output: 10 / 2.5 = 4 for Z, 10 / 4 = 2.5 for Y
// and 10 / 0.5 = 20 for X, stored in that order. A zero output leaves the Z and Y periods as they
// were but sets the X period to 0.
TEST_F(Engines, PeriodsFollowTheLastNonZeroOutputExceptOnX) {
    m_.SetEngineType(EngType::Thrust);
    m_.SetFuzzyEvalFreq(10);
    m_.SetEpochSecond(0);
    standin::QueueOutput(kAlign, {2.5, -4, 0, 0});
    standin::QueueOutput(kApproach, {0.5, 0});
    Z(10, 1, 0);
    Y(10, 1, 0);
    X(0, 10);
    EXPECT_EQ(m_.State().PulsePeriod, (std::array<double, 3>{4, 2.5, 20}));
    m_.SetEpochSecond(1);
    EXPECT_EQ(Z(10, 1, 0), 0);
    EXPECT_EQ(Y(10, 1, 0), 0);
    EXPECT_EQ(X(0, 10), 0);
    EXPECT_EQ(m_.State().PulsePeriod, (std::array<double, 3>{4, 2.5, 0}));
}

// One evaluated step, then the unevaluated steps of the cycle: the value each returns.
std::vector<double> PulseRun(Moorix& m, int16_t freq, double output, int steps,
                             std::vector<int16_t>* indexes = nullptr) {
    m.SetEngineType(EngType::Pulse);
    m.SetPulseEngineNewtons(20);
    m.SetFuzzyEvalFreq(freq);
    // enough outputs for every evaluation of the run
    standin::QueueOutput(kAlign, std::vector<double>(2 * steps, output));
    standin::QueueOutput(kApproach, std::vector<double>(steps, output));
    std::vector<double> returned;
    std::string serr;
    for (int step = 0; step < steps; ++step) {
        m.SetEpochSecond(step);
        double x = 10, xv = -1, d = 2, v = 0;
        int16_t zi = 0, yi = 0, xi = 0;
        const double z = m.FuzzyZEngine(x, d, v, zi, serr);
        const double y = m.FuzzyYEngine(x, d, v, yi, serr);
        returned.push_back(m.FuzzyXEngine(xv, x, xi, serr));
        EXPECT_EQ(z, y);
        if (indexes) indexes->push_back(xi);
    }
    EXPECT_EQ(serr, "");
    return returned;
}

// An evaluated step returns 0, and a pulse follows where the count divides by 4: at 4, at 8 and at
// the 0 that ends the cycle. X reports its index on the silent steps as well.
TEST_F(Engines, PulseEnginesFireWhenTheStepCountIsAMultipleOfThePeriod) {
    // EvalFreq 10 and output 2.5: period 4; the steps see StepCount 1 (evaluated), 2 ... 11, 0.
    std::vector<int16_t> indexes;
    EXPECT_EQ(PulseRun(m_, 10, 2.5, 13, &indexes),
              (std::vector<double>{0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0}));
    EXPECT_EQ(indexes, std::vector<int16_t>(13, moorix::kXNeg));  // the last evaluation's
}

// 4 newtons round to zero units, yet a firing step returns 1. With frequency 1 the count runs 1,
// 2, 0, 1, so steps 0 and 3 evaluate and return 0, and two outputs are enough.
TEST_F(Engines, APulseIsAtLeastOne) {
    m_.SetPulseEngineNewtons(4);  // no pulse units
    m_.SetEngineType(EngType::Pulse);
    m_.SetFuzzyEvalFreq(1);
    standin::QueueOutput(kApproach, {1, 1});
    std::vector<double> returned;
    for (int step = 0; step < 4; ++step) {
        m_.SetEpochSecond(step);
        returned.push_back(X(-1, 10));
    }
    EXPECT_EQ(returned, (std::vector<double>{0, 1, 1, 0}));
}

struct PeriodCase {
    int16_t freq;
    double output;
    std::vector<double> returned;
};

// Periods that round to 0 fire in every unevaluated step; very long periods only when the
// cycle starts again. Neither fails.
TEST_F(Engines, ShortAndLongPeriodsKeepTheirMeaning) {
    const PeriodCase cases[] = {
        {1, 4, {0, 2, 2, 0, 2, 2}},       // period 0.25
        {2, 4, {0, 2, 2, 2, 0, 2}},       // period 0.5, rounds to 0
        {2, 1e-10, {0, 0, 0, 2, 0, 0}},   // period 2e10
        {2, 5e-5, {0, 0, 0, 2, 0, 0}},    // period 40000
        {2, 1e-310, {0, 0, 0, 2, 0, 0}},  // period beyond any integer
    };
    for (const PeriodCase& c : cases) {
        // PulseRun queues more outputs than its evaluations use, so the runtime is reset to keep
        // them from the next case. The reset comes before the load, which needs the fresh state.
        standin::Reset();
        Moorix m;
        std::string serr;
        ASSERT_TRUE(m.LoadFuzzySystem("docking.fcl", serr));
        EXPECT_EQ(PulseRun(m, c.freq, c.output, 6), c.returned) << c.freq << " " << c.output;
    }
}

// X puts "Error - " in front of whatever serr already holds, so text that is not cleared between
// calls grows with every failure. The index keeps its value because the conversion fails before an
// engine is chosen.
TEST_F(Engines, XCatchesAConversionFailureAndPrefixesSerr) {
    m_.SetEngineType(EngType::Thrust);
    m_.SetEpochSecond(0);
    Variant v("fast"), d(10), i(int16_t{3}), serr("first");
    EXPECT_EQ(m_.FuzzyXEngine(v, d, i, serr), 0);
    EXPECT_EQ(serr, Variant("Error - first"));
    EXPECT_EQ(m_.FuzzyXEngine(v, d, i, serr), 0);
    EXPECT_EQ(serr, Variant("Error - Error - first"));
    EXPECT_EQ(i, Variant(int16_t{3}));
}

// Z and Y convert their arguments before their own error handling begins, so the error reaches the
// caller and serr stays as it was. Conversion goes from left to right: x is already the double
// 10.0 when the velocity fails.
TEST_F(Engines, ZAndYPassAConversionFailureToTheCaller) {
    m_.SetEngineType(EngType::Thrust);
    m_.SetEpochSecond(0);
    Variant x(10), d(1), v("slow"), i, serr("s");
    for (bool z : {true, false}) {
        try {
            z ? m_.FuzzyZEngine(x, d, v, i, serr) : m_.FuzzyYEngine(x, d, v, i, serr);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), static_cast<int>(ErrorCode::TypeMismatch));
        }
    }
    EXPECT_EQ(serr, Variant("s"));
    EXPECT_EQ(x, Variant(10.0));  // replaced before the failing one
    EXPECT_TRUE(standin::Calls().empty());
}

// The rule base counts as loaded from SetUp, so the engines do call the runtime and fail there. Z
// still goes on to choose an engine: an output of 0 with distance 3 gives the positive one. Every
// call adds its own prefix, three in all.
TEST_F(Engines, AMissingRuntimeDuringAlignmentIsCaughtThere) {
    m_.SetEngineType(EngType::Thrust);
    m_.SetEpochSecond(0);
    moorix::ftrun32::UseLibraryFile(dir_.File("libnothing.so"));
    serr_ = "a";
    EXPECT_EQ(Z(10, 3, -1), 0);
    EXPECT_EQ(zi_, moorix::kZPos);
    EXPECT_EQ(Y(10, 3, -1), 0);
    EXPECT_EQ(serr_, "Error - Error - a");
    EXPECT_EQ(X(-1, 10), 0);
    EXPECT_EQ(serr_, "Error - Error - Error - a");
}

// The path setter throws, but the writer keeps the bad path and fails again when Z writes its
// record. The output was read before that, so the value 0.4 and the engine choice stand, and the
// prefix in serr_ is the sole sign of the failure.
TEST_F(Engines, AFailingRecordWriterKeepsTheValueReadBeforeIt) {
    m_.SetEngineType(EngType::Thrust);
    m_.SetFTFile(Variant(true));
    EXPECT_THROW(m_.SetFTFilePath(dir_.File("missing/r.csv")), Error);
    m_.SetEpochSecond(0);
    standin::QueueOutput(kAlign, {-0.4});
    EXPECT_EQ(Z(10, 3, -1), 0.4);
    EXPECT_EQ(zi_, moorix::kZNeg);
    EXPECT_EQ(serr_, "Error - ");
}

// X stores its result and index before it writes the trace line, so a failure there still returns
// 0.8. A nonzero result therefore does not mean that serr_ is unchanged.
TEST_F(Engines, AFailingTraceLineInXReturnsTheResultAsItStood) {
    m_.SetEngineType(EngType::Thrust);
    m_.SetTraceFile(Variant(true));
    EXPECT_THROW(m_.SetTraceFilePath(dir_.File("missing/t.csv")), Error);
    m_.SetEpochSecond(0);
    standin::QueueOutput(kApproach, {0.8});
    EXPECT_EQ(X(-2, 10), 0.8);
    EXPECT_EQ(xi_, moorix::kXNeg);
    EXPECT_EQ(m_.State().XResult, 0.8);
    EXPECT_EQ(serr_, "Error - ");
}

// Articulation is written outside the part of Z and Y that catches errors, so the same kind of
// failure that X turns into a prefix is thrown at their callers. LastSize stays at zeros, which
// shows that a failed write is not remembered as done. The single prefix in serr_ is X's.
TEST_F(Engines, AFailingArticulationWriterReachesTheZAndYCallers) {
    m_.SetEngineType(EngType::Thrust);
    m_.SetArticulationFile(Variant(true));
    EXPECT_THROW(m_.SetArticulationFilePath(dir_.File("missing/a.txt")), Error);
    m_.SetEpochSecond(0);
    standin::QueueOutput(kAlign, {0.4, 0.4});
    EXPECT_THROW(Z(10, 3, -1), Error);
    EXPECT_THROW(Y(10, 3, -1), Error);
    EXPECT_EQ(m_.State().LastSize, (std::array<double, 6>{}));
    EXPECT_EQ(X(-2, 10), 0);
    EXPECT_EQ(serr_, "Error - ");
}

}  // namespace
