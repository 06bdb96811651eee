// Study files (TOML): every key is checked against what the study knows, so that a typing
// error is reported with its line instead of being left out silently.
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "run.h"
#include "study.h"

namespace dock {
namespace {

namespace fs = std::filesystem;

// Holds the study file's name and folder, and turns parsed nodes into checked values. Each check
// either returns a usable value or throws a StudyError through Fail, so callers never test for a
// failed read. Keys are passed as full dotted names, such as initial.offset.x, because they go
// straight into the messages.
class Reader {
  public:
    Reader(std::string file, std::string dir) : file_(std::move(file)), dir_(std::move(dir)) {}

    [[noreturn]] void Fail(const toml::node& at, const std::string& key,
                           const std::string& what) const {
        Fail(static_cast<long>(at.source().begin.line), key, what);
    }
    // A line of 0 or less leaves the number out of the message. Callers that report a missing key
    // pass 1, since there is no node whose line could be blamed.
    [[noreturn]] void Fail(long line, const std::string& key, const std::string& what) const {
        std::string where = file_;
        if (line > 0) where += ":" + std::to_string(line);
        throw StudyError(where + ": key '" + key + "': " + what);
    }

    // Keys of a table outside `known` are errors.
    void OnlyKeys(const toml::table& table, const std::string& prefix,
                  std::initializer_list<const char*> known) const {
        for (auto&& [key, node] : table) {
            bool found = false;
            std::string list;
            // The loop goes on after a match because it also builds the list of accepted keys for
            // the message.
            for (const char* k : known) {
                found = found || key.str() == k;
                list += (list.empty() ? "" : ", ") + std::string(k);
            }
            if (!found) {
                // The line blamed is that of the key itself, not of its value.
                Fail(static_cast<long>(key.source().begin.line), Join(prefix, key.str()),
                     "unknown key; expected one of " + list);
            }
        }
    }

    static std::string Join(const std::string& prefix, std::string_view key) {
        // Top-level keys have an empty prefix and so get no leading dot: "" and "cases" give
        // "cases", "errors" and "thrust" give "errors.thrust".
        return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
    }

    const toml::table& Table(const toml::node& node, const std::string& key) const {
        if (!node.is_table()) Fail(node, key, "expected a table");
        return *node.as_table();
    }

    // Both bounds are inclusive, and `expected` is the wording used when the check fails. Integers
    // are accepted and widened, so 5 and 5.0 read the same; a text, boolean, date, table or list
    // leaves v empty and is refused.
    double Number(const toml::node& node, const std::string& key, double lo, double hi,
                  const std::string& expected) const {
        std::optional<double> v;
        if (node.is_integer()) v = static_cast<double>(*node.value<int64_t>());
        if (node.is_floating_point()) v = node.value<double>();
        // TOML can write nan and inf. A NaN would pass both range comparisons, since each is false
        // for it, so the finite test has to be there.
        if (!v || !std::isfinite(*v) || *v < lo || *v > hi) {
            Fail(node, key, "expected " + expected + ", got " + Shown(node));
        }
        return *v;
    }

    std::string Text(const toml::node& node, const std::string& key) const {
        if (!node.is_string()) Fail(node, key, "expected a text in quotes, got " + Shown(node));
        const std::string& s = **node.as_string();
        // The wording speaks of a file name because Path is the method that reads its texts
        // through here.
        if (s.empty()) Fail(node, key, "expected a file name, got an empty text");
        return s;
    }

    std::string Path(const toml::node& node, const std::string& key) const {
        const fs::path p(Text(node, key));
        // Absolute paths are kept, and so are relative ones when there is no folder to start from.
        // Otherwise the folder is put in front and the result tidied as text only: "studies" with
        // "../rules/a.fcl" gives "rules/a.fcl". Nothing here looks at the disk, so a file that
        // does not exist passes.
        return p.is_absolute() || dir_.empty() ? p.string()
                                               : (fs::path(dir_) / p).lexically_normal().string();
    }

