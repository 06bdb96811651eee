#pragma once
// Folding letter case eight characters at a time, for the runtime's key handling.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace automation::detail {

// Eight characters with their capitals folded to lower case, without branches.
inline uint64_t FoldWord(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    // Per character: the high bit set when it lies in 'A'..'Z' (and is 7-bit).
    const uint64_t low7 = word & ~kHigh;
    const uint64_t above_z = low7 + kOnes * (0x7F - 'Z');
    const uint64_t from_a = low7 + kOnes * (0x80 - 'A');
    const uint64_t upper = (from_a ^ above_z) & ~word & kHigh;
    return word | (upper >> 2);  // sets the 0x20 bit of the capitals
}

// The characters from p on, at most eight (n), as one word; missing characters are zero.
inline uint64_t LoadWord(const char* p, std::size_t n) {
    uint64_t word = 0;
    std::memcpy(&word, p, n < 8 ? n : 8);
    return word;
}

}  // namespace automation::detail
