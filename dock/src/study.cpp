// Studies: drawing the cases, flying them on a pool of threads, the CSV rows, the summary.
#include "study.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

#include "random.h"
#include "run.h"

namespace dock {
namespace {

namespace fs = std::filesystem;

// Turns a study into flown cases, CSV rows, a summary and plots. DrawCase derives a case's inputs
// from the study seed and the case number alone, FlyCase flies them under one rule file, and
// RunStudy spreads these flights over threads that share only two atomic counters and a row table
// sized beforehand. CsvLine and ReadCsv are a pair, so rows written earlier can be summarized
// again without flying. StudyMain parses the arguments, then either hands over to ServeStudy,
// which answers ranges line by line, or gets the rows by flying or reading and writes all results
// at the end.
constexpr double kDegree = 3.14159265358979323846 / 180;

// Ten significant digits, so a value read back by ReadCsv may differ from the one flown beyond the
// tenth digit. The longest text of this format fits well inside the buffer.
std::string Num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string Fixed(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Builds a fresh generator for each call, so the value depends on the seed and the distribution
// only, not on earlier draws. Uniform scales a unit draw from a to b: a = 2, b = 6 and a draw of
// 0.25 give 3. Normal takes a as the mean and b as the deviation: a = 1, b = 0.5 and a draw of -2
// give 0. Fixed returns a and ignores the seed.
double Draw(const Distribution& d, std::uint64_t seed) {
    Random rng(seed);
    switch (d.kind) {
        case Distribution::Kind::Uniform:
            return d.a + (d.b - d.a) * rng.Uniform();
        case Distribution::Kind::Normal:
            return d.a + d.b * rng.Normal();
        case Distribution::Kind::Fixed:
            break;
    }
    return d.a;
}

// Why drawn inputs cannot be flown; empty when they can.
std::string InvalidStart(const CaseInputs& in) {
    const Vec3& r = in.offset;
    // Written as a negated comparison so that NaN is refused along with zero and negative offsets.
    if (!(r.x > 0)) return "the drawn X offset " + Num(r.x) + " m is not in front of the port";
    if (std::fabs(r.x) > 30000 || std::fabs(r.y) > 30000 || std::fabs(r.z) > 30000) {
        return "a drawn offset is beyond 30000 m";
    }
    if (Norm(in.velocity) > 10) return "the drawn speed is above 10 m/s";
    // The error is a fraction added to one: -0.25 leaves 0.75 and passes, while -1 leaves nothing
    // and is refused.
    if (!(1 + in.thrust_error > 0)) return "the drawn thrust error leaves no thrust";
    if (!(1 + in.pulse_dv_error > 0)) return "the drawn pulse error leaves no pulse";
    return {};
}

// Leaves plain text alone and wraps the rest in quotes, doubling the quotes inside: a "b", c
// becomes "a ""b"", c". ReadCsv undoes exactly this.
std::string Quoted(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // ReadCsv takes one line as one row, even inside quotes, so a line break kept here would
        // split the row in two.
        if (c == '\n') c = ' ';
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// The order here is the file format. CsvLine writes its values and ReadCsv takes its fields by
// position in this same order, so a column added, moved or removed must change in all three
// places. ReadCsv also compares the whole header line, so files with an older set of columns are
// then refused.
constexpr const char* kColumns[] = {"case",           "seed",
                                    "rules",          "offset_x",
                                    "offset_y",       "offset_z",
                                    "velocity_x",     "velocity_y",
                                    "velocity_z",     "thrust_error",
                                    "pulse_dv_error", "misalign_x_deg",
                                    "misalign_y_deg", "misalign_z_deg",
                                    "docked",         "contact",
                                    "time",           "dv_x",
                                    "dv_y",           "dv_z",
                                    "dv_total",       "miss",
                                    "contact_y",      "contact_z",
                                    "contact_speed",  "waypoints_reached",
                                    "failure",        "outcome"};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

}  // namespace

// The result is a pure function of the study and the index: any thread, range or rule file that
// asks for case 12 gets the same inputs. That is what makes rule files comparable case by case and
// lets a range be flown on its own.
CaseInputs DrawCase(const Study& s, long index) {
    CaseInputs in;
    in.index = index;
    in.seed = CaseSeed(s.seed, static_cast<std::uint64_t>(index));
    // Each quantity draws from its own stream, so that dispersing one leaves the others.
    std::uint64_t stream = 0;
    // Streams are numbered by call order: offset 1 to 3, velocity 4 to 6, thrust error 7, pulse
    // error 8, misalignment 9 to 11. A braced list evaluates left to right, so x, y and z keep
    // their numbers. A new quantity belongs after the last one, since putting it earlier would
    // shift the later streams and change their draws for the same seed. Stream 0 is taken by the
    // navigation noise in FlyCase.
    auto next = [&](const Distribution& d) { return Draw(d, CaseSeed(in.seed, ++stream)); };
    in.offset = {next(s.offset[0]), next(s.offset[1]), next(s.offset[2])};
    in.velocity = {next(s.velocity[0]), next(s.velocity[1]), next(s.velocity[2])};
    in.thrust_error = next(s.thrust_error);
    in.pulse_dv_error = next(s.pulse_dv_error);
    in.misalignment_deg = {next(s.misalignment_deg[0]), next(s.misalignment_deg[1]),
                           next(s.misalignment_deg[2])};
    return in;
}

// Gives one row for one case under one rule file. Inputs that cannot be flown and flights that
// throw still produce a row, marked by the failure codes invalid-start and error, which
// StudySummary counts as not docked but leaves out of the delta-v figures.
CaseRow FlyCase(const Study& s, const CaseInputs& in, std::size_t rules) {
    CaseRow row;
    row.in = in;
    // A rule file without a name of its own is shown by the last part of its path. This label is
    // also the key by which StudySummary groups the rows.
    row.rules = rules < s.rule_names.size() ? s.rule_names[rules]
                                            : fs::path(s.rules.at(rules)).filename().string();
    const std::string invalid = InvalidStart(in);
    if (!invalid.empty()) {
        row.failure = "invalid-start";
        row.outcome = invalid;
        return row;
    }
    // Starts from the study's base options, so whatever is not replaced below is the same for all
    // cases. Flights run side by side on the pool, so their own files and progress are switched
    // off.
    Options o = s.base;
    o.rules = s.rules[rules];
    o.files = false;
    o.progress = Options::Progress::Off;
    o.offset = in.offset;
    o.velocity = in.velocity;
    o.errors.nav_distance_sigma = s.nav_distance_sigma;
    o.errors.nav_velocity_sigma = s.nav_velocity_sigma;
    o.errors.thrust_error = in.thrust_error;
    o.errors.pulse_dv_error = in.pulse_dv_error;
    // Drawn and listed in degrees but flown in radians: 1.5 degrees becomes about 0.02618.
    o.errors.misalignment = kDegree * in.misalignment_deg;
    // Stream 0 is never used by DrawCase, whose count starts at 1, so the noise does not repeat
    // the seed of a drawn quantity. All rule files meet the same noise seed in the same case.
    o.errors.noise_seed = CaseSeed(in.seed, 0);
    // An exception that left a worker thread would end the whole program, so a failed flight
    // becomes a row and the other cases go on.
    try {
        const RunResult r = Fly(o);
        row.docked = r.docked;
        row.contact = r.contact;
        row.time = r.time;
        row.dv = r.dv;
        // The sum over the axes, not the length of the vector: 0.3, 0.4 and 0 give 0.7, not 0.5.
        row.dv_total = r.dv.x + r.dv.y + r.dv.z;
        row.miss = r.miss;
        // The final position is a contact point only if there was contact; otherwise the column
        // holds 0, which must be read together with the contact column.
        row.contact_y = r.contact ? r.final_state.r.y : 0;
        row.contact_z = r.contact ? r.final_state.r.z : 0;
        row.speed = r.speed;
        row.waypoints_reached = r.waypoints_reached;
        row.failure = r.failure;
        row.outcome = r.outcome;
    } catch (const std::exception& e) {
        row.failure = "error";
        row.outcome = e.what();
    }
    return row;
}

// Flies cases first to last-1 under each rule file and returns the rows ordered by case, then by
// rule file, whatever order the threads finish in. The progress callback runs on the calling
// thread, so it needs no locking against the workers.
std::vector<CaseRow> RunStudy(const Study& s, long first, long last, int threads,
                              const std::function<void(long, long)>& done) {
    // Limits outside the study are pulled in, and a last below first gives an empty range rather
    // than a negative task count.
    first = std::clamp(first, 0L, s.cases);
    last = std::clamp(last, first, s.cases);
    // Each rule and the waypoint file once, on this thread: a file that cannot be used stops
    // the study before it starts.
    for (const std::string& rules : s.rules) {
        Options probe = s.base;
        probe.rules = rules;
        // A limit of a single step keeps the probe short. Its result is dropped, since only an
        // exception matters here, and that goes straight to the caller because no thread has
        // started yet.
        probe.time_limit = probe.step;
        Fly(probe);
    }
    const std::size_t per_case = s.rules.size();
    const long tasks = (last - first) * static_cast<long>(per_case);
    // All slots exist before the threads start and each task writes only its own, so the table
    // needs no lock. Growing it while they run would move the rows under the writers.
    std::vector<CaseRow> rows(static_cast<std::size_t>(tasks));
    std::atomic<long> next{0}, finished{0};
    auto work = [&] {
        // Each worker takes the next free task number until the numbers run out, so long flights
        // do not hold up the others. Relaxed order is enough because the counter only has to hand
        // out distinct numbers; the rows are made visible by the join.
        for (long t; (t = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
            // One number encodes both case and rule file. With 3 rule files and first = 10, task 7
            // is case 10 + 7 / 3 = 12 with rule file 7 % 3 = 1.
            const long index = first + t / static_cast<long>(per_case);
            const auto rules = static_cast<std::size_t>(t % static_cast<long>(per_case));
            rows[static_cast<std::size_t>(t)] = FlyCase(s, DrawCase(s, index), rules);
            finished.fetch_add(1, std::memory_order_release);
        }
    };
    // No more threads than tasks, and at least one even when there is nothing to do; that one
    // finds no task and ends at once.
    const int count = static_cast<int>(std::clamp<long>(threads, 1, std::max(1L, tasks)));
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) pool.emplace_back(work);
    if (done) {
        // Polls rather than being told by the workers, so the callback comes about every 100 ms
        // however short the flights are, and the call below reports the full count once.
        while (finished.load(std::memory_order_acquire) < tasks) {
            done(finished.load(std::memory_order_acquire), tasks);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        done(tasks, tasks);
    }
    // Must come before the rows are returned: a thread still joinable when destroyed ends the
    // program, and without a callback this is the only wait for the work.
    for (std::thread& t : pool) t.join();
    return rows;
}

std::string CsvHeader() {
    std::string line;
    for (const char* c : kColumns) line += (line.empty() ? "" : ",") + std::string(c);
    return line;
}

std::string CsvLine(const CaseRow& r) {
    const CaseInputs& in = r.in;
    std::string line =
        std::to_string(in.index) + "," + std::to_string(in.seed) + "," + Quoted(r.rules);
    // The same order as the inputs array in ReadCsv.
    for (double v : {in.offset.x, in.offset.y, in.offset.z, in.velocity.x, in.velocity.y,
                     in.velocity.z, in.thrust_error, in.pulse_dv_error, in.misalignment_deg.x,
                     in.misalignment_deg.y, in.misalignment_deg.z}) {
        line += "," + Num(v);
    }
    line += r.docked ? ",1" : ",0";
    line += r.contact ? ",1" : ",0";
    for (double v :
         {r.time, r.dv.x, r.dv.y, r.dv.z, r.DvTotal(), r.miss, r.contact_y, r.contact_z, r.speed}) {
        line += "," + Num(v);
    }
    line += "," + std::to_string(r.waypoints_reached) + "," + r.failure + "," + Quoted(r.outcome);
    return line;
}

// Reads what CsvHeader and CsvLine write, one row per line, and throws StudyError with the file
// and line number at the first bad line, so no partial list is returned.
std::vector<CaseRow> ReadCsv(std::istream& in, const std::string& file) {
    constexpr std::size_t kMaxLine = 1 << 16;
    std::vector<CaseRow> rows;
    std::string line;
    long number = 0;
    // Throws and does not return. It holds the line counter by reference, so the message names the
    // line being read at that moment.
    auto fail = [&](const std::string& what) -> void {
        throw StudyError(file + ":" + std::to_string(number) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++number;
        if (line.size() > kMaxLine) fail("line longer than 64 KiB");
        // Accepts files saved with CRLF line ends; without this the header comparison would fail
        // on the first line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (line != CsvHeader())
                fail("not a study's case list: the first line must be " + CsvHeader());
            continue;
        }
        if (line.empty()) continue;
        if (rows.size() >= static_cast<std::size_t>(kMaxCases)) fail("too many rows");
        std::vector<std::string> f;
        std::string cell;
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                // Inside quotes a doubled quote stands for one character and skips both; a single
                // one closes the quoted part. Commas met while quoted fall through to the last
                // branch and stay in the cell.
                if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    cell += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                f.push_back(std::move(cell));
                cell.clear();
            } else {
                cell += c;
            }
        }
        // The last field has no comma after it, so it is added here. A line ending in a comma
        // therefore has an empty last field, which is how an empty outcome is read.
        f.push_back(std::move(cell));
        if (f.size() != kColumnCount) {
            fail("expected " + std::to_string(kColumnCount) + " fields, found " +
                 std::to_string(f.size()));
        }
        // Walks the fields in column order. Each read moves it on by one, so the statements below
        // cannot be reordered without changing what they read; the count check above keeps it
        // within the fields.
        std::size_t k = 0;
        auto number_at = [&](std::size_t i) {
            char* end = nullptr;
            const double v = std::strtod(f[i].c_str(), &end);
            // An empty field has to be tested by itself, because strtod then stops at the
            // terminator just as it does after a good number.
            if (f[i].empty() || *end != '\0')
                fail("column " + std::string(kColumns[i]) + ": expected a number, found '" + f[i] +
                     "'");
            return v;
        };
        CaseRow r;
        r.in.index = static_cast<long>(number_at(k++));
        r.in.seed = std::strtoull(f[k++].c_str(), nullptr, 10);
        r.rules = f[k++];
        double* inputs[] = {
            &r.in.offset.x,           &r.in.offset.y,          &r.in.offset.z,
            &r.in.velocity.x,         &r.in.velocity.y,        &r.in.velocity.z,
            &r.in.thrust_error,       &r.in.pulse_dv_error,    &r.in.misalignment_deg.x,
            &r.in.misalignment_deg.y, &r.in.misalignment_deg.z};
        for (double* p : inputs) *p = number_at(k++);
        r.docked = number_at(k++) != 0;
        r.contact = number_at(k++) != 0;
        r.time = number_at(k++);
        r.dv.x = number_at(k++);
        r.dv.y = number_at(k++);
        r.dv.z = number_at(k++);
        r.dv_total = number_at(k++);
        r.miss = number_at(k++);
        r.contact_y = number_at(k++);
        r.contact_z = number_at(k++);
        r.speed = number_at(k++);
        r.waypoints_reached = static_cast<int>(number_at(k++));
        r.failure = f[k++];
        r.outcome = f[k++];
        rows.push_back(std::move(r));
    }
    if (number == 0) throw StudyError(file + ": empty; expected a study's case list");
    return rows;
}

// The 95 % Wilson score interval for k successes in n trials. Unlike the plain normal interval it
// keeps a width at 0 or n successes: 0 of 10 gives 0 to about 0.278, and 10 of 10 about 0.722 to
// 1. With no trials nothing is known, hence 0 to 1.
Interval Wilson(long k, long n) {
    if (n <= 0) return {0, 1};
    constexpr double z = 1.959963984540054;
    const double nn = static_cast<double>(n), p = static_cast<double>(k) / nn;
    const double denom = 1 + z * z / nn;
    const double centre = (p + z * z / (2 * nn)) / denom;
    const double half = z / denom * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn));
    // Rounding can push a bound slightly past 0 or 1 when k is 0 or n.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// Interpolates linearly between the two nearest ranks. The values must already be sorted upward.
// For 10, 20, 30, 40 the 95th percentile sits at 0.95 * 3 = 2.85, so it is 30 + 0.85 * 10 = 38.5.
// An empty list gives NaN.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return std::nan("");
    const double at = p / 100 * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(at));
    // Keeps the upper rank inside the list at the 100th percentile and for a single value, where
    // both ranks are the same element.
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (at - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

std::string StudySummary(const Study& s, const std::vector<CaseRow>& rows) {
    std::vector<std::string> names;
    for (const CaseRow& r : rows) {
        // Keeps the names in order of first appearance, which is the order of the sections
        // printed. Rule files that share a label fall into one section.
        if (std::find(names.begin(), names.end(), r.rules) == names.end()) names.push_back(r.rules);
    }
    std::ostringstream out;
    out << "Study:          " << s.file << " (seed " << s.seed << ", "
        << (s.base.engine == EngineKind::Pulse ? "pulse" : "thrust") << " engines)\n";
    for (const std::string& name : names) {
        std::vector<double> dv, miss, speed;
        long n = 0, docked = 0;
        std::map<std::string, long> failures;
        for (const CaseRow& r : rows) {
            if (r.rules != name) continue;
            ++n;
            docked += r.docked ? 1 : 0;
            if (!r.docked) ++failures[r.failure];
            // Cases that were not flown to an end carry a delta-v of zero that would pull the
            // percentiles down. They still count in n, and so in the docking rate.
            if (r.failure != "invalid-start" && r.failure != "error") dv.push_back(r.DvTotal());
            // Contact, not docking, is the condition: a contact that was too fast or off axis
            // still has a miss and a speed to report.
            if (r.contact) {
                miss.push_back(r.miss);
                speed.push_back(r.speed);
            }
        }
        // Percentile needs sorted values, and the maximum below is simply the last one.
        for (auto* v : {&dv, &miss, &speed}) std::sort(v->begin(), v->end());
        const Interval w = Wilson(docked, n);
        auto pct = [](const std::vector<double>& v, int digits) {
            if (v.empty()) return std::string("none");
            return "P5 " + Fixed(Percentile(v, 5), digits) + ", P50 " +
                   Fixed(Percentile(v, 50), digits) + ", P95 " + Fixed(Percentile(v, 95), digits) +
                   ", max " + Fixed(v.back(), digits);
        };
        out << "Rule file:      " << name << '\n'
            << "  Docked:       " << docked << " of " << n << ", "
            << Fixed(100.0 * static_cast<double>(docked) / static_cast<double>(std::max(1L, n)), 1)
            << " % (95 % Wilson interval " << Fixed(100 * w.lo, 1) << " % to "
            << Fixed(100 * w.hi, 1) << " %)\n"
            << "  Delta-v:      " << pct(dv, 4) << " m/s (" << dv.size() << " flown)\n"
            << "  Miss:         " << pct(miss, 4) << " m (" << miss.size() << " contacts)\n"
            << "  Contact speed: " << pct(speed, 4) << " m/s\n";
        if (!failures.empty()) {
            out << "  Failures:    ";
            for (const auto& [kind, count] : failures) out << ' ' << kind << ' ' << count;
            out << '\n';
        }
    }
    return out.str();
}

namespace {

// The starting values mean that the option was not given: last = -1 stands for all cases, and
// threads = 0 leaves the choice to StudyMain, which takes one thread when serving and one per core
// otherwise.
struct StudyArgs {
    std::string file, csv, summarize, output;
    long first = 0, last = -1;
    int threads = 0;
    bool serve = false;
    Options::Progress progress = Options::Progress::Auto;
};

std::string StudyUsage() {
    return "Usage: moorix-dock study FILE [options]\n"
           "Flies the cases of a study file on every core; writes a CSV row per case, a\n"
           "summary and plots (dv.svg, miss.svg, success.svg) into the output folder.\n\n"
           "  --threads N        worker threads (default: every core)\n"
           "  --cases A:B        only cases A to B-1 (default: all)\n"
           "  --csv PATH         the case list (default OUTPUT/cases.csv); '-' writes the\n"
           "                     rows to standard output and nothing else\n"
           "  --output DIR       folder for the summary and plots (default: the study's)\n"
           "  --summarize CSV    fly nothing: the summary and plots of rows written before\n"
           "  --serve            fly ranges read from standard input, one 'A:B' a line;\n"
           "                     writes the CSV header once, then each range's rows and a\n"
           "                     line '.' (or a line '! why' when it cannot be flown)\n"
           "  --progress, --no-progress  progress bar (default: on a terminal)\n";
}

// "A:B" with 0 <= A <= B.
bool ParseRange(const std::string& text, long& first, long& last) {
    char* end = nullptr;
    errno = 0;
    const long a = std::strtol(text.c_str(), &end, 10);
    // strtol would accept leading blanks and signs, so the first character must be a digit; the
    // same holds for the second number below.
    if (end == text.c_str() || *end != ':' ||
        !std::isdigit(static_cast<unsigned char>(*text.c_str())))
        return false;
    const char* second = end + 1;
    if (!std::isdigit(static_cast<unsigned char>(*second))) return false;
    const long b = std::strtol(second, &end, 10);
    // errno was cleared once at the top and strtol never resets it, so this one test catches an
    // overflow in either number. Equal ends pass as an empty range, and the caller's values are
    // only set after all checks.
    if (*end || errno == ERANGE || a < 0 || b < a) return false;
    first = a;
    last = b;
    return true;
}

// Empty when the arguments are good, else what is wrong.
std::string ParseStudyArgs(const std::vector<std::string>& args, StudyArgs& a) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg, value;
        bool has_value = false;
        // Splits --name=value at the first equals sign, so a value may contain more of them.
        // Arguments without the leading dashes are left whole, which allows a study file with an
        // equals sign in its path.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        if (name == "--serve") {
            a.serve = true;
            continue;
        }
        if (name == "--progress" || name == "--no-progress") {
            a.progress = name == "--progress" ? Options::Progress::On : Options::Progress::Off;
            continue;
        }
        if (name.rfind("--", 0) != 0) {
            if (!a.file.empty()) return "unexpected argument '" + arg + "'";
            a.file = arg;
            continue;
        }
        if (!has_value) {
            if (i + 1 == args.size()) return name + " needs a value";
            // Takes the next argument as it stands, whatever it starts with; this is how '-'
            // reaches --csv.
            value = args[++i];
        }
        if (name == "--threads") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || n < 1 || n > 1024)
                return "--threads: expected 1 to 1024, got '" + value + "'";
            a.threads = static_cast<int>(n);
        } else if (name == "--cases") {
            if (!ParseRange(value, a.first, a.last))
                return "--cases: expected A:B with 0 <= A <= B, got '" + value + "'";
        } else if (name == "--csv") {
            a.csv = value;
        } else if (name == "--output") {
            a.output = value;
        } else if (name == "--summarize") {
            a.summarize = value;
        } else {
            return "unknown option " + name;
        }
    }
    if (a.file.empty()) return "give the study file: moorix-dock study FILE";
    // A last case of zero or more shows that --cases was given.
    if (a.serve && (!a.summarize.empty() || !a.csv.empty() || a.last >= 0))
        return "--serve reads its ranges from standard input: no --cases, --csv or --summarize";
    return {};
}

}  // namespace