    // A number (fixed), or a table with one of fixed = v, uniform = [lo, hi],
    // normal = [mean, sigma]; values within [-limit, limit].
    Distribution Dist(const toml::node& node, const std::string& key, double limit) const {
        const std::string range = "a number from " + Fmt(-limit) + " to " + Fmt(limit);
        // A bare number is short for a fixed value: x = 5 means the same as x = { fixed = 5 }.
        if (!node.is_table())
            return {Distribution::Kind::Fixed, Number(node, key, -limit, limit, range), 0};
        const toml::table& t = *node.as_table();
        OnlyKeys(t, key, {"fixed", "uniform", "normal"});
        // OnlyKeys has already refused foreign names, so a size of 1 leaves exactly one of the
        // three forms. An empty table, or one giving both fixed and normal, stops here, and
        // reading the first entry below is then valid.
        if (t.size() != 1) {
            Fail(node, key,
                 "expected one of fixed = v, uniform = [lo, hi], normal = [mean, sigma]");
        }
        const auto first = t.cbegin();
        const std::string name(first->first.str());
        const toml::node& value = first->second;
        const std::string sub = Join(key, name);
        if (name == "fixed")
            return {Distribution::Kind::Fixed, Number(value, sub, -limit, limit, range), 0};
        // as_array gives null for anything that is not a list, so the test for null must come
        // before the size.
        const toml::array* pair = value.as_array();
        if (!pair || pair->size() != 2) {
            Fail(value, sub, name == "uniform" ? "expected [lo, hi]" : "expected [mean, sigma]");
        }
        const double a = Number((*pair)[0], sub, -limit, limit, range);
        // The second number is an upper bound for uniform and may be negative, but a sigma for
        // normal, which starts at 0. The limit holds for the mean and the sigma given here, not
        // for what is later drawn from them.
        const double b = Number((*pair)[1], sub, name == "uniform" ? -limit : 0, limit,
                                name == "uniform" ? range : "a sigma from 0 to " + Fmt(limit));
        if (name == "uniform") {
            // Equal bounds are accepted: [2, 2] is a uniform range of zero width.
            if (b < a) Fail(value, sub, "expected lo <= hi, got [" + Fmt(a) + ", " + Fmt(b) + "]");
            return {Distribution::Kind::Uniform, a, b};
        }
        return {Distribution::Kind::Normal, a, b};
    }

    std::array<Distribution, 3> Components(const toml::node& node, const std::string& key,
                                           double limit) const {
        const toml::table& t = Table(node, key);
        OnlyKeys(t, key, {"x", "y", "z"});
        // An axis the table leaves out keeps the default Distribution, which is fixed at 0.
        std::array<Distribution, 3> out{};
        const char* names[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            if (const toml::node* c = t.get(names[i]))
                out[i] = Dist(*c, Join(key, names[i]), limit);
        }
        return out;
    }

    static std::string Fmt(double v) {
        char buf[40];
        // Six significant digits are enough for the limits shown in messages: 30000 prints as
        // "30000" and 0.9 as "0.9".
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }

    // Gives the offending value for a message. Texts are quoted so that '5' can be told from 5,
    // and tables and lists are only named, which keeps the message on one short line.
    static std::string Shown(const toml::node& node) {
        std::ostringstream s;
        if (node.is_string()) {
            s << '\'' << **node.as_string() << '\'';
        } else if (node.is_table()) {
            s << "a table";
        } else if (node.is_array()) {
            s << "a list";
        } else {
            node.visit([&s](auto&& v) { s << v; });
        }
        return s.str();
    }

    const std::string& File() const { return file_; }

