#pragma once
// Composes one output line on the stack: fields of text and number text joined by a
// separator, spilling to the heap only for an unusually long line.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "automation/convert.h"
#include "moorix/text_file.h"

namespace moorix {

// The decimal separator of the regional settings, which number text follows.
inline char DecimalSeparator() {
    return automation::GetRegionalSettings().decimal_separator;
}

// The eight decimal digits of value (below 10^8), one a byte, the first digit in the lowest
// byte: two four-digit halves, then two-digit pairs, then digits, split in parallel lanes.
inline uint64_t EightDigits(uint64_t value) {
    const uint64_t halves = value / 10000 | (value % 10000) << 32;
    const uint64_t hundreds = (halves * 5243) >> 19 & 0x0000007F0000007Full;
    const uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const uint64_t tens = (pairs * 103) >> 10 & 0x000F000F000F000Full;
    return tens | (pairs - tens * 10) << 8;
}

// Number text of a double from 1e-4 up to 1e15, the range written without an exponent: the
// exact value taken to 15 significant digits (exact halves away from zero), without trailing
// zeros, with the given decimal separator, as the runtime's number text writes it, but in
// integer arithmetic. Returns 0 for any other value; the caller then uses the runtime's number text.
// Writes up to 32 bytes at out (31 for a positive value), also beyond the text it returns.
inline std::size_t FastNumberText(double value, char* out, char decimal) {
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
    constexpr uint64_t kLow = 100000000000000ull;    // 10^14: the smallest 15-digit integer
    constexpr uint64_t kHigh = 1000000000000000ull;  // 10^15
    const double magnitude = value < 0 ? -value : value;
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) return 0;
    // magnitude = m / 2^shift exactly
    const auto bits = std::bit_cast<uint64_t>(magnitude);
    const int e2 = static_cast<int>(bits >> 52) - 1023;
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int shift = 52 - e2;
    // The decimal exponent: floor(e2 log10 2) is the true one or one too small; a comparison
    // with the next power settles it without a branch (the loop below catches the rare
    // value within a binary unit of a power of ten).
    static constexpr double kPowers[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2,
                                         1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9, 1e10,
                                         1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    int exp10 = (e2 * 78913) >> 18;  // from -5 to 14 in this range
    exp10 += magnitude >= kPowers[exp10 + 6];
    uint64_t digits = 0;
    for (;;) {
        const int k = 14 - exp10;
        if (k < 0 || k > 19) return 0;
        const Wide scaled = Wide{m} * kPow10[k];
        auto whole = static_cast<uint64_t>(scaled >> shift);
        if (whole >= kHigh) {
            ++exp10;
            continue;
        }
        const Wide rest = scaled & ((Wide{1} << shift) - 1);
        const Wide half = Wide{1} << (shift - 1);
        if (rest >= half) ++whole;  // an exact half rounds away from zero
        if (whole == kHigh) {  // rounded up into the next decade
            whole = kLow;
            ++exp10;
        }
        digits = whole;
        break;
    }
    if (exp10 > 14) return 0;  // exponent form
    // The fifteen digits, one a byte, the first in the lowest: the last seven of a first
    // eight-digit group, then eight more. Zero digits are zero bytes until the '0's are
    // added, and the last digits are the most significant bytes.
    static_assert(std::endian::native == std::endian::little, "digits are laid out in words");
    const uint64_t first = EightDigits(digits / 100000000);
    const uint64_t second = EightDigits(digits % 100000000);
    const int count =
        15 - (second != 0 ? std::countl_zero(second) / 8 : 8 + std::countl_zero(first) / 8);
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    char group[32] = {};
    const uint64_t words[2] = {first + kZeros, second + kZeros};
    std::memcpy(group, words, sizeof words);
    const char* text = group + 1;
    // Fixed-size copies (each 16 bytes) keep the layout free of branches on the length; they
    // write past the text's end, within the 32 bytes the caller provides.
    char* p = out;
    if (value < 0) *p++ = '-';
    if (exp10 < 0) {
        const char lead[5] = {'0', decimal, '0', '0', '0'};
        std::memcpy(p, lead, sizeof lead);
        std::memcpy(p + 1 - exp10, text, 16);
        p += 1 - exp10 + count;
    } else {
        const int before = exp10 + 1;
        std::memcpy(p, text, 16);
        if (count > before) {
            p[before] = decimal;
            std::memcpy(p + before + 1, text + before, 16);
            p += count + 1;
        } else {
            p += before;
        }
    }
    return static_cast<std::size_t>(p - out);
}

// Number texts of the magnitudes written lately, so that a value that stands in several
// lines of a step (a distance in the record and trace lines, a rate, the X distance of each
// axis) is turned into text once. The texts kept are those of one decimal separator.
class NumberMemo {
  public:
    // Writes the number text of value at out (room for 32 bytes) with the decimal separator
    // of the regional settings, given as decimal; returns its size.
    std::size_t Write(double value, char* out, char decimal) {
        if (value == 0) {  // also negative zero
            *out = '0';
            return 1;
        }
        if (decimal != decimal_) {  // the settings changed: the kept texts are stale
            for (Entry& e : entries_) e.size = 0;
            decimal_ = decimal;
        }
        char* p = out;
        if (value < 0) *p++ = '-';
        const double magnitude = value < 0 ? -value : value;
        const auto bits = std::bit_cast<uint64_t>(magnitude);
        Entry& e = entries_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
        if (e.size == 0 || e.key != bits) {
            // Written in place (31 bytes at most for a magnitude), then kept.
            std::size_t size = FastNumberText(magnitude, p, decimal);
            if (size == 0) {
                char text[LineBuilderRoom];
                size = automation::NumberTextTo(magnitude, text);
                std::memcpy(p, text, size);
            }
            if (size <= sizeof e.text) {  // a longer one is not kept
                std::memcpy(e.text, p, size);
                e.key = bits;
                e.size = static_cast<uint8_t>(size);
            }
            return static_cast<std::size_t>(p - out) + size;
        }
        std::memcpy(p, e.text, sizeof e.text);  // a fixed size copies quickest
        return static_cast<std::size_t>(p - out) + e.size;
    }

