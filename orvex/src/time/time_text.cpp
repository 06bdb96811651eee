/*
 * Converts date texts between eight formats by way of one number, the seconds from J2000 noon in
 * UTC with every day counted as 86,400 s. Read takes a text apart, checks its fields and range and
 * yields that number; Write turns the number into the other format. Whole seconds or days are kept
 * apart from the fraction for as long as possible, because a double holding both has fewer digits
 * left for the fraction. TAI and TT texts pass through ERFA and its leap-second table. Faults in a
 * text become InputErrors that quote it, except in the ISO field reader, which returns the fault
 * for its caller to word.
 */
#include "time/time_text.h"

#include <erfa.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "automation/convert.h"

namespace orvex {
namespace {

// Longer texts are refused before any reading; no date text comes near it.
constexpr size_t kMaxDateTextLength = 512;
// Fraction digits beyond these cannot change a double.
constexpr size_t kMaxFractionDigitsRead = 30;

// Entry i is month i + 1. WriteCalendar hands data() to a "%s", which works because each view
// covers a whole literal, with the terminating zero right after it.
constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

constexpr int64_t kSecondsPerDayInt = 86400;
// J2000 noon sits half a day after 2000-01-01 00:00.
constexpr int64_t kNoonOffset = 43200;
// Both years belong to the range. The refusal texts spell out 1900..2200, so a change here has to
// be made in them too.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2200;

enum class DateFormat { Utcg, IsoYmd, JDate, ModJDate, EpSec, Yyddd, Taig, Ttg };
struct FormatName {
    std::string_view name;
    DateFormat format;
};
// FindFormat and NameOf both search this table. A new format needs an entry here, a case in Read
// and one in Write, and its name in the message of FindFormat.
constexpr std::array<FormatName, 8> kFormatNames = {{{"UTCG", DateFormat::Utcg},
                                                     {"ISO-YMD", DateFormat::IsoYmd},
                                                     {"JDate", DateFormat::JDate},
                                                     {"ModJDate", DateFormat::ModJDate},
                                                     {"EpSec", DateFormat::EpSec},
                                                     {"YYDDD", DateFormat::Yyddd},
                                                     {"TAIG", DateFormat::Taig},
                                                     {"TTG", DateFormat::Ttg}}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Changes ASCII letters only and does not depend on the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// A text for an error message: in quotes, cut short when long, control bytes shown as '?'.
std::string Quoted(std::string_view text) {
    constexpr size_t kShown = 64;
    std::string out = "\"";
    for (char c : text.substr(0, kShown)) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control bytes;
        // the cast lets them through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    if (text.size() > kShown) out += "...";
    out += '"';
    return out;
}

[[noreturn]] void Refuse(std::string_view format, std::string_view text, std::string_view why) {
    throw InputError("not a " + std::string(format) + " date " + Quoted(text) + ": " +
                     std::string(why));
}

std::string_view TrimBlanks(std::string_view text) {
    const auto is_space = [](char c) { return IsBlank(c) || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The text without surrounding blanks and, if it has them, the double quotes around it.
std::string_view Unwrap(std::string_view text) {
    text = TrimBlanks(text);
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        // Blanks just inside the quotes are dropped as well.
        text = TrimBlanks(text.substr(1, text.size() - 2));
    }
    return text;
}

// Rounds towards minus infinity, where C++ division rounds towards zero. For -1 / 86400 the
// quotient is 0 with a remainder, the signs differ, and the result is -1: the second before
// midnight belongs to the day before.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A whole field of 1..max_digits decimal digits.
std::optional<int64_t> ReadDigits(std::string_view s, size_t min_digits, size_t max_digits) {
    // The length limit also guards the sum below: callers ask for at most 15 digits, and int64_t
    // holds any number of 18. Signs and blanks are refused like any other non-digit.
    if (s.size() < min_digits || s.size() > max_digits) return std::nullopt;
    int64_t value = 0;
    for (char c : s) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The value of "0.<digits>"; the digits are all decimal digits, at least one.
double FractionOf(std::string_view digits) {
    // from_chars ignores the locale, so the full stop is always the decimal point. The result can
    // be 1.0 exactly, as with thirty nines, and callers have to cope with that.
    std::string text = "0.";
    text += digits.substr(0, kMaxFractionDigitsRead);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// True for an empty text, so callers that need at least one digit test for that themselves.
bool AllDigits(std::string_view s) {
    for (char c : s) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// A calendar date and time of day on a scale of 86,400 s days, with the second's fraction
// kept apart so whole seconds stay exact.
struct CalendarTime {
    int64_t year = 0;
    unsigned month = 1, day = 1;
    int64_t hour = 0, minute = 0, second = 0;
    double fraction = 0;
};

// Seconds from J2000 noon on the calendar's own scale: the whole seconds are exact, the
// fraction is added once.
double SecondsOf(const CalendarTime& c) {
    // For 1 Jan 2000 12:00:00 the days are 0 and -43200 + 12 * 3600 gives 0. A second of 60 needs
    // no special case: the sum simply carries into the next minute.
    const int64_t days = DaysFromCivil(c.year, c.month, c.day) - kDaysTo2000;
    const int64_t whole =
        days * kSecondsPerDayInt - kNoonOffset + c.hour * 3600 + c.minute * 60 + c.second;
    return static_cast<double>(whole) + c.fraction;
}

// Reads "H:M:S" or "H:M:S.fff..." into the time-of-day fields; returns what was wrong, empty
// when read.
std::string_view ReadClock(std::string_view field, const IsoDateRules& rules, IsoDateFields& c) {
    const size_t colon1 = field.find(':');
    // Without a first colon the second search is skipped and the single test below covers both. A
    // third colon lands in the seconds and fails there as a non-digit.
    const size_t colon2 = colon1 == std::string_view::npos ? colon1 : field.find(':', colon1 + 1);
    if (colon2 == std::string_view::npos) return "time is not HH:MM:SS";
    c.seconds = field.substr(colon2 + 1);
    std::string_view whole_seconds = c.seconds;
    c.fraction = {};
    if (const size_t dot = whole_seconds.find('.'); dot != std::string_view::npos) {
        c.fraction = whole_seconds.substr(dot + 1);
        whole_seconds = whole_seconds.substr(0, dot);
        if (c.fraction.empty() || !AllDigits(c.fraction)) return "seconds fraction is not digits";
    }
    // One-digit fields such as "7:05:09" are accepted unless the rules ask for two digits.
    const size_t fewest = rules.two_digit_clock ? 2 : 1;
    const auto hour = ReadDigits(field.substr(0, colon1), fewest, 2);
    const auto minute = ReadDigits(field.substr(colon1 + 1, colon2 - colon1 - 1), fewest, 2);
    const auto second = ReadDigits(whole_seconds, fewest, 2);
    if (!hour || !minute || !second) return "time is not HH:MM:SS";
    if (*hour > 23) return "hour out of range";
    if (*minute > 59) return "minute out of range";
    if (*second > rules.last_second) return "second out of range";
    // The three numbers are stored only after all checks have passed, though seconds and fraction
    // have been set by then even when the clock is refused.
    c.hour = *hour;
    c.minute = *minute;
    c.second = *second;
    return {};
}

// The time-of-day fields of a date text, or its refusal.
void ReadTimeOfDay(std::string_view format, std::string_view text, std::string_view field,
                   CalendarTime& c) {
    IsoDateFields clock;
    // Turns the returned fault into an InputError that quotes the whole date text, not just the
    // clock field.
    const std::string_view fault = ReadClock(field, IsoDateRules{}, clock);
    if (!fault.empty()) Refuse(format, text, fault);
    c.hour = clock.hour;
    c.minute = clock.minute;
    c.second = clock.second;
    c.fraction = clock.fraction.empty() ? 0.0 : FractionOf(clock.fraction);
}

void CheckYear(std::string_view format, std::string_view text, int64_t year) {
    if (year < kFirstYear || year > kLastYear) {
        Refuse(format, text, "year out of range (1900..2200)");
    }
}

// The calendar's days of a month, in the unsigned fields of the engine's dates.
unsigned DaysInMonth(int64_t year, unsigned month) {
    return static_cast<unsigned>(automation::DaysInMonth(year, static_cast<int>(month)));
}

// Year and month must be set and the month known to be 1 to 12, as the length of the month depends
// on both.
void CheckDay(std::string_view format, std::string_view text, const CalendarTime& c) {
    if (c.day < 1 || c.day > DaysInMonth(c.year, c.month)) {
        Refuse(format, text, "day out of range");
    }
}

// Takes the short or the full name in any case, and nothing between: "sep" and "SEPTEMBER" are
// read, "Sept" is not.
std::optional<unsigned> MonthFromName(std::string_view name) {
    for (unsigned i = 0; i < 12; ++i) {
        if (EqualsIgnoringCase(name, kMonthAbbreviations[i]) ||
            EqualsIgnoringCase(name, kMonthNames[i])) {
            return i + 1;
        }
    }
    return std::nullopt;
}

// "D MMM YYYY HH:MM:SS[.fff]" on any scale of 86,400 s days (UTC, TAI, TT).
CalendarTime ReadCalendarText(std::string_view format, std::string_view original) {
    const std::string_view text = Unwrap(original);
    std::array<std::string_view, 4> fields;
    size_t count = 0;
    size_t at = 0;
    // Splits at runs of blanks, so several spaces or tabs between two fields count as one.
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at == text.size()) break;
        const size_t start = at;
        while (at < text.size() && !IsBlank(text[at])) ++at;
        // Stops a fifth field before it would be stored past the end of the array.
        if (count == fields.size()) {
            Refuse(format, original, "expected four fields: day, month, year and time");
        }
        fields[count++] = text.substr(start, at - start);
    }
    if (count != fields.size()) {
        Refuse(format, original, "expected four fields: day, month, year and time");
    }
    // The month and year are read before the day, because CheckDay needs them to know how many
    // days there are. Thus "29 Feb 2023 00:00:00" fails on its day, while the same text with 2024
    // passes.
    CalendarTime c;
    const auto month = MonthFromName(fields[1]);
    if (!month) Refuse(format, original, "unknown month");
    c.month = *month;
    const auto year = ReadDigits(fields[2], 4, 4);
    if (!year) Refuse(format, original, "year is not four digits");
    CheckYear(format, original, *year);
    c.year = *year;
    const auto day = ReadDigits(fields[0], 1, 2);
    if (!day) Refuse(format, original, "day is not a number");
    c.day = static_cast<unsigned>(*day);
    CheckDay(format, original, c);
    ReadTimeOfDay(format, original, fields[3], c);
    return c;
}

// "YYYY-MM-DDTHH:MM:SS[.fff][Z]".
CalendarTime ReadIsoText(std::string_view format, std::string_view original) {
    // The field reader trims nothing itself, so blanks and quotes are taken off first; the refusal
    // still quotes the text as given.
    IsoDateFields fields;
    const std::string_view fault = ReadIsoDateFields(Unwrap(original), IsoDateRules{}, fields);
    if (!fault.empty()) Refuse(format, original, fault);
    CalendarTime c;
    c.year = fields.year;
    c.month = fields.month;
    c.day = fields.day;
    c.hour = fields.hour;
    c.minute = fields.minute;
    c.second = fields.second;
    c.fraction = fields.fraction.empty() ? 0.0 : FractionOf(fields.fraction);
    return c;
}

// A decimal number text "[+-]digits[.digits][e[+-]digits]" split into its whole part and
// fraction when it has no exponent, so day numbers keep their sub-millisecond digits.
struct DecimalNumber {
    // The sign stands apart because "-0.5" has a whole part of 0, which could not show it. The
    // other two members are magnitudes.
    bool negative = false;
    double whole = 0;     // an integer value
    double fraction = 0;  // in [0, 1]
    double Value() const { return negative ? -(whole + fraction) : whole + fraction; }
};

std::optional<DecimalNumber> ReadDecimal(std::string_view s) {
    DecimalNumber number;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        number.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    size_t at = 0;
    while (at < s.size() && IsDigit(s[at])) ++at;
    const std::string_view integer = s.substr(0, at);
    std::string_view fraction;
    if (at < s.size() && s[at] == '.') {
        const size_t start = ++at;
        while (at < s.size() && IsDigit(s[at])) ++at;
        fraction = s.substr(start, at - start);
    }
    // Digits on one side of the full stop are enough: "5." and ".5" are numbers, "." is not.
    if (integer.empty() && fraction.empty()) return std::nullopt;
    // An exponent moves the decimal point, so the digits cannot be split as text; the number is
    // read as one double and then divided: "2451545.5e0" gives 2451545 and 0.5.
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        size_t exp_at = at + 1;
        if (exp_at < s.size() && (s[exp_at] == '+' || s[exp_at] == '-')) ++exp_at;
        const std::string_view exponent = s.substr(exp_at);
        if (exponent.empty() || exponent.size() > 4 || !AllDigits(exponent)) return std::nullopt;
        double value = 0;
        // The pattern is checked above; from_chars reads it as strtod would, sign apart.
        const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
        // A value too large or too small for a double is refused here, as is a text that was not
        // used up.
        if (result.ec != std::errc() || result.ptr != s.data() + s.size() ||
            !std::isfinite(value)) {
            return std::nullopt;
        }
        number.whole = std::floor(value);
        number.fraction = value - number.whole;
        return number;
    }
    if (at != s.size()) return std::nullopt;
    if (integer.size() > 15) return std::nullopt;  // no day or second count comes near it
    // The digits were checked by the scan above, so ReadDigits has a value to give, and 15 digits
    // fit a double exactly.
    number.whole = integer.empty() ? 0.0 : static_cast<double>(*ReadDigits(integer, 1, 15));
    number.fraction = fraction.empty() ? 0.0 : FractionOf(fraction);
    return number;
}

// The instant must fall inside the years the texts accept, and be written as a text that
// reads again (the last 5 ms of 2200 would be written as 2201).
UtcSeconds Checked(std::string_view format, std::string_view text, UtcSeconds t) {
    // The finite test is needed because both comparisons are false for a NaN. The lower limit is
    // accepted, the upper one is not.
    if (!std::isfinite(t) || t < kEarliestDateText || t >= kEndOfDateTexts) {
        Refuse(format, text, "outside the years 1900..2200");
    }
    if (t >= kEndOfReadDates) {
        Refuse(format, text, "after 31 Dec 2200 23:59:59.99, the last time written before 2201");
    }
    return t;
}

UtcSeconds ReadDayNumber(std::string_view format, std::string_view original, double zero_jd) {
    const auto number = ReadDecimal(Unwrap(original));
    if (!number) Refuse(format, original, "not a number");
    // Whole days from J2000 noon (a whole or half-whole number, exact) in seconds, then the
    // fraction's seconds added once, so the fraction keeps its digits.
    const double sign = number->negative ? -1.0 : 1.0;
    // For the modified Julian date 51544.5 the whole days are 51544 - 51544.5 = -0.5, or -43200 s;
    // the fraction adds 0.5 * 86400 = 43200 s, and the result is 0, J2000 noon.
    const double days_whole = sign * number->whole + (zero_jd - kJ2000Jd);
    return Checked(format, original,
                   days_whole * kSecondsPerDay + sign * number->fraction * kSecondsPerDay);
}

UtcSeconds ReadYyddd(std::string_view format, std::string_view original) {
    const std::string_view text = Unwrap(original);
    const size_t dot = text.find('.');
    // Without a full stop the position is npos, and substr then takes the whole text.
    const std::string_view digits = text.substr(0, dot);
    const auto yyddd = ReadDigits(digits, 5, 5);
    if (!yyddd) Refuse(format, original, "expected YYDDD.dddddddd");
    double fraction = 0;
    if (dot != std::string_view::npos) {
        const std::string_view tail = text.substr(dot + 1);
        if (!AllDigits(tail)) Refuse(format, original, "day fraction is not digits");
        // A full stop with nothing after it is accepted as a fraction of 0.
        if (!tail.empty()) fraction = FractionOf(tail);
    }
    // 24060 splits into year 24 and day 60, which is 29 February 2024.
    const int64_t yy = *yyddd / 1000;
    const int64_t day_of_year = *yyddd % 1000;
    // 57..99 mean 1957..1999 and 00..56 mean 2000..2056. WriteYyddd refuses years outside this
    // same span, so what it writes reads back in the right century.
    const int64_t year = yy >= 57 ? 1900 + yy : 2000 + yy;
    if (day_of_year < 1 || day_of_year > (automation::IsLeapYear(year) ? 366 : 365)) {
        Refuse(format, original, "day of year out of range");
    }
    // The day of the year counts from 1, hence the - 1.
    const int64_t days = DaysFromCivil(year, 1, 1) + day_of_year - 1 - kDaysTo2000;
    const double t =
        static_cast<double>(days * kSecondsPerDayInt - kNoonOffset) + fraction * kSecondsPerDay;
    return Checked(format, original, t);
}

// ---- TAI and TT through ERFA's leap-second table ----

// Seconds from J2000 noon on a uniform scale given as a two-part Julian date.
double SecondsFromJd(double jd1, double jd2) {
    // The J2000 date is taken from the first part before the two parts are joined; adding them
    // first would leave fewer digits for the time of day.
    return (jd1 - kJ2000Jd) * kSecondsPerDay + jd2 * kSecondsPerDay;
}

// Seconds from J2000 noon on the TAI (or, with tt set, the TT) calendar.
double UniformSecondsOf(UtcSeconds t, bool tt) {
    // The result counts on the TAI or TT calendar and is no longer a UTC instant; it is meant for
    // WriteCalendar, which only splits seconds into fields.
    double tai1 = 0, tai2 = 0;
    if (!TaiFromUtc(t, tai1, tai2)) throw InputError("no TAI for the date " + FormatUtcgText(t));
    if (!tt) return SecondsFromJd(tai1, tai2);
    double tt1 = 0, tt2 = 0;
    // TT is TAI plus 32.184 s.
    eraTaitt(tai1, tai2, &tt1, &tt2);
    return SecondsFromJd(tt1, tt2);
}

UtcSeconds UtcFromUniform(std::string_view format, std::string_view text, double seconds, bool tt) {
    double tai1 = 0, tai2 = 0;
    UtcToJulian(seconds, tai1, tai2);  // the same split of seconds into a two-part date
    // With tt set, the split date is still TT and has to be brought to TAI, the scale UtcFromTai
    // starts from.
    if (tt) {
        double tt1 = tai1, tt2 = tai2;
        eraTttai(tt1, tt2, &tai1, &tai2);
    }
    // Rounding to six decimals removes the noise that the changes of scale leave below a
    // microsecond.
    const auto utc = UtcFromTai(tai1, tai2, 6);
    if (!utc) Refuse(format, text, "no UTC for this date");
    return *utc;
}

// ---- Writers ----

// An instant split into calendar fields, rounded to 10^-decimals s with carry.
struct SplitTime {
    CivilDate date;
    int64_t hour, minute, second, subunits;
};

// The seconds must be finite and of moderate size, which CheckWritable ensures in both writers;
// the conversion to int64_t would otherwise be undefined.
SplitTime Split(double seconds, int decimals) {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // floor keeps the fraction from being negative before 2000: -0.25 becomes -1 and 0.75.
    const double whole_part = std::floor(seconds);
    int64_t whole = static_cast<int64_t>(whole_part);
    int64_t subunits = std::llround((seconds - whole_part) * static_cast<double>(scale));
    // Rounding can fill the second: 59.996 with two decimals gives 100 hundredths, which becomes
    // one more second and 0. Carrying before the split into fields lets it run on into minute,
    // hour, day and year.
    if (subunits >= scale) {
        ++whole;
        subunits -= scale;
    }
    // Days change at midnight while the count starts at noon. For -43201 this gives -1, so the day
    // is -1 and the time of day 86399 s: 31 Dec 1999 23:59:59.
    const int64_t from_midnight = whole + kNoonOffset;
    const int64_t days = FloorDiv(from_midnight, kSecondsPerDayInt);
    const int64_t of_day = from_midnight - days * kSecondsPerDayInt;
    return {CivilFromDays(days + kDaysTo2000), of_day / 3600, of_day / 60 % 60, of_day % 60,
            subunits};
}

void CheckWritable(double seconds) {
    // A little margin either side: TT runs about a minute ahead of UTC.
    if (!std::isfinite(seconds) || seconds < kEarliestDateText - kSecondsPerDay ||
        seconds >= kEndOfDateTexts + kSecondsPerDay) {
        throw InputError("date outside the years 1900..2200 cannot be written");
    }
}

// Writes the calendar of whatever scale the seconds count on, so UTC, TAI and TT share it. 0 gives
// "1 Jan 2000 12:00:00.00"; the day has no leading zero.
std::string WriteCalendar(double seconds) {
    CheckWritable(seconds);
    const SplitTime s = Split(seconds, 2);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%u %s %04lld %02lld:%02lld:%02lld.%02lld", s.date.day,
                  kMonthAbbreviations[s.date.month - 1].data(), static_cast<long long>(s.date.year),
                  static_cast<long long>(s.hour), static_cast<long long>(s.minute),
                  static_cast<long long>(s.second), static_cast<long long>(s.subunits));
    return buffer;
}

// Milliseconds, without a closing "Z": 0 gives "2000-01-01T12:00:00.000".
std::string WriteIso(double seconds) {
    CheckWritable(seconds);
    const SplitTime s = Split(seconds, 3);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(s.date.year), s.date.month, s.date.day,
                  static_cast<long long>(s.hour), static_cast<long long>(s.minute),
                  static_cast<long long>(s.second), static_cast<long long>(s.subunits));
    return buffer;
}

// Expects a number that is not negative; 0 counts as one digit. The limit of 30 ends the loop even
// for an infinite value.
int DigitCount(double whole) {
    int digits = 1;
    while (whole >= 10.0 && digits < 30) {
        whole /= 10.0;
        ++digits;
    }
    return digits;
}

// A number with at most `max_decimals` decimals and at most 15 significant digits, no
// trailing zeros after the full stop, never an exponent.
std::string WriteNumber(bool negative, double whole, double fraction, int max_decimals,
                        int max_significant = 15) {
    // Digits before the full stop use up the allowance: 2451545 has seven, so 16 significant
    // digits leave nine decimals and 15 would leave eight.
    int decimals = std::max(0, std::min(max_decimals, max_significant - DigitCount(whole)));
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    int64_t subunits = std::llround(fraction * static_cast<double>(scale));
    // A fraction that rounds up to a full unit is carried: 1.9999999 with six decimals is written
    // "2".
    if (subunits >= scale) {
        whole += 1.0;
        subunits -= scale;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    std::string out = buffer;
    if (decimals > 0 && subunits > 0) {
        // Filled from the right into zeros, so leading zeros of the fraction survive: 50 with four
        // decimals is "0050", and ".005" once trimmed. The trimming stops because subunits is
        // above 0 and leaves a digit that is not zero.
        std::string tail(static_cast<size_t>(decimals), '0');
        for (int i = decimals - 1; i >= 0; --i, subunits /= 10) {
            tail[static_cast<size_t>(i)] = static_cast<char>('0' + subunits % 10);
        }
        while (tail.back() == '0') tail.pop_back();
        out += '.' + tail;
    }
    // A small negative value that rounds to nothing is written "0", not "-0".
    if (negative && out != "0") out.insert(out.begin(), '-');
    return out;
}

std::string WriteSigned(double value, int max_decimals) {
    // Splitting the magnitude gives -1.5 as 1 and 0.5; the floor of -1.5 itself would be -2.
    const double magnitude = std::fabs(value);
    const double whole = std::floor(magnitude);
    return WriteNumber(value < 0, whole, magnitude - whole, max_decimals);
}

// A day count from J2000 noon written as a Julian date whose zero is zero_jd.
std::string WriteDayNumber(UtcSeconds t, double zero_jd, int max_decimals, int max_significant) {
    // Whole days and fraction kept apart: the offset of the zero (whole or half-whole) is
    // added exactly, so the fraction keeps its digits.
    const double days = t / kSecondsPerDay;
    // For the modified Julian date the offset is 51544.5. At 43200 s the days are 0 and 0.5, the
    // offset's half brings the fraction to 1.0, and the carry gives 1 + 51544 = 51545.
    double whole = std::floor(days);
    double fraction = days - whole;
    const double offset = kJ2000Jd - zero_jd;
    const double offset_whole = std::floor(offset);
    fraction += offset - offset_whole;
    if (fraction >= 1.0) {
        fraction -= 1.0;
        whole += 1.0;
    }
    whole += offset_whole;
    // Below zero the fraction still counts upwards from the whole part, -2 and 0.25 meaning -1.75,
    // so the two are joined and split again by magnitude.
    if (whole < 0) return WriteSigned(whole + fraction, max_decimals);
    return WriteNumber(false, whole, fraction, max_decimals, max_significant);
}

std::string WriteYyddd(UtcSeconds t) {
    const double days = (t + static_cast<double>(kNoonOffset)) / kSecondsPerDay;
    const double whole_part = std::floor(days);
    int64_t whole = static_cast<int64_t>(whole_part);
    int64_t subunits = std::llround((days - whole_part) * 1e8);
    // Carried before the date is looked up, so rounding up at the end of a year changes both the
    // year and the day number.
    if (subunits >= 100000000) {
        ++whole;
        subunits -= 100000000;
    }
    const CivilDate date = CivilFromDays(whole + kDaysTo2000);
    if (date.year < 1957 || date.year > 2056) {
        throw InputError("date outside the years 1957..2056 cannot be written as YYDDD");
    }
    // The day number starts at 1 on 1 January: t = 0 is noon of the first day of 2000 and gives
    // "00001.50000000".
    const int64_t day_of_year = whole + kDaysTo2000 - DaysFromCivil(date.year, 1, 1) + 1;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02lld%03lld.%08lld",
                  static_cast<long long>(date.year % 100), static_cast<long long>(day_of_year),
                  static_cast<long long>(subunits));
    return buffer;
}

DateFormat FindFormat(std::string_view name) {
    const std::string_view trimmed = TrimBlanks(name);
    for (const FormatName& f : kFormatNames) {
        if (EqualsIgnoringCase(trimmed, f.name)) return f.format;
    }
    throw InputError("unknown date format " + Quoted(name) +
                     " (known: UTCG, ISO-YMD, JDate, ModJDate, EpSec, YYDDD, TAIG, TTG)");
}

// Gives the table's spelling of the format for refusals, whatever case the user typed.
std::string_view NameOf(DateFormat format) {
    for (const FormatName& f : kFormatNames) {
        if (f.format == format) return f.name;
    }
    return "?";
}

constexpr double kModifiedJdZero = 2400000.5;
constexpr double kJdZero = 0.0;

UtcSeconds Read(DateFormat format, std::string_view text, UtcSeconds epoch) {
    const std::string_view name = NameOf(format);
    // Tested ahead of the formats, so none of them scans an overlong text.
    if (text.size() > kMaxDateTextLength) Refuse(name, text, "text too long");
    switch (format) {
        case DateFormat::Utcg:
            return Checked(name, text, SecondsOf(ReadCalendarText(name, text)));
        case DateFormat::IsoYmd:
            return Checked(name, text, SecondsOf(ReadIsoText(name, text)));
        case DateFormat::JDate:
            return ReadDayNumber(name, text, kJdZero);
        case DateFormat::ModJDate:
            return ReadDayNumber(name, text, kModifiedJdZero);
        case DateFormat::EpSec: {
            // The epoch matters to this format alone; the others are read without one.
            if (!std::isfinite(epoch)) Refuse(name, text, "the scenario epoch is not set");
            const auto number = ReadDecimal(Unwrap(text));
            if (!number) Refuse(name, text, "not a number");
            // Added on the 86,400 s day count, so a leap second between the epoch and the instant
            // is not counted.
            return Checked(name, text, epoch + number->Value());
        }
        case DateFormat::Yyddd:
            return ReadYyddd(name, text);
        case DateFormat::Taig:
        case DateFormat::Ttg: {
            const double uniform = SecondsOf(ReadCalendarText(name, text));
            // The range is tested on the resulting UTC instant; before that, the text has been
            // checked as a calendar date of its own scale.
            return Checked(name, text,
                           UtcFromUniform(name, text, uniform, format == DateFormat::Ttg));
        }
    }
    // Reached only by a value outside the enumeration, as each case above returns or throws.
    Refuse(name, text, "unknown format");
}

std::string Write(DateFormat format, UtcSeconds t, UtcSeconds epoch) {
    switch (format) {
        case DateFormat::Utcg:
            return FormatUtcgText(t);
        case DateFormat::IsoYmd:
            return WriteIso(t);
        case DateFormat::JDate:
            // Nine decimals (86 us, 16 digits) so a millisecond survives the round trip.
            return WriteDayNumber(t, kJdZero, 9, 16);
        case DateFormat::ModJDate:
            // Five digits before the full stop leave room for ten decimals within 15, a step of
            // 8.64 microseconds.
            return WriteDayNumber(t, kModifiedJdZero, 10, 15);
        case DateFormat::EpSec:
            if (!std::isfinite(epoch)) throw InputError("the scenario epoch is not set");
            // Microseconds: the finest digit an instant near the present holds.
            return WriteSigned(t - epoch, 6);
        case DateFormat::Yyddd:
            return WriteYyddd(t);
        case DateFormat::Taig:
        case DateFormat::Ttg:
            return WriteCalendar(UniformSecondsOf(t, format == DateFormat::Ttg));
    }
    throw InputError("unknown date format");
}

}  // namespace

std::string_view ReadIsoDateFields(std::string_view text, const IsoDateRules& rules,
                                   IsoDateFields& out) {
    // A closing "Z" is optional and has no effect. An offset such as "+01:00" is not understood:
    // it ends up in the seconds and is refused there.
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    const size_t t_at = text.find_first_of("Tt");
    if (t_at == std::string_view::npos) return "expected YYYY-MM-DDTHH:MM:SS";
    const std::string_view date = text.substr(0, t_at);
    const auto year_in_range = [&](int64_t year) {
        return !rules.date_text_years || (year >= kFirstYear && year <= kLastYear);
    };
    // The form with a day number is tried only if the rules allow it and the length and hyphen
    // fit; anything else must be the ten-character date.
    if (rules.day_of_year && date.size() == 8 && date[4] == '-') {
        const auto year = ReadDigits(date.substr(0, 4), 4, 4);
        const auto day_of_year = ReadDigits(date.substr(5, 3), 3, 3);
        if (!year || !day_of_year) return "date is not YYYY-DDD";
        if (!year_in_range(*year)) return "year out of range (1900..2200)";
        if (*day_of_year < 1 || *day_of_year > (automation::IsLeapYear(*year) ? 366 : 365)) {
            return "day of year out of range";
        }
        // Day 060 of 2024 is 59 days after 1 January, which gives 29 February.
        const CivilDate civil = CivilFromDays(DaysFromCivil(*year, 1, 1) + *day_of_year - 1);
        out.year = civil.year;
        out.month = civil.month;
        out.day = civil.day;
    } else {
        if (date.size() != 10 || date[4] != '-' || date[7] != '-') return "date is not YYYY-MM-DD";
        const auto year = ReadDigits(date.substr(0, 4), 4, 4);
        const auto month = ReadDigits(date.substr(5, 2), 2, 2);
        const auto day = ReadDigits(date.substr(8, 2), 2, 2);
        if (!year || !month || !day) return "date is not YYYY-MM-DD";
        if (!year_in_range(*year)) return "year out of range (1900..2200)";
        if (*month < 1 || *month > 12) return "month out of range";
        // The date is stored before the day and the clock have been checked, so "out" may be half
        // filled after a refusal and counts only when the returned text is empty.
        out.year = *year;
        out.month = static_cast<unsigned>(*month);
        out.day = static_cast<unsigned>(*day);
        if (out.day < 1 || out.day > DaysInMonth(out.year, out.month)) return "day out of range";
    }
    return ReadClock(text.substr(t_at + 1), rules, out);
}

bool UtcQuasiJulian(UtcSeconds t, double& utc1, double& utc2) {
    // The bound, some 31,700 years either way, keeps the day count within int64_t and the year
    // within the int that ERFA takes.
    if (!std::isfinite(t) || std::fabs(t) > 1e12) return false;
    const double from_midnight = t + static_cast<double>(kNoonOffset);
    const double days = std::floor(from_midnight / kSecondsPerDay);
    const double of_day = from_midnight - days * kSecondsPerDay;
    const CivilDate date = CivilFromDays(static_cast<int64_t>(days) + kDaysTo2000);
    const double hour = std::floor(of_day / 3600.0);
    const double minute = std::floor((of_day - hour * 3600.0) / 60.0);
    const double second = of_day - hour * 3600.0 - minute * 60.0;
    // ERFA returns a positive status as a warning, for instance for years its leap-second table
    // does not cover, and a negative one as an error; only errors count as failure. The result is
    // a quasi Julian date, in which a day with a leap second is 86,401 s long.
    return eraDtf2d("UTC", static_cast<int>(date.year), static_cast<int>(date.month),
                    static_cast<int>(date.day), static_cast<int>(hour), static_cast<int>(minute),
                    second, &utc1, &utc2) >= 0;
}

int LeapSecondsOn(int64_t year, unsigned month, unsigned day) {
    // UTC has had whole-second offsets from TAI since 1972; earlier dates get the offset of 1
    // January 1972, which is 10.
    if (year < 1972) {
        year = 1972;
        month = day = 1;
    }
    double offset = 0;
    // The test of the year comes first and keeps the cast to int in range. A date that ERFA
    // refuses gets the 1972 offset too, so the function always has an answer.
    if (year > 100000 || eraDat(static_cast<int>(year), static_cast<int>(month),
                                static_cast<int>(day), 0.0, &offset) < 0) {
        eraDat(1972, 1, 1, 0.0, &offset);
    }
    return static_cast<int>(std::lround(offset));
}

int LeapSecondsAt(UtcSeconds t) {
    // Instants that cannot be turned into a date get the offset of 1972 and not an error.
    if (!std::isfinite(t) || std::fabs(t) > 1e12) return LeapSecondsOn(1972, 1, 1);
    const double days = std::floor((t + static_cast<double>(kNoonOffset)) / kSecondsPerDay);
    const CivilDate date = CivilFromDays(static_cast<int64_t>(days) + kDaysTo2000);
    return LeapSecondsOn(date.year, date.month, date.day);
}

bool TaiFromUtc(UtcSeconds t, double& tai1, double& tai2) {
    double utc1 = 0, utc2 = 0;
    // The outputs mean something only when this is true; warnings from ERFA are accepted, as in
    // UtcQuasiJulian.
    return UtcQuasiJulian(t, utc1, utc2) && eraUtctai(utc1, utc2, &tai1, &tai2) >= 0;
}

std::optional<UtcSeconds> UtcFromTai(double tai1, double tai2, int decimals) {
    // Indexed by "decimals", which must therefore be from 0 to 9.
    constexpr std::array<double, 10> kSubunit = {1,    1e-1, 1e-2, 1e-3, 1e-4,
                                                 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};
    double utc1 = 0, utc2 = 0;
    if (eraTaiutc(tai1, tai2, &utc1, &utc2) < 0) return std::nullopt;
    // The calendar fields of the UTC quasi JD; a leap second reads as 60 s and so becomes the
    // first second of the next day.
    int year = 0, month = 0, day = 0;
    std::array<int, 4> hmsf = {};
    if (eraD2dtf("UTC", decimals, utc1, utc2, &year, &month, &day, hmsf.data()) < 0) {
        return std::nullopt;
    }
    CalendarTime c;
    c.year = year;
    c.month = static_cast<unsigned>(month);
    c.day = static_cast<unsigned>(day);
    c.hour = hmsf[0];
    c.minute = hmsf[1];
    c.second = hmsf[2];
    // ERFA gives the fraction as a count of the last decimal: with six decimals, 500000 becomes
    // 0.5.
    c.fraction = hmsf[3] * kSubunit[static_cast<size_t>(decimals)];
    // At a leap second, 23:59:60 adds up to 86400 s, which is midnight of the next day.
    return SecondsOf(c);
}

// The same steps and limits as the UTCG case of Read, for callers that need no choice of format.
UtcSeconds ParseUtcgText(std::string_view text) {
    if (text.size() > kMaxDateTextLength) Refuse("UTCG", text, "text too long");
    return Checked("UTCG", text, SecondsOf(ReadCalendarText("UTCG", text)));
}

std::string FormatUtcgText(UtcSeconds t) {
    // Rounded to hundredths, so reading the text again can differ from t by up to 5 ms.
    return WriteCalendar(t);
}

std::string ConvertDateText(std::string_view in_format, std::string_view out_format,
                            std::string_view text, UtcSeconds scenario_epoch) {
    // Both names are looked up before the text is read, so an unknown output format is reported
    // ahead of any fault in the date.
    const DateFormat from = FindFormat(in_format);
    const DateFormat to = FindFormat(out_format);
    return Write(to, Read(from, text, scenario_epoch), scenario_epoch);
}

}  // namespace orvex
