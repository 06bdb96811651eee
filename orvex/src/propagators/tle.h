#pragma once
// Two-line element set files: two-line and three-line sets, mixed in one file.
//
// A line starting "1 " is a line 1, "2 " a line 2; any other non-blank line before a line 1
// is the name line of a three-line set. Each set is named:
//  - three-line set: the name line trimmed, a leading "0 " removed (as some catalogues
//    write it), letters, digits, '-', '_' and '.' kept and every other character made '_'
//    ("ISS (ZARYA)" -> "ISS__ZARYA_");
//  - two-line set: "tle-" and the catalogue number field as written, trimmed of blanks
//    ("tle-25544", "tle-00005", alpha-5 "tle-A1234").
// The data lines are the 69-column layout (trailing blanks and CR ignored); the modulo-10
// checksum (digits count their value, '-' counts 1) is checked. Alpha-5 catalogue numbers
// (first character a letter, I and O not used) read as A = 10 ... Z = 33 times 10,000.
// Every fault is an InputError "<file>:<line>: <what was wrong>" with the 1-based line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "propagators/sgp4.h"

namespace orvex {

struct TleReadOptions {
    // Only the sets with these catalogue numbers are returned (all are still checked);
    // empty: every set.
    std::vector<int> catalog_numbers;
    bool check_checksums = true;
    size_t max_file_bytes = size_t{512} << 20;
    size_t max_line_length = 256;
};

std::vector<ElementSet> ReadTleFile(const std::string& path, const TleReadOptions& options = {});
std::vector<ElementSet> ReadTleText(std::string_view text, std::string_view file_name_for_messages,
                                    const TleReadOptions& options = {});

}  // namespace orvex
