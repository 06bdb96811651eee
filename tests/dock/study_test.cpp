// Studies: the same rows whatever the thread count, what each distribution and error model
// changes, bad study files, the CSV round trip and the example study's success rate.
#include "study.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace dock {
namespace {

// A study file's text around the given tables, with the example files.
std::string StudyText(const std::string& body, long cases = 12) {
    // The top-level keys have to come before body: in TOML a key after a table header belongs to
    // that table. The rules line is the third one and stands on its own, which
    // TwoRuleFilesAreComparedCaseByCase relies on to replace it.
    return "cases = " + std::to_string(cases) +
           "\nseed = 7\nrules = [\"" DOCK_EXAMPLES "/docking.fcl\"]\nwaypoints = \"" DOCK_EXAMPLES
           "/waypoints.xml\"\n" +
           body;
}

Study Parse(const std::string& body, long cases = 12) {
    return ParseStudy(StudyText(body, cases), "test.toml", "");
}

// Rows are compared through their CSV text, so two rows are equal when their printed fields agree,
// and a mismatch shows up as readable lines.
std::vector<std::string> Lines(const std::vector<CaseRow>& rows) {
    std::vector<std::string> lines;
    for (const CaseRow& r : rows) lines.push_back(CsvLine(r));
    return lines;
}

// Components not named here stay fixed at 0. The uniform X keeps the starts between 120 and 180 m
// in front of the port, while the normal laws scatter the rest around 0.
const char* kDispersed = R"(
[initial.offset]
x = { uniform = [120, 180] }
y = { normal = [0, 10] }
z = { normal = [0, 10] }
[initial.velocity]
y = { normal = [0, 0.01] }
[errors]
nav_distance_sigma = 0.1
nav_velocity_sigma = 0.001
thrust = { normal = [0, 0.05] }
[errors.misalignment]
z = { normal = [0, 1] }
)";

TEST(StudyRun, SameRowsWithOneThreadAndWithEvery) {
    const Study s = Parse(kDispersed, 16);
    // hardware_concurrency may return 0 when the number is unknown, and 1 on a single core. The
    // lower bound of 2 keeps this a comparison between one thread and several.
    const auto all = static_cast<int>(std::max(2U, std::thread::hardware_concurrency()));
    const std::vector<std::string> one = Lines(RunStudy(s, 0, s.cases, 1));
    EXPECT_EQ(one, Lines(RunStudy(s, 0, s.cases, all)));
    // A chunk of cases gives the rows of those cases in the whole study.
    const std::vector<std::string> chunk = Lines(RunStudy(s, 5, 9, all));
    // The range is half open: 5 to 9 means cases 5, 6, 7 and 8.
    ASSERT_EQ(chunk.size(), 4U);
    EXPECT_EQ(chunk, std::vector<std::string>(one.begin() + 5, one.begin() + 9));
    // The dispersions took effect: the cases differ.
    EXPECT_NE(one[0].substr(one[0].find(',')), one[1].substr(one[1].find(',')));
}

TEST(StudyDraw, EachDistributionDrawsWithinItsLaw) {
    const Study s = Parse(R"(
[initial.offset]
x = { uniform = [100, 200] }
y = { normal = [3, 2] }
z = 4.5
[initial.velocity]
x = { fixed = -0.02 }
)");
    // The seed is fixed by StudyText, so the 4000 draws are the same in each run and the bounds
    // below cannot fail by chance from one run to the next.
    constexpr int kDraws = 4000;
    double sum_x = 0, sum_y = 0, sum_yy = 0, lo = 1e9, hi = -1e9;
    for (int i = 0; i < kDraws; ++i) {
        const CaseInputs in = DrawCase(s, i);
        lo = std::min(lo, in.offset.x);
        hi = std::max(hi, in.offset.x);
        sum_x += in.offset.x;
        sum_y += in.offset.y;
        sum_yy += in.offset.y * in.offset.y;
        // Fatal, so a wrong value stops the loop at once and does not print up to 4000 failures.
        // Exact comparison is right here because a fixed value has to come through unchanged.
        ASSERT_EQ(in.offset.z, 4.5);
        ASSERT_EQ(in.velocity.x, -0.02);
        ASSERT_EQ(in.velocity.y, 0);  // not given: fixed at 0
    }
    // The upper end is excluded, as the strict comparison on the next line shows.
    EXPECT_GE(lo, 100);
    EXPECT_LT(hi, 200);
    // With 1% of the interval in this first metre, 4000 uniform draws would all miss it with a
    // chance of about 4e-18.
    EXPECT_LT(lo, 101);  // the whole interval is reached
    EXPECT_GT(hi, 199);
    EXPECT_NEAR(sum_x / kDraws, 150, 2);  // sigma of the mean ~0.46
    const double mean = sum_y / kDraws;
    EXPECT_NEAR(mean, 3, 0.1);  // sigma of the mean ~0.03
    // The variance is the mean of the squares less the square of the mean: for this law about 13 -
    // 9 = 4, so sigma is 2.
    EXPECT_NEAR(std::sqrt(sum_yy / kDraws - mean * mean), 2, 0.1);
    // The same case draws the same numbers; another seed draws others.
    EXPECT_EQ(DrawCase(s, 17).offset.y, DrawCase(s, 17).offset.y);
    // Only the seed differs in the copy, so a changed draw can come from nothing else.
    Study other = s;
    other.seed = 8;
    EXPECT_NE(DrawCase(other, 17).offset.y, DrawCase(s, 17).offset.y);
}

