// Reader of two-line element set files (see tle.h for the naming and checking rules).
#include "propagators/tle.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace orvex {

namespace {

// Counted without the line end and with the checksum, which sits in column 69, index 68.
// CheckDataLine demands exactly this length, and the fixed column numbers used below rely on it.
constexpr size_t kDataLineLength = 69;

// The fault of one line: raised while reading a field, given its file and line by the caller.
struct LineFault {
    std::string what;
};

// LineFault does not derive from std::exception, so a handler for that type will not stop it. The
// field readers below have to run inside the try block of ReadTleText, which turns the fault into
// an InputError with file and line.
[[noreturn]] void Fault(std::string what) {
    throw LineFault{std::move(what)};
}

// Dropping '\r' here lets files with CRLF line ends pass the exact length check of the data lines.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}
std::string_view Trim(std::string_view s) {
    s = TrimRight(s);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}
// A plain range test that ignores the locale and accepts any char value; bytes above 127, negative
// where char is signed, are just not digits.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Columns first..last (1-based, inclusive) of a data line.
std::string_view Columns(std::string_view line, size_t first, size_t last) {
    // substr cuts a short line silently and throws std::out_of_range when the start lies past its
    // end, so callers run CheckDataLine first; code that indexes the result, such as f[7], needs
    // the full width.
    return line.substr(first - 1, last - first + 1);
}

std::string Quoted(std::string_view field) {
    std::string quoted;
    quoted.reserve(field.size() + 2);
    quoted.push_back('"');
    quoted.append(field);
    quoted.push_back('"');
    return quoted;
}

// A decimal field: blanks before, an optional sign, digits with at most one point.
double Decimal(std::string_view line, size_t first, size_t last, const char* what) {
    std::string_view f = Columns(line, first, last);
    // Keeps the untouched columns for the message, since f is shortened from the front below.
    const std::string_view field = f;
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    // The sign is taken off by hand because std::from_chars does not accept a leading '+'. A
    // second sign then counts as an odd character in the loop below and is refused.
    bool negative = false;
    if (!f.empty() && (f.front() == '-' || f.front() == '+')) {
        negative = f.front() == '-';
        f.remove_prefix(1);
    }
    size_t digits = 0, points = 0;
    for (char c : f) {
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            // Zeroing the count makes the test below fail whatever came before. Letters are caught
            // here, so exponents, "inf" and "nan", which from_chars would take, never reach it; a
            // blank after the digits is refused too.
            digits = 0;
            break;
        }
    }
    double value = 0;
    // For "-.00001234" the sign is already gone, ".00001234" has eight digits and one point, and
    // from_chars must consume all of it. A lone "." has no digits and faults.
    if (digits == 0 || points > 1 ||
        std::from_chars(f.data(), f.data() + f.size(), value).ptr != f.data() + f.size()) {
        Fault(std::string(what) + " " + Quoted(field) + " (columns " + std::to_string(first) + "-" +
              std::to_string(last) + ") is not a decimal number");
    }
    return negative ? -value : value;
}

// A whole number field of digits, blanks before allowed; all blank reads as `blank_value`.
int Whole(std::string_view line, size_t first, size_t last, const char* what,
          std::optional<int> blank_value = std::nullopt) {
    std::string_view f = Columns(line, first, last);
    const std::string_view field = f;
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    // Only a caller that passes blank_value accepts an empty field; for the others ok starts out
    // false and the field faults.
    if (f.empty() && blank_value) return *blank_value;
    int value = 0;
    bool ok = !f.empty();
    for (char c : f) {
        if (!IsDigit(c)) {
            ok = false;
            break;
        }
        // The widest field read this way is the seven-column eccentricity, so the value stays at
        // or below 9999999 and fits an int. A wider field would need an overflow check.
        value = value * 10 + (c - '0');
    }
    if (!ok) {
        Fault(std::string(what) + " " + Quoted(field) + " (columns " + std::to_string(first) + "-" +
              std::to_string(last) + ") is not a whole number");
    }
    return value;
}

