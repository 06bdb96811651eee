#pragma once
// Docking studies: many runs of dispersed initial states and errors, flown on every core,
// with a CSV row per case, a summary and plots.
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace dock {

// A study file that cannot be read or holds a bad value: "file:line: key 'k': what is wrong".
class StudyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One dispersed quantity: a fixed value, uniform in [a, b], or normal with mean a, sigma b.
struct Distribution {
    enum class Kind { Fixed, Uniform, Normal } kind = Kind::Fixed;
    double a = 0, b = 0;
};

struct Study {
    std::string file;  // the study file, for messages
    long cases = 0;
    std::uint64_t seed = 0;
    Options base;                                  // engines, limits, waypoints; files off
    std::vector<std::string> rules;                // rule files compared: each flies every case
    std::vector<std::string> rule_names;           // their names in rows: file names, made unique
    std::array<Distribution, 3> offset, velocity;  // X, Y, Z; m and m/s
    Distribution thrust_error, pulse_dv_error;     // fractions
    std::array<Distribution, 3> misalignment_deg;  // about X, Y, Z
    double nav_distance_sigma = 0, nav_velocity_sigma = 0;
    std::string output = "study-output";
};

// Bounds on what a study file may ask for: the rows of a study (cases times rule files) are
// kept in memory, a few hundred bytes each.
inline constexpr long kMaxCases = 1'000'000;
inline constexpr std::size_t kMaxRuleFiles = 16;
inline constexpr std::size_t kMaxStudyFileBytes = 1 << 20;

// Reads a study file; relative paths in it are taken from the file's folder. Throws
// StudyError.
Study LoadStudy(const std::string& path);
// The same from text; `file` names it in messages and `dir` resolves relative paths.
Study ParseStudy(std::string_view text, const std::string& file, const std::string& dir);

// What one case draws: a function of the study's seed and the case number only.
struct CaseInputs {
    long index = 0;
    std::uint64_t seed = 0;
    Vec3 offset, velocity;
    double thrust_error = 0, pulse_dv_error = 0;
    Vec3 misalignment_deg;
};
CaseInputs DrawCase(const Study& study, long index);

// One case flown with one rule file.
struct CaseRow {
    CaseInputs in;
    std::string rules;  // the rule file's name
    bool docked = false, contact = false;
    double time = 0;
    Vec3 dv;
    double miss = 0;  // lateral miss at contact, else the final distance to the target
    double contact_y = 0, contact_z = 0, speed = 0;
    int waypoints_reached = 0;
    std::string failure;  // empty when docked; invalid-start and error besides Fly's codes
    std::string outcome;
    double dv_total = 0;  // as written in the CSV
    double DvTotal() const { return dv_total; }
};

// Flies one case with rule file `rules`; failures of the case are kept in the row.
CaseRow FlyCase(const Study& study, const CaseInputs& in, std::size_t rules);

// Flies cases [first, last) with every rule file on `threads` threads (one controller at a
// time on each); rows in case order, then rule-file order. `done(count)` is called from the
// calling thread now and then. Throws RunError when a rule or waypoint file cannot be used.
std::vector<CaseRow> RunStudy(const Study& study, long first, long last, int threads,
                              const std::function<void(long done, long total)>& done = {});

std::string CsvHeader();
std::string CsvLine(const CaseRow& row);
// Reads rows written by CsvLine under CsvHeader; throws StudyError naming file and line.
std::vector<CaseRow> ReadCsv(std::istream& in, const std::string& file);

// Wilson score interval of k successes in n at 95 %.
struct Interval {
    double lo = 0, hi = 0;
};
Interval Wilson(long k, long n);
// Linear-interpolation percentile (0..100) of sorted values; NaN when empty.
double Percentile(const std::vector<double>& sorted, double p);

// The summary text: per rule file, the success rate and its interval, Δv and miss
// percentiles and the failures by kind.
std::string StudySummary(const Study& study, const std::vector<CaseRow>& rows);

// One output file of a study and its whole text.
struct StudyOutput {
    std::string path;
    std::string text;
};
// Writes the outputs of one run so that they never mix with a previous run's: each is written
// whole beside its file first, and only when all are written are they renamed into place (a
// rename that fails removes the ones already placed). StudyError with the file and the reason
// ("No space left on device"); the previous outputs are then as they were.
void WriteStudyOutputs(const std::vector<StudyOutput>& outputs);

// The charts dv.svg, miss.svg and success.svg of dir (miss-N.svg and success-N.svg per rule
// file when several are compared).
std::vector<StudyOutput> StudyPlots(const Study& study, const std::vector<CaseRow>& rows,
                                    const std::string& dir);
// Writes dv.svg, miss.svg and success.svg into dir (made when missing; miss-N.svg and
// success-N.svg per rule file when several are compared); returns the paths.
std::vector<std::string> WriteStudyPlots(const Study& study, const std::vector<CaseRow>& rows,
                                         const std::string& dir);

// `moorix-dock study FILE --serve`: the rows of the ranges read from `in`, one "A:B" a line
// (cases A to B-1, at most 63 characters), each range's rows ended by a line "."; a range that
// cannot be flown gets one line "! why" instead. The CSV header comes first. Stops at the end
// of the input; 2 when the output fails.
int ServeStudy(const Study& study, int threads, std::istream& in, std::ostream& out);

// `moorix-dock study ...`: args after "study". Exit status 0 done, 2 bad file or options.
int StudyMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool terminal);

}  // namespace dock
