// The engine's date texts: the UTCG reader and writer and the conversions between formats.
#include "time/time_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/types.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;

// Serves both directions: the reader test parses text and checks it against expected, while the
// writer test feeds expected in and checks that text comes out.
struct UtcgCase {
    const char* text;
    UtcSeconds expected;
};

TEST(UtcgText, ReadsEveryAcceptedSpelling) {
    // Quotes, tabs, repeated blanks, letter case, full month names and missing leading zeros must
    // not change the result. The last row expects exactly 0.0, because UtcSeconds counts from noon
    // on 1 January 2000. Near zero the comparison tolerates next to nothing, so the row passes
    // only if the tiny fraction vanishes instead of surviving as a very small number.
    const UtcgCase cases[] = {
        {"1 Jan 2027 00:00:00.00", UtcFromCalendar(2027, 1, 1)},
        {"1 Jan 2027 00:00:00", UtcFromCalendar(2027, 1, 1)},
        {"  01\tjanuary   2027  00:00:00.000  ", UtcFromCalendar(2027, 1, 1)},
        {"\"29 FEB 2024 23:59:59.999\"", UtcFromCalendar(2024, 2, 29, 23, 59, 59.999)},
        {"\" 15 sEp 1999 7:05:03.25 \"", UtcFromCalendar(1999, 9, 15, 7, 5, 3.25)},
        {"31 December 2200 23:59:59.5", UtcFromCalendar(2200, 12, 31, 23, 59, 59.5)},
        {"1 Jan 1900 00:00:00.0", UtcFromCalendar(1900, 1, 1)},
        {"1 Jan 2000 12:00:00.000000000000000000000000000000000001", 0.0},
    };
    for (const UtcgCase& c : cases) {
        SCOPED_TRACE(c.text);
        // This allows four units in the last place. For a 2027 date, about 8.5e8 s, a double's
        // spacing is about 1.2e-7 s, so the tolerance is roughly half a microsecond.
        EXPECT_DOUBLE_EQ(ParseUtcgText(c.text), c.expected);
    }
}

TEST(UtcgText, MillisecondsAreExact) {
    // Whole seconds plus the fraction, one rounding: the millisecond is what the text says.
    const UtcSeconds whole = ParseUtcgText("17 Mar 2027 08:41:12");
    // Steps of 37 run from 0 to 999 exactly (27 * 37), so both ends of the millisecond range are
    // covered along with varied digits between them.
    for (int ms = 0; ms < 1000; ms += 37) {
        // Adding 1000 and dropping the first character pads to three digits: 37 becomes "1037",
        // then "037". Without the padding, 37 ms would be written as .37, which is 370 ms.
        const std::string text = "17 Mar 2027 08:41:12." + std::to_string(1000 + ms).substr(1);
        // One rounding at this magnitude costs at most about 6e-8 s, so 2e-7 leaves room for that
        // but not for an error that builds up over several operations.
        EXPECT_NEAR(ParseUtcgText(text) - whole, ms * 1e-3, 2e-7) << text;
    }
}

struct RefusedCase {
    const char* text;
    const char* why;
};

TEST(UtcgText, RefusesWithTheReason) {
    // Each row breaks one rule and names the reason expected for it. The February rows pin the
    // leap-year rule: 2027 is not a leap year, and neither is 1900, a century not divisible by
    // 400. The empty text and the lone quote must both end as a field-count error.
    const RefusedCase cases[] = {
        {"32 Jan 2027 00:00:00.00", "day out of range"},
        {"29 Feb 2027 00:00:00.00", "day out of range"},
        {"29 Feb 1900 00:00:00.00", "day out of range"},
        {"0 Jan 2027 00:00:00.00", "day out of range"},
        {"1 Jax 2027 00:00:00.00", "unknown month"},
        {"1 Jan 27 00:00:00.00", "year is not four digits"},
        {"1 Jan 1899 00:00:00.00", "year out of range"},
        {"1 Jan 2201 00:00:00.00", "year out of range"},
        {"1 Jan 2027 24:00:00.00", "hour out of range"},
        {"1 Jan 2027 00:60:00.00", "minute out of range"},
        {"1 Jan 2027 00:00:60.00", "second out of range"},
        {"1 Jan 2027 00:00:00.", "fraction is not digits"},
        {"1 Jan 2027 00:00:00.1x", "fraction is not digits"},
        {"1 Jan 2027 00:00", "not HH:MM:SS"},
        {"1 Jan 2027 -1:00:00", "not HH:MM:SS"},
        {"1 Jan 2027", "expected four fields"},
        {"1 Jan 2027 00:00:00 extra", "expected four fields"},
        {"", "expected four fields"},
        {"\"", "expected four fields"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseUtcgText(c.text);
            // Reached when the parser returns normally. The failure is recorded without leaving
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            // The message must echo the caller's text unaltered, including a stray quote, and not
            // a trimmed or unquoted copy of it.
            EXPECT_THAT(e.what(), HasSubstr("not a UTCG date \"" + std::string(c.text) + "\""));
            EXPECT_THAT(e.what(), HasSubstr(c.why));
        }
    }
    // An overlong input must end in the same exception type as other bad text. The wording of its
    // message is left open here.
    EXPECT_THROW(ParseUtcgText(std::string(600, '1')), InputError);
}