// The implied-point exponent fields: sign, five digits read as 0.ddddd, exponent sign, digit
// (" 12345-3" is 0.12345e-3). Blanks stand for zero digits; an all-blank field is zero.
double ImpliedExponent(std::string_view line, size_t first, const char* what) {
    const std::string_view f = Columns(line, first, first + 7);
    // Covers a field left entirely blank; a field with anything in it must match the full
    // eight-column form.
    if (Trim(f).empty()) return 0.0;
    const auto bad = [&] {
        Fault(std::string(what) + " " + Quoted(f) + " (columns " + std::to_string(first) + "-" +
              std::to_string(first + 7) + ") is not of the form \" 12345-3\"");
    };
    const char sign = f[0];
    if (sign != ' ' && sign != '-' && sign != '+') bad();
    int mantissa = 0;
    // Blanks and a late minus sign are accepted only before the first digit. A gap after it, as in
    // "12 45", is refused, because skipping it would shift the digits that follow.
    bool seen_digit = false;
    for (size_t i = 1; i <= 5; ++i) {
        const char c = f[i];
        if (IsDigit(c)) {
            mantissa = mantissa * 10 + (c - '0');
            seen_digit = true;
        } else if (c == ' ' && !seen_digit) {
            continue;
        } else if (c == '-' && !seen_digit && sign == ' ') {
            // Some writers put the sign right before the digits.
            continue;
        } else {
            bad();
        }
    }
    const char exp_sign = f[6];
    // A blank exponent sign counts as plus, but the exponent digit itself is required.
    if ((exp_sign != '-' && exp_sign != '+' && exp_sign != ' ') || !IsDigit(f[7])) bad();
    const int exponent = (exp_sign == '-' ? -1 : 1) * (f[7] - '0');
    // Exact decimal text, converted once so the value is the correctly rounded one.
    char text[24];
    // The five digits are read as a whole number, so the exponent drops by 5 to put the point
    // before them: " 12345-3" becomes "12345e-8", which is 0.12345e-3. The longest text, such as
    // "99999e-14", fits the buffer easily.
    const int n = std::snprintf(text, sizeof text, "%de%d", mantissa, exponent - 5);
    double value = 0;
    std::from_chars(text, text + n, value);
    // The minus may stand in the first column or just before the digits. In "  -123-4" the first
    // column is blank, the mantissa is 123 and the result is -123e-9.
    const bool negative = sign == '-' || Trim(f.substr(1, 5)).starts_with('-');
    return negative ? -value : value;
}

// The catalogue number field (columns 3-7): five digits (blanks before allowed) or alpha-5.
int CatalogNumber(std::string_view line) {
    const std::string_view f = Columns(line, 3, 7);
    const char c = f[0];
    if (c >= 'A' && c <= 'Z' && c != 'I' && c != 'O') {
        int lead = c - 'A' + 10;
        if (c > 'I') --lead;
        if (c > 'O') --lead;
        const int rest = Whole(line, 4, 7, "catalogue number");
        // Whole allows blanks before the digits, but after a letter all four places must be
        // filled, so "A  12" is refused here.
        if (!std::all_of(f.begin() + 1, f.end(), IsDigit)) {
            Fault("catalogue number " + Quoted(f) + " (columns 3-7) is not a number");
        }
        return lead * 10000 + rest;
    }
    return Whole(line, 3, 7, "catalogue number");
}

// Checks a fixed separator column, so that a line with shifted fields faults instead of being read
// from the wrong columns. It indexes the line directly and needs the length checked beforehand.
void Expect(std::string_view line, size_t column, char c, const char* what) {
    if (line[column - 1] != c) {
        Fault(std::string("column ") + std::to_string(column) + " must be " +
              (c == ' ' ? std::string("a blank") : Quoted(std::string_view(&c, 1))) + " (" + what +
              "), found " + Quoted(line.substr(column - 1, 1)));
    }
}

