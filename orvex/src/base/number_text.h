#pragma once
// Numbers in the engine's texts (command words, graphics settings).
#include <optional>
#include <string_view>

namespace orvex {

// A number as the engine reads it: the whole text, full stop (or the regional decimal
// separator) as decimal point, optional exponent; nullopt when it does not read.
std::optional<double> ReadNumber(std::string_view text);

}  // namespace orvex
