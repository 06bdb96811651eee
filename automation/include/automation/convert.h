#pragma once
// The runtime's standard conversions between numbers, dates and text. They follow the
// process-wide regional settings, never the C library locale, so LANG and LC_ALL change
// nothing. Failures raise automation::Error ("Type mismatch", "Overflow").
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/export.h"
#include "automation/types.h"

namespace automation {

// Process-wide regional settings; the default is English.
struct RegionalSettings {
    char decimal_separator = '.';
    char thousands_separator = ',';
    std::string currency_symbol = "$";  // UTF-8; text to number accepts it before or after
};
AUTOMATION_API const RegionalSettings& GetRegionalSettings();
AUTOMATION_API void SetRegionalSettings(const RegionalSettings& settings);

// Number text. Doubles to 15 significant digits, exponent form for decimal exponents below
// -4 or from 15 up ("1E+15", "1.5E-05"); singles to 7 digits, exponent form from 7 up;
// no trailing zeros, no negative zero, integers as plain digits. A value exactly halfway
// between two texts rounds away from zero (single 123456.25: "123456.3"; double
// 100000000000000.5: "100000000000001"). Infinities and NaN, which
// no conversion here produces, are written "1.#INF", "-1.#INF" and "1.#QNAN".
AUTOMATION_API std::string NumberText(double value);
AUTOMATION_API std::string NumberText(float value);
AUTOMATION_API std::string NumberText(int32_t value);
AUTOMATION_API std::string NumberText(int16_t value);
// Writes NumberText(value) into out (at least 32 bytes) and returns its length.
AUTOMATION_API std::size_t NumberTextTo(double value, char* out);

// Text to number: surrounding blanks (ASCII blanks and every Unicode space separator, such as
// the no-break and the ideographic space), a sign ("-5", "+5", "- 5", "5-", or "(5)" for -5),
// the currency symbol before or after the number ("$2", "-$2", "2 $", "$12,345.5"), decimal
// separator, exponent (E or D), thousands separators (anywhere after the first digit and
// before the decimal separator: "1,2,3" is 123), &H and &O prefixes (up to 32 bits; a value
// that fits in 16 bits is a 16-bit integer, so "&HFFFF" is -1 and "&H10000" is 65536). A text
// that is not a number: "Type mismatch". Out of range: "Overflow"; below the smallest
// magnitude the value becomes 0. Digits convert correctly rounded.
AUTOMATION_API double TextToDouble(std::string_view text);
AUTOMATION_API float TextToSingle(std::string_view text);
// Rounds halves to the even neighbour.
AUTOMATION_API int16_t TextToInt16(std::string_view text);
AUTOMATION_API int32_t TextToInt32(std::string_view text);
// Whether TextToDouble would succeed.
AUTOMATION_API bool IsNumericText(std::string_view text);

// The conversions above without raising, for callers that test first: Ok with the value in
// `result`, else the error the raising form gives (result left as it was). Only running out
// of memory raises.
enum class ConversionStatus { Ok, TypeMismatch, Overflow };
AUTOMATION_API ConversionStatus TryToDouble(std::string_view text, double& result);
AUTOMATION_API ConversionStatus TryToSingle(std::string_view text, float& result);
AUTOMATION_API ConversionStatus TryToInt16(std::string_view text, int16_t& result);
AUTOMATION_API ConversionStatus TryToInt32(std::string_view text, int32_t& result);

// Number to integer, rounding halves to the even neighbour; "Overflow" out of range.
AUTOMATION_API int16_t ToInt16(double value);
AUTOMATION_API int32_t ToInt32(double value);
AUTOMATION_API float ToSingle(double value);  // "Overflow" beyond the single range

// The proleptic Gregorian calendar: leap years, and the days of a month (1..12).
AUTOMATION_API bool IsLeapYear(int64_t year);
AUTOMATION_API int DaysInMonth(int64_t year, int month);

// Dates. MakeDate fails with "Type mismatch" for an impossible date or time (minute 60,
// 31 February); years from 100 to 9999.
AUTOMATION_API Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0);
// Time rounded to the nearest second (23:59:59.5 is the next midnight). "Overflow" for a
// non-finite serial or one beyond 1e11 days; years past 9999 are split all the same.
AUTOMATION_API DateParts SplitDate(Date date);
// "Jan".."Dec"; month from 1 to 12, else "Invalid procedure call or argument".
AUTOMATION_API std::string_view MonthAbbreviation(int month);

// Text to date under English settings: a date of two or three fields separated all by "/", all
// by "-" or by blanks ("MMM D, YYYY" may have a comma), a month name standing for any month
// number ("Jul/1/1999", "1 Jul 1999", "1999-Jul-01"), then an optional time; or a time alone,
// on the zero date. Three numbers are month-day-year; day-month-year when the first cannot be
// a month ("13/1/1999"); year-month-day when it can be neither ("1999/7/1"). Two fields are
// month and day of the current year (the clock's, see Now), else month and year on the first
// of the month ("7/1999", "Jul 1999"). Two-digit years: 00-49 are 2000-2049, 50-99 are
// 1950-1999. A time is h:mm[:ss] with ":" or "." ("3.15" is 3:15 AM, so a dotted date is not
// one), with or without AM/PM, "A" or "P" (or "6 PM"); an hour above 12 keeps its 24-hour
// meaning ("14:30 PM" is 14:30). Blanks are ASCII blanks and every Unicode space separator.
// Fractional seconds are not dates. "Type mismatch" otherwise.
AUTOMATION_API Date TextToDate(std::string_view text);
AUTOMATION_API bool IsDateText(std::string_view text);
AUTOMATION_API ConversionStatus TryToDate(std::string_view text, Date& result);

// A date variant's own text: M/D/YYYY, then h:mm:ss AM/PM when there is a time of day;
// the zero date's day is left out, so the zero date is "12:00:00 AM"; the year without leading
// zeros ("1/1/100").
AUTOMATION_API std::string DateText(Date date);

// Date with a pattern of d, dd, m, mm, mmm, mmmm, yy, yyyy, h, hh, n, nn, s, ss (letter case
// ignored; other characters literal; a longer run of one letter is read as its longest token
// and then the rest, so "ddd" is dd then d), h on the 24-hour clock, time rounded to the
// nearest second.
// "D MMM YYYY HH:NN:SS.00" gives "5 Mar 2004 07:08:09.00".
AUTOMATION_API std::string FormatDate(Date date, std::string_view pattern);

}  // namespace automation
