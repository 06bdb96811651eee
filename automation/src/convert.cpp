#include "automation/convert.h"

#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

#include "automation/error.h"
#include "automation/object.h"
#include "automation/services.h"
#include "fifteen_digits.h"

namespace automation {

namespace {

RegionalSettings g_settings;

[[noreturn]] void ThrowMismatch() {
    throw Error(ErrorCode::TypeMismatch);
}
[[noreturn]] void ThrowOverflow() {
    throw Error(ErrorCode::Overflow);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the blank that `p` starts with: an ASCII blank, or a Unicode space separator
// in UTF-8 (no-break space U+00A0, U+1680, U+2000-U+200A, U+202F, U+205F, ideographic space
// U+3000); else 0.
inline std::size_t BlankAt(const char* p, const char* end) {
    const auto b0 = static_cast<unsigned char>(*p);
    if (b0 > ' ' && b0 < 0xC2) return 0;  // most characters, at once
    if (IsBlank(*p)) return 1;
    if (b0 < 0xC2) return 0;
    const std::size_t left = static_cast<std::size_t>(end - p);
    const auto at = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    if (b0 == 0xC2) return left >= 2 && at(1) == 0xA0 ? 2 : 0;
    if (left < 3) return 0;
    if (b0 == 0xE1) return at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;
    if (b0 == 0xE2) {
        if (at(1) == 0x80) return at(2) >= 0x80 && (at(2) <= 0x8A || at(2) == 0xAF) ? 3 : 0;
        return at(1) == 0x81 && at(2) == 0x9F ? 3 : 0;
    }
    if (b0 == 0xE3) return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;
    return 0;
}
// The length of the blank that ends just before `end`, else 0.
inline std::size_t BlankBefore(const char* begin, const char* end) {
    if (end == begin) return 0;
    const auto last = static_cast<unsigned char>(end[-1]);
    if (last > ' ' && last < 0x80) return 0;  // most characters, at once
    if (IsBlank(end[-1])) return 1;
    if (last < 0x80) return 0;
    for (std::size_t length = 2; length <= 3; ++length) {
        if (static_cast<std::size_t>(end - begin) >= length &&
            BlankAt(end - length, end) == length) {
            return length;
        }
    }
    return 0;
}
inline const char* SkipBlanks(const char* p, const char* end) {
    for (std::size_t length; p < end && (length = BlankAt(p, end)) != 0;) p += length;
    return p;
}
inline const char* SkipBlanksBack(const char* begin, const char* end) {
    for (std::size_t length; (length = BlankBefore(begin, end)) != 0;) end -= length;
    return end;
}
bool IsDigitOf(char c, unsigned base) {
    const char l = FoldChar(c);
    return base == 16 ? IsDigit(l) || (l >= 'a' && l <= 'f') : l >= '0' && l <= '7';
}

// ---------------------------------------------------------------------------------------------
// Number text

// Writes `n` significant digits (no trailing zeros) with decimal exponent `exp` of the first in
// the runtime's form: exponent form below -4 or from `exp_limit` up.
std::size_t WriteDigits(bool negative, const char* digits, int n, int exp, int exp_limit,
                        char* out) {
    const char sep = g_settings.decimal_separator;
    char* o = out;
    if (negative) *o++ = '-';
    if (exp < -4 || exp >= exp_limit) {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = sep;
            std::memcpy(o, digits + 1, static_cast<std::size_t>(n - 1));
            o += n - 1;
        }
        *o++ = 'E';
        *o++ = exp < 0 ? '-' : '+';
        const int magnitude = exp < 0 ? -exp : exp;
        if (magnitude >= 100) *o++ = static_cast<char>('0' + magnitude / 100);
        *o++ = static_cast<char>('0' + magnitude / 10 % 10);
        *o++ = static_cast<char>('0' + magnitude % 10);
    } else if (exp >= 0) {
        const int whole = exp + 1;
        if (n <= whole) {
            std::memcpy(o, digits, static_cast<std::size_t>(n));
            o += n;
            for (int i = n; i < whole; ++i) *o++ = '0';
        } else {
            std::memcpy(o, digits, static_cast<std::size_t>(whole));
            o += whole;
            *o++ = sep;
            std::memcpy(o, digits + whole, static_cast<std::size_t>(n - whole));
            o += n - whole;
        }
    } else {
        *o++ = '0';
        *o++ = sep;
        for (int i = -1; i > exp; --i) *o++ = '0';
        std::memcpy(o, digits, static_cast<std::size_t>(n));
        o += n;
    }
    return static_cast<std::size_t>(o - out);
}

// Whether `value` (positive) is exactly the decimal N * 10^e, N having `count` digits.
template <class Float>
bool IsExactDecimal(Float value, const char* digits, int count, int e) {
    constexpr int kMantissa = std::numeric_limits<Float>::digits;
    // N * 10^e is a multiple of 2^e: so must the value be, whose lowest set bit is at 2^low.
    // This settles nearly every value before any arithmetic on the digits.
    using Bits = std::conditional_t<sizeof(Float) == 8, uint64_t, uint32_t>;
    const auto bits = std::bit_cast<Bits>(value);
    constexpr int kFraction = kMantissa - 1;
    const auto biased = static_cast<int>(bits >> kFraction);  // the value is positive
    const Bits mantissa =
        (bits & ((Bits{1} << kFraction) - 1)) | (biased != 0 ? Bits{1} << kFraction : 0);
    const int low = (biased != 0 ? biased : 1) - std::numeric_limits<Float>::max_exponent + 1 -
                    kFraction + std::countr_zero(mantissa);
    if (low < e) return false;
    // N * 10^e has an odd part of at least 5^e, which must fit in the mantissa: this settles
    // the large values without arithmetic on the digits.
    constexpr int kMaxFives = kMantissa == 53 ? 22 : 10;  // 5^22 < 2^53 < 5^23, 5^10 < 2^24
    static_assert(kMantissa == 53 || kMantissa == 24);
    if (e > kMaxFives) return false;
    uint64_t n = 0;
    for (int i = 0; i < count; ++i) n = n * 10 + static_cast<uint64_t>(digits[i] - '0');
    int twos = e;  // N * 10^e = (N * 5^e) * 2^e
    if (e >= 0) {
        for (int i = 0; i < e; ++i) {
            if (n > std::numeric_limits<uint64_t>::max() / 5) return false;
            n *= 5;
        }
    } else {
        for (int i = 0; i < -e; ++i) {
            if (n % 5 != 0) return false;  // a fraction with a factor of 5 below is not binary
            n /= 5;
        }
    }
    while (n != 0 && n % 2 == 0) {
        n /= 2;
        ++twos;
    }
    if (n >= (uint64_t{1} << kMantissa)) return false;
    return std::ldexp(static_cast<Float>(n), twos) == value;
}

// The eight decimal digits of value (below 10^8), one a byte, the first digit in the lowest
// byte: two four-digit halves, then two-digit pairs, then digits, split in parallel lanes.
uint64_t EightDigits(uint64_t value) {
    const uint64_t halves = value / 10000 | (value % 10000) << 32;
    const uint64_t hundreds = (halves * 5243) >> 19 & 0x0000007F0000007Full;
    const uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const uint64_t tens = (pairs * 103) >> 10 & 0x000F000F000F000Full;
    return tens | (pairs - tens * 10) << 8;
}

// The 15 significant digits of a magnitude from 1e-4 up to 1e15 (the range written without
// an exponent), the exact value rounded with halves away from zero, in integer arithmetic:
// writes the digits at d and sets their count without trailing zeros and the decimal
// exponent of the first. False for any other magnitude.
bool FifteenDigitsOf(double magnitude, char* d, int& count, int& exp10) {
    static_assert(std::endian::native == std::endian::little, "digits are laid out in words");
    uint64_t digits = 0;
    uint32_t first_group = 0, second_group = 0;
    if (!detail::FifteenDigitGroups(magnitude, digits, first_group, second_group, exp10)) {
        return false;
    }
    // The last seven digits of a first group of eight, then eight more; digits 0 to 9 here,
    // so the trailing zeros are zero bytes.
    const uint64_t first = EightDigits(first_group);
    const uint64_t second = EightDigits(second_group);
    count = 15 - (second != 0 ? std::countl_zero(second) / 8 : 8 + std::countl_zero(first) / 8);
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    const uint64_t words[2] = {(first >> 8 | second << 56) + kZeros, (second >> 8) + kZeros};
    std::memcpy(d, words, sizeof words);
    return true;
}

// Number text of a finite, non-zero value to `digits` significant digits. A value exactly
// halfway between two texts rounds away from zero.
template <class Float>
std::size_t RoundedText(Float value, int digits, char* out) {
    const bool negative = value < 0;
    const Float magnitude = negative ? -value : value;
    char d[24];
    int n = 0, exp = 0;
    if constexpr (std::is_same_v<Float, double>) {
        if (digits == 15 && FifteenDigitsOf(magnitude, d, n, exp)) {
            return WriteDigits(negative, d, n, exp, digits, out);
        }
    }
    // Digits and decimal exponent of the first, from std::to_chars's "d.ddde+XX".
    auto scientific = [&](int precision) {
        char sci[48];
        const auto r = std::to_chars(sci, sci + sizeof sci, magnitude,
                                     std::chars_format::scientific, precision);
        // A positive magnitude with a precision of at least 1: one digit, the point, the
        // precision's digits, then the exponent.
        d[0] = sci[0];
        if (precision == 14) {  // a double's: copied as a block of known size
            std::memcpy(d + 1, sci + 2, 14);
        } else {
            std::memcpy(d + 1, sci + 2, static_cast<std::size_t>(precision));
        }
        n = precision + 1;
        const char* p = sci + 2 + precision + 1;  // after the 'e'
        const bool exp_negative = *p == '-';
        exp = 0;
        for (++p; p < r.ptr; ++p) exp = exp * 10 + (*p - '0');
        if (exp_negative) exp = -exp;
    };
    // Correctly rounded, an exact tie to the even neighbour; a tie that went down to an even
    // last digit goes up instead. Only a value of digits + 1 significant digits ending in 5
    // can be one, which the exact check settles in integer arithmetic.
    scientific(digits - 1);
    bool round_up = false;
    if ((d[digits - 1] - '0') % 2 == 0) {
        d[digits] = '5';
        round_up = IsExactDecimal(magnitude, d, digits + 1, exp - digits);
    }
    n = digits;
    if (round_up) {
        int i = n - 1;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i >= 0) {
            ++d[i];
        } else {  // 99..9 became 100..0
            d[0] = '1';
            ++exp;
        }
    }
    while (n > 1 && d[n - 1] == '0') --n;
    return WriteDigits(negative, d, n, exp, digits, out);
}

// Infinities and NaN have no number text of their own in the runtime; these are the texts
// its numeric formatting writes for them.
std::size_t NonFiniteText(double value, char* out) {
    const char* text = std::isnan(value) ? "1.#QNAN" : value < 0 ? "-1.#INF" : "1.#INF";
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return length;
}

template <class Float>
std::size_t FloatText(Float value, int digits, char* out) {
    if (!std::isfinite(value)) return NonFiniteText(static_cast<double>(value), out);
    if (value == 0) {  // also negative zero
        out[0] = '0';
        return 1;
    }
    // Whole numbers below the exponent threshold are exact in an int64: plain digits.
    const Float limit = digits == 15 ? Float(1e15) : Float(1e7);
    if (value > -limit && value < limit && value == std::trunc(value)) {
        const auto r = std::to_chars(out, out + 24, static_cast<int64_t>(value));
        return static_cast<std::size_t>(r.ptr - out);
    }
    return RoundedText(value, digits, out);
}

template <class Int>
std::string IntegerText(Int value) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// ---------------------------------------------------------------------------------------------
// Text to number

enum class Status { Ok, Mismatch, Overflow };

// &H and &O: up to 32 bits; a value that fits in 16 bits is a 16-bit integer, so &HFFFF is -1.
Status ParsePrefixed(const char* p, const char* end, double& result) {
    if (p == end) return Status::Mismatch;  // "&" alone
    const char kind = FoldChar(*p);
    if (kind != 'h' && kind != 'o') return Status::Mismatch;
    ++p;
    const unsigned base = kind == 'h' ? 16 : 8;
    uint64_t value = 0;
    int count = 0;
    for (; p < end; ++p, ++count) {
        const char c = FoldChar(*p);
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            break;
        }
        if (digit >= base) return Status::Mismatch;
        value = value * base + digit;
        if (value > 0xFFFFFFFFu) {
            // Keep checking the rest of the text: a non-digit still means a mismatch.
            for (++p; p < end && IsDigitOf(*p, base); ++p) {
            }
            while (p < end && IsBlank(*p)) ++p;
            return p == end ? Status::Overflow : Status::Mismatch;
        }
    }
    if (count == 0) return Status::Mismatch;
    while (p < end && IsBlank(*p)) ++p;
    if (p != end) return Status::Mismatch;
    if (value <= 0xFFFFu) {
        result = static_cast<int16_t>(static_cast<uint16_t>(value));
    } else {
        result = static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    return Status::Ok;
}

// Whether a decimal text whose conversion left the range lies above it (else below it, where it
// becomes zero). `digits` is the text given to from_chars: "ddd.ddde+xx".
bool IsAboveRange(const char* digits, const char* end) {
    int magnitude = 0;  // decimal exponent of the first significant digit, roughly
    bool seen_point = false, seen_nonzero = false;
    const char* p = digits;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            seen_point = true;
        } else if (*p != '0' || seen_nonzero) {
            seen_nonzero = true;
            if (!seen_point) ++magnitude;
        } else if (seen_point) {
            --magnitude;
        }
    }
    if (!seen_nonzero) return false;
    long long exponent = 0;
    if (p < end) {
        ++p;
        const bool negative = *p == '-';
        if (negative || *p == '+') ++p;
        for (; p < end && exponent < 1000000000; ++p) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// The decimal grammar: blanks, a sign ("+", "-", trailing "+" or "-", or parentheses), digits
// with thousands separators (after the first digit, before the decimal separator), the
// decimal separator, an exponent (E or D, a sign, digits), blanks.
// The frame around the digits: blanks, signs, parentheses, the currency symbol; leaves
// [p, end) on the digits and sets negative. A prefixed integer is converted here, and p is
// then null.
template <class Float>
Status ParseNumberFrame(const char*& p, const char*& end, bool& negative, Float& result) {
    const RegionalSettings& rs = g_settings;
    p = SkipBlanks(p, end);
    end = SkipBlanksBack(p, end);
    if (p == end) return Status::Mismatch;
    if (*p == '&') {
        double value = 0;
        const Status status = ParsePrefixed(p + 1, end, value);
        result = static_cast<Float>(value);
        p = nullptr;  // converted here
        return status;
    }

    const std::string_view currency = rs.currency_symbol;
    bool has_currency = false;
    // The currency symbol, with the blanks after it, at p.
    auto currency_first = [&] {
        if (has_currency || currency.empty() || p == end || *p != currency.front() ||
            static_cast<std::size_t>(end - p) < currency.size() ||
            std::memcmp(p, currency.data(), currency.size()) != 0) {
            return;
        }
        has_currency = true;
        p = SkipBlanks(p + currency.size(), end);
    };
    // The currency symbol, with the blanks before it, ending at end.
    auto currency_last = [&] {
        if (has_currency || currency.empty() || p == end || end[-1] != currency.back() ||
            static_cast<std::size_t>(end - p) < currency.size() ||
            std::memcmp(end - currency.size(), currency.data(), currency.size()) != 0) {
            return;
        }
        has_currency = true;
        end = SkipBlanksBack(p, end - currency.size());
    };

    bool signed_before = false;
    bool parens = false;
    currency_first();  // "$-2"
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        signed_before = true;
        p = SkipBlanks(p + 1, end);  // "- 7"
    } else if (p < end && *p == '(') {
        parens = true;
        negative = true;
        ++p;
    }
    currency_first();  // "-$2", "($2)"
    // Trailing sign or closing parenthesis.
    if (end > p) {
        const char last = end[-1];
        if (parens) {
            if (last != ')') return Status::Mismatch;
            --end;
        } else if (!signed_before && (last == '-' || last == '+')) {
            negative = last == '-';
            --end;
        }
    }
    currency_last();  // "2 $", "2$-"
    if (p == end) return Status::Mismatch;
    return Status::Ok;
}