// Answers each input line with exactly one reply: rows closed by a line '.', or a single line '!
// why'. A bad request or failed range does not end the loop, only the end of input (status 0) or a
// failed output (status 2) does.
int ServeStudy(const Study& s, int threads, std::istream& in, std::ostream& out) {
    out << CsvHeader() << '\n' << std::flush;
    constexpr std::size_t kMaxLine = 64;
    char line[kMaxLine];
    while (true) {
        in.getline(line, kMaxLine);
        // gcount includes the line break, so a blank line counts 1 and gets a reply; only a true
        // end of input with nothing read stops here.
        if (in.eof() && in.gcount() == 0) break;
        std::string request = line;
        // The buffer holds 63 characters, and a longer line sets the fail bit. Without the clear
        // every later read would fail too, and without the skip the rest of the line would be
        // taken as another request.
        if (in.fail() && !in.eof()) {
            // Longer than any range: skip the rest of the line.
            in.clear();
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            request = "(a line longer than " + std::to_string(kMaxLine - 1) + " characters)";
        }
        if (!request.empty() && request.back() == '\r') request.pop_back();
        long first = 0, last = 0;
        // RunStudy would quietly cut a range that runs past the last case, so it is refused here
        // and the other side never gets fewer rows than it asked for.
        if (!ParseRange(request, first, last) || last > s.cases) {
            out << "! expected a range A:B with 0 <= A <= B <= " << s.cases << ", got '" << request
                << "'\n";
        } else {
            try {
                const std::vector<CaseRow> rows = RunStudy(s, first, last, threads);
                // The block is complete before any of it is written, so an exception leaves a lone
                // '!' line and never rows without their closing '.'.
                std::string block;
                for (const CaseRow& r : rows) block += CsvLine(r) + '\n';
                out << block << ".\n";
            } catch (const std::exception& e) {
                out << "! " << e.what() << '\n';
            }
        }
        // The other side may wait for this reply before it sends its next range, so it must not
        // stay in the buffer.
        out.flush();
        if (!out) return 2;
        // A last line without a line break has set the end mark but was still answered above.
        if (in.eof()) break;
    }
    return 0;
}