// One fixed case flown with and without one error; the column that must move, moves.
struct ErrorEffect {
    const char* name;
    // Holds the whole table with its header, or nothing for the default engine. errors, in
    // contrast, holds only the lines below the [errors] header, which the test adds.
    const char* engine;  // the [engine] table
    const char* errors;  // the [errors] table
    bool dv_rises;       // else: the flight only differs
};

class StudyErrors : public ::testing::TestWithParam<ErrorEffect> {};

// Both studies share the same fixed start and differ only in the [errors] table. The clean flight
// has to dock to serve as a reference; the disturbed one may miss, but must not end in the failure
// "error".
TEST_P(StudyErrors, ShiftTheFixedCase) {
    const ErrorEffect& e = GetParam();
    const std::string start =
        std::string(e.engine) + "\n[initial.offset]\nx = 150\ny = 10\nz = -5\n";
    const Study clean = Parse(start, 1);
    const Study with = Parse(start + "[errors]\n" + e.errors, 1);
    const CaseRow a = FlyCase(clean, DrawCase(clean, 0), 0);
    const CaseRow b = FlyCase(with, DrawCase(with, 0), 0);
    ASSERT_TRUE(a.docked) << a.outcome;
    ASSERT_EQ(b.failure == "error", false) << b.outcome;
    if (e.dv_rises) {
        // Asks for a rise of more than 1%, so that rounding cannot pass for an effect: a clean
        // total of 5 m/s has to grow beyond 5.05.
        EXPECT_GT(b.DvTotal(), a.DvTotal() * 1.01) << a.DvTotal() << " -> " << b.DvTotal();
    } else {
        // Both rows are cut at their first field that is just 0, and what follows has to differ.
        EXPECT_NE(CsvLine(a).substr(CsvLine(a).find(",0,")),
                  CsvLine(b).substr(CsvLine(b).find(",0,")));
        EXPECT_NE(b.time, a.time);
    }
}

