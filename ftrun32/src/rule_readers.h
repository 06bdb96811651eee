// Readers of rule files: the Fuzzy Control Language (FCL) and fuzzylite's own
// language (FLL), both into the same model.
#pragma once

#include <string>
#include <string_view>

#include "model.h"

namespace ftr {

struct Diagnostic {
    int line = 0;  // 1-based; 0 when the failure has no position
    int column = 0;
    std::string expected;
    std::string found;
};

struct ParseOutcome {
    bool ok = false;
    Model model;
    Diagnostic error;
};

// Limits that keep hostile input from exhausting the stack or memory.
inline constexpr int kMaxNesting = 64;
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

ParseOutcome ParseFcl(std::string_view text);
// fuzzylite's language (FLL).
ParseOutcome ParseFll(std::string_view text);
// FLL when the text opens as FLL does (`Engine:`, `InputVariable:` ...), FCL otherwise.
ParseOutcome ParseRules(std::string_view text);

}  // namespace ftr
