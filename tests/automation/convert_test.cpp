// The runtime's standard conversions between numbers, dates and text.
#include "automation/convert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/services.h"

namespace automation {
namespace {

// The error number a call raises, or nothing when it succeeds.
template <class F>
std::optional<ErrorCode> RaisedBy(F&& f) {
    // An exception of a type other than Error is not caught here; it leaves the helper and fails
    // the running test. Whatever f returns is dropped, so a lambda that yields a value can be
    // passed as it is.
    try {
        f();
    } catch (const Error& e) {
        return static_cast<ErrorCode>(e.Number());
    }
    return std::nullopt;
}

// RaisedBy returns an optional, and an empty optional equals no error code. Comparing its result
// with one of these constants therefore fails both for a wrong error and for a call that
// succeeded.
constexpr auto kMismatch = ErrorCode::TypeMismatch;
constexpr auto kOverflow = ErrorCode::Overflow;

// ---------------------------------------------------------------------------------------------
// Number text

struct DoubleCase {
    // The table type serves both directions: the NumberText tests go from value to text, and the
    // tests of accepted number texts go from text to value.
    double value;
    const char* text;
};

TEST(NumberTextTest, DoublesFollowTheDocumentedForm) {
    const DoubleCase cases[] = {
        // The documented examples.
        {12.5, "12.5"},
        {3.0, "3"},
        {1.0 / 3.0, "0.333333333333333"},
        {std::ldexp(1.0, 60), "1.15292150460685E+18"},
        {0.00001, "1E-05"},
        {1e15, "1E+15"},
        {1.5e-5, "1.5E-05"},
        // Signs and zero.
        {-12.5, "-12.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {-1.0 / 3.0, "-0.333333333333333"},
        // Boundaries of the exponent form: decimal exponent -4 and 14 stay plain.
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.000012345, "1.2345E-05"},
        {-0.00001, "-1E-05"},
        {0.0000999999999999999, "9.99999999999999E-05"},
        {0.00009999999999999999, "0.0001"},  // rounding to 15 digits lifts the exponent
        {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.6, "1E+15"},
        {123456789012345.6, "123456789012346"},
        {-1e15, "-1E+15"},
        {1234567890123456.0, "1.23456789012346E+15"},
        // Rounding to 15 significant digits, trailing zeros dropped.
        {0.1 + 0.2, "0.3"},
        {2.0 / 3.0, "0.666666666666667"},
        {100.0, "100"},
        {1234567.891, "1234567.891"},
        {1.05, "1.05"},
        {123456789012345678.0, "1.23456789012346E+17"},
        // Three-digit exponents and the ends of the range.
        {1e100, "1E+100"},
        {1e-100, "1E-100"},
        {DBL_MAX, "1.79769313486232E+308"},
        {-DBL_MAX, "-1.79769313486232E+308"},
        {DBL_MIN, "2.2250738585072E-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    };
    // Each row runs through both writers, so NumberText and NumberTextTo cannot drift apart
    // unnoticed.
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << "value " << c.value;
        char buf[32];
        // NumberTextTo gives back the length, and the string is built from that length, so the
        // check does not depend on a closing NUL. The longest texts in the table, such as
        // -1.79769313486232E+308, have 22 characters and fit the 32 of the buffer.
        const std::size_t n = NumberTextTo(c.value, buf);
        EXPECT_EQ(std::string(buf, n), c.text) << "NumberTextTo " << c.value;
    }
}

// Singles change to the exponent form at 1E+07, where doubles wait until 1E+15. With seven digits
// kept, 16777216 becomes 1.677722E+07, because the eighth digit, a 6, rounds the seventh up.
TEST(NumberTextTest, SinglesUseSevenDigitsAndExponentFromSeven) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {12.5f, "12.5"},
        {3.0f, "3"},
        {1.0f / 3.0f, "0.3333333"},
        {0.1f, "0.1"},
        {-0.0f, "0"},
        {9999999.0f, "9999999"},
        {1e7f, "1E+07"},
        {16777216.0f, "1.677722E+07"},
        {123456.7f, "123456.7"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {1.5e-5f, "1.5E-05"},
        {FLT_MAX, "3.402823E+38"},
        {-2.5f, "-2.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << "value " << c.value;
}

TEST(NumberTextTest, IntegersArePlainDigits) {
    EXPECT_EQ(NumberText(int16_t{0}), "0");
    EXPECT_EQ(NumberText(int16_t{-32768}), "-32768");
    EXPECT_EQ(NumberText(int16_t{32767}), "32767");
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // and the minus sign would be applied to the literal afterwards.
    EXPECT_EQ(NumberText(int32_t{-2147483647 - 1}), "-2147483648");
    EXPECT_EQ(NumberText(int32_t{2147483647}), "2147483647");
    EXPECT_EQ(NumberText(int32_t{-7}), "-7");
}

TEST(NumberTextTest, NonFiniteValuesHaveFixedTexts) {
    EXPECT_EQ(NumberText(std::numeric_limits<double>::infinity()), "1.#INF");
    EXPECT_EQ(NumberText(-std::numeric_limits<double>::infinity()), "-1.#INF");
    EXPECT_EQ(NumberText(std::numeric_limits<double>::quiet_NaN()), "1.#QNAN");
    // The special texts go one way: NumberText writes them, but the number reader rejects them as
    // text that is no number.
    EXPECT_EQ(RaisedBy([] { TextToDouble("1.#INF"); }), kMismatch);
}

// Whether the exact decimal expansion of value is a tie at significant digit `digits`: a 5 and
// nothing after it (glibc prints the exact expansion when asked for enough digits).
bool IsExactTie(double value, int digits) {
    // With "%.1100E" the text has at most a sign, one digit, the point, 1100 more digits and a
    // five-character exponent, 1109 bytes with the closing NUL. A double has at most 767
    // significant digits, so nothing of its exact value is cut off.
    char exact[1200];
    std::snprintf(exact, sizeof exact, "%.1100E", value);
    // Sign and point are left out, so the index into mantissa counts significant digits from zero.
    // With 15 digits kept, mantissa[15] is the sixteenth digit, the first one that rounding drops.
    std::string mantissa;
    for (const char* p = exact; *p && *p != 'E'; ++p) {
        if (*p >= '0' && *p <= '9') mantissa += *p;
    }
    // For 100000000000000.5 the digit at index 15 is 5 and only zeros follow, which makes it a
    // tie. For 1234567890123456.5 that digit is 6, so the value is simply nearer to the upper
    // text.
    if (mantissa[static_cast<std::size_t>(digits)] != '5') return false;
    return mantissa.find_first_not_of('0', static_cast<std::size_t>(digits) + 1) ==
           std::string::npos;
}

// "%.15G" and "%.7G" in the C locale have the same digits, thresholds and exponent form, so they
// check random bit patterns over the whole range (negative zero aside), except exact ties,
// which printf rounds to even and the runtime away from zero.
TEST(NumberTextTest, AgreesWithPrintfGeneralFormOnRandomValues) {
    // The fixed seed gives the same sequence on each run, so a reported bit pattern can be
    // reproduced.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = rng();
        const auto d = std::bit_cast<double>(bits);
        // Infinities and NaNs are skipped because printf spells them differently from the
        // runtime's 1.#INF and 1.#QNAN. The continue also gives up the single that would have been
        // made from the same bits.
        if (!std::isfinite(d) || d == 0) continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15G", d);
        if (!IsExactTie(d, 15)) {
            ASSERT_EQ(NumberText(d), expected) << "bits " << bits;
        }

        // The upper half of the same random word serves as the single, so one draw tests both
        // widths.
        const auto fbits = static_cast<uint32_t>(bits >> 32);
        const auto f = std::bit_cast<float>(fbits);
        if (!std::isfinite(f) || f == 0) continue;
        // printf takes a double here. Widening a single is exact, so its seven digits are still
        // taken from the same value, and IsExactTie below may likewise take f as a double.
        std::snprintf(expected, sizeof expected, "%.7G", static_cast<double>(f));
        if (!IsExactTie(f, 7)) {
            ASSERT_EQ(NumberText(f), expected) << "float bits " << fbits;
        }
    }
    // Short decimals with few digits, where trailing-zero handling matters most.
    for (int i = 0; i < 100000; ++i) {
        // The remainder is cast to a signed type before a million is taken off, since the unsigned
        // difference would wrap. The quotients run from 1E-21 to a million in size, so both the
        // plain and the exponent form turn up; 1234500 over 1000, for example, must lose its zeros
        // and give 1234.5.
        const double d = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) /
                         std::pow(10.0, static_cast<double>(rng() % 22));
        if (d == 0) continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15G", d);
        if (!IsExactTie(d, 15)) {
            ASSERT_EQ(NumberText(d), expected) << d;
        }
    }
}

// Where the fifteen digits are hardest to get right: doubles around each power of ten (where
// the decimal exponent changes within a binary octave) and around each power of two (where
// the octave changes), and doubles just below an integer times a power of ten, whose rounding
// carries from the last eight digits into the first seven.
TEST(NumberTextTest, AgreesWithPrintfAtDecadeOctaveAndCarryBoundaries) {
    // An ASSERT inside a lambda returns from that lambda alone, so a mismatch is recorded and the
    // walk around the boundary goes on. The value is printed in hexadecimal form because
    // neighbouring doubles would look the same in a short decimal.
    auto check = [](double d) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15G", d);
        if (!IsExactTie(d, 15)) {
            ASSERT_EQ(NumberText(d), expected) << std::hexfloat << d;
        }
    };
    auto around = [&](double center, int steps) {
        // Both walkers start at the centre and then move one representable double at a time, one
        // towards zero and one upwards. The centre counts as the first step, so 40 steps cover 39
        // neighbours on each side. This relies on centres that are positive, as those passed below
        // are.
        double below = center, above = center;
        for (int i = 0; i < steps; ++i) {
            check(below);
            check(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
        }
    };
    // The powers run from 1E-05 to 1E+16 and so take in both points where the form changes:
    // between 1E-05 and 0.0001, and between fourteen and fifteen as the decimal exponent.
    for (int k = -5; k <= 16; ++k) around(std::pow(10.0, k), 40);
    for (int e = -15; e <= 51; ++e) around(std::ldexp(1.0, e), 20);
    std::mt19937_64 rng(99);
    for (int i = 0; i < 2000; ++i) {
        // A seven-digit integer is the first half of the fifteen digits. If it is 1234567, the
        // centre is 1234568 times a power of ten, and a double just below that reads 1234567
        // followed by nines; rounding must carry through those nines and turn the 7 into an 8.
        const double first = static_cast<double>(1000000 + rng() % 9000000);
        // The remainder becomes a double before 11 is taken off, because an unsigned result below
        // zero would wrap. The power therefore runs from -11 to 9.
        around((first + 1) * std::pow(10.0, static_cast<double>(rng() % 21) - 11), 4);
    }
}

// A value exactly halfway between two texts of the kept digits rounds away from zero; one
// merely near the halfway point rounds to its nearer text.
TEST(NumberTextTest, ExactTiesRoundAwayFromZero) {
    // The rows that tell the two tie rules apart are those whose last kept digit is even. Rounding
    // to even would leave 100000000000000.5 at 100000000000000, while away from zero gives
    // 100000000000001. For 1234567890123455 both rules give the same text, as the last kept digit
    // is odd.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {100000000000000.5, "100000000000001"},
        {-100000000000000.5, "-100000000000001"},
        {100000000000001.5, "100000000000002"},
        {999999999999999.5, "1E+15"},
        {0.5, "0.5"},
        {1.25, "1.25"},
        {2.0000000000000005, "2"},  // not a tie: the double lies below 2.0000000000000005
        {1234567890123456.5, "1.23456789012346E+15"},  // the 16th digit is 6
        {1234567890123450.0, "1.23456789012345E+15"},
        {1234567890123455.0, "1.23456789012346E+15"},  // exact tie at the 15th digit
        {0.000123456789012345, "0.000123456789012345"},
    };
    for (const auto& c : doubles) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
    // 123456.25 and 8151862.5 are held exactly as singles and end in an even kept digit, so
    // rounding to even would give 123456.2 and 8151862. 9999999.5f is no tie at run time: from
    // 2^23 up singles are whole numbers, and the literal is already 10000000.
    const struct {
        float value;
        const char* text;
    } singles[] = {
        {123456.25f, "123456.3"}, {-123456.25f, "-123456.3"}, {123456.75f, "123456.8"},
        {8151862.5f, "8151863"},  {9999999.5f, "1E+07"},      {0.125f, "0.125"},
        {1.0000001f, "1"},
    };
    for (const auto& c : singles) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

// ---------------------------------------------------------------------------------------------
// Text to number

TEST(TextToNumberTest, AcceptedForms) {
    // Some literals are split in two because a hexadecimal escape takes in all the hexadecimal
    // digits that follow it: a 7 written straight after \xA0 would become part of the escape. The
    // rows also show that the place of thousands separators is not checked ("1,2,3" is 123) and
    // that a value too small for a double becomes zero without an error.
    const DoubleCase cases[] = {
        {12.5, "12.5"},
        {12.5, "  12.5\t"},
        {3, "+3"},
        {-3, "-3"},
        {-3, "3-"},
        {3, "3+"},
        {-3, "(3)"},
        {0.5, ".5"},
        {5, "5."},
        {0, "0"},
        {0, "-0"},
        {1e15, "1E+15"},
        {1e15, "1e15"},
        {1.5e-5, "1.5E-05"},
        {1000, "1D3"},
        {0.001, "1d-3"},
        {1234.5, "1,234.5"},
        {1234567, "1,234,567"},
        {123, "1,2,3"},
        {7, "\r\n7\r\n"},
        // Every Unicode space separator is a blank: no-break, ogham, en quad .. hair space,
        // narrow no-break, medium mathematical, ideographic.
        {7, ("\xC2\xA0"
             "7\xC2\xA0")},
        {7, ("\xE1\x9A\x80"
             "7")},
        {7, ("\xE2\x80\x80"
             "7\xE2\x80\x8A")},
        {7, ("\xE2\x80\xAF"
             "7\xE2\x81\x9F")},
        {7, ("\xE3\x80\x80"
             "7\xE3\x80\x80")},
        // Blanks after a leading sign.
        {-7, "- 7"},
        {7, "+  7"},
        {-7, ("-\xC2\xA0"
              "7")},
        // The currency symbol before or after, with signs and thousands separators.
        {2, "$2"},
        {-2, "-$2"},
        {-2, "$-2"},
        {2, "2 $"},
        {2, "2$"},
        {-2, "2$-"},
        {-2, "($2)"},
        {-2, "- $ 2"},
        {12345.5, "$12,345.5"},
        {12345.5, " $ 12,345.5 "},
        {1.5e3, "$1.5E3"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.3, "0.3"},
        {DBL_MAX, "1.7976931348623157E+308"},
        {0, "1E-400"},
        {0, "-1E-400"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        // Prefixed integers: 16-bit when they fit in 16 bits, else 32-bit.
        {255, "&HFF"},
        {255, "&hff"},
        {-1, "&HFFFF"},
        {-32768, "&H8000"},
        {32767, "&H7FFF"},
        {65536, "&H10000"},
        {-1, "&HFFFFFFFF"},
        {2147483647, "&H7FFFFFFF"},
        {-2147483648.0, "&H80000000"},
        {255, " &H00000000FF "},
        {15, "&O17"},
        {-1, "&O177777"},
        {65536, "&O200000"},
        {-1, "&o37777777777"},
    };
    for (const auto& c : cases) {
        // The comparison is exact, with no tolerance, so each text must give the correctly rounded
        // double. Zero and minus zero compare equal, so the rows for "-0" and "-1E-400" do not
        // settle the sign of the zero.
        EXPECT_EQ(TextToDouble(c.text), c.value) << '"' << c.text << '"';
        EXPECT_TRUE(IsNumericText(c.text)) << c.text;
    }
    EXPECT_EQ(NumberText(TextToDouble("-0")), "0");
}

TEST(TextToNumberTest, TextsThatAreNotNumbersFail) {
    // Several rows are one step away from an accepted form. "1.5,0" has a separator after the
    // decimal point, ",5" has one before any digit, "1 -" has a blank before a trailing sign, and
    // "(-1)" marks the negative twice. A change that makes the reader more lenient will show up
    // here first.
    const char* cases[] = {
        "",
        "   ",
        "abc",
        "1.2.3",
        "1e",
        "1e+",
        "E5",
        ".",
        "-",
        "+",
        "--1",
        "+-1",
        "-1-",
        "(1",
        "1)",
        "(-1)",
        ",5",
        "1 2",
        "1.5,0",
        "1,000.5,0",
        "12abc",
        "0x10",
        "1_000",
        "inf",
        "nan",
        "1e5.5",
        "&",
        "&H",
        "&HG",
        "&H 1",
        "&O8",
        "&O",
        "&H1 x",
        "&B101",
        "-&H1",
        "1E5E5",
        "( 3 )",
        // currency: one symbol, not inside the digits, not alone
        "$",
        "$$5",
        "5$$",
        "$5$",
        "5$5",
        "1,$234",
        "$&H10",
        "- $",
        "(5)$$",
        "\xC2\xA0",
        // signs with blanks only after a leading one
        "1 -",
        "- - 1",
        "-\xC2\xA0-1",
        // a Unicode space inside the number, and bytes that only begin one
        ("1\xC2\xA0"
         "000"),
        ("\xC2"
         "5"),
        "5\xE2\x80",
        ("\xE2\x80\x8B"
         "5"),
    };
    for (const char* text : cases) {
        // The four readers must agree on what is a number at all. A malformed text has to give a
        // mismatch even from the narrow types, and not an overflow.
        EXPECT_EQ(RaisedBy([&] { TextToDouble(text); }), kMismatch) << '"' << text << '"';
        EXPECT_EQ(RaisedBy([&] { TextToSingle(text); }), kMismatch) << text;
        EXPECT_EQ(RaisedBy([&] { TextToInt16(text); }), kMismatch) << text;
        EXPECT_EQ(RaisedBy([&] { TextToInt32(text); }), kMismatch) << text;
        EXPECT_FALSE(IsNumericText(text)) << text;
    }
    // An embedded NUL is not the end of the text.
    EXPECT_EQ(RaisedBy([] { TextToDouble(std::string_view("1\0", 2)); }), kMismatch);
}

TEST(TextToNumberTest, OutOfRangeOverflows) {
    // These texts are well formed and fail by size alone, which must be told apart from a
    // mismatch. &H100000000 and &O40000000000 are both 2^32, one more than 32 bits can hold. In
    // one row the exponent itself is too long for a 64-bit integer, and this still has to count as
    // an overflow.
    const char* cases[] = {"1E309",
                           "-1E309",
                           "1.8E308",
                           "1e99999999999999999999",
                           "(1e400)",
                           "&H100000000",
                           "&HFFFFFFFFFF",
                           "&O40000000000",
                           "$1E309",
                           "- 1E309",
                           ("\xC2\xA0"
                            "1E309"),
                           "2E400 $"};
    for (const char* text : cases) {
        EXPECT_EQ(RaisedBy([&] { TextToDouble(text); }), kOverflow) << text;
        // IsNumericText answers whether the text converts to a double, not whether it is spelled
        // like a number, so it is false for these as well.
        EXPECT_FALSE(IsNumericText(text)) << text;
    }
    // Both texts are ordinary doubles. They overflow here because the largest single is about
    // 3.4028E+38.
    EXPECT_EQ(RaisedBy([] { TextToSingle("3.5E+38"); }), kOverflow);
    EXPECT_EQ(RaisedBy([] { TextToSingle("-1e39"); }), kOverflow);
}

TEST(TextToNumberTest, LongTextsAreConvertedExactly) {
    // Three hundred zeros after the point put the 1 in the 301st decimal place, which is 1E-301. A
    // reader that cuts long texts to a fixed length would give zero instead.
    std::string text = "0." + std::string(300, '0') + "1";
    EXPECT_EQ(TextToDouble(text), 1e-301);
    text = std::string(200, '0') + "12.5" + std::string(200, '0');
    EXPECT_EQ(TextToDouble(text), 12.5);
    // The value has 401 digits and is far beyond the largest double, so it overflows although the
    // text contains no exponent.
    text = "1" + std::string(400, '0');
    EXPECT_EQ(RaisedBy([&] { TextToDouble(text); }), kOverflow);
    text = "1,000" + std::string(150, '0') + ".5";  // the copying path with a long text
    // 1,000 followed by 150 more zeros is a 1 with 153 zeros. The half at the end is far below the
    // precision of a double at that size and does not change the result.
    EXPECT_EQ(TextToDouble(text), 1e153);
}

TEST(TextToNumberTest, SinglesAreRoundedOnceFromTheText) {
    EXPECT_EQ(TextToSingle("0.1"), 0.1f);
    EXPECT_EQ(TextToSingle("3.402823E+38"), 3.402823E+38f);
    // 16777217 is 2^24 + 1 and lies exactly halfway between the singles 16777216 and 16777218; the
    // tie goes to the even one. This is the rule for reading, while NumberText rounds its ties
    // away from zero.
    EXPECT_EQ(TextToSingle("16777217"), 16777216.0f);
    EXPECT_EQ(TextToSingle("&HFFFF"), -1.0f);
    EXPECT_EQ(TextToSingle("1e-50"), 0.0f);
    // Rounding the text straight to a single, not through a double: this text lies just
    // above the midpoint of two singles while its nearest double is the midpoint itself.
    EXPECT_EQ(TextToSingle("1.00000005960464477539062500000000001"), std::nextafter(1.0f, 2.0f));
}

// strtod in the C locale is correctly rounded too: both must give the same double.
TEST(TextToNumberTest, AgreesWithStrtodOnRandomTexts) {
    std::mt19937_64 rng(777);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = rng();
        const auto d = std::bit_cast<double>(bits);
        if (!std::isfinite(d)) continue;
        char text[64];
        // The two formats alternate. Seventeen digits with a small e pin down the exact double,
        // while fifteen with a capital E give the shape that NumberText writes.
        std::snprintf(text, sizeof text, i % 2 ? "%.17g" : "%.15G", d);
        ASSERT_EQ(TextToDouble(text), std::strtod(text, nullptr)) << text;
    }
}

TEST(TextToNumberTest, RoundTripsThroughNumberText) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = rng();
        const auto d = std::bit_cast<double>(bits);
        if (!std::isfinite(d)) continue;
        // A text of 15 digits identifies one double, so text -> number -> text is stable.
        const std::string text = NumberText(d);
        const double back = TextToDouble(text);
        // The value read back need not equal d, since fifteen digits are too few for some doubles.
        // What must hold is that the text no longer changes, and the next line asks the same of
        // the number once it has been through a text.
        ASSERT_EQ(NumberText(back), text);
        ASSERT_EQ(TextToDouble(NumberText(back)), back);
        // Singles: 7 digits are not always enough to return to the same single, but the text is.
        const auto fbits = static_cast<uint32_t>(bits);
        const auto f = std::bit_cast<float>(fbits);
        if (!std::isfinite(f)) continue;
        const std::string ftext = NumberText(f);
        // The single is read with TextToSingle, not through a double, so it is rounded once. The
        // check is on the text because different singles can share the same seven digits.
        ASSERT_EQ(NumberText(TextToSingle(ftext)), ftext);
    }
    for (int16_t v : {int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{32767}}) {
        EXPECT_EQ(TextToInt16(NumberText(v)), v);
    }
    for (int32_t v : {-2147483647 - 1, -1, 0, 2147483647}) {
        EXPECT_EQ(TextToInt32(NumberText(v)), v);
    }
}

