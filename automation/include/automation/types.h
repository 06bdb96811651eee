#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "automation/export.h"

namespace automation {

// Boolean values as numbers: true is -1, false is 0.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

// A date: days since midnight of 30 December 1899, the time of day as the fraction. For
// negative dates the fraction still counts forward from midnight of the integer day, so
// -1.25 is 29 Dec 1899 06:00.
struct Date {
    double serial = 0.0;
    friend bool operator==(const Date&, const Date&) = default;
};

// A date split into its calendar fields (time of day rounded to the nearest second).
struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DateParts&, const DateParts&) = default;
};

// A two-dimensional array of texts, indexed from 0 in both dimensions.
class AUTOMATION_API TextTable {
  public:
    TextTable() = default;
    TextTable(std::size_t extent0, std::size_t extent1)
        : extent0_(extent0), extent1_(extent1), cells_(extent0 * extent1) {}

    std::size_t Extent(int dimension) const { return dimension == 0 ? extent0_ : extent1_; }
    std::string& At(std::size_t i, std::size_t j) { return cells_.at(Index(i, j)); }
    const std::string& At(std::size_t i, std::size_t j) const { return cells_.at(Index(i, j)); }
    friend bool operator==(const TextTable&, const TextTable&) = default;

  private:
    std::size_t Index(std::size_t i, std::size_t j) const;
    std::size_t extent0_ = 0;
    std::size_t extent1_ = 0;
    std::vector<std::string> cells_;
};

}  // namespace automation