  private:
    std::string file_, dir_;
};

// Settings the docking run has options for are checked by the run's own option reader, so
// that a study accepts exactly what the program does.
struct OptionKey {
    const char* key;     // in its table
    const char* option;  // the program's option
};

// A row here is what makes a key known to studies: it admits the key, lists it in the unknown-key
// message, passes its value to the program's option, and lets FailBetweenOptions put the key back
// in place of the option. The two names need not match, as with kind and engine.
constexpr OptionKey kEngineKeys[] = {{"kind", "engine"},
                                     {"pulse_newtons", "pulse-newtons"},
                                     {"pulse_dv", "pulse-dv"},
                                     {"eval_freq", "eval-freq"},
                                     {"max_accel", "max-accel"}};
constexpr OptionKey kRunKeys[] = {{"step", "step"},
                                  {"time_limit", "time-limit"},
                                  {"altitude", "altitude"},
                                  {"contact_speed", "contact-speed"},
                                  {"capture_radius", "capture-radius"}};

// An engine or run setting of the study file: its full key, its value as the program read
// it, and its line.
struct GivenOption {
    std::string key, shown;
    long line;
};

// A check between options failed: the message names the study's keys instead of the
// options, with their values, and blames the first one it names that the file gives.
[[noreturn]] void FailBetweenOptions(const Reader& r, const std::string& error,
                                     const std::vector<GivenOption>& given, long line) {
    // One option found in the error text: its position there, its spelling with the dashes, and
    // the study key to show instead.
    struct Named {
        std::size_t at;
        std::string option, key;
    };
    std::vector<Named> named;
    const auto name = [&](const OptionKey& k, const char* table) {
        const std::string option = "--" + std::string(k.option);
        const std::size_t at = error.find(option), end = at + option.size();
        const auto part = [&](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
        };
        // The character after the match must not continue the name; otherwise an option would also
        // match the start of a longer one.
        if (at != std::string::npos && (end == error.size() || !part(error[end])))
            named.push_back({at, option, std::string(table) + "." + k.key});
    };
    for (const OptionKey& k : kEngineKeys) name(k, "engine");
    for (const OptionKey& k : kRunKeys) name(k, "run");
    // Position order makes the values appear in the order of the message, and makes the first key
    // named the first candidate for blame.
    std::sort(named.begin(), named.end(),
              [](const Named& a, const Named& b) { return a.at < b.at; });
    std::string what = error, values;
    // Each option is searched for again because earlier replacements move the text: "--engine" has
    // 8 characters and "engine.kind" 11, so the stored positions no longer fit after the first
    // one.
    for (const Named& n : named) what.replace(what.find(n.option), n.option.size(), n.key);
    const GivenOption* blamed = nullptr;
    for (const Named& n : named) {
        for (const GivenOption& g : given) {
            // An option the message names may be absent from the file and stand at its default. It
            // then has no value or line to show and cannot be blamed.
            if (g.key != n.key) continue;
            values += (values.empty() ? "" : ", ") + g.key + " = " + g.shown;
            if (!blamed) blamed = &g;
        }
    }
    if (!values.empty()) what += " (" + values + ")";
    if (blamed) r.Fail(blamed->line, blamed->key, what);
    // Reached when the file gives none of the keys named. The line is then that of the last
    // settings table read, or 1 when the file has neither table.
    r.Fail(line, named.empty() ? "run" : named.front().key, what);
}

// Debian's TOML reader (toml++ 3.3) has no defined answer for whether some characters are
// white space: for U+00A1 to U+0499, U+2C5E to U+3057 (but U+3000) and U+FB26 to U+FEFE its
// test reaches a branch marked unreachable. Such characters are refused before it reads the
// text. The line and the character of the first one, or {0, 0} when there is none.
struct Refused {
    long line = 0;
    char32_t c = 0;
};

Refused RefusedCharacter(std::string_view text) {
    long line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The byte is made unsigned first, since a plain char may be negative and would fail the
        // comparisons below.
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') ++line;
        if (b < 0xC2 || b > 0xEF) continue;  // ASCII, continuation bytes, 4-byte leads
        const std::size_t n = b < 0xE0 ? 2 : 3;
        // A character cut off by the end of the text is left for the TOML reader to judge.
        if (i + n > text.size()) break;
        // The lead byte carries 5 bits of a two-byte character and 4 of a three-byte one; each
        // following byte adds 6. For é, bytes C3 A9: C3 gives 3, shifted by 6 it is C0, and with
        // the 29 of A9 it becomes E9, which is in the first refused range.
        char32_t c = b & (n == 2 ? 0x1F : 0x0F);
        bool well_formed = true;
        for (std::size_t k = 1; k < n; ++k) {
            const auto cb = static_cast<unsigned char>(text[i + k]);
            well_formed = well_formed && (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        // Only the lead byte is passed over here, so a line break inside a broken sequence is
        // still seen and counted.
        if (!well_formed) continue;
        if ((c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) ||
            (c >= 0xFB26 && c <= 0xFEFE)) {
            return {line, c};
        }
        i += n - 1;
    }
    return {};
}

}  // namespace

// Checks run in a fixed order and the first failure throws, so a message reports one problem even
// when the file has several. The text is screened for refused characters before the TOML reader
// sees it, and rule files must be known before the total number of runs can be checked.
Study ParseStudy(std::string_view text, const std::string& file, const std::string& dir) {
    const Reader r(file, dir);
    if (const Refused bad = RefusedCharacter(text); bad.line > 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad.c));
        throw StudyError(file + ":" + std::to_string(bad.line) + ": the character " + code +
                         " cannot be read in a study file; write the file in ASCII (accents "
                         "and symbols such as \u00e9 or \u0394 are among those refused)");
    }
    toml::table doc;
    try {
        // A key given twice is already an error in TOML, so the lookups below find at most one
        // value for each key.
        doc = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        throw StudyError(file + ":" + std::to_string(e.source().begin.line) +
                         ": not a valid TOML file: " + std::string(e.description()));
    }
    // Only the top level is checked here; each inner table is checked where it is read.
    r.OnlyKeys(
        doc, "",
        {"cases", "seed", "rules", "waypoints", "output", "engine", "run", "initial", "errors"});
    Study s;
    s.file = file;
    s.base.files = false;
    s.base.progress = Options::Progress::Off;