// ---------------------------------------------------------------------------------------------
// Integers: halves to the even neighbour, overflow beyond the range

struct IntCase {
    // One text goes through both integer readers, so a row also shows where the 16-bit reader
    // gives up and the 32-bit one still succeeds.
    const char* text;
    std::optional<int32_t> int16;  // nullopt: overflow
    std::optional<int32_t> int32;
};

TEST(IntegerConversionTest, TextRoundsHalvesToEvenAndChecksRange) {
    // Rounding comes before the range check, and the rows at the limits depend on that order.
    // "32767.5" rounds to the even 32768 and no longer fits 16 bits, while "-32768.5" rounds to
    // the even -32768 and does fit. The 32-bit limits behave alike: "2147483647.5" overflows and
    // "-2147483648.5" does not.
    const IntCase cases[] = {
        {"0.5", 0, 0},
        {"1.5", 2, 2},
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"-0.5", 0, 0},
        {"-1.5", -2, -2},
        {"-2.5", -2, -2},
        {"2.4999999", 2, 2},
        {"2.5000001", 3, 3},
        {"29.5", 30, 30},
        {"30.5", 30, 30},
        {"59.5", 60, 60},
        {" 42 ", 42, 42},
        {"1,000", 1000, 1000},
        {"1.5E1", 15, 15},
        {"32767", 32767, 32767},
        {"32767.4", 32767, 32767},
        {"32767.5", std::nullopt, 32768},
        {"-32768.5", -32768, -32768},
        {"-32768.6", std::nullopt, -32769},
        {"32768", std::nullopt, 32768},
        {"-32769", std::nullopt, -32769},
        {"&HFFFF", -1, -1},
        {"&H8000", -32768, -32768},
        {"&H10000", std::nullopt, 65536},
        {"&HFFFFFFFF", -1, -1},
        {"&H80000000", std::nullopt, -2147483647 - 1},
        {"2147483647", std::nullopt, 2147483647},
        {"2147483647.5", std::nullopt, std::nullopt},
        {"-2147483648.5", std::nullopt, -2147483647 - 1},
        {"2147483648", std::nullopt, std::nullopt},
        {"1E300", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The check inside the lambda runs only when the conversion returns. If it raises, the
        // comparison after the lambda decides. A value returned where an overflow is expected
        // fails both, since no number equals an empty optional.
        const auto r16 = RaisedBy([&] {
            const int16_t v = TextToInt16(c.text);
            EXPECT_EQ(std::optional<int32_t>(v), c.int16) << c.text;
        });
        EXPECT_EQ(r16, c.int16 ? std::nullopt : std::optional(kOverflow)) << c.text;
        const auto r32 = RaisedBy([&] {
            const int32_t v = TextToInt32(c.text);
            EXPECT_EQ(std::optional<int32_t>(v), c.int32) << c.text;
        });
        EXPECT_EQ(r32, c.int32 ? std::nullopt : std::optional(kOverflow)) << c.text;
    }
}

