// The internal text and time helpers.
#include "functions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "automation/convert.h"
#include "automation/error.h"

namespace telvane::functions {
namespace {

using automation::MakeDate;

struct TrimCase {
    std::string text;
    std::string expected;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

// The source text is compared again after the call, because the trimmed text has to come back as a
// new string and the argument must stay as it was.
TEST_P(TrimTest, RemovesOnlyTrailingWhiteSpace) {
    const std::string original = GetParam().text;
    EXPECT_EQ(TrimTrailingWhiteSpace(original), GetParam().expected);
    EXPECT_EQ(original, GetParam().text);
}

// The row with a length of 7 needs that length, since a plain literal would end at its zero
// character. It expects the zero to be trimmed like a blank. White space inside the text stays, so
// "x\r\ny\n" loses only its last line break.
INSTANTIATE_TEST_SUITE_P(Cases, TrimTest,
                         ::testing::Values(TrimCase{"A B\r\n  ", "A B"}, TrimCase{"   ", ""},
                                           TrimCase{"", ""}, TrimCase{"a\tb", "a\tb"},
                                           TrimCase{"  lead", "  lead"},
                                           TrimCase{std::string("x\f\v\t \0\n", 7), "x"},
                                           TrimCase{"\r\n\t", ""}, TrimCase{"x\r\ny\n", "x\r\ny"}));

struct ParseCase {
    std::string text;
    automation::Date expected;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// A successful parse does not touch serr, not even to clear it. A caller that reuses the string
// must empty it first, or an old error looks like a new one.
TEST_P(ParseTest, GivesTheDateAndLeavesTheErrorText) {
    std::string serr = "as passed";
    // The serial counts days with the time as a fraction, so the comparison allows the last few
    // bits to differ.
    EXPECT_DOUBLE_EQ(ParseUTCGText(GetParam().text, serr).serial, GetParam().expected.serial)
        << GetParam().text;
    EXPECT_EQ(serr, "as passed");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(ParseCase{"1 Jul 1999 00:00:00.000", MakeDate(1999, 7, 1)},
                      ParseCase{"\"1 Jul 1999 00:00:00.000", MakeDate(1999, 7, 1)},
                      ParseCase{"1 Jul 1999 14:05:09.125", MakeDate(1999, 7, 1, 14, 5, 9)},
                      ParseCase{"1 July 1999 14:05:09", MakeDate(1999, 7, 1, 14, 5, 9)},
                      ParseCase{"1 Jul 1999 10:20:59.99", MakeDate(1999, 7, 1, 10, 21, 0)},
                      // only five characters of the seconds are read: 09.12 here, 09.99 rounds up
                      ParseCase{"1 Jul 1999 10:20:09.4999", MakeDate(1999, 7, 1, 10, 20, 9)},
                      ParseCase{"1 Jul 1999 10:20:29.5", MakeDate(1999, 7, 1, 10, 20, 30)},
                      ParseCase{"1 Jul 1999 10:20:30.5", MakeDate(1999, 7, 1, 10, 20, 30)},
                      // a minute of 60 carries into the hour, an hour of 24 into the day
                      ParseCase{"1 Jul 1999 10:59:59.5", MakeDate(1999, 7, 1, 11, 0, 0)},
                      ParseCase{"1 Jul 1999 23:59:59.7", MakeDate(1999, 7, 2)},
                      ParseCase{"31 Dec 1999 23:59:59.7", MakeDate(2000, 1, 1)},
                      ParseCase{"29 Dec 1899 23:59:59.7", MakeDate(1899, 12, 30)},
                      ParseCase{"28 Dec 1899 23:59:59.7", MakeDate(1899, 12, 29)},
                      ParseCase{"1 Jul 1999 25:61:00", MakeDate(1999, 7, 2, 2, 1, 0)},
                      // the application's own form, two decimals: halves of a second to even
                      ParseCase{"1 Jul 1999 10:20:30.50", MakeDate(1999, 7, 1, 10, 20, 30)},
                      ParseCase{"1 Jul 1999 10:20:29.50", MakeDate(1999, 7, 1, 10, 20, 30)},
                      ParseCase{"1 Jul 1999 10:20:29.49", MakeDate(1999, 7, 1, 10, 20, 29)},
                      ParseCase{"1 Jul 1999 10:20:29.51", MakeDate(1999, 7, 1, 10, 20, 30)},
                      ParseCase{"1 Jul 1999 10:20:59.50", MakeDate(1999, 7, 1, 10, 21, 0)},
                      ParseCase{"01 JUL 1999 10:20:09.00", MakeDate(1999, 7, 1, 10, 20, 9)},
                      ParseCase{"29 Feb 2000 23:59:59.00", MakeDate(2000, 2, 29, 23, 59, 59)},
                      ParseCase{"1 Jan 0999 00:00:00.00", MakeDate(999, 1, 1)},
                      ParseCase{"31 Dec 9999 23:59:59.00", MakeDate(9999, 12, 31, 23, 59, 59)}));

struct FailCase {
    std::string text;
    std::string description;
};

class ParseFailureTest : public ::testing::TestWithParam<FailCase> {};

// The zero date is also a real result, as "29 Dec 1899 23:59:59.7" parses to it without an error.
// Only serr tells a failure from that date.
TEST_P(ParseFailureTest, WritesTheDescriptionAndGivesTheZeroDate) {
    std::string serr;
    EXPECT_EQ(ParseUTCGText(GetParam().text, serr).serial, 0.0);
    EXPECT_EQ(serr, GetParam().description) << GetParam().text;
}

// A text with too few fields gives "Subscript out of range", a field that is no number or no valid
// day gives "Type mismatch", and the year 99999 gives "Overflow". 29 Feb 1900 fails because 1900
// was no leap year. Seconds of -1 are refused here, although CarryTimeFields itself takes negative
// values.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFailureTest,
    ::testing::Values(FailCase{"1 Jul 1999 10:20", "Subscript out of range"},
                      FailCase{"1 Jul 1999", "Subscript out of range"},
                      FailCase{"", "Subscript out of range"},
                      FailCase{"1 Jux 1999 10:20:00", "Type mismatch"},
                      FailCase{"1 Jul year 10:20:00", "Type mismatch"},
                      FailCase{"1 Jul 1999 ab:20:00", "Type mismatch"},
                      FailCase{"1 Jul 1999 10:20:xx", "Type mismatch"},
                      FailCase{"1 Jul 1999 10:20:-1", "Type mismatch"},
                      FailCase{"x Jul 1999 10:00:00", "Type mismatch"},
                      FailCase{"32 Jul 1999 10:00:00", "Type mismatch"},
                      FailCase{"29 Feb 1900 10:00:00.00", "Type mismatch"},
                      FailCase{"31 Apr 2000 10:00:00.00", "Type mismatch"},
                      FailCase{"1 Jul 1999 10:20:00.0x", "Type mismatch"},
                      FailCase{"1 Jul 99999 10:00:00", "Overflow"},
                      // a leading blank makes an empty field 0 and shifts the others
                      FailCase{" 5 Mar 2004 07:08:09", "Type mismatch"}));

// The day has no leading zero, while hours, minutes and seconds have two digits. The decimals are
// .00 because the time is rounded to a whole second first.
TEST(FormatUTCGText, WritesTheApplicationsDateText) {
    EXPECT_EQ(FormatUTCGText(MakeDate(2004, 3, 5, 7, 8, 9)), "5 Mar 2004 07:08:09.00");
    EXPECT_EQ(FormatUTCGText(MakeDate(2004, 3, 5)), "5 Mar 2004 00:00:00.00");
    EXPECT_EQ(FormatUTCGText(MakeDate(1999, 7, 1, 14, 5, 9)), "1 Jul 1999 14:05:09.00");
    EXPECT_EQ(FormatUTCGText(automation::Date{}), "30 Dec 1899 00:00:00.00");
    // to the nearest second
    const double most_of_a_second = 0.6 / 86400.0;
    // The sum is 23:59:59.6, which rounds up to 60 seconds and has to carry through minute and
    // hour into 2 Jul instead of being written as 60.
    EXPECT_EQ(FormatUTCGText({MakeDate(1999, 7, 1, 23, 59, 59).serial + most_of_a_second}),
              "2 Jul 1999 00:00:00.00");
}

TEST(FormatUTCGText, ASerialThatIsNoDateRaisesOverflow) {
    // NaN needs its own pass because each ordered comparison with it is false, so a range check
    // that only looks for values too small or too large would let it through.
    for (double serial : {1e300, std::numeric_limits<double>::quiet_NaN()}) {
        try {
            FormatUTCGText({serial});
            // Reached only when the call did not raise; the streamed serial tells which of the two
            // values it was.
            ADD_FAILURE() << serial;
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.Description(), "Overflow");
        }
    }
}

TEST(FormatUTCGText, RoundTripsThroughParse) {
    const automation::Date date = MakeDate(2026, 12, 22, 1, 2, 3);
    std::string serr;
    EXPECT_EQ(ParseUTCGText(FormatUTCGText(date), serr), date);
    EXPECT_EQ(serr, "");
}

// The first four fields go into CarryTimeFields and the last four are what they must hold
// afterwards. The counts are 16 bits wide like the parameters, which is what the overflow rows
// depend on.
struct CarryCase {
    int16_t days, hours, minutes;
    double seconds;
    int16_t expect_days, expect_hours, expect_minutes;
    double expect_seconds;
};

class CarryTest : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryTest, CarriesEachFieldIntoTheNext) {
    const CarryCase& c = GetParam();
    int16_t days = c.days, hours = c.hours, minutes = c.minutes;
    double seconds = c.seconds;
    // The four variables are passed by reference and rewritten in place, so the copies above keep
    // the row itself unchanged.
    CarryTimeFields(days, hours, minutes, seconds);
    EXPECT_EQ(days, c.expect_days);
    EXPECT_EQ(hours, c.expect_hours);
    EXPECT_EQ(minutes, c.expect_minutes);
    // Exact comparison is fine here: the results are either whole seconds or the very value that
    // was passed in.
    EXPECT_EQ(seconds, c.expect_seconds);
}

// 7325 seconds are 2 h 2 min 5 s, so 01:00 becomes 03:02:05. Negative fields are only rounded and
// borrow nothing. In the last row the hours reach 32768, which no longer fits 16 bits, yet split
// into 1365 days and 8 hours, so the sum has to be made in a wider type. With 32767 days and a
// further carry, all four fields stay as passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarryTest,
    ::testing::Values(
        CarryCase{0, 10, 20, 29.5, 0, 10, 20, 30}, CarryCase{0, 10, 20, 30.5, 0, 10, 20, 30},
        CarryCase{0, 10, 20, 59.5, 0, 10, 21, 0}, CarryCase{0, 10, 59, 59.5, 0, 11, 0, 0},
        CarryCase{1, 23, 59, 59.7, 2, 0, 0, 0}, CarryCase{0, 1, 0, 7325, 0, 3, 2, 5},
        CarryCase{0, 0, 0, 3600, 0, 1, 0, 0}, CarryCase{0, 0, 130, 0, 0, 2, 10, 0},
        CarryCase{0, 47, 0, 0, 1, 23, 0, 0}, CarryCase{0, -5, -70, -3.4, 0, -5, -70, -3},
        // seconds beyond 16 bits: nothing written
        CarryCase{0, 1, 2, 40000.0, 0, 1, 2, 40000.0},
        // days past 16 bits: the write-back stops before the days
        CarryCase{32767, 23, 59, 59.9, 32767, 23, 59, 59.9},
        CarryCase{0, 32767, 59, 59.9, 1365, 8, 0, 0}));

}  // namespace
}  // namespace telvane::functions
