// ftr: the fuzzy runtime from the command line. Evaluates a rule file (FCL or
// FLL) over an input table in fuzzylite's FLD form, lists a file's variables
// with their shell indexes, checks a file, and times evaluations.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ftrun32/ftrun32.h"

namespace {

// Each command opens the rule file into a Base, whose handle the later calls share and whose
// destructor closes it. eval and bench then read the whole table, and for each row setRow stores
// the inputs before the outputs are read from the same handle. Shell indexes run through the
// inputs first and the outputs after them, and the loops depend on that order. Exit status is 1
// when the rule file does not open and 2 for a bad table or command line.
constexpr const char* kUsage =
    "usage: ftr eval RULES [TABLE.fld] [--decimals N] [--no-header]\n"
    "       ftr vars RULES\n"
    "       ftr check RULES\n"
    "       ftr bench RULES TABLE.fld [--runs N]\n"
    "RULES is an FCL or FLL file. TABLE.fld holds one row of input values a line, separated\n"
    "by blanks, after an optional header line naming the inputs (lines starting with # are\n"
    "comments); without TABLE, eval reads the standard input. eval writes the header and\n"
    "each row's inputs and outputs.\n";

constexpr std::size_t kMaxLine = std::size_t{1} << 20;

// Owns the runtime handle, with 0 meaning nothing to close. Pass it by reference, since a copy
// would close the same handle a second time.
struct Base {
    int32_t handle = 0;
    int32_t inputs = 0, outputs = 0;
    ~Base() {
        if (handle) ftrClose(handle);
    }
};

// Prints the runtime's own message on failure. The counts filled in on success bound the shell
// loops elsewhere, so call this before using b.
bool open(const char* path, Base& b) {
    if (!ftrOpen(0, path, &b.handle)) {
        std::fprintf(stderr, "%s\n", ftrLastError()->message);
        return false;
    }
    ftrShellCount(b.handle, &b.inputs, &b.outputs);
    return true;
}

// One table: which input each column sets, and the rows.
struct Table {
    // Holds a shell index for each column, or -1 for a column that is read but sets nothing.
    std::vector<int32_t> columns;
    std::vector<std::vector<double>> rows;
};

bool fail(const std::string& where, int line, int column, const std::string& what) {
    std::fprintf(stderr, "%s:%d:%d: expected %s\n", where.c_str(), line, column, what.c_str());
    return false;
}

// The first line that is neither blank nor a comment settles the columns, from its names or by
// default. Each later one must be a row of numbers. A refusal stops the reading and reports file,
// line and column.
bool readTable(std::istream& in, const std::string& where, const Base& b, Table& t) {
    std::string line;
    int number = 0;
    bool first = true;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so reported numbers match the file.
        ++number;
        if (line.size() > kMaxLine) return fail(where, number, 1, "a line of at most 1 MiB");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::pair<std::string, int>> words;  // word, column
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == ' ' || line[i] == '\t') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            // Columns count bytes from 1, a tab being one: "1  2.5" gives words at columns 1 and
            // 4.
            words.emplace_back(line.substr(i, j - i), int(i) + 1);
            i = j;
        }
        if (words.empty() || words[0].first[0] == '#') continue;
        std::vector<double> values;
        bool numeric = true;
        for (const auto& [w, col] : words) {
            char* end = nullptr;
            const double v = std::strtod(w.c_str(), &end);
            // strtod must use up the whole word, so "1.5x" is not a number, while "nan" and "inf"
            // are.
            if (end != w.c_str() + w.size()) {
                numeric = false;
                break;
            }
            values.push_back(v);
        }
        // A single word that is not a number makes the first line a header, so a mistyped number
        // there is reported as an unknown variable.
        if (first && !numeric) {  // header: names of inputs (outputs named there are skipped)
            for (const auto& [w, col] : words) {
                int32_t found = -1;
                for (int32_t k = 0; k < b.inputs + b.outputs; ++k)
                    if (w == ftrShellName(b.handle, k)) found = k;
                if (found < 0)
                    return fail(where, number, col,
                                "a variable of the rule file, found '" + w + "'");
                // An output keeps its place as -1 so that later values stay aligned. With inputs
                // a, b and output y, the header "b y a" gives 1, -1, 0.
                t.columns.push_back(found < b.inputs ? found : -1);
            }
            first = false;
            continue;
        }
        if (first)
            for (int32_t k = 0; k < b.inputs; ++k) t.columns.push_back(k);
        first = false;
        // The pass above stopped without keeping the position, so the words are parsed again to
        // find the one to report.
        if (!numeric) {
            for (const auto& [w, col] : words) {
                char* end = nullptr;
                std::strtod(w.c_str(), &end);
                if (end != w.c_str() + w.size())
                    return fail(where, number, col, "a number, found '" + w + "'");
            }
        }
        // A longer row passes only if it has one value per shell. With two inputs, one output and
        // no header, rows of 2 or 3 values pass and rows of 1 or 4 are refused.
        if (values.size() < t.columns.size() ||
            (values.size() > t.columns.size() &&
             values.size() != std::size_t(b.inputs + b.outputs)))
            return fail(where, number, 1,
                        "a value for each of the " + std::to_string(t.columns.size()) +
                            " columns, found " + std::to_string(values.size()));
        // Drops the surplus values, leaving one per column, which setRow relies on when it indexes
        // the row.
        values.resize(t.columns.size());
        t.rows.push_back(std::move(values));
    }
    // An input without a header or rows still gets the default columns and is no error; eval then
    // prints just its header.
    if (first)
        for (int32_t k = 0; k < b.inputs; ++k) t.columns.push_back(k);
    return true;
}