TEST(IntegerConversionTest, NumbersRoundHalvesToEven) {
    // 0.49999999999999994 is the largest double below one half. Rounding by adding 0.5 and cutting
    // off would give 1, because that sum already rounds up to 1.0. NaN and the infinities have no
    // integer and are expected as overflows, not as mismatches.
    const struct {
        double value;
        std::optional<int32_t> int16;
        std::optional<int32_t> int32;
    } cases[] = {
        {0.5, 0, 0},
        {1.5, 2, 2},
        {2.5, 2, 2},
        {-2.5, -2, -2},
        {-3.5, -4, -4},
        {0.49999999999999994, 0, 0},
        {4503599627370497.0, std::nullopt, std::nullopt},
        {32767.5, std::nullopt, 32768},
        {-32768.5, -32768, -32768},
        {2147483646.5, std::nullopt, 2147483646},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.5, std::nullopt, -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The results stay empty when the conversion raises, so one comparison with the table
        // covers both the value and its absence.
        std::optional<int32_t> got16, got32;
        const auto r16 = RaisedBy([&] { got16 = ToInt16(c.value); });
        const auto r32 = RaisedBy([&] { got32 = ToInt32(c.value); });
        EXPECT_EQ(got16, c.int16) << c.value;
        EXPECT_EQ(r16, c.int16 ? std::nullopt : std::optional(kOverflow)) << c.value;
        EXPECT_EQ(got32, c.int32) << c.value;
        EXPECT_EQ(r32, c.int32 ? std::nullopt : std::optional(kOverflow)) << c.value;
    }
}