TEST(UtcgText, WritesRoundedToTheHundredthWithCarry) {
    // Here expected is the input and text the output. Rounding must happen before the split into
    // fields, or 59.996 would print as 60.00 seconds. Instead it carries: 04:05:59.996 becomes
    // 04:06:00.00, while 59.994 stays at 59.99. Other rows push the carry through the leap day
    // into March and through 31 December into the next year.
    const UtcgCase cases[] = {
        {"1 Jan 2027 00:00:00.00", UtcFromCalendar(2027, 1, 1)},
        {"9 Jul 2026 04:05:06.79", UtcFromCalendar(2026, 7, 9, 4, 5, 6.789)},
        {"9 Jul 2026 04:06:00.00", UtcFromCalendar(2026, 7, 9, 4, 5, 59.996)},
        {"9 Jul 2026 04:05:59.99", UtcFromCalendar(2026, 7, 9, 4, 5, 59.994)},
        {"1 Jan 2027 00:00:00.00", UtcFromCalendar(2026, 12, 31, 23, 59, 59.999)},
        {"1 Mar 2024 00:00:00.00", UtcFromCalendar(2024, 2, 29, 23, 59, 59.995)},
        {"31 Dec 1999 23:59:59.00", UtcFromCalendar(1999, 12, 31, 23, 59, 59.0)},
    };
    for (const UtcgCase& c : cases) {
        EXPECT_EQ(FormatUtcgText(c.expected), c.text);
    }
    // NaN compares false against both ends of a range, so a check that merely looks for values
    // below or above the limits would let it through.
    EXPECT_THROW(FormatUtcgText(std::nan("")), InputError);
    EXPECT_THROW(FormatUtcgText(1e300), InputError);
}

TEST(UtcgText, WrittenTextReadsBack) {
    // The step is 31556951.27 s, about 365.2425 days. The loop therefore visits roughly one
    // instant a year near the start of January, with the time of day moving on by about 5 h 49 min
    // each time.
    for (UtcSeconds t = UtcFromCalendar(1900, 1, 1); t < UtcFromCalendar(2200, 12, 31);
         t += 86400.0 * 365.2 + 3671.27) {
        const std::string text = FormatUtcgText(t);
        // Rounding to a hundredth moves a value by at most 0.005 s; the extra 1e-6 absorbs
        // floating-point error.
        EXPECT_NEAR(ParseUtcgText(text), t, 0.005 + 1e-6) << text;
        // Once written, a text must be a fixed point: reading it and writing it again may not
        // shift the last digit.
        EXPECT_EQ(FormatUtcgText(ParseUtcgText(text)), text);
    }
}

