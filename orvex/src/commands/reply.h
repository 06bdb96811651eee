#pragma once
// What a command answers: its reply lines, in order.
#include <string>
#include <vector>

namespace orvex {

using Reply = std::vector<std::string>;

}  // namespace orvex