TEST(IntegerConversionTest, SingleRangeIsChecked) {
    EXPECT_EQ(ToSingle(0.1), 0.1f);
    // The largest single is exact as a double and must still pass, so the limit belongs to the
    // range. Too small a value, as in the next line, becomes zero without an error.
    EXPECT_EQ(ToSingle(static_cast<double>(FLT_MAX)), FLT_MAX);
    EXPECT_EQ(ToSingle(1e-50), 0.0f);
    EXPECT_EQ(RaisedBy([] { ToSingle(1e39); }), kOverflow);
    EXPECT_EQ(RaisedBy([] { ToSingle(-DBL_MAX); }), kOverflow);
}

TEST(ConversionErrorTest, FailuresCarryTheStandardDescriptions) {
    try {
        TextToDouble("abc");
        // Without this the test would pass when the call returns normally, because the checks in
        // the handler would simply not run. FAIL returns from the test and throws nothing, so the
        // handler below does not catch it.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 13);
        EXPECT_EQ(e.Description(), "Type mismatch");
    }
    try {
        TextToInt16("40000");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 6);
        EXPECT_EQ(e.Description(), "Overflow");
    }
}

// ---------------------------------------------------------------------------------------------
// Dates

struct DateCase {
    // The tests read this pair both ways: MakeDate must turn the parts into the serial, and
    // SplitDate the serial into the parts.
    DateParts parts;
    double serial;
};

TEST(DateTest, SerialsCountDaysFromThe30thOfDecember1899) {
    // The whole part of a serial is the day and the size of its fraction is the time, also below
    // zero. So -1.25 is day -1 at 6:00, and -1.75 is the same day at 18:00. Before the zero date a
    // smaller serial can therefore be a later moment, and comparing serials does not give the
    // order in time there.
    const DateCase cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0}, 1.0},
        {{1899, 12, 29, 0, 0, 0}, -1.0},
        {{1899, 12, 30, 6, 0, 0}, 0.25},
        {{1899, 12, 30, 12, 0, 0}, 0.5},
        {{1899, 12, 29, 6, 0, 0}, -1.25},  // the fraction counts forward from midnight
        {{1899, 12, 29, 18, 0, 0}, -1.75},
        {{1899, 12, 28, 12, 0, 0}, -2.5},
        {{1900, 1, 1, 0, 0, 0}, 2.0},
        {{1900, 2, 28, 0, 0, 0}, 60.0},
        {{1900, 3, 1, 0, 0, 0}, 61.0},  // 1900 has no 29 February
        {{1999, 7, 1, 0, 0, 0}, 36342.0},
        {{1999, 7, 1, 12, 0, 0}, 36342.5},
        {{2000, 1, 1, 0, 0, 0}, 36526.0},
        {{2000, 2, 29, 0, 0, 0}, 36585.0},
        {{2000, 3, 1, 0, 0, 0}, 36586.0},
        {{2004, 2, 29, 0, 0, 0}, 38046.0},
        {{2004, 3, 1, 0, 0, 0}, 38047.0},
        {{1896, 2, 29, 0, 0, 0}, -1400.0},
        {{9999, 12, 31, 0, 0, 0}, 2958465.0},
        {{100, 1, 1, 0, 0, 0}, -657434.0},
    };
    for (const auto& c : cases) {
        const DateParts& p = c.parts;
        const Date d = MakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second);
        // The serial may differ by a few units in the last place, because the time of day is a
        // division that is not exact. The parts below must match exactly, as SplitDate rounds to
        // whole seconds.
        EXPECT_DOUBLE_EQ(d.serial, c.serial) << p.year << '-' << p.month << '-' << p.day;
        EXPECT_EQ(SplitDate(Date{c.serial}), p) << c.serial;
    }
}

TEST(DateTest, ImpossibleDatesAndTimesFail) {
    // Year 99 fails here, although the text "7/1/99" is read as 1999: completing a short year
    // belongs to reading text, and MakeDate takes the year as given. Years 99 and 10000 lie just
    // outside the first and last year accepted.
    const DateParts cases[] = {
        {1999, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0},  {2100, 2, 29, 0, 0, 0},
        {1999, 2, 31, 0, 0, 0}, {1999, 4, 31, 0, 0, 0},  {1999, 13, 1, 0, 0, 0},
        {1999, 0, 1, 0, 0, 0},  {1999, 1, 0, 0, 0, 0},   {1999, 1, 32, 0, 0, 0},
        {1999, 7, 1, 24, 0, 0}, {1999, 7, 1, 10, 60, 0}, {1999, 7, 1, 10, 0, 60},
        {1999, 7, 1, -1, 0, 0}, {1999, 7, 1, 0, -1, 0},  {1999, 7, 1, 0, 0, -1},
        {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0},
    };
    for (const auto& p : cases) {
        EXPECT_EQ(RaisedBy([&] { MakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second); }),
                  kMismatch)
            << p.year << '-' << p.month << '-' << p.day << ' ' << p.hour << ':' << p.minute << ':'
            << p.second;
    }
}

