#pragma once
// Internal text and time helpers shared by the Connect operations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/types.h"
#include "telvane/export.h"

namespace telvane::functions {

// Without trailing CR, LF, form feed, vertical tab, NUL, tab and blank (text::TrimTrailingWhite).
TELVANE_API std::string TrimTrailingWhiteSpace(const std::string& text);
// The application's date text ("1 Jul 1999 14:05:09.125") to a date; on failure writes the
// description into serr and returns the zero date.
TELVANE_API automation::Date ParseUTCGText(const std::string& text, std::string& serr);
// The same for a text in the application's own form with every field in range
// ("1 Jul 1999 14:05:09.00"), read without copying it; nullopt for any other text, which
// ParseUTCGText then reads (and explains).
TELVANE_API std::optional<automation::Date> TryPlainUTCGText(std::string_view text);
// "D MMM YYYY HH:NN:SS.00", the time taken to the nearest second. A serial that is no
// calendar date (not finite, or beyond 1e11 days) raises "Overflow" rather than giving a text.
TELVANE_API std::string FormatUTCGText(automation::Date date);
// Rounds the seconds and carries them into minutes, minutes into hours and hours into days
// (days counts the whole days added). A value that no longer fits 16 bits stops the
// write-back silently, leaving the fields not yet written as they were.
TELVANE_API void CarryTimeFields(int16_t& days, int16_t& hours, int16_t& minutes, double& seconds);

}  // namespace telvane::functions
