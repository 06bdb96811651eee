/*
 * Checks the two rounding helpers with exact comparisons, so the results must be the doubles
 * nearest to the decimal literals. One rounds to a number of decimals, with halves going upwards;
 * the other keeps a number of significant digits that drops by one for larger leading digits. They
 * differ on bad input: an overflow in the first gives 0, a non-finite value in the second throws.
 */
#include "functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "automation/error.h"

namespace {

using moorix::functions::RoundDecimals;
using moorix::functions::RoundSignificant;

struct SignificantCase {
    double value;
    double expected;
};

class RoundSignificantTest : public ::testing::TestWithParam<SignificantCase> {};

TEST_P(RoundSignificantTest, KeepsFourDigitsBelowRootTenAndThreeAbove) {
    EXPECT_EQ(RoundSignificant(GetParam().value, 4), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RoundSignificantTest,
    ::testing::Values(SignificantCase{123.456, 123.5}, SignificantCase{2.71828, 2.718},
                      SignificantCase{5.55555, 5.56}, SignificantCase{0.0034567, 0.00346},
                      SignificantCase{456.78, 457}, SignificantCase{9.9999, 10},
                      SignificantCase{-1.23456, -1.235}, SignificantCase{0, 0},
                      SignificantCase{7, 7},
                      // the digit count turns at the square root of ten
                      SignificantCase{3.1622, 3.162}, SignificantCase{3.1623, 3.16},
                      // halves go towards plus infinity
                      SignificantCase{1.2345, 1.235}, SignificantCase{-1.2345, -1.234}));

TEST(RoundDecimals, HalvesGoUpwards) {
    EXPECT_EQ(RoundDecimals(2.5, 0), 3);
    EXPECT_EQ(RoundDecimals(-2.5, 0), -2);
    EXPECT_EQ(RoundDecimals(-2.6, 0), -3);
    EXPECT_EQ(RoundDecimals(1234.5, -1), 1230);
}

TEST(RoundDecimals, TakesTheSumToFifteenDigitsBeforeTheFloor) {
    // 0.285 * 100 + 0.5 lies just below 29 in binary; at 15 digits it is 29.
    ASSERT_EQ(std::floor(0.285 * 100 + 0.5), 28);
    EXPECT_EQ(RoundDecimals(0.285, 2), 0.29);
    ASSERT_EQ(std::floor(0.4999999999999999 + 0.5), 0);
    EXPECT_EQ(RoundDecimals(0.4999999999999999, 0), 1);
}

// The limit is that of a 96-bit decimal, about 7.92e28, so 7.9e28 passes and 8e28 does not.
TEST(RoundDecimals, AnOverflowGivesZero) {
    EXPECT_EQ(RoundDecimals(1e30, 0), 0);  // beyond a decimal number
    EXPECT_EQ(RoundDecimals(1, 400), 0);   // the power itself overflows
    EXPECT_EQ(RoundDecimals(5, -400), 0);  // a zero power divides by zero
    EXPECT_EQ(RoundDecimals(-8e28, 0), 0);
    EXPECT_EQ(RoundDecimals(7.9e28, 0), 7.9e28);
}

TEST(RoundSignificant, ANonFiniteValueOverflows) {
    EXPECT_THROW(RoundSignificant(std::nan(""), 4), automation::Error);
    EXPECT_THROW(RoundSignificant(INFINITY, 4), automation::Error);
}

}  // namespace
