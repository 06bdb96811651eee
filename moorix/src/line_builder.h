#pragma once
// Composes output lines straight into a writer's buffer: fields of text and number text joined
// by a separator. Number text is made in integer arithmetic and kept for values that recur.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "automation/convert.h"
#include "fifteen_digits.h"
#include "moorix/text_file.h"

namespace moorix {

// The decimal separator of the regional settings, which number text follows.
inline char DecimalSeparator() {
    return automation::GetRegionalSettings().decimal_separator;
}

#if !defined(__SSE2__)
// The eight decimal digits of value (below 10^8), one a byte, the first digit in the lowest
// byte: two four-digit halves, then two-digit pairs, then digits, split in parallel lanes.
inline uint64_t EightDigits(uint64_t value) {
    const uint64_t halves = value / 10000 | (value % 10000) << 32;
    const uint64_t hundreds = (halves * 5243) >> 19 & 0x0000007F0000007Full;
    const uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const uint64_t tens = (pairs * 103) >> 10 & 0x000F000F000F000Full;
    return tens | (pairs - tens * 10) << 8;
}
#endif

// Sixteen bytes of text, kept in a register until stored.
#if defined(__SSE2__)
using TextChunk = __m128i;
inline void StoreChunk(char* out, TextChunk chunk) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
}
#else
struct TextChunk {
    uint64_t low, high;
};
inline void StoreChunk(char* out, TextChunk chunk) {
    std::memcpy(out, &chunk.low, 8);
    std::memcpy(out + 8, &chunk.high, 8);
}
#endif

// The fifteen digits of an integer from 10^14 up to 10^15, given as its first seven digits and
// its last eight, as characters, one a byte, the first in the lowest byte; the sixteenth byte
// is '0'. Sets count to how many digits stand before the trailing zeros.
[[gnu::always_inline]] inline TextChunk FifteenDigits(uint32_t first, uint32_t second, int& count) {
    static_assert(std::endian::native == std::endian::little, "digits are laid out in words");
#if defined(__SSE2__)
    // Both eight-digit groups at once (the first with a leading zero): each group's halves
    // abcd and efgh, each half four times in 16-bit lanes, divided by 1000, 100, 10 and 1 by
    // multiplying (exact below 10^4), and each quotient less ten times the one before it.
    // Both below 2^32: moved into the lanes' low halves from registers, not through memory.
    const __m128i groups = _mm_unpacklo_epi64(_mm_cvtsi32_si128(static_cast<int>(first)),
                                              _mm_cvtsi32_si128(static_cast<int>(second)));
    const __m128i abcd = _mm_srli_epi64(_mm_mul_epu32(groups, _mm_set1_epi32(0x68DB8BAD)), 44);
    const __m128i efgh = _mm_sub_epi32(groups, _mm_mul_epu32(abcd, _mm_set1_epi32(10000)));
    // 16-bit lanes: first's abcd and efgh, then second's, times 4 for the multipliers' scale.
    const __m128i halves = _mm_slli_epi16(
        _mm_unpacklo_epi32(_mm_unpacklo_epi16(abcd, efgh), _mm_unpackhi_epi16(abcd, efgh)), 2);
    const __m128i pairs = _mm_unpacklo_epi16(halves, halves);
    const __m128i divide = _mm_set_epi16(-32768, 13108, 5243, 8389, -32768, 13108, 5243, 8389);
    const __m128i scale = _mm_set_epi16(-32768, 8192, 2048, 128, -32768, 8192, 2048, 128);
    auto split = [&](__m128i four_times) {
        const __m128i quotients = _mm_mulhi_epu16(_mm_mulhi_epu16(four_times, divide), scale);
        return _mm_sub_epi16(quotients,
                             _mm_slli_epi64(_mm_mullo_epi16(quotients, _mm_set1_epi16(10)), 16));
    };
    const __m128i digit_values =
        _mm_srli_si128(_mm_packus_epi16(split(_mm_unpacklo_epi32(pairs, pairs)),
                                        split(_mm_unpackhi_epi32(pairs, pairs))),
                       1);
    const auto zero_digits =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(digit_values, _mm_setzero_si128())));
    count = 32 - std::countl_zero(~zero_digits & 0x7FFFu);  // the first digit is never zero
    return _mm_add_epi8(digit_values, _mm_set1_epi8('0'));
