// Reader of rule files in the Fuzzy Control Language.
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

ParseOutcome parseFcl(std::string_view text);
// fuzzylite's own language (FLL), into the same model.
ParseOutcome parseFll(std::string_view text);
// FLL when the text opens as FLL does (`Engine:`, `InputVariable:` ...), FCL otherwise.
ParseOutcome parseRules(std::string_view text);

}  // namespace ftr