// Comes first in both line parsers, as everything after it indexes fixed columns. `number` only
// serves the message; the caller has already matched the line's first character. Length and a
// digit in column 69 are required even when check_checksum is false.
void CheckDataLine(std::string_view line, char number, bool check_checksum) {
    if (line.size() != kDataLineLength) {
        Fault(std::string("line ") + number + " must be 69 characters long, found " +
              std::to_string(line.size()));
    }
    if (!IsDigit(line[68])) {
        Fault("checksum " + Quoted(line.substr(68, 1)) + " (column 69) is not a digit");
    }
    if (!check_checksum) return;
    int sum = 0;
    // Sums columns 1 to 68, leaving out the checksum itself. A digit adds its value, a minus adds
    // 1, and letters, points, blanks and plus signs add nothing; the last digit of the sum must
    // equal column 69.
    for (size_t i = 0; i + 1 < kDataLineLength; ++i) {
        const char c = line[i];
        if (IsDigit(c)) sum += c - '0';
        if (c == '-') sum += 1;
    }
    const int expected = sum % 10;
    const int given = line[68] - '0';
    if (given != expected) {
        Fault("checksum is " + std::to_string(given) + ", expected " + std::to_string(expected));
    }
}

void ParseLine1(std::string_view l, ElementSet& set, bool check_checksum) {
    CheckDataLine(l, '1', check_checksum);
    Expect(l, 2, ' ', "after the line number");
    set.catalog_number = CatalogNumber(l);
    const char cls = l[7];
    if (cls == ' ') {
        set.classification = 'U';
    } else if (cls >= 'A' && cls <= 'Z') {
        set.classification = cls;
    } else {
        Fault("classification " + Quoted(l.substr(7, 1)) + " (column 8) is not a letter");
    }
    Expect(l, 9, ' ', "before the international designator");
    set.international_designator = std::string(Trim(Columns(l, 10, 17)));
    Expect(l, 18, ' ', "before the epoch");
    const int yy = Whole(l, 19, 20, "epoch year");
    // The two-digit year turns over at 57: 56 gives 2056 and 57 gives 1957.
    set.epoch_year = yy < 57 ? 2000 + yy : 1900 + yy;
    set.epoch_day = Decimal(l, 21, 32, "epoch day");
    const bool leap =
        (set.epoch_year % 4 == 0 && set.epoch_year % 100 != 0) || set.epoch_year % 400 == 0;
    // The day starts at 1.0, so the upper bound is one past the length of the year and excluded:
    // 366.5 is noon on 31 December of a leap year and a fault in any other.
    if (!(set.epoch_day >= 1.0 && set.epoch_day < (leap ? 367.0 : 366.0))) {
        Fault("epoch day " + Quoted(Trim(Columns(l, 21, 32))) + " is not a day of " +
              std::to_string(set.epoch_year));
    }
    // Midnight of 1 January is shifted back by half a day, then the elapsed days are added. The
    // day of the year is 1-based, hence the -1: day 1.5 adds 43200 s, which just cancels the
    // shift.
    set.epoch =
        static_cast<double>(DaysFromCivil(set.epoch_year, 1, 1) - kDaysTo2000) * kSecondsPerDay -
        43200.0 + (set.epoch_day - 1.0) * kSecondsPerDay;
    Expect(l, 33, ' ', "before the mean motion derivative");
    set.mean_motion_dot = Decimal(l, 34, 43, "mean motion derivative");
    Expect(l, 44, ' ', "before the second derivative");
    set.mean_motion_ddot = ImpliedExponent(l, 45, "second derivative of the mean motion");
    Expect(l, 53, ' ', "before the drag term");
    set.bstar = ImpliedExponent(l, 54, "drag term");
    Expect(l, 62, ' ', "before the ephemeris type");
    // The ephemeris type is checked but not stored in the set.
    if (l[62] != ' ' && !IsDigit(l[62])) {
        Fault("ephemeris type " + Quoted(l.substr(62, 1)) + " (column 63) is not a digit");
    }
    Expect(l, 64, ' ', "before the element set number");
    set.element_number = Whole(l, 65, 68, "element set number", 0);
}