TEST(DateTest, SplitRoundsTheTimeToTheNearestSecond) {
    const double second = 1.0 / 86400.0;
    // In the row that carries to midnight the serial is about -1.999995: day -1 at 23:59:59.6.
    // Rounding the time gives a full day, so the result is the next date, 30 December, at 0:00.
    // Rounding the seconds without that carry would leave a time of 24:00:00.
    const DateCase cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.4 * second},
        {{1899, 12, 30, 0, 0, 1}, 0.6 * second},
        {{1899, 12, 30, 6, 0, 0}, -0.25},  // day 0 either side of zero
        {{1899, 12, 31, 0, 0, 0}, 1.0 - 0.4 * second},
        {{1899, 12, 30, 23, 59, 59}, 1.0 - 0.6 * second},
        {{1899, 12, 30, 0, 0, 0}, -1.0 - (1.0 - 0.4 * second)},  // carries to the next midnight
        {{1999, 7, 1, 10, 21, 0}, 36342.0 + (10 * 3600 + 20 * 60 + 59.6) * second},
        {{9999, 12, 31, 23, 59, 59}, 2958465.0 + 86399 * second},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitDate(Date{c.serial}), c.parts) << c.serial;
    // NaN holds no day that could be split, and the failure is reported as an overflow.
    EXPECT_EQ(RaisedBy([] { SplitDate(Date{std::numeric_limits<double>::quiet_NaN()}); }),
              kOverflow);
}

TEST(DateTest, MakeAndSplitAreInverseOverTheWholeRange) {
    const int times[][3] = {{0, 0, 0},  {0, 0, 1},    {6, 0, 0},
                            {12, 0, 0}, {13, 45, 30}, {23, 59, 59}};
    int checked = 0;
    // Steps of 97 days from the first to the last possible date visit 37278 days. With six times
    // each, that makes 223668 checks, which the lower bound after the loops is set against.
    for (double serial = -657434; serial <= 2958465; serial += 97) {
        const DateParts day = SplitDate(Date{serial});
        for (const auto& t : times) {
            const DateParts p{day.year, day.month, day.day, t[0], t[1], t[2]};
            const Date d = MakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second);
            ASSERT_EQ(SplitDate(d), p) << serial;
            // Adding a time must not move the serial to another day. On day -5 a time of 6:00
            // gives -5.25, which still cuts to -5; adding the quarter instead would give -4.75 and
            // the wrong day.
            ASSERT_EQ(std::trunc(d.serial), serial);
            ASSERT_EQ(TextToDate(DateText(d)), d) << DateText(d);
            ++checked;
        }
    }
    // This guards against loops that end early and pass without having tested much.
    EXPECT_GT(checked, 200000);
}

TEST(DateTest, ConsecutiveDaysHaveConsecutiveSerials) {
    // Every day of 1896-1904 (leap years, 1900 not one) and of 1999-2001.
    for (const auto& [from, to] : {std::pair{1896, 1904}, std::pair{1999, 2001}}) {
        double expected = MakeDate(from, 1, 1).serial;
        for (int y = from; y <= to; ++y) {
            for (int m = 1; m <= 12; ++m) {
                for (int d = 1; d <= 31; ++d) {
                    // All 31 day numbers are tried in each month, and MakeDate itself says which
                    // exist. The expected serial grows only for days it accepts, so a wrongly
                    // accepted or refused day puts the count off from there on.
                    const bool exists = RaisedBy([&] { MakeDate(y, m, d); }) == std::nullopt;
                    if (!exists) continue;
                    ASSERT_EQ(MakeDate(y, m, d).serial, expected) << y << '-' << m << '-' << d;
                    expected += 1;
                }
            }
        }
        // After the last day the count must arrive at 1 January of the following year. This also
        // catches a missing day at the very end of the range, where no later day would show it.
        EXPECT_EQ(expected, MakeDate(to + 1, 1, 1).serial);
    }
    EXPECT_EQ(MakeDate(1904, 3, 1).serial - MakeDate(1904, 2, 1).serial, 29);
    EXPECT_EQ(MakeDate(1900, 3, 1).serial - MakeDate(1900, 2, 1).serial, 28);
}

TEST(DateTest, MonthAbbreviations) {
    const char* expected[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthAbbreviation(m), expected[m - 1]);
    // A month outside 1 to 12 is a bad argument here, with its own error, while MakeDate reports
    // the same month as a type mismatch.
    EXPECT_EQ(RaisedBy([] { MonthAbbreviation(0); }), ErrorCode::InvalidProcedureCall);
    EXPECT_EQ(RaisedBy([] { MonthAbbreviation(13); }), ErrorCode::InvalidProcedureCall);
}

// ---------------------------------------------------------------------------------------------
// Date text

struct DateTextCase {
    double serial;
    const char* text;
};

TEST(DateTextTest, WritesTheDateVariantForm) {
    const double second = 1.0 / 86400.0;
    // A zero time is left out, and so is day zero; when both are zero the time is written, hence
    // "12:00:00 AM" for 0.0. Day zero on either side counts, so -0.75 gives just "6:00:00 PM". The
    // last row counts 899 years from 1 January 100 to 1 January 999, with 218 leap days among
    // them.
    const DateTextCase cases[] = {
        {0.0, "12:00:00 AM"},
        {0.5, "12:00:00 PM"},
        {0.75, "6:00:00 PM"},
        {-0.75, "6:00:00 PM"},
        {1.0, "12/31/1899"},
        {-1.0, "12/29/1899"},
        {-1.25, "12/29/1899 6:00:00 AM"},
        {2.0 + second, "1/1/1900 12:00:01 AM"},
        {36342.0 + (10 * 3600 + 21 * 60) * second, "7/1/1999 10:21:00 AM"},
        {36342.0 + (22 * 3600 + 5 * 60 + 9) * second, "7/1/1999 10:05:09 PM"},
        {36342.0 + 12 * 3600 * second + 0.6 * second, "7/1/1999 12:00:01 PM"},
        {36342.0 - 0.4 * second, "7/1/1999"},  // rounds up to midnight
        {38046.0, "2/29/2004"},
        {2958465.0 + 86399 * second, "12/31/9999 11:59:59 PM"},
        {-657434.0, "1/1/100"},  // years below 1000 without leading zeros
        {-657434.0 + 365 * 899 + 218, "1/1/999"},
    };
    for (const auto& c : cases) EXPECT_EQ(DateText(Date{c.serial}), c.text) << c.serial;
}

TEST(DateTextTest, FormatsWithPatterns) {
    const Date d = MakeDate(2004, 3, 5, 7, 8, 9);
    // Letter case does not matter in a pattern; n stands for minutes and m for the month.
    // Characters that belong to no token are copied, so ".00" is plain text and not a fraction of
    // a second. "ddd" on the 5th takes "dd" first and then "d", which gives "05" and "5".
    const struct {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"D MMM YYYY HH:NN:SS.00", "5 Mar 2004 07:08:09.00"},
        {"d mmm yyyy hh:nn:ss.00", "5 Mar 2004 07:08:09.00"},
        {"dd/mm/yy", "05/03/04"},
        {"mmmm d, yyyy", "March 5, 2004"},
        {"h:n:s", "7:8:9"},
        {"m/d/yyyy", "3/5/2004"},
        {"ddd", "055"},  // the longest token, then the rest of the run
        {"yyyyy", "2004y"},
        {"[x] #", "[x] #"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDate(d, c.pattern), c.text) << c.pattern;

    const char* utcg = "D MMM YYYY HH:NN:SS.00";
    EXPECT_EQ(FormatDate(MakeDate(1999, 7, 1), utcg), "1 Jul 1999 00:00:00.00");
    // A pattern writes the parts it names even when they are zero, unlike DateText, which leaves
    // out the zero date.
    EXPECT_EQ(FormatDate(Date{0}, utcg), "30 Dec 1899 00:00:00.00");
    EXPECT_EQ(FormatDate(Date{-1.25}, utcg), "29 Dec 1899 06:00:00.00");
    EXPECT_EQ(FormatDate(MakeDate(2000, 2, 29, 23, 59, 59), utcg), "29 Feb 2000 23:59:59.00");
    const double half_second = 0.5 / 86400.0;
    // The added 1.2 half seconds are 0.6 of a second, so the time rounds from 09 up to 10, while
    // the ".00" from the pattern stays as it is.
    EXPECT_EQ(FormatDate(Date{MakeDate(2004, 3, 5, 7, 8, 9).serial + 1.2 * half_second}, utcg),
              "5 Mar 2004 07:08:10.00");
    EXPECT_EQ(FormatDate(MakeDate(2009, 12, 1), "mmmm yy"), "December 09");
}