// A bare number is a fixed value, so these errors are the same in a repeated flight. The two noise
// cases may raise or lower the total, so they only have to change the flight.
INSTANTIATE_TEST_SUITE_P(
    Models, StudyErrors,
    ::testing::Values(
        ErrorEffect{"ThrustTenPercentHigh", "", "thrust = 0.1", true},
        ErrorEffect{"PulseTenPercentHigh", "[engine]\nkind = \"pulse\"", "pulse_dv = 0.1", true},
        ErrorEffect{"Misalignment", "", "misalignment = { x = 3, y = 3, z = 3 }", true},
        ErrorEffect{"DistanceNoise", "", "nav_distance_sigma = 0.2", false},
        ErrorEffect{"VelocityNoise", "", "nav_velocity_sigma = 0.002", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(StudyDraw, OffsetDispersionMovesTheStart) {
    const Study near = Parse("[initial.offset]\nx = 150\n", 1);
    const Study far = Parse("[initial.offset]\nx = { uniform = [400, 410] }\n", 1);
    const CaseRow a = FlyCase(near, DrawCase(near, 0), 0);
    const CaseRow b = FlyCase(far, DrawCase(far, 0), 0);
    // The row carries the inputs it was flown with, so the check sees the start that was really
    // used. Even the nearest far start is 250 m further out than the near one.
    EXPECT_GE(b.in.offset.x, 400);
    EXPECT_GT(b.time, a.time);  // a longer way in
}

struct BadStudy {
    const char* name;
    std::string text;
    std::string message;  // part of the error
};

class StudyFile : public ::testing::TestWithParam<BadStudy> {};

// The message only has to contain the expected part, so the wording after it can change freely.
// FAIL stands inside the try block because a file that is accepted throws nothing.
TEST_P(StudyFile, BadFilesNameFileLineAndKey) {
    const BadStudy& b = GetParam();
    try {
        ParseStudy(b.text, "bad.toml", "");
        FAIL() << "accepted";
    } catch (const StudyError& e) {
        EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, StudyFile,
    ::testing::Values(
        BadStudy{"MissingCases", "seed = 1\n", "bad.toml:1: key 'cases': missing"},
        BadStudy{"FractionalCases", "cases = 2.5\n",
                 "bad.toml:1: key 'cases': expected a whole number"},
        BadStudy{"TooManyRuns", "cases = 600000\nrules = [\"a.fcl\", \"b.fcl\"]\n",
                 "bad.toml:1: key 'cases': expected at most 1000000 runs in all"},
        BadStudy{"UnknownTopKey", "cases = 3\nseeds = 1\n", "bad.toml:2: key 'seeds': unknown key"},
        BadStudy{"UnknownComponent", "cases = 3\n[initial.offset]\nq = 1\n",
                 "bad.toml:3: key 'initial.offset.q': unknown key; expected one of x, y, z"},
        BadStudy{"BadEngineKind", "cases = 3\n[engine]\nkind = \"ion\"\n",
                 "bad.toml:3: key 'engine.kind': expected thrust or pulse, got 'ion'"},
        BadStudy{"NegativeStep", "cases = 3\n[run]\n\nstep = -1\n",
                 "bad.toml:4: key 'run.step': expected a positive number of seconds"},
        BadStudy{"UniformBackwards", "cases = 3\n[initial.offset]\nx = { uniform = [200, 100] }\n",
                 "bad.toml:3: key 'initial.offset.x.uniform': expected lo <= hi"},
        BadStudy{"NegativeSigma", "cases = 3\n[errors]\nthrust = { normal = [0, -0.1] }\n",
                 "bad.toml:3: key 'errors.thrust.normal': expected a sigma from 0"},
        BadStudy{"TwoLaws", "cases = 3\n[errors]\nthrust = { normal = [0, 1], fixed = 0 }\n",
                 "bad.toml:3: key 'errors.thrust': expected one of fixed"},
        BadStudy{"TextForNumber", "cases = 3\n[errors]\nnav_distance_sigma = \"big\"\n",
                 "bad.toml:3: key 'errors.nav_distance_sigma': expected a sigma from 0 to 1000 m, "
                 "got 'big'"},
        BadStudy{"PortBehind", "cases = 3\n[initial.offset]\nx = -5\n",
                 "key 'initial.offset.x': expected a positive X"},
        BadStudy{"PulseWithoutCycle", "cases = 3\n[engine]\nkind = \"pulse\"\neval_freq = 0\n",
                 "bad.toml:4: key 'engine.eval_freq': engine.eval_freq 0 with pulse engines"},
        BadStudy{"TooManySteps", "cases = 3\n[run]\ntime_limit = 1e6\nstep = 1e-3\n",
                 "bad.toml:3: key 'run.time_limit': run.time_limit / run.step exceeds 10000000 "
                 "steps (run.time_limit = 1000000, run.step = 0.001)"},
        BadStudy{"TinyStepAlone", "cases = 3\n[run]\nstep = 1e-4\n",
                 "bad.toml:3: key 'run.step': run.time_limit / run.step exceeds 10000000 steps "
                 "(run.step = 0.0001)"},
        BadStudy{"StepBeyondLimit", "cases = 3\n[run]\nstep = 10\ntime_limit = 5\n",
                 "bad.toml:3: key 'run.step': run.step is longer than run.time_limit (run.step = "
                 "10, run.time_limit = 5)"},
        BadStudy{"NotToml", "cases = 3\n[engine\n", "bad.toml:2: not a valid TOML file"},
        BadStudy{"RefusedCharacter", "# a comment \u2192 fine\ncases = 3\nseed =\u00e9 3\n",
                 "bad.toml:3: the character U+00E9 cannot be read in a study file"},
        BadStudy{"RefusedInText", "cases = 3\nwaypoints = \"\ufe3f\"\n",
                 "bad.toml:2: the character U+FE3F cannot be read"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(StudyCsv, RowsReadBackAsWritten) {
    const Study s = Parse(kDispersed, 4);
    std::vector<CaseRow> rows = RunStudy(s, 0, 4, 2);
    // A comma and quotes inside a field force the writer to quote it and the reader to undo that.
    // Flown rows alone might not contain either.
    rows[1].outcome = "a, \"quoted\" text";
    std::stringstream csv;
    csv << CsvHeader() << '\n';
    for (const CaseRow& r : rows) csv << CsvLine(r) << '\n';
    EXPECT_EQ(Lines(ReadCsv(csv, "rows.csv")), Lines(rows));
    // A correct header followed by a row with too few fields; the stream below fails at the header
    // already.
    std::stringstream bad(CsvHeader() + "\n1,2,3\n");
    EXPECT_THROW(ReadCsv(bad, "rows.csv"), StudyError);
    std::stringstream foreign("a,b\n");
    EXPECT_THROW(ReadCsv(foreign, "rows.csv"), StudyError);
}

TEST(StudySummary, WilsonAndPercentiles) {
    // For 8 of 10 at 95% the interval is centred on about 0.717, not on 0.8, with a half width of
    // about 0.227.
    const Interval w = Wilson(8, 10);
    EXPECT_NEAR(w.lo, 0.4902, 1e-4);
    EXPECT_NEAR(w.hi, 0.9433, 1e-4);
    const Interval all = Wilson(50, 50);
    EXPECT_NEAR(all.lo, 0.9287, 1e-4);
    // Exact on purpose: when all cases succeed the upper end must be 1 itself, with no rounding
    // error left.
    EXPECT_EQ(all.hi, 1.0);
    EXPECT_DOUBLE_EQ(Percentile({1, 2, 3, 4, 5}, 50), 3);
    // The rank is 0.95 x (5 - 1) = 3.8, so the result lies 0.8 of the way from the fourth value,
    // 4, to the fifth, 5. An empty list has no percentile and gives NaN, which needs isnan because
    // NaN compares unequal to itself.
    EXPECT_DOUBLE_EQ(Percentile({1, 2, 3, 4, 5}, 95), 4.8);
    EXPECT_TRUE(std::isnan(Percentile({}, 50)));
}

TEST(StudyExample, SmallStudyDocksAtLeastNinetyFivePercent) {
    Study s = LoadStudy(DOCK_EXAMPLES "/study.toml");
    // Shortens the loaded study to keep the test quick; 38 of these 40 cases are the 95%.
    s.cases = 40;
    const std::vector<CaseRow> rows = RunStudy(s, 0, s.cases, 4);
    long docked = 0;
    for (const CaseRow& r : rows) docked += r.docked ? 1 : 0;
    EXPECT_GE(docked, 38) << StudySummary(s, rows);
    const std::string summary = StudySummary(s, rows);
    EXPECT_NE(summary.find("Rule file:      docking.fcl"), std::string::npos);
    EXPECT_NE(summary.find("Wilson interval"), std::string::npos);
}

TEST(StudyExample, TwoRuleFilesAreComparedCaseByCase) {
    const std::string rules =
        "rules = [\"" DOCK_EXAMPLES "/docking.fcl\", \"" DOCK_EXAMPLES "/docking.fcl\"]\n";
    std::string text = StudyText(kDispersed, 3);
    // Replaces the text from the key up to and including its newline, so the new line has to bring
    // its own. The first "rules" in the text is the key, since only cases and seed come before it.
    text.replace(text.find("rules"), text.find('\n', text.find("rules")) - text.find("rules") + 1,
                 rules);
    const Study s = ParseStudy(text, "two.toml", "");
    const std::vector<CaseRow> rows = RunStudy(s, 0, 3, 3);
    // Three cases times two rule files. The rows of one case stand next to each other, which is
    // why the loop below goes in steps of two.
    ASSERT_EQ(rows.size(), 6U);
    const std::string summary = StudySummary(s, rows);
    // The same file is listed twice, so its name alone could not tell the two apart and a number
    // is added.
    EXPECT_NE(summary.find("Rule file:      docking.fcl #1"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Rule file:      docking.fcl #2"), std::string::npos) << summary;
    for (std::size_t i = 0; i < rows.size(); i += 2) {
        EXPECT_EQ(rows[i].rules, "docking.fcl #1");
        EXPECT_EQ(rows[i + 1].rules, "docking.fcl #2");
        EXPECT_EQ(rows[i].in.index, rows[i + 1].in.index);
        EXPECT_EQ(rows[i].DvTotal(), rows[i + 1].DvTotal());  // the same rules, the same flight
    }
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each match, so overlapping matches would be counted
    // too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(StudyPlots, OnePointPerRunAndOneBarPerFilledBin) {
    const Study s = Parse(kDispersed, 6);
    std::vector<CaseRow> rows = RunStudy(s, 0, 6, 3);
    // Set by hand after the flights, so exactly one point has to take the failure colour, whatever
    // the flights gave.
    rows[2].docked = false;  // one red point
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("study_plots_" + std::to_string(::getpid()));
    const std::vector<std::string> files = WriteStudyPlots(s, rows, dir.string());
    // Fatal because the files are read by index: 0 is the delta-v plot, 1 the miss plot and 2 the
    // success plot.
    ASSERT_EQ(files.size(), 3U);
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string success = read(files[2]), miss = read(files[1]), dv = read(files[0]);
    EXPECT_EQ(Count(success, "<circle"), 6U);
    EXPECT_EQ(Count(success, "fill=\"#c0392b\" fill-opacity"), 1U);
    EXPECT_EQ(Count(miss, "<circle"), 6U);  // every case made contact
    EXPECT_NE(miss.find("<ellipse"), std::string::npos);
    // Six runs fill at least one bin and at most six, and empty bins draw no bar. The exact number
    // depends on how the totals spread.
    EXPECT_GE(Count(dv, "fill-opacity=\"0.75\""), 1U);
    EXPECT_LE(Count(dv, "fill-opacity=\"0.75\""), 6U);
    std::filesystem::remove_all(dir);
}

TEST(StudyProgram, ChunkRowsOnStandardOutputAndBadArguments) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("study_cli_" + std::to_string(::getpid()) + ".toml");
    std::ofstream(file) << StudyText(kDispersed, 5);
    std::ostringstream out, err;
    // 2:4 asks for cases 2 and 3, and "-" sends the CSV to standard output. The expected text is
    // built by flying these cases directly, so a chunk has to keep the case numbers and draws of
    // the whole study.
    ASSERT_EQ(StudyMain({file.string(), "--cases", "2:4", "--csv", "-"}, out, err, false), 0)
        << err.str();
    const Study s = LoadStudy(file.string());
    EXPECT_EQ(out.str(), CsvHeader() + "\n" + CsvLine(FlyCase(s, DrawCase(s, 2), 0)) + "\n" +
                             CsvLine(FlyCase(s, DrawCase(s, 3), 0)) + "\n");
    // In order: a range that runs backwards, no threads, an unknown option, no arguments, two
    // options that exclude each other, and a file that does not exist. Each has to exit with 2 and
    // a message under the program's name.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{file.string(), "--cases", "4:2"},
          {file.string(), "--threads", "0"},
          {file.string(), "--bogus", "1"},
          {},
          {file.string(), "--serve", "--cases", "0:2"},
          {"/no/such/study.toml"}}) {
        std::ostringstream o, e;
        EXPECT_EQ(StudyMain(bad, o, e, false), 2);
        EXPECT_NE(e.str().find("moorix-dock study: "), std::string::npos);
    }
    std::filesystem::remove(file);
}

// Every file of a folder and its content (a folder in it, marked).
std::map<std::string, std::string> Contents(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    // The order of a directory_iterator is unspecified. The map sorts by name, so two listings can
    // be compared directly.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_directory()) {
            files[entry.path().filename()] = "(a folder)";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

TEST(StudyProgram, AnOutputThatCannotBePlacedTakesTheNewOnesAlreadyPlacedAway) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("study_placed_" + std::to_string(::getpid()));
    // A folder with the name of one output blocks its placement. The study file lies one level
    // higher, so it does not show up in the listing of the output folder.
    std::filesystem::create_directories(dir / "out" / "success.svg");
    std::ofstream(dir / "study.toml") << StudyText(kDispersed, 2);
    std::ostringstream out, err;
    EXPECT_EQ(StudyMain({(dir / "study.toml").string(), "--output", (dir / "out").string()}, out,
                        err, false),
              2);
    EXPECT_EQ(err.str(), "moorix-dock study: " + (dir / "out" / "success.svg").string() +
                             ": cannot be written: Is a directory\n");
    // The whole folder is compared, so a temporary file left behind would fail the test as well as
    // an output that was not taken away.
    EXPECT_EQ(Contents(dir / "out"),
              (std::map<std::string, std::string>{{"success.svg", "(a folder)"}}));
    std::filesystem::remove_all(dir);
}

// Run on a small full tmpfs (tm_add_full_disk_test).
TEST(StudyProgramOnAFullDisk, ThePreviousRunsOutputsStayAsTheyWereAndTheReasonIsPrinted) {
    const char* disk = std::getenv("TM_FULL_DISK_DIR");
    if (!disk) GTEST_SKIP() << "needs TM_FULL_DISK_DIR (tm_add_full_disk_test)";
    // The study file is kept in the temporary folder, not on the small disk, so the second run can
    // still read it once that disk is full.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("study_full_" + std::to_string(::getpid()) + ".toml");
    std::ofstream(file) << StudyText(kDispersed, 6);
    const std::string dir = (std::filesystem::path(disk) / "out").string();
    std::ostringstream out, err;
    // This run covers two cases and the later one all six, so an output replaced by the second run
    // would differ from the saved content.
    ASSERT_EQ(StudyMain({file.string(), "--cases", "0:2", "--output", dir}, out, err, false), 0)
        << err.str();
    const std::map<std::string, std::string> previous = Contents(dir);
    ASSERT_EQ(previous.size(), 5U);
    {
        std::ofstream filler(std::filesystem::path(disk) / "filler", std::ios::binary);
        // Writes until the stream reports an error, which happens when the disk takes no more. The
        // enclosing block closes the file before the second run starts.
        while (filler.put('f')) {
        }
    }
    std::ostringstream again, reason;
    EXPECT_EQ(StudyMain({file.string(), "--output", dir}, again, reason, false), 2);
    EXPECT_NE(reason.str().find(": cannot be written: No space left on device\n"),
              std::string::npos)
        << reason.str();
    EXPECT_EQ(Contents(dir), previous);
    std::filesystem::remove(file);
}

// Each answer ends with a line holding a single dot, or is one line starting with "! ". A bad
// range must not end the loop, so good ranges are placed after the bad ones.
TEST(StudyProgram, ServeFliesEachRangeItIsSent) {
    const Study s = Parse(kDispersed, 6);
    const std::string row1 = CsvLine(FlyCase(s, DrawCase(s, 1), 0));
    const std::string row4 = CsvLine(FlyCase(s, DrawCase(s, 4), 0));
    const std::string row5 = CsvLine(FlyCase(s, DrawCase(s, 5), 0));
    // Good ranges, an empty one, bad ones (a line too long among them) and a last range
    // without its newline.
    std::istringstream in("1:2\n3:3\n2:1\n0:7\n-1:2\n\n" + std::string(200, '9') + "\n4:5\r\n5:6");
    std::ostringstream out;
    ASSERT_EQ(ServeStudy(s, 2, in, out), 0);
    const std::string bad = "! expected a range A:B with 0 <= A <= B <= 6, got '";
    EXPECT_EQ(out.str(), CsvHeader() + "\n" + row1 + "\n.\n.\n" + bad + "2:1'\n" + bad + "0:7'\n" +
                             bad + "-1:2'\n" + bad + "'\n" + bad +
                             "(a line longer than 63 characters)'\n" + row4 + "\n.\n" + row5 +
                             "\n.\n");
    // A rule file that cannot be used fails each range with its reason; the server goes on.
    Study broken = s;
    broken.rules = {"/no/such/rules.fcl"};
    std::istringstream again("0:1\n0:1\n");
    std::ostringstream failed;
    ASSERT_EQ(ServeStudy(broken, 1, again, failed), 0);
    std::istringstream lines(failed.str());
    std::string line;
    // Counts lines that have text after the "! " mark, so a failure without a reason would not be
    // counted. Two ranges have to give two reasons, which shows that the first failure did not
    // stop the server.
    int reasons = 0;
    while (std::getline(lines, line)) reasons += line.rfind("! ", 0) == 0 && line.size() > 2;
    EXPECT_EQ(reasons, 2) << failed.str();
}

}  // namespace
}  // namespace dock