void ParseLine2(std::string_view l, ElementSet& set, bool check_checksum) {
    CheckDataLine(l, '2', check_checksum);
    Expect(l, 2, ' ', "after the line number");
    const int number = CatalogNumber(l);
    // Compares the numbers rather than the text, so "00005" and "    5" agree. The message reads
    // set.line1, which the caller must have filled before this point.
    if (number != set.catalog_number) {
        Fault("catalogue number " + Quoted(Trim(Columns(l, 3, 7))) +
              " differs from the one of its line 1, " + Quoted(Trim(Columns(set.line1, 3, 7))));
    }
    Expect(l, 8, ' ', "before the inclination");
    set.inclination_deg = Decimal(l, 9, 16, "inclination");
    if (!(set.inclination_deg >= 0.0 && set.inclination_deg <= 180.0)) {
        Fault("inclination " + Quoted(Trim(Columns(l, 9, 16))) + " is not in 0..180 degrees");
    }
    Expect(l, 17, ' ', "before the right ascension");
    set.raan_deg = Decimal(l, 18, 25, "right ascension of the ascending node");
    Expect(l, 26, ' ', "before the eccentricity");
    const std::string_view ecc = Columns(l, 27, 33);
    if (!std::all_of(ecc.begin(), ecc.end(), [](char c) { return IsDigit(c) || c == ' '; }) ||
        Trim(ecc).empty()) {
        Fault("eccentricity " + Quoted(ecc) + " (columns 27-33) is not seven digits");
    }
    // The field has an implied point before its seven digits: 0006703 gives 0.0006703. Blanks
    // between digits get past the character test above but are refused by Whole.
    set.eccentricity = Whole(l, 27, 33, "eccentricity") * 1.0e-7;
    Expect(l, 34, ' ', "before the argument of perigee");
    set.arg_perigee_deg = Decimal(l, 35, 42, "argument of perigee");
    Expect(l, 43, ' ', "before the mean anomaly");
    set.mean_anomaly_deg = Decimal(l, 44, 51, "mean anomaly");
    Expect(l, 52, ' ', "before the mean motion");
    set.mean_motion_rev_per_day = Decimal(l, 53, 63, "mean motion");
    if (!(set.mean_motion_rev_per_day > 0.0)) {
        Fault("mean motion " + Quoted(Trim(Columns(l, 53, 63))) + " is not positive");
    }
    // The revolution number starts right after the mean motion with no blank column between them,
    // so there is no Expect here.
    set.revolution_number = Whole(l, 64, 68, "revolution number", 0);
}

// A name line made a name: trimmed, "0 " prefix dropped, odd characters made '_'.
std::string NameOf(std::string_view line) {
    std::string_view s = Trim(line);
    // After trimming, a string longer than two characters that starts with "0 " still has
    // something behind the prefix, so the name cannot become empty; a bare "0" is kept as it is.
    if (s.size() > 2 && s[0] == '0' && s[1] == ' ') s = Trim(s.substr(2));
    std::string name(s);
    for (char& c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) ||
                          c == '-' || c == '_' || c == '.';
        // Works byte by byte: "SAT (A)" becomes "SAT__A_", and a character of several UTF-8 bytes
        // becomes as many underscores. Different name lines can therefore end up with the same
        // name.
        if (!keep) c = '_';
    }
    return name;
}

std::string Where(std::string_view file, size_t line) {
    return std::string(file) + ":" + std::to_string(line) + ": ";
}

}  // namespace

