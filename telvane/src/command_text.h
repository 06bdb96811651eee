#pragma once
// Small pieces the command texts of several groups are built from.
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/automation.h"

namespace telvane::command {

// The text between two double-quote characters.
inline std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

// "On" for any non-zero boolean, "Off" for false.
inline const char* OnOffWord(bool on) {
    return on ? "On" : "Off";
}

// "On" only for the exact automation true value -1; 1 and every other value give "Off".
inline const char* OnOffWordExactTrue(int16_t value) {
    return value == automation::kTrue ? "On" : "Off";
}

// The failure of a value that has no command of its own: nothing is sent.
[[noreturn]] inline void NoCommandFor() {
    throw automation::Error(automation::ErrorCode::InvalidProcedureCall);
}

// Runs body; false on any failure, which is not reported anywhere.
template <class F>
bool Quietly(F&& body) {
    try {
        body();
        return true;
    } catch (...) {
        automation::RethrowThreadExit();
        return false;
    }
}

}  // namespace telvane::command