namespace {

// Rounds to whole seconds and shows h:mm:ss: 3725.4 becomes 1:02:05. Negative times show as zero.
std::string Clock(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

}  // namespace

// Returns 0 when the work was done, however many cases docked, and 2 for bad arguments or a
// failure. Exceptions from loading, flying, reading and writing end in the one handler below.
int StudyMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool terminal) {
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        out << StudyUsage();
        return 0;
    }
    StudyArgs a;
    if (const std::string bad = ParseStudyArgs(args, a); !bad.empty()) {
        err << "moorix-dock study: " << bad << "\nTry 'moorix-dock study --help'.\n";
        return 2;
    }
    try {
        const Study s = LoadStudy(a.file);
        // Leaves before any output folder is chosen or created, since serving writes only to the
        // given stream.
        if (a.serve) return ServeStudy(s, a.threads > 0 ? a.threads : 1, std::cin, out);
        const std::string dir = a.output.empty() ? s.output : a.output;
        std::vector<CaseRow> rows;
        const bool to_stdout = a.csv == "-";
        if (!a.summarize.empty()) {
            std::ifstream in(a.summarize, std::ios::binary);
            if (!in) throw StudyError("cannot read the case list '" + a.summarize + "'");
            rows = ReadCsv(in, a.summarize);
        } else {
            const long last = a.last < 0 ? s.cases : a.last;
            // hardware_concurrency may return 0 when the number of cores is unknown.
            const int threads =
                a.threads > 0 ? a.threads
                              : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
            // By default there is no bar when the rows go to standard output; --progress shows it
            // even then, as it is written to err.
            const bool bar = a.progress == Options::Progress::On ||
                             (a.progress == Options::Progress::Auto && terminal && !to_stdout);
            const auto start = std::chrono::steady_clock::now();
            std::function<void(long, long)> progress;
            if (bar) {
                progress = [&err, start](long done, long total) {
                    constexpr int kWidth = 28;
                    const double f =
                        total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1;
                    const double elapsed =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                    const int filled = static_cast<int>(f * kWidth);
                    // Returns to the start of the line and draws over the previous bar; the
                    // closing escape clears what a longer text left behind. With 50 of 200 runs
                    // after 30 s, f is 0.25, so 7 of 28 marks are filled and 30 / 0.25 - 30 = 90 s
                    // are left. Before the first run is done there is no rate to divide by, hence
                    // the question mark.
                    err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                        << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] "
                        << done << '/' << total << " runs  elapsed " << Clock(elapsed) << "  left "
                        << (done > 0 ? Clock(elapsed / f - elapsed) : std::string("?")) << "\x1b[K"
                        << std::flush;
                };
            }
            rows = RunStudy(s, a.first, last, threads, progress);
            if (bar) err << "\r\x1b[K" << std::flush;
            if (to_stdout) {
                out << CsvHeader() << '\n';
                for (const CaseRow& r : rows) out << CsvLine(r) << '\n';
                out.flush();
                // Ends here so that standard output holds the rows and nothing else: no summary,
                // no plots, no folder.
                return out ? 0 : 2;
            }
        }
        std::error_code ec;
        // A folder that already exists is not an error; the error code form lets the message name
        // the folder.
        fs::create_directories(dir, ec);
        if (ec) throw StudyError("cannot create the output folder '" + dir + "': " + ec.message());
        std::vector<StudyOutput> outputs;
        // When summarizing, the rows came from a case list that already exists, so none is written
        // again.
        if (a.summarize.empty()) {
            std::string csv = CsvHeader() + '\n';
            for (const CaseRow& r : rows) csv += CsvLine(r) + '\n';
            outputs.push_back(
                {a.csv.empty() ? (fs::path(dir) / "cases.csv").string() : a.csv, std::move(csv)});
        }
        const std::string summary = StudySummary(s, rows);
        outputs.push_back({(fs::path(dir) / "summary.txt").string(), summary});
        for (StudyOutput& plot : StudyPlots(s, rows, dir)) outputs.push_back(std::move(plot));
        // All outputs are built in memory first, so a failure while making the summary or a plot
        // comes before any file is written.
        WriteStudyOutputs(outputs);
        out << summary;
        for (const StudyOutput& o : outputs) out << "Wrote:          " << o.path << '\n';
        return 0;
    } catch (const std::exception& e) {
        err << "moorix-dock study: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace dock