// ---------------------------------------------------------------------------------------------
// Text to date

struct TextDateCase {
    // The expected result is given as parts and turned into a serial by MakeDate, so the rows stay
    // readable.
    const char* text;
    DateParts parts;
};

TEST(TextToDateTest, AcceptedForms) {
    // When a new form is added, its neighbours need checking too, because the order of the numbers
    // is chosen by their values. "1 2 1999" is 2 January, "13/1/1999" is 13 January since 13 is no
    // month, and "99/7/1" starts with the year since 99 is neither month nor day.
    const TextDateCase cases[] = {
        {"Jul/1/1999 10:21:0", {1999, 7, 1, 10, 21, 0}},
        {"July/1/1999 0:0:0", {1999, 7, 1, 0, 0, 0}},
        {"jul/01/1999 23:59:59", {1999, 7, 1, 23, 59, 59}},
        {"Dec/29/1899 6:0:0", {1899, 12, 29, 6, 0, 0}},
        {"7/1/1999", {1999, 7, 1, 0, 0, 0}},
        {"07/01/1999", {1999, 7, 1, 0, 0, 0}},
        {"7/1/1999 10:21:05 PM", {1999, 7, 1, 22, 21, 5}},
        {"7/1/1999 12:00:00 AM", {1999, 7, 1, 0, 0, 0}},
        {"7/1/1999 12:30 PM", {1999, 7, 1, 12, 30, 0}},
        {"7/1/1999 10:21", {1999, 7, 1, 10, 21, 0}},
        {"7-1-1999", {1999, 7, 1, 0, 0, 0}},
        {"7/1/99", {1999, 7, 1, 0, 0, 0}},
        // Two-digit years: 00-49 are 2000-2049, 50-99 are 1950-1999.
        {"7/1/29", {2029, 7, 1, 0, 0, 0}},
        {"7/1/30", {2030, 7, 1, 0, 0, 0}},
        {"7/1/49", {2049, 7, 1, 0, 0, 0}},
        {"7/1/50", {1950, 7, 1, 0, 0, 0}},
        {"7/1/0", {2000, 7, 1, 0, 0, 0}},
        // Numbers separated by blanks, like those with "/" or "-": month-day-year; day first
        // when the first cannot be a month; year first when it can be neither.
        {"7 1 1999", {1999, 7, 1, 0, 0, 0}},
        {"1 2 1999", {1999, 1, 2, 0, 0, 0}},
        {"13/1/1999", {1999, 1, 13, 0, 0, 0}},
        {"25 12 2001", {2001, 12, 25, 0, 0, 0}},
        {"31-1-99", {1999, 1, 31, 0, 0, 0}},
        {"99/7/1", {1999, 7, 1, 0, 0, 0}},
        {"1999 7 1 10:21", {1999, 7, 1, 10, 21, 0}},
        // Two numbers that cannot be month and day are month and year, on the first; so is a
        // month name with a number that cannot be a day.
        {"7/1999", {1999, 7, 1, 0, 0, 0}},
        {"12 2001", {2001, 12, 1, 0, 0, 0}},
        {"7-99", {1999, 7, 1, 0, 0, 0}},
        {"Jul 1999", {1999, 7, 1, 0, 0, 0}},
        {"1999 Jul", {1999, 7, 1, 0, 0, 0}},
        {"7/0", {2000, 7, 1, 0, 0, 0}},
        {"0/7", {2000, 7, 1, 0, 0, 0}},
        {"July 45", {2045, 7, 1, 0, 0, 0}},
        // "." is the time separator; "A" and "P" mark AM and PM; an hour above 12 keeps its
        // 24-hour meaning with AM or PM.
        {"3.15", {1899, 12, 30, 3, 15, 0}},
        {"3.15.20", {1899, 12, 30, 3, 15, 20}},
        {"3.15 PM", {1899, 12, 30, 15, 15, 0}},
        {"7/1/1999 10.21.05", {1999, 7, 1, 10, 21, 5}},
        {"6 p", {1899, 12, 30, 18, 0, 0}},
        {"6:30a", {1899, 12, 30, 6, 30, 0}},
        {"12 A", {1899, 12, 30, 0, 0, 0}},
        {"14:30 PM", {1899, 12, 30, 14, 30, 0}},
        {"7/1/1999 13:00 PM", {1999, 7, 1, 13, 0, 0}},
        {"23:00 am", {1899, 12, 30, 23, 0, 0}},
        // Blanks of every Unicode space separator.
        {("\xC2\xA0"
          "7/1/1999\xE3\x80\x80"),
         {1999, 7, 1, 0, 0, 0}},
        {"1 Jul 1999", {1999, 7, 1, 0, 0, 0}},
        {"1 July 1999 14:05:09", {1999, 7, 1, 14, 5, 9}},
        {"01 JUL 1999", {1999, 7, 1, 0, 0, 0}},
        {"Jul 1 1999", {1999, 7, 1, 0, 0, 0}},
        {"July 1, 1999", {1999, 7, 1, 0, 0, 0}},
        {"Jul 1,1999 6 PM", {1999, 7, 1, 18, 0, 0}},
        {"1-Jul-1999", {1999, 7, 1, 0, 0, 0}},
        {"1999-07-01", {1999, 7, 1, 0, 0, 0}},
        {"1999-07-01 10:21:00", {1999, 7, 1, 10, 21, 0}},
        {"1999/7/1", {1999, 7, 1, 0, 0, 0}},
        {"1999-Jul-01", {1999, 7, 1, 0, 0, 0}},
        {"29 Feb 2000", {2000, 2, 29, 0, 0, 0}},
        {"2/29/2004", {2004, 2, 29, 0, 0, 0}},
        {"30 Dec 1899", {1899, 12, 30, 0, 0, 0}},
        {"29 Dec 1899 06:00", {1899, 12, 29, 6, 0, 0}},
        {"1/1/100", {100, 1, 1, 0, 0, 0}},
        {"12/31/9999 11:59:59 PM", {9999, 12, 31, 23, 59, 59}},
        {"  7/1/1999\t10:21:00  ", {1999, 7, 1, 10, 21, 0}},
        // A time alone lies on the zero date.
        {"12:00:00 AM", {1899, 12, 30, 0, 0, 0}},
        {"12:00:00 PM", {1899, 12, 30, 12, 0, 0}},
        {"6:00 pm", {1899, 12, 30, 18, 0, 0}},
        {"6PM", {1899, 12, 30, 18, 0, 0}},
        {"10:21", {1899, 12, 30, 10, 21, 0}},
        {"23:59:59", {1899, 12, 30, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        const DateParts& p = c.parts;
        // Dates are compared by their serials without tolerance, so the text reader has to arrive
        // at the very double that MakeDate computes.
        EXPECT_EQ(TextToDate(c.text), MakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second))
            << '"' << c.text << '"';
        EXPECT_TRUE(IsDateText(c.text)) << c.text;
    }
    // These two serials are written out, so the reader is also checked against plain numbers and
    // not just against MakeDate.
    EXPECT_EQ(TextToDate("29 Dec 1899 06:00").serial, -1.25);
    EXPECT_EQ(TextToDate("12:00:00 AM").serial, 0.0);
}

// A date without a year takes the current year of the runtime's clock.
TEST(TextToDateTest, DatesWithoutAYearTakeTheCurrentYear) {
    // SetClock hands back the clock it replaces, which is kept for the end of the test. The fixed
    // moment lies in June, so the year is 2032 in any time zone and the expectations do not depend
    // on where or when the test runs.
    const ClockSource saved = SetClock([] {
        return std::chrono::system_clock::from_time_t(1971140400);  // 19 Jun 2032 07:00 UTC
    });
    const TextDateCase cases[] = {
        {"7/1", {2032, 7, 1, 0, 0, 0}},
        {"7-1", {2032, 7, 1, 0, 0, 0}},
        {"7 1", {2032, 7, 1, 0, 0, 0}},
        {"13/7", {2032, 7, 13, 0, 0, 0}},
        {"Jul 1", {2032, 7, 1, 0, 0, 0}},
        {"1 Jul", {2032, 7, 1, 0, 0, 0}},
        {"2/29", {2032, 2, 29, 0, 0, 0}},  // 2032 is a leap year
        {"Jul 1 10:21 PM", {2032, 7, 1, 22, 21, 0}},
        {"7/1 3.15", {2032, 7, 1, 3, 15, 0}},
    };
    for (const auto& c : cases) {
        const DateParts& p = c.parts;
        EXPECT_EQ(TextToDate(c.text), MakeDate(p.year, p.month, p.day, p.hour, p.minute, p.second))
            << '"' << c.text << '"';
    }
    // The same text can change its meaning with the year of the clock. In 2032 "2/29" is 29
    // February; in 2031 that day does not exist, so 29 is taken as the year 2029 and the result is
    // its first of February.
    SetClock([] { return std::chrono::system_clock::from_time_t(1940000000); });  // 2031
    // 2031 has no 29 February: month and year then
    EXPECT_EQ(TextToDate("2/29"), MakeDate(2029, 2, 1));
    EXPECT_EQ(TextToDate("7/1"), MakeDate(2031, 7, 1));
    // The clock is shared by the whole program, and leaving it at 2031 would change how later
    // tests read dates without a year. The EXPECT checks above do not return on a mismatch, so
    // this line is still reached after one.
    SetClock(saved);
}

TEST(TextToDateTest, ImpossibleOrUnknownTextsFail) {
    // Many rows sit next to an accepted form. A bare number such as "36342" is not taken as a
    // serial, an hour alone needs an AM or PM mark ("6 p" is read, "Jul/1/1999 10" is not), the
    // two date separators must be the same, and a month name is either its three letters or the
    // full word.
    const char* cases[] = {
        "",
        "   ",
        "abc",
        "36342",
        "1999",
        // dotted texts are times: a dotted date is not one
        "7.1.1999",
        "1999.07.01",
        "3.60",
        "3.15.20.1",
        "7/1/1999 10.21:05.5",
        // two numbers that are neither month and day nor month and year
        "13 13",
        "Jul 99999",
        "a",
        "p 6",
        "Jul/1/1999 10:60:0",
        "Jul/1/1999 24:00:00",
        "Jul/1/1999 10:21:60",
        "Jul/1/1999 10",
        "Jul/1/1999 10:",
        "Jul/1/1999 10:21:05.5",
        "31 Feb 1999",
        "29 Feb 1900",
        "29 Feb 2100",
        "4/31/1999",
        "Foo/1/1999",
        "Ju/1/1999",
        "13/13/1999",
        "32/1/1999",
        "0/1/1999",
        "Jul/0/1999",
        "Jul/32/1999",
        "7/1/1999 24:00 PM",
        "7/1/1999 0:60 AM",
        "7-1/1999",
        "7/1/-5",
        "7/1/99999",
        "1/1/099",
        "Jul/1/1999 -1:0:0",
        "Jul Aug 1999",
        "1999 1 Jul",
        "7/1/1999 10:21:00 XM",
        "7/1/1999x",
        "Jul/1/1999 10:21:0 AM PM",
        "7/1/1999,10:21",
        "1 2 1999 3",
        "1 2 3 4",
        "7/1/1999 10:21:00:00",
    };
    for (const char* text : cases) {
        // A date that cannot exist, such as 31 February, is a mismatch like any unreadable text;
        // no row here is expected to overflow.
        EXPECT_EQ(RaisedBy([&] { TextToDate(text); }), kMismatch) << '"' << text << '"';
        EXPECT_FALSE(IsDateText(text)) << text;
    }
}

TEST(TextToDateTest, RoundTripsThroughBothTextForms) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> day_dist(-657434, 2958465), sec_dist(0, 86399);
    const char* pattern = "D MMM YYYY HH:NN:SS";
    for (int i = 0; i < 20000; ++i) {
        const int day = day_dist(rng);
        // Every third date is left at midnight so that the text without a time is tested as often
        // as the one with it.
        const int sec = i % 3 == 0 ? 0 : sec_dist(rng);
        // The seconds are subtracted on days before zero because the fraction counts forward from
        // midnight there too: day -2 at noon is -2.5, not -1.5.
        const Date d{day < 0 ? day - sec / 86400.0 : day + sec / 86400.0};
        const Date via_text = TextToDate(DateText(d));
        // The serial built here and the one read from text may differ in their last bits, so the
        // parts are compared. Two serials that both come from text can be compared directly, as in
        // the next check.
        ASSERT_EQ(SplitDate(via_text), SplitDate(d)) << DateText(d);
        ASSERT_EQ(TextToDate(FormatDate(d, pattern)), via_text) << FormatDate(d, pattern);
        ASSERT_EQ(DateText(via_text), DateText(d));
    }
}