// At both ends of the accepted span, what is accepted is written as a text that reads back,
// in every reading form; what would be written as 2201 is refused.
TEST(UtcgText, TheEndsOfTheSpanRoundTripAndNothingIsWrittenPastThem) {
    struct EndCase {
        const char* format;
        const char* text;
        bool accepted;
    };
    // The limit is set by the rounded result, not by the year typed. 59.994 s rounds down to 59.99
    // and stays in 2200, while 59.995 would carry into 2201. Midnight starting 2201 is JD
    // 2524958.5, so 2524958.4999999 lies 8.64 ms before it and prints as 59.99, but
    // 2524958.49999999 lies 0.864 ms before it and would carry.
    const EndCase cases[] = {
        {"UTCG", "1 Jan 1900 00:00:00.00", true},
        {"UTCG", "1 Jan 1900 00:00:00.004", true},
        {"UTCG", "31 Dec 1899 23:59:59.999", false},
        {"UTCG", "31 Dec 2200 23:59:59.99", true},
        {"UTCG", "31 Dec 2200 23:59:59.994", true},
        {"UTCG", "31 Dec 2200 23:59:59.995", false},
        {"UTCG", "31 Dec 2200 23:59:59.999", false},
        {"ISO-YMD", "2200-12-31T23:59:59.994", true},
        {"ISO-YMD", "2200-12-31T23:59:59.9995", false},
        {"JDate", "2524958.4999999", true},
        {"JDate", "2524958.49999999", false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text);
        if (!c.accepted) {
            EXPECT_THROW(ConvertDateText(c.format, "UTCG", c.text, 0), InputError);
            continue;
        }
        const std::string written = ConvertDateText(c.format, "UTCG", c.text, 0);
        // The written text must survive both the direct reader and writer and, on the next line,
        // the format conversion, so the two routes cannot disagree at the ends of the span.
        EXPECT_EQ(FormatUtcgText(ParseUtcgText(written)), written);
        EXPECT_EQ(ConvertDateText("UTCG", "UTCG", written, 0), written);
        const std::string iso = ConvertDateText(c.format, "ISO-YMD", c.text, 0);
        EXPECT_EQ(ConvertDateText("ISO-YMD", "ISO-YMD", iso, 0), iso);
    }
    // The reader itself refuses this text although its year field is in range, so no value is
    // accepted that the writer could not print.
    EXPECT_THROW(ParseUtcgText("31 Dec 2200 23:59:59.999"), InputError);
    EXPECT_EQ(FormatUtcgText(ParseUtcgText("31 Dec 2200 23:59:59.994")), "31 Dec 2200 23:59:59.99");
}

// In the conversion table expected is the whole output text; in the table of bad texts it is a
// fragment of the error message.
struct ConversionCase {
    const char* from;
    const char* to;
    const char* text;
    const char* expected;
};

