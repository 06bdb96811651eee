// The docking controller's rule base: its shell layout and the direction of
// its commands at typical states.
#include <string>

#include "rule_file.h"

namespace {

// Runs the docking rule base through its shell by index and checks the sign and size of the two
// commands it returns. The helpers write three inputs each and then read one command, so a test
// states a situation in a single call. The handle opened in SetUp is shared by all of them, and
// inputs a helper does not write keep what the handle already holds.
constexpr int32_t kAxisRate = 0, kAlignment = 1, kXDistance = 2, kXDot = 3, kYZ = 4, kSpare = 5,
                  kAlignCommand = 6, kApproachCommand = 7;

class Docking : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(ftrOpen(0, FTRUN32_DOCKING_FCL, &handle_), 0) << ftrLastError()->message;
    }
    void TearDown() override { ftrClose(handle_); }

    // Leaves XDot and YZ untouched. For a positive offset, a negative result pushes towards the
    // axis and a positive one brakes.
    double align(double rate, double offset, double x) {
        ftrSetShellValue(handle_, kAxisRate, rate);
        ftrSetShellValue(handle_, kAlignment, offset);
        ftrSetShellValue(handle_, kXDistance, x);
        return read(kAlignCommand);
    }
    double approach(double x, double rate, double yz) {
        ftrSetShellValue(handle_, kXDistance, x);
        ftrSetShellValue(handle_, kXDot, rate);
        ftrSetShellValue(handle_, kYZ, yz);
        return read(kApproachCommand);
    }
    double read(int32_t index) {
        double v = 0.0;
        int32_t flag = 0;
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_NE(ftrGetShellValue(handle_, index, &v, &flag), 0);
        return v;
    }

    int32_t handle_ = 0;
};

TEST_F(Docking, ShellLayout) {
    int32_t inputs = 0, outputs = 0;
    ftrShellCount(handle_, &inputs, &outputs);
    EXPECT_EQ(inputs, 6);
    EXPECT_EQ(outputs, 2);
    const char* names[] = {"AlignAxisRate", "Alignment", "X_Distance",   "XDot",
                           "YZ_Alignment",  "Spare",     "AlignCommand", "ApproachCommand"};
    // Inputs and outputs share one numbering, inputs first: 0 to 5, then 6 and 7.
    for (int32_t i = 0; i < 8; ++i) EXPECT_STREQ(ftrShellName(handle_, i), names[i]);
    EXPECT_NE(ftrSetShellValue(handle_, kSpare, 1.0), 0);
}

TEST_F(Docking, AlignmentPushesTowardsTheAxisAndBrakesFastClosing) {
    EXPECT_LT(align(0.0, 15.0, 150.0), -0.5) << "far off the axis, at rest";
    EXPECT_LT(align(-0.3, 5.0, 50.0), -0.5) << "drifting away";
    EXPECT_GT(align(0.6, 0.2, 50.0), 0.5) << "on the axis and closing fast";
    EXPECT_NEAR(align(0.0, 0.0, 50.0), 0.0, 1e-9) << "on the axis, at rest";
    EXPECT_GT(align(0.8, 2.0, 5.0), 0.0) << "closing too fast for a small offset";
}

TEST_F(Docking, ApproachOnlyWhileAlignedAndSlowerWhenClose) {
    EXPECT_GT(approach(180.0, 0.0, 0.0), 0.6) << "aligned and far: speed up";
    EXPECT_LT(approach(180.0, 0.5, 8.0), 0.0) << "misaligned: brake the approach";
    // The small tolerance lets a command of zero pass with rounding, while any real push forward
    // fails.
    EXPECT_LE(approach(100.0, 0.0, 8.0), 1e-9) << "misaligned at rest: no approach";
    EXPECT_LT(approach(3.0, 0.5, 0.0), -0.5) << "at contact range too fast";
    EXPECT_LT(approach(20.0, 0.8, 0.0), 0.0) << "near and fast: brake";
    EXPECT_GT(approach(20.0, 0.0, 0.0), 0.0) << "near and at rest: creep in";
    // The command the controller gets falls as the distance does, at a fixed rate.
    EXPECT_GT(approach(150.0, 0.3, 0.0), approach(40.0, 0.3, 0.0));
    EXPECT_GT(approach(40.0, 0.3, 0.0), approach(8.0, 0.3, 0.0));
}

TEST_F(Docking, CommandsStayWithinUnitRangeOverTheEnvelope) {
    for (double x : {0.0, 1.0, 10.0, 60.0, 150.0, 200.0, 400.0})
        for (double rate : {-2.0, -1.0, -0.1, 0.0, 0.05, 0.3, 1.0, 2.0})
            for (double offset : {0.0, 0.4, 3.0, 12.0, 20.0, 40.0}) {
                // Both calls write X_Distance with the same x, and each command is read right
                // after its own inputs are written. The factor takes YZ_Alignment up to 40 * 1.4 =
                // 56.
                const double a = align(rate, offset, x), p = approach(x, rate, offset * 1.4);
                EXPECT_GE(a, -1.0);
                EXPECT_LE(a, 1.0);
                EXPECT_GE(p, -1.0);
                EXPECT_LE(p, 1.0);
            }
}

}  // namespace