bool loadTable(const char* path, const Base& b, Table& t) {
    // A null path comes from eval called without a table; "-" also selects the standard input.
    if (!path || std::strcmp(path, "-") == 0) return readTable(std::cin, "<stdin>", b, t);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the table: %s\n", path, std::strerror(errno));
        return false;
    }
    return readTable(in, path, b, t);
}

// An input that no column names is not set here, so it keeps the value the runtime already holds.
void setRow(const Base& b, const Table& t, const std::vector<double>& row) {
    for (std::size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c] >= 0) ftrSetShellValue(b.handle, t.columns[c], row[c]);
}

std::string format(double v, int decimals) {
    // Spelled out because printf's text for these values differs between platforms, for instance
    // in the sign of a NaN.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

int eval(const char* rules, const char* table, int decimals, bool header) {
    Base b;
    if (!open(rules, b)) return 1;
    Table t;
    // The table is read in full before anything is written, so a bad row yields a message and no
    // partial output.
    if (!loadTable(table, b, t)) return 2;
    std::string out;
    if (header) {
        for (int32_t k = 0; k < b.inputs + b.outputs; ++k) {
            if (k) out += ' ';
            out += ftrShellName(b.handle, k);
        }
        out += '\n';
    }
    for (const auto& row : t.rows) {
        setRow(b, t, row);
        // Inputs are read back from the runtime as well, so inputs that the table leaves out are
        // printed too.
        for (int32_t k = 0; k < b.inputs + b.outputs; ++k) {
            double v = 0.0;
            ftrGetShellValue(b.handle, k, &v, nullptr);
            if (k) out += ' ';
            out += format(v, decimals);
        }
        out += '\n';
        // Output is gathered and written once it passes 65536 bytes; the write after the loop
        // sends the remainder.
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int vars(const char* rules) {
    Base b;
    if (!open(rules, b)) return 1;
    for (int32_t k = 0; k < b.inputs + b.outputs; ++k)
        std::printf("%d %s %s\n", k, k < b.inputs ? "input" : "output", ftrShellName(b.handle, k));
    return 0;
}

// Opening the file is the whole check; open has already printed the reason when it fails.
int check(const char* rules) {
    Base b;
    if (!open(rules, b)) return 1;
    std::printf("%s: ok, %d inputs, %d outputs\n", rules, b.inputs, b.outputs);
    return 0;
}

int bench(const char* rules, const char* table, long runs) {
    Base b;
    if (!open(rules, b)) return 1;
    Table t;
    if (!loadTable(table, b, t)) return 2;
    // Without rows the evaluation count would be zero, and the figures below divide by it.
    if (t.rows.empty()) {
        std::fprintf(stderr, "%s: no rows to evaluate\n", table);
        return 2;
    }
    double sink = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < runs; ++r) {
        for (const auto& row : t.rows) {
            setRow(b, t, row);
            for (int32_t k = b.inputs; k < b.inputs + b.outputs; ++k) {
                double v = 0.0;
                ftrGetShellValue(b.handle, k, &v, nullptr);
                sink += v;
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 100 runs over 50 rows make 5000 evaluations; in 0.001 s that is 200 ns a row
    // and 5000000 rows/s.
    const double evaluations = double(runs) * double(t.rows.size());
    std::printf("%s: %.0f rows in %.6f s: %.1f ns a row (all %d outputs), %.0f rows/s\n", rules,
                evaluations, seconds, 1e9 * seconds / evaluations, b.outputs,
                evaluations / seconds);
    volatile double kept = sink;  // the evaluations may not be optimised away
    (void)kept;
    return 0;
}

// Returns false with i untouched when the name differs. On a match it moves i onto the value, so
// the caller's loop skips both. A bad value ends the process, at a point where no rule file is
// open yet.
bool option(int& i, int argc, char** argv, const char* name, long& value) {
    if (std::strcmp(argv[i], name) != 0) return false;
    if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n%s", name, kUsage);
        std::exit(2);
    }
    char* end = nullptr;
    value = std::strtol(argv[++i], &end, 10);
    // A number too large for long comes back from strtol as its limit, which this range also
    // refuses.
    if (*end != '\0' || value < 0 || value > 1000000000) {
        std::fprintf(stderr, "%s: expected a whole number, found '%s'\n", name, argv[i]);
        std::exit(2);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(kUsage, argc == 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr);
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    const std::string command = argv[1];
    std::vector<const char*> positional;
    long decimals = 3, runs = 100;
    bool header = true;
    for (int i = 2; i < argc; ++i) {
        if (option(i, argc, argv, "--decimals", decimals) || option(i, argc, argv, "--runs", runs))
            continue;
        // Options may stand before or after the file names. A lone "-" is not an option and stays
        // positional, so it can name the standard input.
        if (std::strcmp(argv[i], "--no-header") == 0) {
            header = false;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        } else {
            positional.push_back(argv[i]);
        }
    }
    const std::size_t n = positional.size();
    if (command == "eval" && (n == 1 || n == 2))
        return eval(positional[0], n == 2 ? positional[1] : nullptr, int(std::min(decimals, 17L)),
                    header);
    if (command == "vars" && n == 1) return vars(positional[0]);
    if (command == "check" && n == 1) return check(positional[0]);
    // Zero runs become one, which keeps the evaluation count above zero.
    if (command == "bench" && n == 2)
        return bench(positional[0], positional[1], runs == 0 ? 1 : runs);
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}