TEST(ConvertDateText, ConvertsBetweenFormats) {
    // EpSec counts seconds from this epoch, so "3600" is 01:00 on 1 January 2027 and "-0.25" falls
    // in the previous year. The rows without EpSec expect absolute dates.
    const UtcSeconds epoch = UtcFromCalendar(2027, 1, 1);
    // Outputs are compared as exact strings, so the table also fixes their style: ISO-YMD has
    // three decimals and no Z, YYDDD has eight decimals, and the number formats drop trailing
    // zeros. Two-digit years turn over at 57: 57001 is in 1957, but 56366.25 is in 2056.
    const ConversionCase cases[] = {
        {"UTCG", "ISO-YMD", "1 Jan 2027 00:00:00.00", "2027-01-01T00:00:00.000"},
        {"utcg", "iso-ymd", "3 Feb 2026 13:14:15.6789", "2026-02-03T13:14:15.679"},
        {"ISO-YMD", "UTCG", "2027-01-01T00:00:00.000", "1 Jan 2027 00:00:00.00"},
        {"ISO-YMD", "UTCG", "2027-01-01T06:30:00Z", "1 Jan 2027 06:30:00.00"},
        {"ISO-YMD", "UTCG", "2027-01-01T06:30:00.5z", "1 Jan 2027 06:30:00.50"},
        // J2000.0 is JD 2451545.0, MJD 51544.5.
        {"UTCG", "JDate", "1 Jan 2000 12:00:00.00", "2451545"},
        {"UTCG", "ModJDate", "1 Jan 2000 12:00:00.00", "51544.5"},
        {"UTCG", "JDate", "1 Jan 2027 06:00:00.00", "2461406.75"},
        {"UTCG", "ModJDate", "1 Jan 2027 00:00:00.00", "61406"},
        {"JDate", "UTCG", "2461406.75", "1 Jan 2027 06:00:00.00"},
        {"JDate", "UTCG", "2.46140675e6", "1 Jan 2027 06:00:00.00"},
        {"JDate", "ISO-YMD", "2461406.500011574", "2027-01-01T00:00:01.000"},
        {"ModJDate", "ISO-YMD", "61406.00001157407", "2027-01-01T00:00:01.000"},
        {"ModJDate", "ModJDate", "61406.123456789", "61406.123456789"},
        {"JDate", "JDate", "2461406.123456789", "2461406.123456789"},
        {"EpSec", "UTCG", "3600", "1 Jan 2027 01:00:00.00"},
        {"EpSec", "UTCG", "-0.25", "31 Dec 2026 23:59:59.75"},
        {"UTCG", "EpSec", "1 Jan 2027 01:00:00.001", "3600.001"},
        {"UTCG", "EpSec", "31 Dec 2026 23:59:59.75", "-0.25"},
        {"UTCG", "EpSec", "1 Jan 2027 00:00:00", "0"},
        {"UTCG", "YYDDD", "1 Jan 2027 12:00:00.00", "27001.50000000"},
        {"UTCG", "YYDDD", "31 Dec 1957 00:00:00.00", "57365.00000000"},
        {"UTCG", "YYDDD", "31 Dec 2024 18:00:00.00", "24366.75000000"},
        {"YYDDD", "UTCG", "27001.5", "1 Jan 2027 12:00:00.00"},
        {"YYDDD", "UTCG", "56366.25", "31 Dec 2056 06:00:00.00"},
        {"YYDDD", "UTCG", "57001", "1 Jan 1957 00:00:00.00"},
        // TAI - UTC is 37 s since 2017; TT - TAI is 32.184 s.
        {"UTCG", "TAIG", "1 Jan 2027 00:00:00.00", "1 Jan 2027 00:00:37.00"},
        {"UTCG", "TTG", "1 Jan 2027 00:00:00.00", "1 Jan 2027 00:01:09.18"},
        {"TAIG", "UTCG", "1 Jan 2027 00:00:37.00", "1 Jan 2027 00:00:00.00"},
        {"TTG", "UTCG", "1 Jan 2027 00:01:09.184", "1 Jan 2027 00:00:00.00"},
        // Either side of the leap second at the end of 2016 (36 s before it).
        {"UTCG", "TAIG", "31 Dec 2016 23:59:59.00", "1 Jan 2017 00:00:35.00"},
        {"UTCG", "TAIG", "1 Jan 2017 00:00:00.00", "1 Jan 2017 00:00:37.00"},
        {"TAIG", "UTCG", "1 Jan 2017 00:00:35.00", "31 Dec 2016 23:59:59.00"},
        {"TAIG", "UTCG", "1 Jan 2017 00:00:37.00", "1 Jan 2017 00:00:00.00"},
        // Inside the leap second: it reads as the first second of the next day.
        {"TAIG", "UTCG", "1 Jan 2017 00:00:36.50", "1 Jan 2017 00:00:00.50"},
        {"UTCG", "TAIG", "1 Jan 1985 00:00:00.00", "1 Jan 1985 00:00:22.00"},
        // The 1960s offset drifts by 0.001296 s a day from MJD 38761 (1 Jan 1965), from
        // 3.5401300 s and, after the 0.1 s step of 1 Mar 1965, from 3.6401300 s.
        {"UTCG", "TAIG", "1 Jan 1965 00:00:00.00", "1 Jan 1965 00:00:03.54"},
        {"UTCG", "TAIG", "1 Mar 1965 00:00:00.00", "1 Mar 1965 00:00:03.72"},
        // Before 1960 there is no TAI - UTC; it is taken as zero.
        {"UTCG", "TAIG", "1 Jan 1950 00:00:00.00", "1 Jan 1950 00:00:00.00"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to + ": " + c.text);
        EXPECT_EQ(ConvertDateText(c.from, c.to, c.text, epoch), c.expected);
    }
}