#else
    const uint64_t a = EightDigits(first);
    const uint64_t b = EightDigits(second);
    // Digits are still 0 to 9 here, so the trailing zeros are zero bytes.
    count = 15 - (b != 0 ? std::countl_zero(b) / 8 : 8 + std::countl_zero(a) / 8);
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    return TextChunk{(a >> 8 | b << 56) + kZeros, (b >> 8) + kZeros};
#endif
}

// The text of a number as two overlapping chunks: the first at the start, the second at
// second_at; the text is the first size bytes. Made in registers and stored without a branch
// on the number's form, so that no store waits on a mispredicted branch and no byte is read
// back from memory just written.
struct NumberLayout {
    TextChunk first;
    TextChunk second;
    std::size_t second_at;  // at most 5
    std::size_t size;       // at most 20
};

// Stores a layout at out: 21 bytes, also beyond the text.
[[gnu::always_inline]] inline void StoreLayout(const NumberLayout& text, char* out) {
    StoreChunk(out, text.first);
    StoreChunk(out + text.second_at, text.second);
}

// Number text of a magnitude from 1e-4 up to 1e15, the range written without an exponent:
// the exact value taken to 15 significant digits (exact halves away from zero), without
// trailing zeros, with the given decimal separator, as the runtime's number text writes it,
// but in integer arithmetic. Returns false for any other magnitude; the caller then uses the
// runtime's number text.
[[gnu::always_inline]] inline bool MagnitudeText(double magnitude, char decimal,
                                                 NumberLayout& text) {
    uint64_t digits = 0;
    uint32_t first = 0, second = 0;
    int exp10 = 0;
    if (!automation::detail::FifteenDigitGroups(magnitude, digits, first, second, exp10)) {
        return false;
    }
    int count;
    const TextChunk all = FifteenDigits(first, second, count);
    // From 1 on: the digits before the separator, the separator, the digits after it.
    // Below 1: "0", the separator and zeros, then the digits from byte lead on. The choice
    // is made with masks: a branch on it would often be mispredicted.
    const int whole_mask = -static_cast<int>(exp10 >= 0);  // all ones from 1 on
    const int before = exp10 + 1;  // 1 to 15 from 1 on: digits before the separator
    const int lead = 1 - exp10;    // 2 to 5 below 1: "0", the separator and the zeros
#if defined(__SSE2__)
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i point_at = _mm_set1_epi8(static_cast<char>(before));
    const __m128i kept = _mm_cmpgt_epi8(point_at, positions);  // the digits before it
    const __m128i point = _mm_cmpeq_epi8(point_at, positions);
    const __m128i decimal_bytes = _mm_set1_epi8(decimal);
    const __m128i with_point =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(all, kept), _mm_and_si128(point, decimal_bytes)),
                     _mm_andnot_si128(_mm_or_si128(kept, point), _mm_slli_si128(all, 1)));
    const __m128i zero_head = _mm_or_si128(
        _mm_andnot_si128(_mm_cmpeq_epi8(positions, _mm_set1_epi8(1)), _mm_set1_epi8('0')),
        _mm_and_si128(_mm_cmpeq_epi8(positions, _mm_set1_epi8(1)), decimal_bytes));
    const __m128i whole = _mm_set1_epi32(whole_mask);
    text.first = _mm_or_si128(_mm_and_si128(whole, with_point), _mm_andnot_si128(whole, zero_head));
    text.second = _mm_or_si128(_mm_and_si128(whole, with_point), _mm_andnot_si128(whole, all));
