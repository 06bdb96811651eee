#pragma once
// The fifteen significant digits of a double as one integer, in integer arithmetic: shared by
// the runtime's number text and Moorix's line writer. Not part of the interface.
#include <bit>
#include <cstdint>

namespace automation::detail {

// For a magnitude from 1e-4 up to 1e15 (the range number text writes without an exponent):
// the exact value rounded to 15 significant digits, an exact half away from zero, as an
// integer from 10^14 up to 10^15, and the decimal exponent of its first digit. False for any
// other magnitude, and when the rounding reaches 10^15 (the exponent form).
[[gnu::always_inline]] inline bool FifteenDigitInteger(double magnitude, uint64_t& digits,
                                                       int& exp10) {
    __extension__ using Wide = unsigned __int128;
    static constexpr uint64_t kPow10[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull,
                                          10000000000000000000ull};
    // The nearest doubles of the powers of ten; those below 1 lie above the true powers, so a
    // magnitude at or above one is at or above its power.
    static constexpr double kPowers[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2,
                                         1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9, 1e10,
                                         1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    constexpr uint64_t kLow = 100000000000000ull;    // 10^14: the smallest 15-digit integer
    constexpr uint64_t kHigh = 1000000000000000ull;  // 10^15
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
    // magnitude = m / 2^shift exactly, shift from 3 to 66
    const auto bits = std::bit_cast<uint64_t>(magnitude);
    const int e2 = static_cast<int>(bits >> 52) - 1023;
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int shift = 52 - e2;
    // floor(e2 log10 2) is the decimal exponent or one too small; the next power settles it.
    exp10 = (e2 * 78913) >> 18;  // from -5 to 14 in this range
    exp10 += magnitude >= kPowers[exp10 + 6];
    // magnitude 10^(14 - exp10), rounded on the first bit cut off.
    const Wide scaled = Wide{m} * kPow10[14 - exp10];
    digits = static_cast<uint64_t>(scaled >> (shift - 1));
    digits = (digits >> 1) + (digits & 1);
    if (digits >= kHigh) {  // rounded up into the next decade
        digits = kLow;
        ++exp10;
        if (exp10 > 14) return false;  // exponent form
    }
    return digits >= kLow;  // always: the exponent is exact
}

}  // namespace automation::detail
