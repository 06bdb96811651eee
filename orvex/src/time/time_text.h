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
// Years 1900..2200 are accepted. Instants inside a leap second have no UtcSeconds of their
// own (days are 86,400 s); they read as the first second of the next day.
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

// A UtcSeconds instant as ERFA's two-part UTC quasi Julian date, built from its calendar
// fields so a day that ends in a leap second gets ERFA's longer day. False when ERFA refuses
// the date.
bool UtcQuasiJulian(UtcSeconds t, double& utc1, double& utc2);

// The two ends of the instants the date texts accept: 1 Jan 1900 00:00 and 1 Jan 2201 00:00.
constexpr UtcSeconds kEarliestDateText = UtcFromCalendar(1900, 1, 1);
constexpr UtcSeconds kEndOfDateTexts = UtcFromCalendar(2201, 1, 1);

}  // namespace orvex
