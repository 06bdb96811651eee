#pragma once
// What the orbit and attitude ephemeris reader tests share: epochs written in the messages'
// calendar form, and malformed-message cases (a valid text with one piece replaced, and the
// fault the reader must give for it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "base/types.h"

namespace orvex::ccsds_test {

// The calendar form "YYYY-MM-DDThh:mm:ss.ssssss" of t, on the scale t is counted on.
inline std::string Iso(UtcSeconds t) {
    const double shifted = t + 43200.0;
    const auto days = static_cast<int64_t>(std::floor(shifted / kSecondsPerDay));
    const double rest = shifted - static_cast<double>(days) * kSecondsPerDay;
    const CivilDate d = CivilFromDays(days + kDaysTo2000);
    const int h = static_cast<int>(rest / 3600), m = static_cast<int>((rest - h * 3600) / 60);
    const double s = rest - h * 3600 - m * 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%09.6f",
                  static_cast<long long>(d.year), d.month, d.day, h, m, s);
    return text;
}

// `find` in the valid text is replaced by `replace` ("*": the whole text is `replace`).
struct Malformed {
    std::string what, find, replace, message;
};

inline void PrintTo(const Malformed& m, std::ostream* os) {
    *os << m.what;
}

// Reads the case's text with `read` (text, name) under the name `name` and expects exactly
// the case's message.
template <class Read>
void ExpectRefused(const Malformed& c, std::string text, const char* name, Read read) {
    if (c.find == "*") {
        text = c.replace;
    } else {
        const size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos) << c.find;
        text.replace(at, c.find.size(), c.replace);
    }
    try {
        read(text, name);
        FAIL() << c.what << ": read without error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
}

}  // namespace orvex::ccsds_test