TEST(ConvertDateText, EveryFormatKeepsItsResolution) {
    // Milliseconds survive the number formats; the calendar forms keep the hundredth.
    const UtcSeconds epoch = UtcFromCalendar(2026, 6, 1);
    // These formats must return the identical millisecond. JDate is the tightest: near 2.46e6 a
    // double's spacing is about 4.7e-10 day, or 40 microseconds, well under half a millisecond.
    // The instants ending in .999 show up any unwanted carry into the next year.
    for (const char* format : {"ISO-YMD", "JDate", "ModJDate", "EpSec"}) {
        for (const char* iso : {"2026-06-01T00:00:00.001", "2027-03-04T05:06:07.891",
                                "2024-12-31T23:59:59.999", "1999-12-31T23:59:59.999"}) {
            SCOPED_TRACE(std::string(format) + " " + iso);
            const std::string text = ConvertDateText("ISO-YMD", format, iso, epoch);
            EXPECT_EQ(ConvertDateText(format, "ISO-YMD", text, epoch), iso) << text;
        }
    }
    struct Rounded {
        const char* format;
        double resolution_s;
    };
    // The eighth decimal of a day is 86400e-8 s, or 0.864 ms, so YYDDD is finer than the calendar
    // forms yet still cannot hold an arbitrary millisecond exactly.
    for (const Rounded r : {Rounded{"UTCG", 0.01}, Rounded{"TAIG", 0.01}, Rounded{"TTG", 0.01},
                            Rounded{"YYDDD", 86400e-8}}) {
        for (const char* iso : {"2026-06-01T00:00:00.001", "2027-03-04T05:06:07.891",
                                "2024-12-31T23:59:59.999", "1999-12-31T23:59:59.999"}) {
            SCOPED_TRACE(std::string(r.format) + " " + iso);
            const std::string text = ConvertDateText("ISO-YMD", r.format, iso, epoch);
            // A rounded text may land on another date, as 23:59:59.999 does when written to the
            // hundredth, so the two instants are compared as seconds from the same epoch and not
            // as strings.
            const double back = std::stod(ConvertDateText(r.format, "EpSec", text, epoch));
            const double original = std::stod(ConvertDateText("ISO-YMD", "EpSec", iso, epoch));
            EXPECT_NEAR(back, original, r.resolution_s / 2 + 1e-6) << text;
        }
    }
}

TEST(ConvertDateText, RefusesUnknownFormatsAndBadTexts) {
    const UtcSeconds epoch = 0;
    try {
        ConvertDateText("Stardate", "UTCG", "1", epoch);
        ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr("unknown date format \"Stardate\""));
    }
    // The target name is checked as well as the source name; the date text here is valid, so the
    // unknown target is what must cause the refusal.
    EXPECT_THROW(ConvertDateText("UTCG", "Epoch", "1 Jan 2027 00:00:00", epoch), InputError);
    // Number texts must be used up completely and be finite, hence the refusals of a decimal
    // comma, an overflowing exponent and "nan". A well-formed number such as "12" fails later, on
    // the year range. Day 366 is refused for 2027, which has 365 days. TAIG and TTG errors must
    // name the caller's format, not UTCG, although the spelling is the same.
    const ConversionCase bad[] = {
        {"JDate", "UTCG", "2461406,5", "not a JDate date \"2461406,5\": not a number"},
        {"JDate", "UTCG", "1e9999", "not a JDate date \"1e9999\": not a number"},
        {"JDate", "UTCG", "12", "outside the years 1900..2200"},
        {"ModJDate", "UTCG", "", "not a ModJDate date \"\": not a number"},
        {"ModJDate", "UTCG", "nan", "not a number"},
        {"EpSec", "UTCG", "1e12", "outside the years 1900..2200"},
        {"EpSec", "UTCG", "- 5", "not a number"},
        {"YYDDD", "UTCG", "27366.5", "day of year out of range"},
        {"YYDDD", "UTCG", "27000.5", "day of year out of range"},
        {"YYDDD", "UTCG", "2701.5", "expected YYDDD"},
        {"YYDDD", "UTCG", "27001.5x", "day fraction is not digits"},
        {"ISO-YMD", "UTCG", "2027-13-01T00:00:00", "month out of range"},
        {"ISO-YMD", "UTCG", "2027-02-29T00:00:00", "day out of range"},
        {"ISO-YMD", "UTCG", "2027-01-01 00:00:00", "expected YYYY-MM-DDTHH:MM:SS"},
        {"ISO-YMD", "UTCG", "27-01-01T00:00:00", "date is not YYYY-MM-DD"},
        {"TAIG", "UTCG", "1 Jan 2027", "not a TAIG date"},
        {"TTG", "UTCG", "1 Foo 2027 00:00:00", "not a TTG date"},
    };
    for (const ConversionCase& c : bad) {
        SCOPED_TRACE(std::string(c.from) + ": " + c.text);
        try {
            ConvertDateText(c.from, c.to, c.text, epoch);
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expected));
        }
    }
    // Two digits cannot express 2057, since 57 reads back as 1957, so the writer must refuse it.
    EXPECT_THROW(ConvertDateText("UTCG", "YYDDD", "1 Jan 2057 00:00:00", epoch), InputError);
    // The offset "0" is valid by itself; the NaN epoch must be caught before it yields a
    // meaningless date.
    EXPECT_THROW(ConvertDateText("EpSec", "UTCG", "0", std::nan("")), InputError);
}

}  // namespace
}  // namespace orvex
