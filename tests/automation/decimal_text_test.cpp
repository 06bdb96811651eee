/*
 * Checks TextToDouble against the standard parser on random decimals and against fixed values for
 * unusual spellings. Results are compared as bit patterns through Bits, because a comparison of
 * doubles would accept -0.0 for 0.0. Malformed text has to throw Error.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "automation/automation.h"

namespace automation {
namespace {

uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Short plain decimals (the common case, read without from_chars) give exactly the double
// from_chars gives, to the last bit: up to 17 digits, the point anywhere or absent, signs.
TEST(DecimalText, ShortDecimalsMatchTheCorrectlyRoundedValue) {
    // The fixed seed gives the same texts on each run, so a failure can be reproduced.
    std::mt19937_64 random(12345);
    for (int n = 0; n < 200000; ++n) {
        const int digits = 1 + static_cast<int>(random() % 17);
        // The range is 0 to digits + 1. With 3 digits, 0 puts the point first, 3 puts it last, and
        // 4 matches no position, so the text has no point.
        const int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 2));
        std::string text;
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (point == digits) text += '.';
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(Bits(TextToDouble(text)), Bits(expected)) << text;
        std::string negative(1, '-');
        negative += text;
        ASSERT_EQ(Bits(TextToDouble(negative)), Bits(-expected)) << text;
    }
}

TEST(DecimalText, EdgesOfThePlainForm) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c :
         {Case{"5.", 5.0}, Case{".5", 0.5}, Case{"000000000000000000001", 1.0},
          Case{"999999999999999", 999999999999999.0}, Case{"0.000000000000001", 1e-15},
          Case{" 12.50 ", 12.5}, Case{"(2.5)", -2.5}, Case{"2.5-", -2.5}, Case{"1e2", 100.0}}) {
        EXPECT_EQ(Bits(TextToDouble(c.text)), Bits(c.value)) << c.text;
    }
    // -0.0 == 0.0 holds for doubles, so only the bits show that the sign was kept.
    EXPECT_EQ(Bits(TextToDouble("-0")), Bits(-0.0));
    for (const char* bad : {".", "1.2.3", "1..2", "-", "1 2"}) {
        EXPECT_THROW(TextToDouble(bad), Error) << bad;
    }
}

}  // namespace
}  // namespace automation
