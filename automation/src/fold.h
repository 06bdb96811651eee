#pragma once
// Folding letter case eight characters at a time, for the runtime's key handling.
#include <bit>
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
// Character k lies in bits 8k to 8k + 7 of a short word. A short word is read as overlapping
// pieces, never as single stores read back whole (which stalls the load).
inline uint64_t LoadWord(const char* p, std::size_t n) {
    uint64_t word = 0;
    if (n >= 8) {
        std::memcpy(&word, p, 8);
        return word;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 4) {
            uint32_t low = 0;
            uint32_t high = 0;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + n - 4, 4);
            return low | (uint64_t{high} << (8 * (n - 4)));
        }
        if (n > 0) {
            return bytes[0] | (uint64_t{bytes[n / 2]} << (8 * (n / 2))) |
                   (uint64_t{bytes[n - 1]} << (8 * (n - 1)));
        }
        return 0;
    }
    for (std::size_t k = 0; k < n; ++k) word |= uint64_t{bytes[k]} << (8 * k);
    return word;
}

// Writes the first n characters (at most eight) of a word read by LoadWord back to p.
inline void StoreWord(char* p, uint64_t word, std::size_t n) {
    if (n >= 8) {
        std::memcpy(p, &word, 8);
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 4) {
            const auto low = static_cast<uint32_t>(word);
            const auto high = static_cast<uint32_t>(word >> (8 * (n - 4)));
            std::memcpy(p, &low, 4);
            std::memcpy(p + n - 4, &high, 4);
            return;
        }
    }
    for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<char>(word >> (8 * k));
}

}  // namespace automation::detail