// Whether the eight bytes at p are all digits; their number in value if so.
inline bool EightDigitsAt(const char* p, uint64_t& value) {
    static_assert(std::endian::native == std::endian::little, "the first digit is the lowest byte");
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3030303030303030ull;
    uint64_t bytes;
    std::memcpy(&bytes, p, 8);
    // A digit is 0x30 to 0x39: its high half 3, also after adding 6.
    if ((bytes & kHigh) != kThrees || ((bytes + 0x0606060606060606ull) & kHigh) != kThrees) {
        return false;
    }
    // Pairs, then fours, then all eight, the first digit the most significant.
    uint64_t v = bytes - kThrees;
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    value = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
    return true;
}

template <class Float>
Status ParseNumber(std::string_view text, Float& result) {
    const char* p = text.data();
    const char* end = p + text.size();
    const RegionalSettings& rs = g_settings;
    bool negative = false;
    // Most texts are digits, perhaps after a sign: no blanks, currency, trailing sign or
    // parentheses to look for.
    if (p < end && IsDigit(end[-1]) &&
        (IsDigit(*p) || ((*p == '-' || *p == '+') && end - p > 1 &&
                         (IsDigit(p[1]) || p[1] == rs.decimal_separator)))) {
        if (!IsDigit(*p)) negative = *p++ == '-';
    } else {
        const Status status = ParseNumberFrame(p, end, negative, result);
        if (status != Status::Ok || p == nullptr) return status;
    }

    const char dec = rs.decimal_separator;
    const char thou = rs.thousands_separator;

    // Scan and validate; note whether the body can go to from_chars as it is. The digits are
    // gathered as a whole number on the way (they wrap beyond 19 digits, unused then).
    const char* body = p;
    bool direct = dec == '.';
    int digit_count = 0;
    int decimals = 0;
    uint64_t whole = 0;
    for (uint64_t eight; end - p >= 8 && EightDigitsAt(p, eight); p += 8) {
        whole = whole * 100000000 + eight;
        digit_count += 8;
    }
    for (; p < end; ++p) {
        const auto digit = static_cast<unsigned char>(*p - '0');
        if (digit <= 9) {
            ++digit_count;
            whole = whole * 10 + digit;
        } else if (*p == thou && digit_count > 0 && thou != dec) {
            direct = false;
        } else {
            break;
        }
    }
    if (p < end && *p == dec) {
        ++p;
        const char* first = p;
        for (uint64_t eight; end - p >= 8 && EightDigitsAt(p, eight); p += 8) {
            whole = whole * 100000000 + eight;
        }
        for (;; ++p) {
            const auto digit = p < end ? static_cast<unsigned char>(*p - '0') : 10;
            if (digit > 9) {
                decimals = static_cast<int>(p - first);
                break;
            }
            whole = whole * 10 + digit;
        }
        digit_count += decimals;
    }
    if (digit_count == 0) return Status::Mismatch;
    int exponent = 0;  // of the text's exponent, held below 10^6
    if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        if (*p == 'd' || *p == 'D') direct = false;
        ++p;
        const bool exponent_negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char* exp_digits = p;
        for (; p < end && IsDigit(*p); ++p) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        if (p == exp_digits) return Status::Mismatch;
        if (exponent_negative) exponent = -exponent;
    }
    if (p != end) return Status::Mismatch;

    // Digits (with thousands separators, a decimal separator, an exponent), no more than 15
    // of them and a power of ten up to 10^22: the digits are an exact whole number and the
    // power exact, so their one correctly rounded product or quotient is the value
    // from_chars gives, at a fraction of its cost.
    if constexpr (std::is_same_v<Float, double>) {
        const int scale = exponent - decimals;
        if (digit_count <= 15 && scale >= -22 && scale <= 22) {
            static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            const auto digits = static_cast<double>(whole);
            const double value = scale < 0 ? digits / kPowers[-scale] : digits * kPowers[scale];
            result = negative ? -value : value;
            return Status::Ok;
        }
    }

    const char* first = body;
    const char* last = end;
    std::array<char, 128> small;
    std::string large;
    if (!direct) {
        char* o;
        if (static_cast<std::size_t>(end - body) <= small.size()) {
            o = small.data();
        } else {
            large.resize(static_cast<std::size_t>(end - body));
            o = large.data();
        }
        first = o;
        for (const char* q = body; q < end; ++q) {
            const char c = *q;
            if (IsDigit(c) || c == '-' || c == '+') {  // signs here are the exponent's
                *o++ = c;
            } else if (c == dec) {
                *o++ = '.';
            } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
                *o++ = 'e';
            }  // thousands separators drop out
        }
        last = o;
    }
    Float value = 0;
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (IsAboveRange(first, last)) return Status::Overflow;
        value = 0;
    } else if (r.ec != std::errc() || r.ptr != last) {
        return Status::Mismatch;
    }
    result = negative ? -value : value;
    return Status::Ok;
}

