// Closed-loop docking runs from a table of initial states, with thrust and with pulse engines,
// and the failures of bad rule and waypoint files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run.h"

namespace dock {
namespace {

namespace fs = std::filesystem;

// DOCK_EXAMPLES is joined to the file names as an adjacent string literal, so the macro has to be
// a quoted string. Output files are switched off here, so a test that checks them has to set files
// and output itself.
Options Base(EngineKind engine) {
    Options o;
    o.engine = engine;
    o.rules = DOCK_EXAMPLES "/docking.fcl";
    o.waypoints = DOCK_EXAMPLES "/waypoints.xml";
    o.files = false;
    return o;
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores. r and v become the run's initial offset and velocity.
struct Start {
    const char* name;
    Vec3 r, v;
};

struct DockCase {
    EngineKind engine;
    Start start;
};

std::string CaseNameOf(const DockCase& c) {
    return std::string(c.engine == EngineKind::Pulse ? "Pulse" : "Thrust") + c.start.name;
}
std::string CaseName(const ::testing::TestParamInfo<DockCase>& info) {
    return CaseNameOf(info.param);
}
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// DockCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const DockCase& c, std::ostream* os) {
    *os << CaseNameOf(c);
}

class DocksFrom : public ::testing::TestWithParam<DockCase> {};

// The furthest the chaser passed a hold point towards the target while flying to it or
// holding there, from the samples between the waypoint events.
double WorstHoldOvershoot(const RunResult& r, const std::vector<double>& hold_x) {
    // Starting at 0 means that a chaser which stays outside the hold points gives 0, not a
    // negative distance.
    double worst = 0;
    std::size_t leg = 0, e = 0;
    for (const Sample& s : r.samples) {
        // Events up to the sample's time are consumed first, so a sample at the very moment of a
        // leg change already counts for the next leg. An arrival leaves the leg as it is, which
        // keeps the time spent holding with its own point.
        while (e < r.events.size() && r.events[e].t <= s.t) {
            if (!r.events[e].arrival) ++leg;
            ++e;
        }
        // X falls towards the target: for a hold point at 30, a sample at 29.7 gives 0.3, while
        // one at 35 gives -5 and changes nothing. Past the last hold point leg is beyond the list,
        // so the final approach is not measured.
        if (leg < hold_x.size()) worst = std::max(worst, hold_x[leg] - s.s.r.x);
    }
    return worst;
}

// The limits come from the same Options the run was flown with, so changed defaults move both
// together. The lower bound on the speed is there because a speed left at 0 would pass the upper
// limit unnoticed.
TEST_P(DocksFrom, WithinTheLimitsAndWithoutOvershoot) {
    const DockCase& c = GetParam();
    Options o = Base(c.engine);
    o.offset = c.start.r;
    o.velocity = c.start.v;
    const RunResult r = Fly(o);
    EXPECT_TRUE(r.docked) << r.outcome;
    EXPECT_LE(r.time, o.time_limit);
    EXPECT_EQ(r.waypoints_reached, r.waypoints);
    EXPECT_LE(r.speed, o.contact_speed);
    EXPECT_LE(r.max_speed_near_contact, o.contact_speed);
    EXPECT_GT(r.speed, 0.0);
    EXPECT_LE(r.miss, o.capture_radius);
    // Hold points of the example list: never passed by more than the arrival box.
    const double overshoot = WorstHoldOvershoot(r, {100, 30, 10});
    EXPECT_LE(overshoot, 0.5);
    std::printf(
        "[ figures  ] %-6s %-12s time %6.1f s  dv X %.3f Y %.3f Z %.3f total %.3f m/s"
        "  contact %.3f m/s miss %.3f m  hold overshoot %.2f m\n",
        c.engine == EngineKind::Pulse ? "pulse" : "thrust", c.start.name, r.time, r.dv.x, r.dv.y,
        r.dv.z, r.dv.x + r.dv.y + r.dv.z, r.speed, r.miss, overshoot);
}

// The starts lie beyond X = 100, the first hold point passed to WorstHoldOvershoot. One at X = 90
// would count as an overshoot of 10 m from its first sample on.
const Start kStarts[] = {
    {"OnAxis200m", {200, 0, 0}, {0, 0, 0}},
    {"Lateral20mY", {200, 20, 0}, {0, 0, 0}},
    {"Lateral20mZ", {150, 0, -20}, {0, 0, 0}},
    {"Diagonal", {180, 14, 14}, {0, 0, 0}},
    {"DriftingIn", {120, -10, 8}, {-0.05, 0.02, -0.02}},
    {"DriftingOut", {200, 5, -5}, {0.05, -0.02, 0.01}},
    {"Short", {110, 3, -2}, {-0.02, 0, 0}},
};

// Two engines times seven starts give 14 cases, the thrust ones first. A new row in kStarts is
// flown with both engines without further changes.
std::vector<DockCase> Cases() {
    std::vector<DockCase> cases;
    for (EngineKind e : {EngineKind::Thrust, EngineKind::Pulse})
        for (const Start& s : kStarts) cases.push_back({e, s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, DocksFrom, ::testing::ValuesIn(Cases()), CaseName);

TEST(DockingRun, TheDefaultRunDocksAndWritesItsFiles) {
    const fs::path dir = fs::temp_directory_path() / ("dock-test-" + std::to_string(getpid()));
    // A process id can come round again, so a folder left by an earlier run is cleared before this
    // one starts.
    fs::remove_all(dir);
    Options o = Base(EngineKind::Thrust);
    o.files = true;
    o.output = (dir / "out").string();  // a folder that does not exist yet
    const RunResult r = Fly(o);
    EXPECT_TRUE(r.docked) << r.outcome;
    // Has to be fatal, because the checks below index the list up to 3.
    ASSERT_EQ(r.files.size(), 4u);
    auto first_line = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        std::getline(in, line);
        return line;
    };
    // The file is opened in binary mode and getline removes only the newline, so the carriage
    // return of a CRLF line end stays and is checked with the text.
    EXPECT_EQ(first_line(r.files[0]), "SPREADSHEET\r");
    EXPECT_EQ(first_line(r.files[1]), "Fuzzy Docking\r");
    EXPECT_EQ(first_line(r.files[2]), "Rec File\r");
    EXPECT_EQ(first_line(r.files[3]), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // One trace line per step after the two header lines.
    std::ifstream trace(r.files[1]);
    long lines = 0;
    for (std::string line; std::getline(trace, line);) ++lines;
    EXPECT_EQ(lines, r.steps + 2);
    const std::string summary = Summary(r, o);
    EXPECT_NE(summary.find("Docked:         yes"), std::string::npos) << summary;
    EXPECT_NE(summary.find(r.files[3]), std::string::npos);
    fs::remove_all(dir);
}

// Checks the same cut-off twice, through Fly and through the program, where a run that ends
// without docking exits with 1. The step count of 100 for 100 seconds also ties the default step
// to one second.
TEST(DockingRun, TooShortATimeLimitIsReportedAsNotDocked) {
    Options o = Base(EngineKind::Thrust);
    o.time_limit = 100;
    const RunResult r = Fly(o);
    EXPECT_FALSE(r.docked);
    EXPECT_FALSE(r.contact);
    EXPECT_EQ(r.steps, 100);
    // rfind with position 0 looks at the very start only, so a result of 0 means the text begins
    // with these words.
    EXPECT_EQ(r.outcome.rfind("time limit reached", 0), 0u) << r.outcome;
    std::ostringstream out, err;
    EXPECT_EQ(DockMain({"--no-files", "--time-limit", "100", "--rules", o.rules, "--waypoints",
                        o.waypoints},
                       out, err, false),
              1);
    EXPECT_NE(out.str().find("Docked:         no"), std::string::npos) << out.str();
}

TEST(DockingRun, TheContactSpeedLimitDecidesTheVerdict) {
    // The same run fails a limit below its contact speed.
    Options o = Base(EngineKind::Thrust);
    const RunResult loose = Fly(o);
    ASSERT_TRUE(loose.docked) << loose.outcome;
    // Half the measured speed is a limit this flight must break, whatever the example rules make
    // of it: a contact at 0.04 m/s is judged against 0.02. The fatal check above makes sure there
    // was a contact to measure.
    o.contact_speed = loose.speed / 2;
    const RunResult strict = Fly(o);
    EXPECT_FALSE(strict.docked);
    EXPECT_EQ(strict.outcome.rfind("contact too fast", 0), 0u) << strict.outcome;
}

class BadFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dock-files-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(p) << text;
        return p.string();
    }
    // A run that succeeds gives a text matching none of the expected messages, so the comparison
    // in the test fails. Other exception types are not caught and fail the test by themselves.
    std::string Failure(const Options& o) {
        try {
            Fly(o);
        } catch (const RunError& e) {
            return e.what();
        }
        return "no failure";
    }
    fs::path dir_;
};

// %W stands for one complete waypoint and %P for the path of the written file, which is known only
// at run time. The second case holds a good waypoint, so what is left to reject is the root
// element without its Starttime.
TEST_F(BadFiles, WaypointFilesThatCannotBeFlownAreRejected) {
    const std::string wp =
        "<Waypoint><X>0</X><Y>0</Y><Z>0</Z><StandOffRange>0</StandOffRange>"
        "<OnStationTime>0</OnStationTime></Waypoint>";
    struct Case {
        const char* text;
        const char* starts;
    } cases[] = {
        {"<List Starttime=\"0\"><Waypoint>", "cannot read the waypoint file: XML Error: ; "},
        {"<List>%W</List>", "the waypoint file '%P' is no waypoint list: its root element"},
        {"<List Starttime=\"0\"><Waypoint><X>1</X></Waypoint></List>",
         "the waypoint file '%P' is no waypoint list"},
        {"<List Starttime=\"0\"></List>", "the waypoint file '%P' has no waypoint"},
        {"<List Starttime=\"0\"><Waypoint><X>5</X><Y>0</Y><Z>0</Z><StandOffRange>0"
         "</StandOffRange><OnStationTime>0</OnStationTime></Waypoint></List>",
         "the last waypoint of '%P' must be the target's port, X, Y and Z all 0"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        if (auto at = text.find("%W"); at != std::string::npos) text.replace(at, 2, wp);
        Options o = Base(EngineKind::Thrust);
        o.waypoints = Write("wp.xml", text);
        std::string want = c.starts;
        if (auto at = want.find("%P"); at != std::string::npos) want.replace(at, 2, o.waypoints);
        // Cutting the message to the wanted length compares beginnings only, and a mismatch still
        // prints both texts.
        EXPECT_EQ(Failure(o).substr(0, want.size()), want) << c.text;
    }
}

TEST_F(BadFiles, RuleFilesTheRuntimeRejectsNameTheReason) {
    Options o = Base(EngineKind::Thrust);
    o.rules = Write("bad.fcl", "FUNCTION_BLOCK x\nVAR_INPUT a : REAL;\n");
    const std::string failure = Failure(o);
    // The path is expected twice, once from the program's own message and once inside the reason
    // it passes on. The text after the colon is left open.
    EXPECT_EQ(failure.rfind("cannot load the rule file '" + o.rules +
                                "': Fuzzy System not loaded (" + o.rules + ":",
                            0),
              0u)
        << failure;
}

TEST_F(BadFiles, AnOutputFolderThatCannotBeMadeIsAnError) {
    Options o = Base(EngineKind::Thrust);
    o.files = true;
    // The parent of the wanted folder is an ordinary file, so creating the folder fails whatever
    // the user's rights are.
    o.output = Write("plain-file", "x") + "/sub";
    EXPECT_EQ(Failure(o).rfind("cannot create the output folder '" + o.output + "': ", 0), 0u);
}

// On a full disk the program names the file and the reason, exits with 2 and leaves none of
// the run's files (on_full_disk.sh; skipped elsewhere).
TEST(DockingRun, FullDiskNamesTheReasonAndLeavesNoFile) {
    const char* disk = std::getenv("TM_FULL_DISK_DIR");
    if (!disk) GTEST_SKIP() << "runs on a full file system: the dock_full_disk test";
    const std::string output = std::string(disk) + "/out";
    std::ostringstream out, err;
    EXPECT_EQ(
        DockMain({"--no-progress", "--output", output, "--rules", DOCK_EXAMPLES "/docking.fcl",
                  "--waypoints", DOCK_EXAMPLES "/waypoints.xml"},
                 out, err, false),
        2);
    const std::string message = err.str();
    EXPECT_EQ(message.rfind("moorix-dock: cannot write the controller's file '" + output + "/", 0),
              0u)
        << message;
    EXPECT_NE(message.find(": Disk full: No space left on device\n"), std::string::npos) << message;
    // The output folder itself may stay, but it has to be empty.
    EXPECT_TRUE(fs::is_empty(output)) << "files left in " << output;
    EXPECT_EQ(out.str(), "");
}

TEST(DockingRun, APlotThatCannotBeWrittenNamesTheReasonAndLeavesNoFile) {
    const fs::path dir = fs::temp_directory_path() / ("dock-plot-" + std::to_string(getpid()));
    fs::remove_all(dir);
    // The folder takes the plot's name, so the run itself can succeed and only the writing of the
    // plot fails. The three other files must then be gone as well.
    fs::create_directories(dir / "approach.svg");  // a folder where the plot goes
    Options o = Base(EngineKind::Thrust);
    o.files = true;
    o.output = dir.string();
    try {
        Fly(o);
        // Not fatal, so the clean-up at the end still runs.
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write the plot '" +
                                             (dir / "approach.svg").string() + "': Is a directory");
    }
    for (const char* name : {"articulation.txt", "trace.csv", "record.csv"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace dock
