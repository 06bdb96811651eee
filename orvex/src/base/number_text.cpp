/*
 * Turns text into a finite double with std::from_chars, after adapting the regional separator and
 * a leading plus.
 */
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

#include "automation/convert.h"

namespace orvex {

std::optional<double> ReadNumber(std::string_view text) {
    std::string copy;
    const char separator = automation::GetRegionalSettings().decimal_separator;
    if (separator != '.' && text.find(separator) != std::string_view::npos) {
        copy = std::string(text);
        for (char& c : copy) {
            if (c == separator) c = '.';
        }
        // `copy` is declared outside this block because `text` now views it.
        text = copy;
    }
    // std::from_chars takes no leading '+'.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects leftovers such as "5km", and also "inf" and "nan", which from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace orvex