  private:
    static constexpr std::size_t LineBuilderRoom = 32;
    static constexpr int kBits = 4;
    struct Entry {
        uint64_t key = 0;
        uint8_t size = 0;  // 0: empty
        char text[23] = {};
    };
    Entry entries_[1 << kBits];
    char decimal_ = '.';
};

// Writes fields joined by a separator at a cursor. The caller provides the room: the texts'
// sizes, one byte a separator and kNumberRoom a number.
class LineBuilder {
  public:
    static constexpr std::size_t kNumberRoom = 32;

    LineBuilder(char* out, char separator, NumberMemo* memo = nullptr)
        : begin_(out),
          cursor_(out),
          separator_(separator),
          decimal_(DecimalSeparator()),
          memo_(memo) {}

    LineBuilder& Field(std::string_view text) {
        Separate();
        std::memcpy(cursor_, text.data(), text.size());
        cursor_ += text.size();
        return *this;
    }
    LineBuilder& Field(double value) {
        Separate();
        if (memo_) {
            cursor_ += memo_->Write(value, cursor_, decimal_);
            return *this;
        }
        if (value == 0) {  // also negative zero
            *cursor_++ = '0';
            return *this;
        }
        std::size_t size = FastNumberText(value, cursor_, decimal_);
        if (size == 0) size = automation::NumberTextTo(value, cursor_);
        cursor_ += size;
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
    NumberMemo* memo_;
};

// Composes one line of at most max_size bytes straight into a writer's buffer.
template <class Fill>
void WriteFields(LineFileWriter& writer, std::size_t max_size, char separator, Fill&& fill,
                 NumberMemo* memo = nullptr) {
    LineBuilder line(writer.BeginLine(max_size), separator, memo);
    fill(line);
    writer.EndLine(line.End());
}

}  // namespace moorix