template <class Float>
Float ParseOrThrow(std::string_view text) {
    Float value = 0;
    switch (ParseNumber(text, value)) {
        case Status::Ok:
            return value;
        case Status::Overflow:
            ThrowOverflow();
        case Status::Mismatch:
            break;
    }
    ThrowMismatch();
}

// Rounds to the nearest whole number, halves to the even neighbour, whatever the current
// floating-point rounding mode.
double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5) return floor;
    if (diff > 0.5) return floor + 1;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

template <class Int>
Int ToInteger(double value) {
    // A whole number in range, the common case, needs no rounding.
    if (value >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        value <= static_cast<double>(std::numeric_limits<Int>::max())) {
        const auto whole = static_cast<Int>(value);
        if (static_cast<double>(whole) == value) return whole;
    }
    if (std::isnan(value)) ThrowOverflow();
    const double rounded = RoundHalfEven(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
        ThrowOverflow();
    }
    return static_cast<Int>(rounded);
}

// ---------------------------------------------------------------------------------------------
// Dates

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Days from 1 Jan 1970 in the proleptic Gregorian calendar, and back.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// A constant, so that dates made in static initializers of other files see it.
constexpr int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

// Serial from a day number and seconds into that day: for negative days the time still counts
// forward from the day's midnight.
double Serial(int64_t days, int seconds) {
    const double fraction = seconds / 86400.0;
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

// Splits a serial into the day number and seconds into that day, rounded to the second.
void SplitSerial(double serial, int64_t& days, int& seconds) {
    // Beyond this a date has no meaningful time of day (and its day count would not fit).
    if (!std::isfinite(serial) || std::fabs(serial) > 1e11) ThrowOverflow();
    const double whole = std::trunc(serial);
    days = static_cast<int64_t>(whole);
    const double fraction = std::fabs(serial - whole);
    seconds = static_cast<int>(std::llround(fraction * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;  // the next midnight, for negative days too
    }
}

void AppendNumber(std::string& out, int64_t value, int width) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
    if (value < 0) out += '-';
    for (auto len = r.ptr - buf; len < width; ++len) out += '0';
    out.append(buf, r.ptr);
}

// Month number for an English month name or its three-letter abbreviation, else 0.
int MonthFromName(std::string_view word) {
    for (int i = 0; i < 12; ++i) {
        const std::string_view name = kMonthNames[static_cast<std::size_t>(i)];
        if (word.size() != 3 && word.size() != name.size()) continue;
        bool match = true;
        for (std::size_t k = 0; k < word.size() && match; ++k) {
            match = FoldChar(word[k]) == FoldChar(name[k]);
        }
        if (match) return i + 1;
    }
    return 0;
}

// Tokens of a date text.
struct Token {
    enum Kind { Number, Month, Am, Pm, Blank, Sep } kind;
    int value = 0;   // number value, month number, or separator character
    int digits = 0;  // digit count of a number
};

constexpr std::size_t kMaxTokens = 16;

bool Tokenize(std::string_view text, std::array<Token, kMaxTokens>& tokens, std::size_t& count) {
    count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (count == kMaxTokens) return false;
        Token& t = tokens[count++];
        const char c = text[i];
        if (IsDigit(c)) {
            t.kind = Token::Number;
            t.value = 0;
            t.digits = 0;
            for (; i < text.size() && IsDigit(text[i]); ++i) {
                if (++t.digits > 9) return false;
                t.value = t.value * 10 + (text[i] - '0');
            }
        } else if (IsBlank(c)) {
            t.kind = Token::Blank;
            while (i < text.size() && IsBlank(text[i])) ++i;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const std::size_t start = i;
            while (i < text.size() &&
                   ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) {
                ++i;
            }
            const std::string_view word = text.substr(start, i - start);
            if ((word.size() == 1 || (word.size() == 2 && FoldChar(word[1]) == 'm')) &&
                (FoldChar(word[0]) == 'a' || FoldChar(word[0]) == 'p')) {
                t.kind = FoldChar(word[0]) == 'a' ? Token::Am : Token::Pm;
            } else {
                t.kind = Token::Month;
                t.value = MonthFromName(word);
                if (t.value == 0) return false;
            }
        } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ':') {
            t.kind = Token::Sep;
            t.value = c;
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

struct DateFields {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    bool has_date = false;
};

// Two-digit years: 00-49 are 2000-2049, 50-99 are 1950-1999.
int ExpandYear(const Token& t) {
    if (t.digits > 4) return -1;
    if (t.digits <= 2) return t.value < 50 ? 2000 + t.value : 1900 + t.value;
    return t.value;
}

// The year of the clock's local date.
int CurrentYear() {
    const std::time_t now = std::chrono::system_clock::to_time_t(Now());
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 1970;
    return local.tm_year + 1900;
}

bool CanBeMonth(const Token& t) {
    return t.kind == Token::Month || (t.digits <= 2 && t.value >= 1 && t.value <= 12);
}
bool CanBeDay(const Token& t) {
    return t.kind == Token::Number && t.digits <= 2 && t.value >= 1 && t.value <= 31;
}
bool CanBeYear(const Token& t) {
    return t.kind == Token::Number && t.digits <= 4;
}
bool IsValidDay(int year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Sets the fields when month, day and year make a date.
// Without a year, the current year (read only then: it asks the clock).
bool TryDate(const Token& month, const Token& day, const Token* year, DateFields& f) {
    if (!CanBeMonth(month) || !CanBeDay(day) || (year && !CanBeYear(*year))) return false;
    const int y = year ? ExpandYear(*year) : CurrentYear();
    if (y < 100 || y > 9999 || !IsValidDay(y, month.value, day.value)) return false;
    f.year = y;
    f.month = month.value;
    f.day = day.value;
    f.has_date = true;
    return true;
}
// Month and year, on the first of the month.
bool TryMonthYear(const Token& month, const Token& year, DateFields& f) {
    static const Token first{Token::Number, 1, 1};
    return TryDate(month, first, &year, f);
}

// Interprets three date fields, at most one a month name: month-day-year by the English order;
// when the first cannot be a month, day-month-year; when it can be neither, year-month-day.
bool ResolveDate(const Token& a, const Token& b, const Token& c, DateFields& f) {
    if (a.kind == Token::Month) return TryDate(a, b, &c, f);
    if (b.kind == Token::Month) {
        return a.digits >= 3 ? TryDate(b, c, &a, f) : TryDate(b, a, &c, f);
    }
    if (c.kind == Token::Month) return false;
    if (CanBeMonth(a)) return TryDate(a, b, &c, f);
    if (CanBeDay(a)) return TryDate(b, a, &c, f);
    return TryDate(b, c, &a, f);
}

// Two date fields, at most one a month name: month and day of the current year (day-month
// when the first cannot be a month), else month and year.
bool ResolveShortDate(const Token& a, const Token& b, DateFields& f) {
    if (a.kind == Token::Month && b.kind == Token::Month) return false;
    if (b.kind == Token::Month) {
        return TryDate(b, a, nullptr, f) || TryMonthYear(b, a, f);
    }
    if (a.kind == Token::Month) {
        return TryDate(a, b, nullptr, f) || TryMonthYear(a, b, f);
    }
    return TryDate(a, b, nullptr, f) || TryDate(b, a, nullptr, f) || TryMonthYear(a, b, f) ||
           TryMonthYear(b, a, f);
}

bool IsField(const Token& t) {
    return t.kind == Token::Number || t.kind == Token::Month;
}

// Matches a date at tokens[i]; advances i past it. Fields are separated all by "/" or all by
// "-", or by blanks (a comma may follow the second field: "Jul 1, 1999"). A date of two
// fields ends the text or is followed by a blank.
bool MatchDate(const std::array<Token, kMaxTokens>& t, std::size_t n, std::size_t& i,
               DateFields& f) {
    if (i >= n || !IsField(t[i])) return false;
    const Token* fields[3] = {&t[i], nullptr, nullptr};
    int count = 1;
    std::size_t j = i + 1;
    int separator = 0;  // '/', '-' or ' '
    while (count < 3 && j < n) {
        std::size_t k = j;
        int here;
        if (t[k].kind == Token::Sep && (t[k].value == '/' || t[k].value == '-')) {
            here = t[k].value;
            ++k;
        } else if (t[k].kind == Token::Blank ||
                   (count == 2 && t[k].kind == Token::Sep && t[k].value == ',')) {
            here = ' ';
            if (t[k].kind == Token::Sep) ++k;
            if (k < n && t[k].kind == Token::Blank) ++k;
        } else {
            break;
        }
        if (separator != 0 && here != separator) break;
        if (k >= n || !IsField(t[k])) break;
        // A blank-separated number followed by ':' or '.' is the hour of a time.
        if (here == ' ' && t[k].kind == Token::Number && k + 1 < n && t[k + 1].kind == Token::Sep &&
            (t[k + 1].value == ':' || t[k + 1].value == '.')) {
            break;
        }
        separator = here;
        fields[count++] = &t[k];
        j = k + 1;
    }
    if (count < 2) return false;
    if (j < n && t[j].kind != Token::Blank) return false;
    const bool resolved = count == 3 ? ResolveDate(*fields[0], *fields[1], *fields[2], f)
                                     : ResolveShortDate(*fields[0], *fields[1], f);
    if (!resolved) return false;
    i = j;
    return true;
}

// Matches a time at tokens[i] up to the end: h:mm[:ss] [AM|PM], "." standing for ":" as the
// English time separator, or h AM|PM; "A" and "P" mark AM and PM too. An hour above 12 keeps
// its 24-hour meaning with AM or PM.
bool MatchTime(const std::array<Token, kMaxTokens>& t, std::size_t n, std::size_t i,
               DateFields& f) {
    auto is_separator = [&](std::size_t k) {
        return k < n && t[k].kind == Token::Sep && (t[k].value == ':' || t[k].value == '.');
    };
    auto is_number = [&](std::size_t k) { return k < n && t[k].kind == Token::Number; };
    if (!is_number(i)) return false;
    int hour = t[i].value, minute = 0, second = 0;
    std::size_t k = i + 1;
    bool has_minutes = false;
    if (is_separator(k) && is_number(k + 1)) {
        minute = t[k + 1].value;
        has_minutes = true;
        k += 2;
        if (is_separator(k) && is_number(k + 1)) {
            second = t[k + 1].value;
            k += 2;
        }
    }
    if (k < n && t[k].kind == Token::Blank) ++k;
    if (k < n && (t[k].kind == Token::Am || t[k].kind == Token::Pm)) {
        if (hour <= 12) {
            if (hour == 12) hour = 0;
            if (t[k].kind == Token::Pm) hour += 12;
        }
        ++k;
    } else if (!has_minutes) {
        return false;
    }
    if (k != n) return false;
    f.hour = hour;
    f.minute = minute;
    f.second = second;
    return true;
}

bool ParseDateText(std::string_view text, Date& result) {
    const char* begin = SkipBlanks(text.data(), text.data() + text.size());
    const char* end = SkipBlanksBack(begin, text.data() + text.size());
    std::array<Token, kMaxTokens> tokens;
    std::size_t n = 0;
    if (begin == end ||
        !Tokenize(std::string_view(begin, static_cast<std::size_t>(end - begin)), tokens, n)) {
        return false;
    }

    DateFields f;
    std::size_t i = 0;
    if (MatchDate(tokens, n, i, f)) {
        if (i < n) {
            if (tokens[i].kind != Token::Blank || !MatchTime(tokens, n, i + 1, f)) return false;
        }
    } else if (!MatchTime(tokens, n, 0, f)) {
        return false;
    }
    if (f.hour > 23 || f.minute > 59 || f.second > 59) return false;
    if (!f.has_date) {
        result = Date{Serial(0, f.hour * 3600 + f.minute * 60 + f.second)};
        return true;
    }
    result = Date{Serial(DaysFromCivil(f.year, f.month, f.day) - kEpochDays,
                         f.hour * 3600 + f.minute * 60 + f.second)};
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

const RegionalSettings& GetRegionalSettings() {
    return g_settings;
}
void SetRegionalSettings(const RegionalSettings& settings) {
    g_settings = settings;
}

std::size_t NumberTextTo(double value, char* out) {
    return FloatText(value, 15, out);
}

std::string NumberText(double value) {
    char buf[32];
    return std::string(buf, FloatText(value, 15, buf));
}

std::string NumberText(float value) {
    char buf[32];
    return std::string(buf, FloatText(value, 7, buf));
}

std::string NumberText(int32_t value) {
    return IntegerText(value);
}
std::string NumberText(int16_t value) {
    return IntegerText(value);
}

double TextToDouble(std::string_view text) {
    return ParseOrThrow<double>(text);
}
float TextToSingle(std::string_view text) {
    return ParseOrThrow<float>(text);
}
int16_t TextToInt16(std::string_view text) {
    return ToInt16(ParseOrThrow<double>(text));
}
int32_t TextToInt32(std::string_view text) {
    return ToInt32(ParseOrThrow<double>(text));
}

bool IsNumericText(std::string_view text) {
    double value = 0;
    return ParseNumber(text, value) == Status::Ok;
}

namespace {

ConversionStatus Public(Status status) {
    switch (status) {
        case Status::Ok:
            return ConversionStatus::Ok;
        case Status::Overflow:
            return ConversionStatus::Overflow;
        case Status::Mismatch:
            break;
    }
    return ConversionStatus::TypeMismatch;
}

template <class Float>
ConversionStatus TryParse(std::string_view text, Float& result) {
    Float value = 0;
    const Status status = ParseNumber(text, value);
    if (status == Status::Ok) result = value;
    return Public(status);
}

template <class Int>
ConversionStatus TryInteger(std::string_view text, Int& result) {
    double value = 0;
    const Status status = ParseNumber(text, value);
    if (status != Status::Ok) return Public(status);
    const double rounded = std::isnan(value) ? value : RoundHalfEven(value);
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        return ConversionStatus::Overflow;
    }
    result = static_cast<Int>(rounded);
    return ConversionStatus::Ok;
}

}  // namespace

ConversionStatus TryToDouble(std::string_view text, double& result) {
    return TryParse(text, result);
}
ConversionStatus TryToSingle(std::string_view text, float& result) {
    return TryParse(text, result);
}
ConversionStatus TryToInt16(std::string_view text, int16_t& result) {
    return TryInteger(text, result);
}
ConversionStatus TryToInt32(std::string_view text, int32_t& result) {
    return TryInteger(text, result);
}

int16_t ToInt16(double value) {
    return ToInteger<int16_t>(value);
}
int32_t ToInt32(double value) {
    return ToInteger<int32_t>(value);
}

float ToSingle(double value) {
    const float result = static_cast<float>(value);
    if (std::isinf(result) && !std::isinf(value)) ThrowOverflow();
    return result;
}

Date MakeDate(int year, int month, int day, int hour, int minute, int second) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        ThrowMismatch();
    }
    return Date{
        Serial(DaysFromCivil(year, month, day) - kEpochDays, hour * 3600 + minute * 60 + second)};
}

DateParts SplitDate(Date date) {
    int64_t days;
    int seconds;
    SplitSerial(date.serial, days, seconds);
    int64_t year;
    DateParts parts;
    CivilFromDays(days + kEpochDays, year, parts.month, parts.day);
    parts.year = static_cast<int>(year);
    parts.hour = seconds / 3600;
    parts.minute = seconds / 60 % 60;
    parts.second = seconds % 60;
    return parts;
}

std::string_view MonthAbbreviation(int month) {
    if (month < 1 || month > 12) throw Error(ErrorCode::InvalidProcedureCall);
    return kMonthNames[static_cast<std::size_t>(month - 1)].substr(0, 3);
}

Date TextToDate(std::string_view text) {
    Date result;
    if (!ParseDateText(text, result)) ThrowMismatch();
    return result;
}

bool IsDateText(std::string_view text) {
    Date result;
    return ParseDateText(text, result);
}

ConversionStatus TryToDate(std::string_view text, Date& result) {
    Date value;
    if (!ParseDateText(text, value)) return ConversionStatus::TypeMismatch;
    result = value;
    return ConversionStatus::Ok;
}

std::string DateText(Date date) {
    const DateParts p = SplitDate(date);
    const bool has_date = !(p.year == 1899 && p.month == 12 && p.day == 30);
    const bool has_time = p.hour != 0 || p.minute != 0 || p.second != 0 || !has_date;
    std::string out;
    out.reserve(24);
    if (has_date) {
        AppendNumber(out, p.month, 1);
        out += '/';
        AppendNumber(out, p.day, 1);
        out += '/';
        AppendNumber(out, p.year, 1);
    }
    if (has_time) {
        if (has_date) out += ' ';
        const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        AppendNumber(out, hour12, 1);
        out += ':';
        AppendNumber(out, p.minute, 2);
        out += ':';
        AppendNumber(out, p.second, 2);
        out += p.hour < 12 ? " AM" : " PM";
    }
    return out;
}

std::string FormatDate(Date date, std::string_view pattern) {
    const DateParts p = SplitDate(date);
    std::string out;
    out.reserve(pattern.size() + 8);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = FoldChar(pattern[i]);
        std::size_t run = 1;
        while (i + run < pattern.size() && FoldChar(pattern[i + run]) == c) ++run;
        // The longest token the run starts with; the rest of the run is read again.
        std::size_t used = 1;
        switch (c) {
            case 'd':
                used = run >= 2 ? 2 : 1;
                AppendNumber(out, p.day, static_cast<int>(used));
                break;
            case 'm':
                used = run >= 4 ? 4 : run;
                if (used == 4) {
                    out += kMonthNames[static_cast<std::size_t>(p.month - 1)];
                } else if (used == 3) {
                    out += MonthAbbreviation(p.month);
                } else {
                    AppendNumber(out, p.month, static_cast<int>(used));
                }
                break;
            case 'y':
                if (run >= 4) {
                    used = 4;
                    AppendNumber(out, p.year, 4);
                } else if (run >= 2) {
                    used = 2;
                    AppendNumber(out, (p.year % 100 + 100) % 100, 2);
                } else {
                    out += pattern[i];
                }
                break;
            case 'h':
                used = run >= 2 ? 2 : 1;
                AppendNumber(out, p.hour, static_cast<int>(used));
                break;
            case 'n':
                used = run >= 2 ? 2 : 1;
                AppendNumber(out, p.minute, static_cast<int>(used));
                break;
            case 's':
                used = run >= 2 ? 2 : 1;
                AppendNumber(out, p.second, static_cast<int>(used));
                break;
            default:
                out += pattern[i];
                break;
        }
        i += used;
    }
    return out;
}

bool IsLeapYear(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace automation
