#pragma once
// Date texts of the engine: the UTCG calendar text it reads and writes everywhere, and the
// conversions between the date formats a command may name.
//
// Formats (names without regard to letter case):
//   UTCG      "1 Jan 2027 00:00:00.00"    UTC calendar; reads month abbreviations or full
//                                          names in any case, any fraction length
//   ISO-YMD   "2027-01-01T00:00:00.000"   UTC; read with or without fraction, optional Z
//   JDate     "2461406.5"                 UTC Julian date
//   ModJDate  "61406"                     JD - 2400000.5 (UTC)
//   EpSec     "3600"                      seconds from the scenario epoch
//   YYDDD     "27001.50000000"            element-set epoch: two-digit year (57..99 are
//                                          1957..1999, 00..56 are 2000..2056), day of year
//                                          and fraction (UTC)
//   TAIG, TTG  UTCG-form texts on the TAI and TT scales (ERFA's leap-second table; before
//              1960 ERFA has no TAI-UTC and the offset is taken as zero)
// Years 1900..2200 are accepted, up to 31 Dec 2200 23:59:59.995 (excluded): a later instant
// would be written, rounded to 0.01 s, as 1 Jan 2201, so every accepted instant is written as
// a text that reads again. Instants inside a leap second have no UtcSeconds of their
// own (days are 86,400 s); they read as the first second of the next day.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.h"

namespace orvex {

// Reads "D MMM YYYY HH:MM:SS[.fff...]" (blanks or tabs between the four fields, optionally
// in double quotes). Throws InputError saying what was wrong.
UtcSeconds ParseUtcgText(std::string_view text);

// Writes "D MMM YYYY HH:MM:SS.ss", rounded to the nearest 0.01 s. Throws InputError for an
// instant that is not finite or falls outside the years 1900..2200.
std::string FormatUtcgText(UtcSeconds t);

// Reads `text` in `in_format` and writes the same instant in `out_format` (see above).
// Throws InputError naming the unknown format or the unreadable text.
std::string ConvertDateText(std::string_view in_format, std::string_view out_format,
                            std::string_view text, UtcSeconds scenario_epoch);

// How ReadIsoDateFields reads: the date texts' ISO-YMD form by default; CCSDS epochs also take
// a day of year, fixed two-digit clock fields, a leap second and any four-digit year.
struct IsoDateRules {
    bool day_of_year = false;      // "YYYY-DDDThh:mm:ss" as well
    bool two_digit_clock = false;  // hh, mm, ss exactly two digits (else one or two)
    int64_t last_second = 59;      // 60 lets the instants of a leap second through
    bool date_text_years = true;   // only the years 1900..2200
};
struct IsoDateFields {
    int64_t year = 0;
    unsigned month = 1, day = 1;
    int64_t hour = 0, minute = 0, second = 0;
    std::string_view seconds;   // "ss[.fff...]" as written
    std::string_view fraction;  // the digits after the full stop, maybe none
};
// Reads "YYYY-MM-DDThh:mm:ss[.fff...][Z]" (T or t, z or Z) into its fields. Returns what was
// wrong, empty when the text was read.
std::string_view ReadIsoDateFields(std::string_view text, const IsoDateRules& rules,
                                   IsoDateFields& out);

// A UtcSeconds instant as ERFA's two-part UTC quasi Julian date, built from its calendar
// fields so a day that ends in a leap second gets ERFA's longer day. False when ERFA refuses
// the date.
bool UtcQuasiJulian(UtcSeconds t, double& utc1, double& utc2);

// TAI of a UTC instant as a two-part Julian date, through ERFA's leap-second table. False
// when ERFA has no TAI for it.
bool TaiFromUtc(UtcSeconds t, double& tai1, double& tai2);
// The UTC instant of a TAI two-part Julian date, read off ERFA's UTC calendar to 10^-decimals
// s (decimals 0..9); an instant inside a leap second becomes the next day's first. Nullopt
// when ERFA has no UTC for it.
std::optional<UtcSeconds> UtcFromTai(double tai1, double tai2, int decimals);

// TAI - UTC in whole seconds on a UTC calendar day, from ERFA's table: it grows by one on the
// day after each leap second. Before 1972 (offsets not whole seconds) and where ERFA has none
// it is 1972's first value, so only the leap seconds proper count.
int LeapSecondsOn(int64_t year, unsigned month, unsigned day);
// The same on the UTC day of an instant.
int LeapSecondsAt(UtcSeconds t);

// The two ends of the instants the date texts accept: 1 Jan 1900 00:00 and 1 Jan 2201 00:00.
constexpr UtcSeconds kEarliestDateText = UtcFromCalendar(1900, 1, 1);
constexpr UtcSeconds kEndOfDateTexts = UtcFromCalendar(2201, 1, 1);
// The instants read from texts end before this one, the first one written rounded up to 2201.
constexpr UtcSeconds kEndOfReadDates = kEndOfDateTexts - 0.005;

}  // namespace orvex
