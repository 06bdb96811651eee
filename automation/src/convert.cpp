#include "automation/convert.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

#include "automation/error.h"
#include "automation/object.h"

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
bool IsDigitOf(char c, unsigned base) {
    const char l = FoldChar(c);
    return base == 16 ? IsDigit(l) || (l >= 'a' && l <= 'f') : l >= '0' && l <= '7';
}

// ---------------------------------------------------------------------------------------------
// Number text

// Rewrites the scientific text of std::to_chars ("-d.ddde+XX") in the runtime's form: at most
// `digits` significant digits without trailing zeros, exponent form below -4 or from
// `exp_limit` up.
std::size_t FormatScientific(const char* sci, const char* sci_end, int exp_limit, char* out) {
    const char sep = g_settings.decimal_separator;
    char* o = out;
    const char* p = sci;
    if (*p == '-') *o++ = *p++;
    // Significant digits without the point.
    char digits[24];
    int n = 0;
    for (; p < sci_end && *p != 'e'; ++p) {
        if (*p != '.') digits[n++] = *p;
    }
    while (n > 1 && digits[n - 1] == '0') --n;
    // Exponent: 'e', sign, digits.
    ++p;
    const bool exp_negative = *p == '-';
    ++p;
    int exp = 0;
    for (; p < sci_end; ++p) exp = exp * 10 + (*p - '0');
    if (exp_negative) exp = -exp;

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
    char sci[40];
    const auto r =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, digits - 1);
    return FormatScientific(sci, r.ptr, digits, out);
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
template <class Float>
Status ParseNumber(std::string_view text, Float& result) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && IsBlank(*p)) ++p;
    while (end > p && IsBlank(end[-1])) --end;
    if (p == end) return Status::Mismatch;
    if (*p == '&') {
        double value = 0;
        const Status status = ParsePrefixed(p + 1, end, value);
        result = static_cast<Float>(value);
        return status;
    }

    bool negative = false;
    bool signed_before = false;
    bool parens = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        signed_before = true;
        ++p;
    } else if (*p == '(') {
        parens = true;
        negative = true;
        ++p;
    }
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
    if (p == end) return Status::Mismatch;

    const RegionalSettings& rs = g_settings;
    const char dec = rs.decimal_separator;
    const char thou = rs.thousands_separator;

    // Scan and validate; note whether the body can go to from_chars as it is.
    const char* body = p;
    bool direct = dec == '.';
    int digit_count = 0;
    for (; p < end; ++p) {
        if (IsDigit(*p)) {
            ++digit_count;
        } else if (*p == thou && digit_count > 0 && thou != dec) {
            direct = false;
        } else {
            break;
        }
    }
    if (p < end && *p == dec) {
        ++p;
        for (; p < end && IsDigit(*p); ++p) ++digit_count;
    }
    if (digit_count == 0) return Status::Mismatch;
    bool has_exponent = false;
    if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        has_exponent = true;
        if (*p == 'd' || *p == 'D') direct = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char* exp_digits = p;
        while (p < end && IsDigit(*p)) ++p;
        if (p == exp_digits) return Status::Mismatch;
    }
    if (p != end) return Status::Mismatch;

    // Plain digits with at most one decimal point and no more than 15 digits: the digits are
    // an exact whole number and the power of ten exact, so their one correctly rounded
    // quotient is the value from_chars gives, at a fraction of its cost.
    if constexpr (std::is_same_v<Float, double>) {
        if (direct && !has_exponent && digit_count <= 15) {
            static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            int64_t digits = 0;
            int decimals = 0;
            bool after_point = false;
            for (const char* q = body; q < end; ++q) {
                if (*q == '.') {
                    after_point = true;
                } else {
                    digits = digits * 10 + (*q - '0');
                    decimals += after_point;
                }
            }
            const double value = static_cast<double>(digits) / kPowers[decimals];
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

bool IsLeapYear(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 Jan 1970 in the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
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

const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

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
            if (word.size() == 2 && FoldChar(word[1]) == 'm' &&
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

// Two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
int ExpandYear(const Token& t) {
    if (t.digits > 4) return -1;
    if (t.digits <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
    return t.value;
}

// Interprets three date fields, at most one a month name.
bool ResolveDate(const Token& a, const Token& b, const Token& c, DateFields& f) {
    const bool ma = a.kind == Token::Month, mb = b.kind == Token::Month,
               mc = c.kind == Token::Month;
    const Token* year;
    if (mc || (ma && mb)) return false;
    if (ma) {  // MMM D Y
        f.month = a.value;
        f.day = b.value;
        year = &c;
        if (b.digits > 2) return false;
    } else if (mb) {
        f.month = b.value;
        if (a.digits >= 3) {  // Y MMM D
            year = &a;
            f.day = c.value;
            if (c.digits > 2) return false;
        } else {  // D MMM Y
            f.day = a.value;
            year = &c;
        }
    } else if (a.digits >= 3) {  // Y M D
        year = &a;
        f.month = b.value;
        f.day = c.value;
        if (b.digits > 2 || c.digits > 2) return false;
    } else {  // M D Y
        f.month = a.value;
        f.day = b.value;
        year = &c;
        if (b.digits > 2) return false;
    }
    f.year = ExpandYear(*year);
    f.has_date = true;
    return true;
}

bool IsField(const Token& t) {
    return t.kind == Token::Number || t.kind == Token::Month;
}

// Matches a date at tokens[i]; advances i past it.
bool MatchDate(const std::array<Token, kMaxTokens>& t, std::size_t n, std::size_t& i,
               DateFields& f) {
    // F s F s F with one separator of '/', '-' or '.'.
    if (i + 5 <= n && IsField(t[i]) && t[i + 1].kind == Token::Sep && IsField(t[i + 2]) &&
        t[i + 3].kind == Token::Sep && IsField(t[i + 4]) && t[i + 1].value == t[i + 3].value &&
        (t[i + 1].value == '/' || t[i + 1].value == '-' || t[i + 1].value == '.')) {
        if (!ResolveDate(t[i], t[i + 2], t[i + 4], f)) return false;
        i += 5;
        return true;
    }
    // F blank F [,] [blank] F with one month name: "1 Jul 1999", "Jul 1, 1999".
    if (i + 4 <= n && IsField(t[i]) && t[i + 1].kind == Token::Blank && IsField(t[i + 2]) &&
        (t[i].kind == Token::Month || t[i + 2].kind == Token::Month)) {
        std::size_t j = i + 3;
        if (j < n && t[j].kind == Token::Sep && t[j].value == ',') ++j;
        if (j < n && t[j].kind == Token::Blank) ++j;
        if (j == i + 3 || j >= n || !IsField(t[j])) return false;
        if (!ResolveDate(t[i], t[i + 2], t[j], f)) return false;
        i = j + 1;
        return true;
    }
    return false;
}

// Matches a time at tokens[i] up to the end: h:mm[:ss] [AM|PM], or h AM|PM.
bool MatchTime(const std::array<Token, kMaxTokens>& t, std::size_t n, std::size_t i,
               DateFields& f) {
    auto is_colon = [&](std::size_t k) {
        return k < n && t[k].kind == Token::Sep && t[k].value == ':';
    };
    auto is_number = [&](std::size_t k) { return k < n && t[k].kind == Token::Number; };
    if (!is_number(i)) return false;
    int hour = t[i].value, minute = 0, second = 0;
    std::size_t k = i + 1;
    bool has_minutes = false;
    if (is_colon(k) && is_number(k + 1)) {
        minute = t[k + 1].value;
        has_minutes = true;
        k += 2;
        if (is_colon(k) && is_number(k + 1)) {
            second = t[k + 1].value;
            k += 2;
        }
    }
    if (k < n && t[k].kind == Token::Blank) ++k;
    if (k < n && (t[k].kind == Token::Am || t[k].kind == Token::Pm)) {
        if (hour > 12) return false;
        if (hour == 12) hour = 0;
        if (t[k].kind == Token::Pm) hour += 12;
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
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    std::array<Token, kMaxTokens> tokens;
    std::size_t n = 0;
    if (b == e || !Tokenize(text.substr(b, e - b), tokens, n)) return false;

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
    if (f.year < 100 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > DaysInMonth(f.year, f.month)) {
        return false;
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
        AppendNumber(out, p.year, 4);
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

}  // namespace automation
