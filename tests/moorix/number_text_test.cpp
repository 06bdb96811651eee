// The controller's quick number text agrees with the runtime's number text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "automation/convert.h"
#include "fixture.h"
#include "functions.h"
#include "line_builder.h"

namespace {

// Formats one value through the controller's line writer. The ',' given to LineBuilder separates
// fields and is not the decimal sign, so a single field yields the bare number text. The result is
// copied into a string because the view points into the local buffer.
std::string Quick(double v) {
    char text[moorix::LineBuilder::kNumberRoom];
    moorix::LineBuilder line(text, ',');
    line.Field(v);
    return std::string(line.View());
}

// Holds both signs of zero and neighbours on either side of a change in size, such as 1e-4 and
// 9.99e-5, or 999999999999999 and 1e15. 0.1 + 0.2 is the same double as 0.30000000000000004, which
// needs 17 digits to be told from 0.3.
const double kFixed[] = {0,
                         -0.0,
                         0.5,
                         12.5,
                         -0.005,
                         1e-4,
                         9.99e-5,
                         1e-5,
                         0.0001234,
                         3,
                         -3,
                         123.5,
                         1e14,
                         999999999999999,
                         1e15,
                         1.5e15,
                         0.1 + 0.2,
                         1.0 / 3,
                         2.0 / 3,
                         1e-300,
                         3.60555127546399,
                         -98.5,
                         0.30000000000000004,
                         4503599627370495.5,
                         7.0e-4};

TEST(NumberText, QuickFormsMatchTheRuntime) {
    for (double v : kFixed) EXPECT_EQ(Quick(v), automation::NumberText(v)) << v;
}

TEST(NumberText, QuickFormsUseTheDecimalSeparatorOfTheRegionalSettings) {
    moorix_test::DecimalSeparator comma(',');
    for (double v : kFixed) EXPECT_EQ(Quick(v), automation::NumberText(v)) << v;
    EXPECT_EQ(Quick(-12.5), "-12,5");
    // A kept text is that of the separator it was made with.
    moorix::KeptNumber kept;
    auto kept_text = [&](double v, char decimal) {
        char text[moorix::KeptNumber::kRoom];
        const char* end = kept.Write(v, text, decimal);
        return std::string(text, static_cast<std::size_t>(end - text));
    };
    // All three calls share one KeptNumber and the same magnitude, so the text of the call before
    // is there to be reused. The sign and the separator must still be right: "0,25" may not come
    // back when '.' is asked for.
    EXPECT_EQ(kept_text(0.25, ','), "0,25");
    EXPECT_EQ(kept_text(-0.25, ','), "-0,25");
    EXPECT_EQ(kept_text(0.25, '.'), "0.25");
}

TEST(NumberText, QuickFormsMatchTheRuntimeOnRoundedAndRandomValues) {
    moorix::KeptNumber kept;  // the value before: mostly a new text, the kept one after it
    auto kept_text = [&](double v) {
        char text[moorix::KeptNumber::kRoom];
        const char* end = kept.Write(v, text, '.');
        return std::string(text, static_cast<std::size_t>(end - text));
    };
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> exponent(-8, 16);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    for (int i = 0; i < 200000; ++i) {
        // Spreads magnitudes from about 1e-8 to 1e17, so both the small and the large limits among
        // the fixed values are crossed many times.
        const double raw = mantissa(rng) * std::pow(10.0, exponent(rng));
        for (double v :
             {raw, moorix::functions::RoundSignificant(raw, 4),
              moorix::functions::RoundSignificant(raw, 6), std::bit_cast<double>(rng())}) {
            // Random 64-bit patterns include infinities and NaNs, for which no text is compared.
            if (!std::isfinite(v)) continue;
            const std::string expected = automation::NumberText(v);
            ASSERT_EQ(Quick(v), expected) << std::hexfloat << v;
            ASSERT_EQ(kept_text(v), expected) << std::hexfloat << v;
            // Asks for the negated value straight after v, so a kept text of the same magnitude
            // must change its sign.
            ASSERT_EQ(kept_text(-v), automation::NumberText(-v)) << std::hexfloat << v;
        }
    }
}

}  // namespace
