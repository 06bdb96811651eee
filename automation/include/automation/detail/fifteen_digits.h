#pragma once
// The fifteen significant digits of a double as one integer, in integer arithmetic: shared by
// the runtime's number text and Moorix's line writer. Not part of the interface.
#include <bit>
#include <cstdint>

namespace automation::detail {

__extension__ using FifteenDigitsWide = unsigned __int128;

// For each binary exponent of the range 1e-4 up to 1e15 (2^-14 up to 2^49): the decimal
// exponent of a magnitude of that binary exponent, and the power of ten that brings it to
// fifteen digits. A binary octave holds at most one power of ten; a magnitude whose
// significand (from 2^52 up to 2^53) is at or above `threshold` lies at or above it and has
// the larger exponent. Worked out exactly at compile time, so that the exponent follows from
// an integer comparison instead of a comparison of doubles, and the power from a table read
// that depends only on the binary exponent.
struct FifteenDigitsOctave {
    uint64_t threshold;  // the smallest significand at or above the octave's power of ten
    uint64_t scale;      // 10^(14 - exp10) below the threshold
    uint64_t scale_at;   // 10^(13 - exp10) at or above it
    int32_t exp10;       // the decimal exponent below the threshold
};

constexpr int kFifteenDigitsLowOctave = -14;  // 2^-14 < 1e-4
constexpr int kFifteenDigitsHighOctave = 49;  // 1e15 < 2^50

constexpr FifteenDigitsOctave FifteenDigitsOctaveOf(int e2) {
    using Wide = FifteenDigitsWide;
    uint64_t pow10[20] = {};
    pow10[0] = 1;
    for (int i = 1; i < 20; ++i) pow10[i] = pow10[i - 1] * 10;
    // The largest power of ten not above 2^e2, exactly: 10^k <= 2^e2 < 10^(k+1).
    // Compared as 10^k * 2^a <= 2^b with integers small enough for 128 bits.
    auto at_or_below = [&](int k, int e) {  // 10^k <= 2^e
        if (k >= 0 && e >= 0) return Wide{pow10[k]} <= (Wide{1} << e);
        if (k >= 0) return (Wide{pow10[k]} << -e) <= 1;  // e < 0: 10^k * 2^-e <= 1
        if (e >= 0) return true;                         // 10^k < 1 <= 2^e
        return (Wide{1} << -e) <= Wide{pow10[-k]};       // 2^-e <= 10^-k
    };
    int k = -6;
    while (at_or_below(k + 1, e2)) ++k;
    // The next power 10^(k+1) lies in the octave when it is below 2^(e2+1); the significand
    // m of a magnitude m * 2^(e2-52) reaches it from ceil(10^(k+1) * 2^(52-e2)).
    const int next = k + 1;
    const int shift = 52 - e2;  // from 3 to 66
    Wide threshold = 0;
    if (next >= 0) {
        threshold = Wide{pow10[next]} << shift;  // below 2^53 when in the octave
    } else {
        const Wide numerator = Wide{1} << shift;
        const Wide divisor = pow10[-next];
        threshold = numerator / divisor + (numerator % divisor != 0);
    }
    const uint64_t never = uint64_t{1} << 53;
    const auto limit = threshold < never ? static_cast<uint64_t>(threshold) : never;
    return {limit, pow10[14 - k], 14 - k - 1 >= 0 ? pow10[14 - k - 1] : 0, k};
}

struct FifteenDigitsOctaves {
    FifteenDigitsOctave octave[kFifteenDigitsHighOctave - kFifteenDigitsLowOctave + 1];
};

constexpr FifteenDigitsOctaves MakeFifteenDigitsOctaves() {
    FifteenDigitsOctaves table{};
    for (int e2 = kFifteenDigitsLowOctave; e2 <= kFifteenDigitsHighOctave; ++e2) {
        table.octave[e2 - kFifteenDigitsLowOctave] = FifteenDigitsOctaveOf(e2);
    }
    return table;
}

inline constexpr FifteenDigitsOctaves kFifteenDigitsOctaves = MakeFifteenDigitsOctaves();

// For a magnitude from 1e-4 up to 1e15 (the range number text writes without an exponent):
// the exact value rounded to 15 significant digits, an exact half away from zero, as an
// integer from 10^14 up to 10^15, and the decimal exponent of its first digit. False for any
// other magnitude, and when the rounding reaches 10^15 (the exponent form).
[[gnu::always_inline]] inline bool FifteenDigitInteger(double magnitude, uint64_t& digits,
                                                       int& exp10) {
    constexpr uint64_t kLow = 100000000000000ull;    // 10^14: the smallest 15-digit integer
    constexpr uint64_t kHigh = 1000000000000000ull;  // 10^15
    // The range as the bits of non-negative doubles, which order as the values do; a
    // negative value or a NaN lies outside it.
    constexpr uint64_t kFirstBits = std::bit_cast<uint64_t>(1e-4);
    constexpr uint64_t kEndBits = std::bit_cast<uint64_t>(1e15);
    const auto bits = std::bit_cast<uint64_t>(magnitude);
    if (bits - kFirstBits >= kEndBits - kFirstBits) return false;
    // magnitude = m / 2^shift exactly, shift from 3 to 66
    const int e2 = static_cast<int>(bits >> 52) - 1023;
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int shift = 52 - e2;
    const FifteenDigitsOctave& octave = kFifteenDigitsOctaves.octave[e2 - kFifteenDigitsLowOctave];
    const bool above = m >= octave.threshold;
    exp10 = octave.exp10 + above;  // from -4 to 14 in this range
    // magnitude 10^(14 - exp10), rounded on the first bit cut off.
    const FifteenDigitsWide scaled =
        FifteenDigitsWide{m} * (above ? octave.scale_at : octave.scale);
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
