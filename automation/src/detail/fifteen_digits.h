#pragma once
// The fifteen significant digits of a double as one integer, in integer arithmetic: shared by
// the runtime's number text and Moorix's line writer (through automation_detail). Not part of
// the interface, never installed.
#include <bit>
#include <cstdint>

namespace automation::detail {

__extension__ using FifteenDigitsWide = unsigned __int128;

// For each binary exponent of the range 1e-4 up to 1e15 (2^-14 up to 2^49): the decimal
// exponent of a magnitude of that binary exponent, and the factors that bring it to fifteen
// digits. A binary octave holds at most one power of ten; a magnitude whose significand m
// (from 2^52 up to 2^53) is at or above `threshold` lies at or above it and has the larger
// exponent. A magnitude is m / 2^(52 - e2); each factor is a power of ten times 2^(13 + e2),
// so that the high word of m times the factor is twice the magnitude times the power, cut to
// an integer, whatever the octave: no shift by a variable count. Worked out exactly at compile
// time, so that the exponent follows from an integer comparison, and the factors from a table
// read that depends only on the binary exponent.
struct FifteenDigitsOctave {
    uint64_t threshold;       // the smallest significand at or above the octave's power of ten
    uint64_t scale;           // 10^(14 - exp10) * 2^(13 + e2), below the threshold
    uint64_t scale_at;        // 10^(13 - exp10) * 2^(13 + e2), at or above it
    uint64_t group_scale;     // 10^(6 - exp10) * 2^(13 + e2) below it; 0 where 6 < exp10
    uint64_t group_scale_at;  // 10^(5 - exp10) * 2^(13 + e2) at or above it; 0 where 5 < exp10
    int32_t exp10;            // the decimal exponent below the threshold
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
    // 10^p * 2^(13 + e2), exactly: 2^-1 (the lowest octave) halves a power from 10 on. The
    // products stay below 2^64, or the table fails to compile.
    auto factor = [&](int p) -> uint64_t {
        if (p < 0) return 0;
        const Wide f = 13 + e2 >= 0 ? Wide{pow10[p]} << (13 + e2) : Wide{pow10[p]} >> 1;
        if (f >> 64 != 0 || (13 + e2 < 0 && pow10[p] % 2 != 0)) throw "factor out of range";
        return static_cast<uint64_t>(f);
    };
    return {limit, factor(14 - k), factor(13 - k), factor(6 - k), factor(5 - k), k};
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

// The high word of a times b.
[[gnu::always_inline]] inline uint64_t FifteenDigitsHigh(uint64_t a, uint64_t b) {
    return static_cast<uint64_t>((FifteenDigitsWide{a} * b) >> 64);
}

// For a magnitude from 1e-4 up to 1e15 (the range number text writes without an exponent):
// the exact value rounded to 15 significant digits, an exact half away from zero, as an
// integer from 10^14 up to 10^15, its first seven digits and last eight as two integers, and
// the decimal exponent of its first digit. False for any other magnitude, and when the
// rounding reaches 10^15 (the exponent form).
[[gnu::always_inline]] inline bool FifteenDigitGroups(double magnitude, uint64_t& digits,
                                                      uint32_t& first, uint32_t& second,
                                                      int& exp10) {
    constexpr uint64_t kLow = 100000000000000ull;    // 10^14: the smallest 15-digit integer
    constexpr uint64_t kHigh = 1000000000000000ull;  // 10^15
    constexpr uint64_t kGroup = 100000000;           // 10^8: the last eight digits' unit
    // The range as the bits of non-negative doubles, which order as the values do; a
    // negative value or a NaN lies outside it.
    constexpr uint64_t kFirstBits = std::bit_cast<uint64_t>(1e-4);
    constexpr uint64_t kEndBits = std::bit_cast<uint64_t>(1e15);
    const auto bits = std::bit_cast<uint64_t>(magnitude);
    if (bits - kFirstBits >= kEndBits - kFirstBits) return false;
    const int e2 = static_cast<int>(bits >> 52) - 1023;
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const FifteenDigitsOctave& octave = kFifteenDigitsOctaves.octave[e2 - kFifteenDigitsLowOctave];
    const bool above = m >= octave.threshold;
    exp10 = octave.exp10 + above;  // from -4 to 14 in this range
    // Twice the magnitude times 10^(14 - exp10), rounded on its last bit.
    const uint64_t twice = FifteenDigitsHigh(m, above ? octave.scale_at : octave.scale);
    digits = (twice >> 1) + (twice & 1);
    if (digits >= kHigh) [[unlikely]] {  // rounded up into the next decade
        digits = kLow;
        ++exp10;
        first = static_cast<uint32_t>(kLow / kGroup);
        second = 0;
        return exp10 <= 14;  // beyond: the exponent form
    }
    // The first seven digits from the magnitude itself, beside the digits rather than after
    // them: the magnitude times 10^(6 - exp10) cut to an integer, one less than the digits'
    // first seven where the rounding carried into them.
    const uint64_t group_scale = above ? octave.group_scale_at : octave.group_scale;
    if (group_scale == 0) [[unlikely]] {  // from 10^7 on
        first = static_cast<uint32_t>(digits / kGroup);
        second = static_cast<uint32_t>(digits % kGroup);
        return true;
    }
    const uint64_t cut = FifteenDigitsHigh(m, group_scale) >> 1;
    const uint64_t rest = digits - cut * kGroup;
    const bool carried = rest >= kGroup;
    first = static_cast<uint32_t>(cut + carried);
    second = static_cast<uint32_t>(rest - (carried ? kGroup : 0));
    return true;
}

// FifteenDigitGroups without the groups.
[[gnu::always_inline]] inline bool FifteenDigitInteger(double magnitude, uint64_t& digits,
                                                       int& exp10) {
    uint32_t first = 0, second = 0;
    return FifteenDigitGroups(magnitude, digits, first, second, exp10);
}

}  // namespace automation::detail