    const toml::node* cases = doc.get("cases");
    if (!cases) r.Fail(1, "cases", "missing; give the number of cases, e.g. cases = 1000");
    // Number has confined the value to 1 to 1000000 before the cast, so the cast cannot overflow;
    // it only drops a fraction.
    s.cases = static_cast<long>(
        r.Number(*cases, "cases", 1, kMaxCases, "a whole number from 1 to 1000000"));
    // Comparing with the uncut value finds fractions: 10.5 was cut to 10 and is refused, while 1e3
    // is accepted as 1000. This second read cannot fail, hence its empty wording.
    if (static_cast<double>(s.cases) != r.Number(*cases, "cases", 1, kMaxCases, "")) {
        r.Fail(*cases, "cases", "expected a whole number from 1 to 1000000");
    }
    if (const toml::node* seed = doc.get("seed")) {
        // The seed is not read through Number, because a double cannot tell all whole numbers
        // above 2^53 apart. The type is tested first, so the value is only taken from an integer;
        // 5.0 is refused.
        if (!seed->is_integer() || *seed->value<int64_t>() < 0) {
            r.Fail(*seed, "seed",
                   "expected a whole number of at least 0, got " + Reader::Shown(*seed));
        }
        s.seed = static_cast<std::uint64_t>(*seed->value<int64_t>());
    }
    if (const toml::node* rules = doc.get("rules")) {
        if (const toml::array* list = rules->as_array()) {
            if (list->empty() || list->size() > kMaxRuleFiles) {
                r.Fail(*rules, "rules", "expected 1 to 16 rule files");
            }
            for (const toml::node& item : *list) s.rules.push_back(r.Path(item, "rules"));
        } else {
            s.rules.push_back(r.Path(*rules, "rules"));
        }
    } else {
        const std::string example = FindExample("docking.fcl");
        if (example.empty()) r.Fail(1, "rules", "missing, and the example rule base is not found");
        s.rules.push_back(example);
    }
    // The bound on cases alone is not enough, since each rule file flies all of them: 100000 cases
    // with 11 files would be 1100000 rows.
    if (static_cast<double>(s.cases) * static_cast<double>(s.rules.size()) >
        static_cast<double>(kMaxCases)) {
        r.Fail(*cases, "cases",
               "expected at most 1000000 runs in all (cases times rule files), got " +
                   std::to_string(s.cases) + " times " + std::to_string(s.rules.size()));
    }
    // Rows name a rule file by its file name; the same name twice gets its place added.
    for (std::size_t i = 0; i < s.rules.size(); ++i) {
        std::string name = fs::path(s.rules[i]).filename().string();
        for (std::size_t j = 0; j < s.rules.size(); ++j) {
            // The number added is the place in the list, not a count of repeats: a/x.fcl, y.fcl
            // and b/x.fcl become "x.fcl #1", "y.fcl" and "x.fcl #3". The names stay in step with
            // s.rules by index.
            if (j != i && fs::path(s.rules[j]).filename() == fs::path(s.rules[i]).filename()) {
                name += " #" + std::to_string(i + 1);
                break;
            }
        }
        s.rule_names.push_back(name);
    }
    if (const toml::node* w = doc.get("waypoints")) s.base.waypoints = r.Path(*w, "waypoints");
    if (const toml::node* o = doc.get("output")) s.output = r.Path(*o, "output");