#else
    const Wide digits_text = Wide{all.high} << 64 | all.low;
    const Wide kept = (Wide{1} << (8 * (before & whole_mask))) - 1;
    const Wide with_point = (digits_text & kept) |
                            Wide{static_cast<uint8_t>(decimal)} << (8 * (before & whole_mask)) |
                            (digits_text & ~kept) << 8;
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    const uint64_t zero_head =
        (kZeros & ~uint64_t{0xFF00}) | uint64_t{static_cast<uint8_t>(decimal)} << 8;
    const auto whole = static_cast<uint64_t>(static_cast<int64_t>(whole_mask));
    const auto with_point_low = static_cast<uint64_t>(with_point);
    const auto with_point_high = static_cast<uint64_t>(with_point >> 64);
    text.first = {(with_point_low & whole) | (zero_head & ~whole),
                  (with_point_high & whole) | (kZeros & ~whole)};
    text.second = {(with_point_low & whole) | (all.low & ~whole),
                   (with_point_high & whole) | (all.high & ~whole)};
#endif
    text.second_at = static_cast<std::size_t>(lead & ~whole_mask);
    const int fraction_size = lead + count;
    const int whole_size = before + (count > before) * (count + 1 - before);
    text.size =
        static_cast<std::size_t>(fraction_size + ((whole_size - fraction_size) & whole_mask));
    return true;
}

// Number text of a double as MagnitudeText gives it, with a leading '-' for a negative value.
// Returns 0 where MagnitudeText fails. Writes up to 22 bytes at out, also beyond the text.
[[gnu::always_inline]] inline std::size_t FastNumberText(double value, char* out, char decimal) {
    NumberLayout text;
    if (!MagnitudeText(value < 0 ? -value : value, decimal, text)) return 0;
    const bool negative = value < 0;
    *out = '-';
    StoreLayout(text, out + negative);
    return text.size + negative;
}

// The runtime's number text of value with the given decimal separator, written at out (room
// for 40 bytes); returns its size.
[[gnu::noinline]] inline std::size_t WriteNumberText(double value, char* out, char decimal) {
    if (value == 0) {  // also negative zero
        *out = '0';
        return 1;
    }
    const std::size_t size = FastNumberText(value, out, decimal);
    return size != 0 ? size : automation::NumberTextTo(value, out);
}

// The number text a field wrote last, written again while the field's value keeps its
// magnitude: a field mostly repeats its value of the line before, or the value of a field of
// another line of the step that writes through the same kept number (a distance in the record
// and trace lines, a rate, the X distance of each axis). A comparison of the magnitude's bits
// instead of a search, and the text copied as one block.
class KeptNumber {
  public:
    // The most a number writes at out: a sign and a block of 32 bytes, also beyond the text.
    static constexpr std::size_t kRoom = 33;

    // Writes the number text of value at out with the given decimal separator, the one of
    // the regional settings; returns the end of the text.
    [[gnu::always_inline]] char* Write(double value, char* out, char decimal) {
        if (value == 0) {  // also negative zero
            *out = '0';
            return out + 1;
        }
        const bool negative = value < 0;
        const double magnitude = negative ? -value : value;
        const auto bits = std::bit_cast<uint64_t>(magnitude);
        *out = '-';
        out += negative;
        // bits_ is 0 until a text is kept: a zero magnitude is written above.
        if (bits != bits_ || decimal != decimal_) [[unlikely]] {
            return Keep(magnitude, out, decimal);
        }
        std::memcpy(out, text_, sizeof text_);
        return out + size_;
    }

  private:
    // Makes, keeps and writes the text of a magnitude other than the one kept.
    [[gnu::noinline]] char* Keep(double magnitude, char* out, char decimal) {
        bits_ = std::bit_cast<uint64_t>(magnitude);
        decimal_ = decimal;
        NumberLayout text;
        if (MagnitudeText(magnitude, decimal, text)) {
            // Stored from the registers at both places: bytes read back from the two
            // overlapping stores would wait for them to reach the cache.
            StoreLayout(text, text_);
            StoreLayout(text, out);
            size_ = static_cast<uint32_t>(text.size);
            return out + text.size;
        }
        size_ = static_cast<uint32_t>(automation::NumberTextTo(magnitude, text_));
        std::memcpy(out, text_, sizeof text_);
        return out + size_;
    }