std::vector<ElementSet> ReadTleText(std::string_view text, std::string_view file,
                                    const TleReadOptions& options) {
    if (text.size() > options.max_file_bytes) {
        throw InputError(std::string(file) + ": element set file is " +
                         std::to_string(text.size()) + " bytes, more than the limit of " +
                         std::to_string(options.max_file_bytes));
    }
    // A sorted copy, as the binary search below requires; the caller's options stay unchanged. An
    // empty list selects every set.
    std::vector<int> wanted = options.catalog_numbers;
    std::sort(wanted.begin(), wanted.end());

    std::vector<ElementSet> sets;
    // Two 69-character lines with their line ends take 140 bytes, so this estimates the number of
    // sets; the cap keeps a large text from reserving more than 65536 entries up front.
    sets.reserve(std::min<size_t>(text.size() / 140 + 1, size_t{1} << 16));
    std::optional<std::string> pending_name;
    size_t name_line = 0;
    ElementSet current;
    size_t line1_number = 0;  // 0: no line 1 waiting for its line 2
    size_t line_number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        // May step one past the end of the text when the last line has no line end; the loop
        // condition then stops the reader.
        pos = end + 1;
        ++line_number;
        if (raw.size() > options.max_line_length) {
            throw InputError(Where(file, line_number) + "line is " + std::to_string(raw.size()) +
                             " characters long, more than the limit of " +
                             std::to_string(options.max_line_length));
        }
        if (raw.find('\0') != std::string_view::npos) {
            throw InputError(Where(file, line_number) + "line holds a NUL character");
        }
        const std::string_view line = TrimRight(raw);
        if (Trim(line).empty()) continue;
        // The first two characters alone decide the kind of line, so a name that begins with "1 "
        // or "2 " is taken for a data line.
        const bool is_line1 = line.size() >= 2 && line[0] == '1' && line[1] == ' ';
        const bool is_line2 = line.size() >= 2 && line[0] == '2' && line[1] == ' ';
        try {
            if (line1_number != 0) {
                if (!is_line2) {
                    throw InputError(Where(file, line1_number) +
                                     "line 1 is not followed by its line 2 (line " +
                                     std::to_string(line_number) + " is not a line 2)");
                }
                current.line2 = std::string(line);
                ParseLine2(line, current, options.check_checksums);
                line1_number = 0;
                // The filter applies only after both lines are parsed, so a fault in a set nobody
                // asked for still rejects the whole text.
                if (wanted.empty() ||
                    std::binary_search(wanted.begin(), wanted.end(), current.catalog_number)) {
                    sets.push_back(std::move(current));
                }
                // current may have been moved from above; a fresh set keeps none of its fields for
                // the next one.
                current = ElementSet{};
            } else if (is_line1) {
                current = ElementSet{};
                // Stored before parsing because ParseLine2 later quotes the catalogue number from
                // it.
                current.line1 = std::string(line);
                ParseLine1(line, current, options.check_checksums);
                // Without a name line the catalogue field as written is used, trimmed: "A0000"
                // gives "tle-A0000". ParseLine1 has already checked the length that Columns needs.
                current.name = pending_name ? std::move(*pending_name)
                                            : "tle-" + std::string(Trim(Columns(line, 3, 7)));
                // Moving the string out leaves the optional engaged, so without the reset the next
                // set would seem to have a name line.
                pending_name.reset();
                line1_number = line_number;
            } else if (is_line2) {
                throw InputError(Where(file, line_number) + "line 2 without a line 1 before it");
            } else {
                if (pending_name) {
                    throw InputError(Where(file, name_line) + "name line " + Quoted(*pending_name) +
                                     " is not followed by a line 1 (line " +
                                     std::to_string(line_number) + " is not a line 1)");
                }
                pending_name = NameOf(line);
                name_line = line_number;
            }
        } catch (const LineFault& fault) {
            // The field readers know only the column and the fault; the position of the line being
            // parsed is added here.
            throw InputError(Where(file, line_number) + fault.what);
        }
    }
    // The loop reports an unfinished set only when another non-blank line follows, so a text that
    // ends too early has to be caught here and in the name check below.
    if (line1_number != 0) {
        throw InputError(Where(file, line1_number) + "line 1 without its line 2 (end of file)");
    }
    if (pending_name) {
        throw InputError(Where(file, name_line) + "name line " + Quoted(*pending_name) +
                         " without element lines after it (end of file)");
    }
    return sets;
}

std::vector<ElementSet> ReadTleFile(const std::string& path, const TleReadOptions& options) {
    // The deleter closes the file on every way out, including the throws below, and is not called
    // when fopen returned null.
    const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        throw InputError(path + ": cannot open the element set file (" + std::strerror(errno) +
                         ")");
    }
    std::string text;
    char buffer[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        // Checked before each append, so a file over the limit is given up within one buffer of it
        // instead of being read whole into memory.
        if (text.size() + n > options.max_file_bytes) {
            throw InputError(path + ": element set file is more than the limit of " +
                             std::to_string(options.max_file_bytes) + " bytes");
        }
        text.append(buffer, n);
    }
    // fread returns 0 both at the end of the file and on an error; without this test a failed read
    // would pass for a shorter file.
    if (std::ferror(f.get())) throw InputError(path + ": cannot read the element set file");
    return ReadTleText(text, path, options);
}

}  // namespace orvex