    // Engine and run settings go through the program's option reader.
    std::vector<std::string> args;
    std::vector<GivenOption> given;
    long settings_line = 1;
    // Turns each key of one table into an argument "--option=value". Each is tried alone first, so
    // that a bad value is reported at its own line; the collected arguments are parsed together
    // later to find settings that do not fit each other.
    auto options = [&](const char* table, const auto& keys) {
        const toml::node* node = doc.get(table);
        if (!node) return;
        const toml::table& t = r.Table(*node, table);
        settings_line = static_cast<long>(node->source().begin.line);
        std::vector<const char*> names;
        for (const OptionKey& k : keys) names.push_back(k.key);
        for (auto&& [key, value] : t) {
            const std::string full = Reader::Join(table, key.str());
            const OptionKey* match = nullptr;
            for (const OptionKey& k : keys) match = key.str() == k.key ? &k : match;
            if (!match) {
                std::string list;
                for (const char* n : names) list += (list.empty() ? "" : ", ") + std::string(n);
                r.Fail(static_cast<long>(key.source().begin.line), full,
                       "unknown key; expected one of " + list);
            }
            std::string shown;
            if (value.is_string()) {
                shown = **value.as_string();
            } else if (value.is_integer() || value.is_floating_point()) {
                char buf[40];
                // Seventeen significant digits bring a double back unchanged when the option
                // reader parses the text. The infinite bounds leave only the finite test of Number
                // in force.
                std::snprintf(buf, sizeof buf, "%.17g",
                              r.Number(value, full, -HUGE_VAL, HUGE_VAL, "a number"));
                shown = buf;
            } else {
                r.Fail(value, full, "expected a number or a text, got " + Reader::Shown(value));
            }
            const std::string arg = "--" + std::string(match->option) + "=" + shown;
            const ParsedOptions one = ParseOptions({arg, "--no-files"});
            // Only an error that starts with this very option is reported now. Any other may come
            // from trying the setting without its companions, so it is left to the parse of all
            // arguments.
            if (!one.error.empty() &&
                one.error.rfind("--" + std::string(match->option) + ":", 0) == 0) {
                // Keeps what follows the colon and the space, so "--step: reason" becomes "reason"
                // and the study's key stands in the message instead. This relies on the option
                // reader's form "--option: text".
                r.Fail(value, full, one.error.substr(one.error.find(':') + 2));
            }
            args.push_back(arg);
            given.push_back({full, shown, static_cast<long>(value.source().begin.line)});
        }
    };
    options("engine", kEngineKeys);
    options("run", kRunKeys);
    args.push_back("--no-files");
    ParsedOptions all = ParseOptions(args);
    if (!all.error.empty()) FailBetweenOptions(r, all.error, given, settings_line);
    // The next line replaces the whole of s.base, so the waypoints path read earlier is saved and
    // put back, and progress is switched off again. Files are kept off by the "--no-files"
    // argument.
    const std::string waypoints = s.base.waypoints;
    s.base = all.options;
    s.base.waypoints = waypoints;
    s.base.progress = Options::Progress::Off;