// ---------------------------------------------------------------------------------------------
// Regional settings and the C library locale

class RegionalSettingsTest : public ::testing::Test {
  protected:
    // The settings are shared by the whole program. TearDown runs even when an assertion has ended
    // the test early, so a failure does not leave foreign separators behind for later tests.
    void TearDown() override { SetRegionalSettings(saved_); }
    // A new fixture object is made for each test, so this initializer reads the settings before
    // the body of that test changes them.
    RegionalSettings saved_ = GetRegionalSettings();
};

TEST_F(RegionalSettingsTest, DefaultIsEnglish) {
    EXPECT_EQ(GetRegionalSettings().decimal_separator, '.');
    EXPECT_EQ(GetRegionalSettings().thousands_separator, ',');
}

TEST_F(RegionalSettingsTest, SeparatorsFollowTheSettings) {
    // The decimal separator comes first and the thousands separator second. The same settings
    // drive both writing and reading, so "1.234,5" is now 1234.5.
    SetRegionalSettings({',', '.'});
    EXPECT_EQ(NumberText(12.5), "12,5");
    EXPECT_EQ(NumberText(1.5e-5), "1,5E-05");
    EXPECT_EQ(NumberText(1.25f), "1,25");
    EXPECT_EQ(NumberText(1e15), "1E+15");
    EXPECT_EQ(TextToDouble("1.234,5"), 1234.5);
    EXPECT_EQ(TextToDouble("12,5E1"), 125);
    EXPECT_EQ(TextToInt16("2,5"), 2);
    // The comma now separates decimals and may occur just once. With the default settings the same
    // text would be accepted, with its commas as thousands separators.
    EXPECT_EQ(RaisedBy([] { TextToDouble("12,5,1"); }), kMismatch);
    SetRegionalSettings({});
    EXPECT_EQ(NumberText(12.5), "12.5");
}

TEST_F(RegionalSettingsTest, CurrencySymbolFollowsTheSettings) {
    EXPECT_EQ(GetRegionalSettings().currency_symbol, "$");
    // The symbol is a text and not a single character: the euro sign takes three bytes in UTF-8.
    // It replaces the dollar, which is then rejected as an unknown character.
    SetRegionalSettings({',', '.', "\xE2\x82\xAC"});  // the euro sign
    EXPECT_EQ(TextToDouble("1.234,5 \xE2\x82\xAC"), 1234.5);
    EXPECT_EQ(TextToDouble("-\xE2\x82\xAC"
                           "2"),
              -2);
    EXPECT_EQ(RaisedBy([] { TextToDouble("$2"); }), kMismatch);
    SetRegionalSettings({'.', ',', ""});  // no symbol at all
    EXPECT_EQ(RaisedBy([] { TextToDouble("$2"); }), kMismatch);
    EXPECT_EQ(TextToDouble("2"), 2);
}