    uint64_t bits_ = 0;  // of the magnitude whose text is kept; 0: none kept
    uint32_t size_ = 0;
    char decimal_ = 0;
    char text_[32] = {};  // the room NumberTextTo asks for
};

// Writes a small integer at out (room for 8 bytes); returns the end of its text.
[[gnu::always_inline]] inline char* WriteInteger(int16_t value, char* out) {
    if (static_cast<uint16_t>(value) < 10) {  // the engine indexes
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    return std::to_chars(out, out + 8, value).ptr;
}

// Writes fields joined by a separator at a cursor. The caller provides the room: the texts'
// sizes, one byte a separator and kNumberRoom a number.
class LineBuilder {
  public:
    static constexpr std::size_t kNumberRoom = 40;

    LineBuilder(char* out, char separator)
        : begin_(out), cursor_(out), separator_(separator), decimal_(DecimalSeparator()) {}

    LineBuilder& Field(std::string_view text) {
        Separate();
        std::memcpy(cursor_, text.data(), text.size());
        cursor_ += text.size();
        return *this;
    }
    // A text followed by readable bytes up to 32 from its start: one of at most 32 bytes is
    // copied as a block of 32, which the room of a number covers.
    LineBuilder& PaddedField(std::string_view text) {
        if (text.size() > 32) [[unlikely]]
            return Field(text);
        Separate();
        std::memcpy(cursor_, text.data(), 32);
        cursor_ += text.size();
        return *this;
    }
    LineBuilder& Field(double value) {
        Separate();
        cursor_ += WriteNumberText(value, cursor_, decimal_);
        return *this;
    }
    LineBuilder& Field(int16_t value) {
        Separate();
        cursor_ = std::to_chars(cursor_, cursor_ + 8, value).ptr;
        return *this;
    }

    char* End() const { return cursor_; }
    std::string_view View() const {
        return std::string_view(begin_, static_cast<std::size_t>(cursor_ - begin_));
    }

  private:
    void Separate() {
        if (!first_) *cursor_++ = separator_;
        first_ = false;
    }

    char* begin_;
    char* cursor_;
    char separator_;
    char decimal_;  // of the regional settings when the line was begun
    bool first_ = true;
};

// What the controller's step lines keep from one line to the next.
struct StepTexts {
    // The numbers of the step lines, one for each quantity, shared by the fields that write
    // it: the record lines' distances and rates are those of the trace line's axis, their X
    // rate is the trace line's of the step before.
    KeptNumber epoch;
    KeptNumber x_distance, x_rate, x_result;
    KeptNumber y_distance, y_rate, y_result;
    KeptNumber z_distance, z_rate, z_result;
    KeptNumber yz_alignment;
    // The ends of an engine's articulation lines after the epoch's part ("\t", the engine's
    // name, "\tSize\t", the last and the new size) for the sizes a line has, 0 and 0.5, made
    // for the separator they were made with.
    struct ArticulationEnds {
        static constexpr std::size_t kRoom = 32;  // the longest is 19 bytes
        struct End {
            std::size_t size = 0;
            char text[kRoom] = {};
        };
        char decimal = 0;  // 0: none made yet
        End ends[2][2];    // [last size is 0.5][new size is 0.5]
    };
    ArticulationEnds articulation_ends[6];
};

// Composes one line of at most max_size bytes straight into a writer's buffer.
template <class Fill>
void WriteFields(LineFileWriter& writer, std::size_t max_size, char separator, Fill&& fill) {
    LineBuilder line(writer.BeginLine(max_size), separator);
    fill(line);
    writer.EndLine(line.End());
}

}  // namespace moorix