    if (const toml::node* initial = doc.get("initial")) {
        const toml::table& t = r.Table(*initial, "initial");
        r.OnlyKeys(t, "initial", {"offset", "velocity"});
        if (const toml::node* n = t.get("offset"))
            s.offset = r.Components(*n, "initial.offset", 30000);
        if (const toml::node* n = t.get("velocity"))
            s.velocity = r.Components(*n, "initial.velocity", 10);
    } else {
        // Without an initial table the study starts from the program's own default offset,
        // undispersed, and velocity stays fixed at 0.
        const Options d;
        s.offset = {{{Distribution::Kind::Fixed, d.offset.x, 0},
                     {Distribution::Kind::Fixed, d.offset.y, 0},
                     {Distribution::Kind::Fixed, d.offset.z, 0}}};
    }
    // An initial table that gives no offset.x leaves X fixed at 0 and is refused here. A uniform
    // or normal X is not judged, as its value is known only once a case is drawn.
    if (s.offset[0].kind == Distribution::Kind::Fixed && s.offset[0].a <= 0) {
        r.Fail(1, "initial.offset.x",
               "expected a positive X: the chaser starts in front of the port");
    }
    if (const toml::node* errors = doc.get("errors")) {
        const toml::table& t = r.Table(*errors, "errors");
        r.OnlyKeys(
            t, "errors",
            {"nav_distance_sigma", "nav_velocity_sigma", "thrust", "pulse_dv", "misalignment"});
        // The navigation errors take a plain sigma, not a distribution table; left out, they stay
        // at 0.
        if (const toml::node* n = t.get("nav_distance_sigma")) {
            s.nav_distance_sigma =
                r.Number(*n, "errors.nav_distance_sigma", 0, 1000, "a sigma from 0 to 1000 m");
        }
        if (const toml::node* n = t.get("nav_velocity_sigma")) {
            s.nav_velocity_sigma =
                r.Number(*n, "errors.nav_velocity_sigma", 0, 10, "a sigma from 0 to 10 m/s");
        }
        // Errors are fractions, so 0.05 means 5 %. The limit of 0.9 applies to each number of the
        // distribution.
        if (const toml::node* n = t.get("thrust"))
            s.thrust_error = r.Dist(*n, "errors.thrust", 0.9);
        if (const toml::node* n = t.get("pulse_dv"))
            s.pulse_dv_error = r.Dist(*n, "errors.pulse_dv", 0.9);
        if (const toml::node* n = t.get("misalignment")) {
            s.misalignment_deg = r.Components(*n, "errors.misalignment", 10);
        }
    }
    return s;
}

Study LoadStudy(const std::string& path) {
    std::error_code ec;
    // The overloads with an error code are used so that a file system failure becomes a StudyError
    // here instead of an exception of another type.
    if (!fs::is_regular_file(path, ec)) {
        throw StudyError("cannot read the study file '" + path +
                         "': " + (fs::exists(path, ec) ? "not a file" : "no such file"));
    }
    // The size is checked before the text is read into memory. file_size returns the largest
    // possible value when it fails, so that case does not get past this line either.
    if (fs::file_size(path, ec) > kMaxStudyFileBytes) {
        throw StudyError("the study file '" + path + "' is larger than 1 MiB");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // This catches a file that could not be opened. An empty file passes, because the failed copy
    // marks `text` and not `in`; ParseStudy then reports the missing cases key.
    if (!in) throw StudyError("cannot read the study file '" + path + "'");
    // For a bare name such as "study.toml" the parent path is empty, and relative paths in the
    // file then stay relative to the working directory.
    return ParseStudy(text.str(), path, fs::path(path).parent_path().string());
}

}  // namespace dock