TEST(TryConversionTest, StatusesMatchWhatTheRaisingFormsRaise) {
    // The start value differs from the expected result, so a conversion that reports success
    // without storing anything is noticed.
    double d = -1;
    EXPECT_EQ(TryToDouble("$1,234.5", d), ConversionStatus::Ok);
    EXPECT_EQ(d, 1234.5);
    EXPECT_EQ(TryToDouble("abc", d), ConversionStatus::TypeMismatch);
    EXPECT_EQ(TryToDouble("1E400", d), ConversionStatus::Overflow);
    EXPECT_EQ(d, 1234.5) << "a failure leaves the result as it was";
    float f = 0;
    EXPECT_EQ(TryToSingle("1.5", f), ConversionStatus::Ok);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(TryToSingle("1e39", f), ConversionStatus::Overflow);
    int16_t i16 = 0;
    EXPECT_EQ(TryToInt16("2.5", i16), ConversionStatus::Ok);
    EXPECT_EQ(i16, 2);
    EXPECT_EQ(TryToInt16("32767.5", i16), ConversionStatus::Overflow);
    EXPECT_EQ(TryToInt16("-32768.5", i16), ConversionStatus::Ok);
    EXPECT_EQ(i16, -32768);
    EXPECT_EQ(TryToInt16("x", i16), ConversionStatus::TypeMismatch);
    int32_t i32 = 0;
    EXPECT_EQ(TryToInt32("&HFFFF", i32), ConversionStatus::Ok);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(TryToInt32("3E9", i32), ConversionStatus::Overflow);
    // The two forms of the same conversion are run side by side. Each text must succeed in both or
    // fail in both, and a status of Overflow must go with the overflow error, while another
    // failure goes with the mismatch.
    for (const char* text : {"2.5", "32767.5", "-32768.5", "x", "3E9", "1e400", " 7 "}) {
        int16_t a = 0;
        const ConversionStatus status = TryToInt16(text, a);
        const auto raised = RaisedBy([&] { TextToInt16(text); });
        EXPECT_EQ(status == ConversionStatus::Ok, !raised.has_value()) << text;
        if (raised) {
            EXPECT_EQ(*raised, status == ConversionStatus::Overflow ? kOverflow : kMismatch)
                << text;
        }
    }
    Date date;
    EXPECT_EQ(TryToDate("7/1/1999 3.15 p", date), ConversionStatus::Ok);
    EXPECT_EQ(date, MakeDate(1999, 7, 1, 15, 15, 0));
    EXPECT_EQ(TryToDate("7.1.1999", date), ConversionStatus::TypeMismatch);
    // A failed date conversion must also leave the earlier result untouched, so the value stored
    // by the successful call is still there.
    EXPECT_EQ(date, MakeDate(1999, 7, 1, 15, 15, 0));
}

// Restores the C and C++ global locales on leaving.
class LocaleGuard {
  public:
    // With a null name setlocale only reports the current locale. The returned text may be
    // overwritten by later calls to setlocale, so it is copied into a string at once.
    LocaleGuard() : cpp_(std::locale()), c_(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleGuard() {
        // The order matters: making a named C++ locale global also sets the C locale. Restoring
        // the C locale last makes sure that its own saved value is the one that remains.
        std::locale::global(cpp_);
        std::setlocale(LC_ALL, c_.c_str());
    }

  private:
    std::locale cpp_;
    std::string c_;
};

// A C++ locale whose numbers use a comma and dots.
struct GermanPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Grouping is given as character codes and not as digits: the byte with the value 3 asks for
    // groups of three.
    std::string do_grouping() const override { return "\3"; }
};

// Puts a German locale in force: for C the system's, else one built with localedef into a
// temporary folder; for C++ the system's, else the classic one with German punctuation
// (glibc's newlocale leaks when LOCPATH is set).
bool UseGermanLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
        // setlocale returns null and changes nothing when the system does not have the locale.
        // Trying it first also keeps the C++ constructor below from being called with an unknown
        // name, for which it throws.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            std::locale::global(std::locale(name));  // a named global sets the C locale too
            return true;
        }
    }
    const std::string dir = ::testing::TempDir() + "convert_test_locales";
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    // A failing exit status is not the last word: the attempt still counts when the file with the
    // number rules exists, which may also come from an earlier run in the same folder.
    if (std::system(command.c_str()) != 0 &&
        !std::filesystem::exists(dir + "/de_DE.UTF-8/LC_NUMERIC")) {
        return false;
    }
    // The search path is in force just for the one lookup below and is taken away again, so later
    // locale lookups in the same program do not go through the temporary folder.
    setenv("LOCPATH", dir.c_str(), 1);
    const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    // The locale takes over the new facet and deletes it with its last user, so no delete is
    // needed here.
    if (ok) std::locale::global(std::locale(std::locale::classic(), new GermanPunct));
    return ok;
}

// Every conversion's texts for a fixed set of values.
std::vector<std::string> SampleTexts() {
    std::vector<std::string> out;
    for (double d : {12.5, 1.0 / 3.0, std::ldexp(1.0, 60), 0.00001, 1.5e-5, -1234.5678, 1e15}) {
        out.push_back(NumberText(d));
        out.push_back(NumberText(static_cast<float>(d)));
        // Writing, reading and writing again also brings the number reader under test, since it
        // could take its decimal point from the locale as well.
        out.push_back(NumberText(TextToDouble(NumberText(d))));
    }
    // Each text has to fit the narrowest type used below, or TextToInt16 would raise and end the
    // calling test. "&HFFFF" fits because it is read as -1.
    for (const char* t : {"12.5", "1,234.5", "1.5E-05", "&HFFFF", "2.5"}) {
        out.push_back(NumberText(TextToDouble(t)));
        out.push_back(NumberText(TextToSingle(t)));
        out.push_back(NumberText(TextToInt16(t)));
        out.push_back(NumberText(TextToInt32(t)));
    }
    for (const char* t : {"Jul/1/1999 10:21:0", "1 Jul 1999 14:05:09", "12:00:00 AM"}) {
        const Date d = TextToDate(t);
        out.push_back(NumberText(d.serial));
        out.push_back(DateText(d));
        out.push_back(FormatDate(d, "D MMM YYYY HH:NN:SS.00"));
    }
    return out;
}

TEST(LocaleIndependenceTest, GermanCLocaleChangesNothing) {
    // The reference texts must be made before the locale changes, or both sides of the comparison
    // would carry the same error.
    const std::vector<std::string> english = SampleTexts();
    // The guard is created before the change and restores the locales on each way out, including
    // the skip and a failed assertion.
    LocaleGuard guard;
    if (!UseGermanLocale()) GTEST_SKIP() << "no German locale here nor localedef to build one";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // This proves that the C locale really changed. If printf still wrote a point, the comparison
    // at the end would pass without having tested anything.
    ASSERT_STREQ(probe, "1,5") << "the German C locale is not in effect";
    ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
    EXPECT_EQ(SampleTexts(), english);
}

TEST(LocaleIndependenceTest, CppGlobalLocaleChangesNothing) {
    const std::vector<std::string> english = SampleTexts();
    LocaleGuard guard;
    // Only the C++ side is changed on purpose here. It needs no installed locale, so this test
    // runs where the German one has to be skipped.
    std::locale::global(std::locale(std::locale::classic(), new GermanPunct));
    // A stream takes the global locale at the moment it is constructed, so it has to be created
    // after the change to serve as a probe.
    std::ostringstream stream;
    stream << 1.5;
    ASSERT_EQ(stream.str(), "1,5") << "the German punctuation is not in effect";
    EXPECT_EQ(SampleTexts(), english);
}

TEST(Calendar, LeapYearsAndMonthLengthsFollowTheGregorianRules) {
    const struct {
        int64_t year;
        bool leap;
    } years[] = {{1900, false}, {2000, true}, {2024, true}, {2100, false}, {2023, false}};
    // The rows cover the branches of the rule: 2024 is divisible by 4, 1900 and 2100 are full
    // centuries and drop out, 2000 is divisible by 400 and stays in, and 2023 is an ordinary year.
    // DaysInMonth must agree with IsLeapYear for February.
    for (const auto& y : years) {
        EXPECT_EQ(IsLeapYear(y.year), y.leap) << y.year;
        EXPECT_EQ(DaysInMonth(y.year, 2), y.leap ? 29 : 28) << y.year;
    }
    EXPECT_EQ(DaysInMonth(2027, 1), 31);
    EXPECT_EQ(DaysInMonth(2027, 4), 30);
    EXPECT_EQ(DaysInMonth(2027, 12), 31);
}

}  // namespace
}  // namespace automation
