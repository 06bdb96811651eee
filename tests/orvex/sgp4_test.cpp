// SGP4/SDP4 against the published verification set and its expected output, against
// python3-sgp4 in every gravity model and operation mode, and its error paths.
#include "propagators/sgp4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "propagators/tle.h"

namespace orvex {
namespace {

// A file that cannot be opened is reported with EXPECT, because the ASSERT macros need a function
// returning void. The function then returns an empty string, so the callers' own count checks fail
// as well.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One verification case: the set and its start, stop and step (minutes), written after
// column 69 of line 2.
struct VerificationCase {
    ElementSet set;
    // Minutes from the set's epoch, which may be negative. Numbers absent from the line stay 0.
    double start = 0, stop = 0, step = 0;
};

std::vector<VerificationCase> ReadVerificationCases() {
    std::istringstream in(ReadAll(ORVEX_SGP4_DATA_DIR "/SGP4-VER.TLE"));
    std::string text;
    std::vector<std::array<double, 3>> ranges;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and '#' remarks are dropped here, so whatever passes must be at least 69
        // characters long: substr(69) throws on a shorter line.
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '2') {
            std::istringstream tail(line.substr(69));
            // Zeroed first, because an extraction from a stream that has already failed leaves its
            // target as it was.
            std::array<double, 3> r{};
            tail >> r[0] >> r[1] >> r[2];
            ranges.push_back(r);
        }
        // Cutting at column 69 keeps the three range numbers away from the element set reader. The
        // file is read in binary, so a carriage return after that column goes too.
        text += line.substr(0, 69) + "\n";
    }
    // Some cases of the set are edited copies whose checksums were not redone.
    TleReadOptions options;
    options.check_checksums = false;
    std::vector<VerificationCase> cases;
    const auto sets = ReadTleText(text, "SGP4-VER.TLE", options);
    // The mismatch is only recorded here, so the loop below stops at the shorter list and cannot
    // index past either.
    EXPECT_EQ(sets.size(), ranges.size());
    for (size_t i = 0; i < sets.size() && i < ranges.size(); ++i) {
        cases.push_back({sets[i], ranges[i][0], ranges[i][1], ranges[i][2]});
    }
    return cases;
}

// One line of the expected output: the time in minutes from the epoch, and position and velocity
// in km and km/s.
struct ExpectedRow {
    double minutes;
    State state;
};
struct ExpectedBlock {
    int catalog_number;
    std::vector<ExpectedRow> rows;
};

// A line holding "xx" opens a block, and the numeric lines after it belong to that block until the
// next such line.
std::vector<ExpectedBlock> ReadExpectedOutput() {
    std::istringstream in(ReadAll(ORVEX_SGP4_DATA_DIR "/tcppver.out"));
    std::vector<ExpectedBlock> blocks;
    for (std::string line; std::getline(in, line);) {
        if (line.find("xx") != std::string::npos) {
            // stoi stops at the first character that is not part of the number, so a line "5 xx"
            // gives catalogue number 5.
            blocks.push_back({std::stoi(line), {}});
            continue;
        }
        std::istringstream row(line);
        ExpectedRow r{};
        // Seven numbers make a row: the time, three of position and three of velocity. A line with
        // fewer is skipped, and further columns are ignored.
        if (!(row >> r.minutes >> r.state.position.x >> r.state.position.y >> r.state.position.z >>
              r.state.velocity.x >> r.state.velocity.y >> r.state.velocity.z)) {
            continue;
        }
        // A row ahead of the first header has no block to go to and is dropped; back() on an empty
        // list would be undefined.
        if (!blocks.empty()) blocks.back().rows.push_back(r);
    }
    return blocks;
}

// The times the verification driver visits: the epoch, then start..stop by step (the
// start itself unless it is the epoch), the last step cut to stop.
std::vector<double> DriverTimes(const VerificationCase& c) {
    // Start 0, stop 120, step 50 gives 0, 50, 100, 120: the step to 150 is cut to the stop. Start
    // 100, stop 120, step 10 gives 0, 100, 110, 120.
    std::vector<double> times{0.0};
    double t = c.start;
    // The loop adds a step before it stores, so a start away from the epoch is first moved back by
    // one step. A start at the epoch is left alone, since time 0 is in the list already.
    if (std::fabs(t) > 1e-8) t -= c.step;
    // Ends only with a positive step; ranges before the epoch also run upwards, from a negative
    // start towards the stop.
    while (t < c.stop) {
        t += c.step;
        if (t > c.stop) t = c.stop;
        times.push_back(t);
    }
    return times;
}

// Where the expected output stops early, the failure the model reports there (the codes
// python3-sgp4 gives at the same instants). 20413 is in the set twice, with two ranges.
struct ExpectedFailure {
    int catalog_number;
    double start;
    int code;
};
constexpr ExpectedFailure kExpectedFailures[] = {
    {22312, 54.2028672, 1}, {28350, 0, 1}, {28872, 0, 6},
    {29141, 0, 6},          {33333, 0, 4}, {20413, 1844000, 6},
};
// A null result means the case is expected to run to its stop. The pointer otherwise refers to the
// constant table, so it stays valid for the whole run.
const ExpectedFailure* FailureOf(const VerificationCase& c) {
    for (const auto& f : kExpectedFailures) {
        if (f.catalog_number == c.set.catalog_number && f.start == c.start) return &f;
    }
    return nullptr;
}

// A set whose initialisation fails: its lone row in the expected output is the previous
// set's last state, left over by the driver.
constexpr int kFailsAtInitialisation = 33334;
constexpr int kInitialisationCode = 3;

// Cases and output blocks are walked in step, by index. For each pair the rows present are
// compared with the model, then the first time without a row, if there is one, must fail with the
// listed code.
TEST(Sgp4Verification, EverySetAndTimeWithinOneMillimetre) {
    const auto cases = ReadVerificationCases();
    const auto blocks = ReadExpectedOutput();
    ASSERT_EQ(cases.size(), 33u);
    // Asserted, not just expected: the loop indexes blocks with the case number and would run past
    // the end if the lists differed.
    ASSERT_EQ(blocks.size(), cases.size());
    double worst_position_km = 0, worst_velocity_kms = 0;
    size_t compared = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const VerificationCase& c = cases[i];
        const ExpectedBlock& block = blocks[i];
        SCOPED_TRACE("satellite " + std::to_string(c.set.catalog_number));
        ASSERT_EQ(block.catalog_number, c.set.catalog_number);
        if (c.set.catalog_number == kFailsAtInitialisation) {
            // The object lives only inside the try block, since the constructor itself has to
            // throw. Reaching the next statement is the failure.
            try {
                Sgp4 model(c.set);
                ADD_FAILURE() << "initialisation did not fail";
            } catch (const Sgp4Error& e) {
                EXPECT_EQ(e.code(), kInitialisationCode) << e.what();
            }
            ASSERT_EQ(block.rows.size(), 1u);
            // Relies on the failing set not being the first and on the block before it having
            // rows. The positions can be compared exactly because both are read from printed
            // digits.
            const State& stale = blocks[i - 1].rows.back().state;
            EXPECT_EQ(block.rows[0].state.position, stale.position);
            continue;
        }
        const Sgp4 model(c.set);
        const std::vector<double> times = DriverTimes(c);
        // The output may stop early but must not go on longer than the driver. This also keeps
        // times[k] in range below.
        ASSERT_LE(block.rows.size(), times.size());
        for (size_t k = 0; k < block.rows.size(); ++k) {
            const ExpectedRow& row = block.rows[k];
            // Confirms that DriverTimes walks the same instants as the file. Without it, the first
            // missing time worked out further down could be the wrong one.
            ASSERT_NEAR(row.minutes, times[k], 1e-6);
            const State s = model.Propagate(row.minutes);
            const double dp = Norm(s.position - row.state.position);
            const double dv = Norm(s.velocity - row.state.velocity);
            worst_position_km = std::max(worst_position_km, dp);
            worst_velocity_kms = std::max(worst_velocity_kms, dv);
            // Distances are in km, so 1e-6 is one millimetre; for the velocity it is one
            // millimetre per second.
            EXPECT_LT(dp, 1e-6) << "at " << row.minutes << " min";
            EXPECT_LT(dv, 1e-6) << "at " << row.minutes << " min";
            ++compared;
        }
        const ExpectedFailure* failure = FailureOf(c);
        // As many rows as times means nothing failed, so the case must not be in the failure table
        // either. Fewer rows means the opposite, and the code below requires an entry.
        if (block.rows.size() == times.size()) {
            EXPECT_EQ(failure, nullptr) << "expected output runs to the stop";
            continue;
        }
        ASSERT_NE(failure, nullptr) << "expected output stops early";
        // The rows cover times[0] to times[size - 1], so the index equal to the row count is the
        // first instant without output. It is in range because the count is now known to be
        // smaller than the number of times.
        const double at = times[block.rows.size()];
        try {
            // The same failure is checked on both interfaces: Propagate has to throw with the code
            // and name the satellite in its message, and TryPropagate has to return the code.
            model.Propagate(at);
            ADD_FAILURE() << "no failure at " << at << " min";
        } catch (const Sgp4Error& e) {
            EXPECT_EQ(e.code(), failure->code) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::to_string(c.set.catalog_number)),
                      std::string::npos);
        }
        State s;
        EXPECT_EQ(model.TryPropagate(at, s), failure->code);
        // A failed call must leave a zero position, so that a caller who ignores the code does not
        // get a half-computed one.
        EXPECT_EQ(s.position, Vec3{});
    }
    std::cout << "[ verification ] " << compared << " states; worst position error "
              << worst_position_km * 1e6 << " mm, worst velocity error " << worst_velocity_kms * 1e6
              << " mm/s\n";
}

// python3-sgp4 in the three gravity models and both modes, near-Earth and deep space.
TEST(Sgp4Python, AgreesInEveryGravityModelAndMode) {
    std::istringstream in(ReadAll(ORVEX_ORACLE_DIR "/sgp4_python.csv"));
    std::string line;
    std::getline(in, line);  // header
    const std::map<std::string, GravityModel> gravity = {{"wgs72old", GravityModel::Wgs72Old},
                                                         {"wgs72", GravityModel::Wgs72},
                                                         {"wgs84", GravityModel::Wgs84}};
    size_t rows = 0;
    double worst_position_km = 0;
    std::map<std::string, std::vector<double>> modes_differ;  // line1 -> |i - a| per time
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
        ASSERT_EQ(f.size(), 12u) << line;
        const auto sets = ReadTleText(f[0] + "\n" + f[1] + "\n", "oracle");
        ASSERT_EQ(sets.size(), 1u);
        const OperationMode mode = f[3] == "a" ? OperationMode::Afspc : OperationMode::Improved;
        // at() throws on a gravity name outside the map, so a misspelt model cannot pass as the
        // default one.
        const Sgp4 model(sets[0], gravity.at(f[2]), mode);
        const double minutes = std::stod(f[4]);
        SCOPED_TRACE(f[0] + " " + f[2] + " " + f[3] + " at " + f[4] + " min");
        State s;
        // Error codes are compared before the states, and a mismatch ends the test, since the
        // numbers after it would mean nothing.
        ASSERT_EQ(model.TryPropagate(minutes, s), std::stoi(f[5]));
        const Vec3 p{std::stod(f[6]), std::stod(f[7]), std::stod(f[8])};
        const Vec3 v{std::stod(f[9]), std::stod(f[10]), std::stod(f[11])};
        const double dp = Norm(s.position - p);
        worst_position_km = std::max(worst_position_km, dp);
        EXPECT_LT(dp, 1e-6);
        // Velocity is held tighter than position: 1e-9 km/s is a thousandth of a millimetre per
        // second.
        EXPECT_LT(Norm(s.velocity - v), 1e-9);
        ++rows;
    }
    // 240 rows, covering three gravity models and two modes. A table cut short would otherwise
    // pass with whatever rows it still had.
    EXPECT_EQ(rows, 5u * 3u * 2u * 8u);
    std::cout << "[ python3-sgp4 ] " << rows << " states; worst position difference "
              << worst_position_km * 1e6 << " mm\n";
}

// A low orbit shared by the tests below. They repeat its catalogue number 25544 and its epoch as
// literals, so a change of set means changing those too.
ElementSet Iss() {
    return ReadTleText(
        "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927\n"
        "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537\n",
        "iss")[0];
}

TEST(Sgp4, GravityModelIsTheOneAskedFor) {
    // WGS-84 moves a low orbit by metres within a day; WGS-72 old differs from WGS-72 in
    // the rounded xke only, by far less.
    const ElementSet iss = Iss();
    // Built without naming a model, so this also fixes WGS-72 as the default the others are
    // measured against. A full day (1440 minutes) lets the small differences in the constants grow
    // until they can be measured.
    const Vec3 wgs72 = Sgp4(iss).Propagate(1440).position;
    const double d84 = Norm(Sgp4(iss, GravityModel::Wgs84).Propagate(1440).position - wgs72);
    const double d72old = Norm(Sgp4(iss, GravityModel::Wgs72Old).Propagate(1440).position - wgs72);
    // The lower bounds, 1 m here and 0.1 mm on the next line, prove that the argument reaches the
    // model; if it were ignored, both differences would be zero.
    EXPECT_GT(d84, 1e-3);
    EXPECT_GT(d72old, 1e-7);
    EXPECT_LT(d72old, d84);
}

TEST(Sgp4, AtIsMinutesFromTheEpoch) {
    const Sgp4 model(Iss());
    EXPECT_FALSE(model.DeepSpace());
    EXPECT_EQ(model.CatalogNumber(), 25544);
    // At takes seconds and Propagate takes minutes, so 5400 s must be the same request as 90 min.
    // Exact equality is meant: both have to end in the same calculation.
    const State a = model.At(model.Epoch() + 5400.0);
    const State b = model.Propagate(90.0);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.velocity, b.velocity);
    // Epoch 2008 day 264.51782528 is 2008-09-20 12:25:40.104 UTC.
    EXPECT_NEAR(model.Epoch(), UtcFromCalendar(2008, 9, 20, 12, 25, 40.104192), 1e-4);
}

struct BadSetCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*edit)(ElementSet&);
    int code;
};

TEST(Sgp4Errors, InitialisationRefusesWhatTheModelCannotTake) {
    // The last case is a matter of geometry: 17.5 revolutions a day is a period of about 82.3
    // minutes and a mean radius near 6270 km, less than the Earth's 6378 km.
    const BadSetCase cases[] = {
        {"zero mean motion", [](ElementSet& e) { e.mean_motion_rev_per_day = 0; }, 2},
        {"negative mean motion", [](ElementSet& e) { e.mean_motion_rev_per_day = -1; }, 2},
        {"eccentricity 1", [](ElementSet& e) { e.eccentricity = 1.0; }, 1},
        {"negative eccentricity", [](ElementSet& e) { e.eccentricity = -0.5; }, 1},
        {"not-a-number anomaly", [](ElementSet& e) { e.mean_anomaly_deg = std::nan(""); }, 1},
        {"below the surface", [](ElementSet& e) { e.mean_motion_rev_per_day = 17.5; }, 6},
    };
    for (const BadSetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one edit at a time is in force and the code can be
        // put down to it.
        ElementSet set = Iss();
        c.edit(set);
        try {
            Sgp4 model(set);
            ADD_FAILURE() << "accepted";
        } catch (const Sgp4Error& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            EXPECT_NE(std::string(e.what()).find("25544"), std::string::npos) << e.what();
        }
    }
}

TEST(Sgp4Errors, TimesOutsideTheModelAreInputErrors) {
    const Sgp4 model(Iss());
    // Not a number, both infinities and 1% over the limit. The throwing call raises InputError,
    // and the other returns -1, which keeps bad arguments apart from the model's positive codes.
    for (double t : {std::nan(""), HUGE_VAL, -HUGE_VAL, Sgp4::kMaxMinutes * 1.01}) {
        EXPECT_THROW(model.Propagate(t), InputError) << t;
        State s;
        EXPECT_EQ(model.TryPropagate(t, s), -1);
    }
    // Decayed long before a century of drag: an error, never a NaN state.
    State s;
    // The limit itself is still an allowed time: the result has to be a positive model code, not
    // the -1 given beyond it.
    const int code = model.TryPropagate(Sgp4::kMaxMinutes, s);
    EXPECT_GT(code, 0);
    EXPECT_TRUE(std::isfinite(s.position.x) && s.position == Vec3{});
}

TEST(Sgp4Batch, MatchesSinglePropagationsOnEveryThreadCount) {
    const auto cases = ReadVerificationCases();
    std::vector<Sgp4> sats;
    for (const auto& c : cases) {
        // This set cannot be built at all, as its constructor throws.
        if (c.set.catalog_number == kFailsAtInitialisation) continue;
        sats.emplace_back(c.set);
    }
    // Days apart, out of order: the resonance integration continues and restarts.
    const UtcSeconds t0 = sats[2].Epoch();  // 06251, epoch 2006
    std::vector<UtcSeconds> times;
    // Seconds around one shared instant, up to about 5.8 days after it and 25 hours before. The
    // satellites have their own epochs, so the same list gives each a different time since epoch.
    for (double dt : {0.0, 4e4, 8e4, -9e4, 2.5e5, 2.4e5, 5e5}) times.push_back(t0 + dt);
    const size_t n = sats.size() * times.size();
    for (unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE(threads);
        std::vector<State> out(n);
        // Prefilled with 99, a code not expected from the model, so that an entry the batch leaves
        // unwritten shows up.
        std::vector<int> errors(n, 99);
        PropagateBatch(sats, times, out, errors, threads);
        size_t failures = 0;
        for (size_t s = 0; s < sats.size(); ++s) {
            for (size_t i = 0; i < times.size(); ++i) {
                State expected;
                // The single call is the reference. Its minutes are worked out from the same
                // absolute time, and the comparison below is exact, so a different rounding in the
                // batch would show.
                const int code =
                    sats[s].TryPropagate((times[i] - sats[s].Epoch()) / 60.0, expected);
                // Results are laid out satellite by satellite, with the times running fastest:
                // with 7 times, satellite 2 at time 3 is entry 2 * 7 + 3 = 17.
                ASSERT_EQ(errors[s * times.size() + i], code);
                EXPECT_EQ(out[s * times.size() + i].position, expected.position);
                EXPECT_EQ(out[s * times.size() + i].velocity, expected.velocity);
                failures += code != 0;
            }
        }
        EXPECT_GT(failures, 0u);  // the decayed sets fail years after their epochs
    }
    // One state too few for the satellites and times given: the call must refuse it with
    // InputError.
    std::vector<State> small(n - 1);
    std::vector<int> errors(n);
    EXPECT_THROW(PropagateBatch(sats, times, small, errors), InputError);
}

// Far from the epoch, out of order: every state as from the epoch (a fresh model integrates
// from there), bit for bit, and each call past the first on its side bounded in steps.
TEST(Sgp4Resonance, FarFromTheEpochKeptStatesGiveTheSameStatesInBoundedSteps) {
    // Minutes in a year of 365.25 days, 525960.
    constexpr double kYear = 365.25 * 1440.0;
    // The first two times go far out on either side of the epoch, and the rest jump between the
    // sides, near the epoch and into the middle. Kept states therefore have to serve requests in
    // no helpful order.
    const double times[] = {97 * kYear,       -97 * kYear,         96.5 * kYear, 3.0,
                            97 * kYear - 1.0, 40 * kYear + 719.9,  -96 * kYear,  97 * kYear,
                            60 * kYear,       -97 * kYear + 720.0, 1440.0,       96.9 * kYear};
    size_t resonant = 0;
    for (const auto& c : ReadVerificationCases()) {
        if (c.set.catalog_number == kFailsAtInitialisation) continue;
        // One model lives through all the times and keeps what it has integrated, while a new one
        // is built for each time below as the reference.
        const Sgp4 model(c.set);
        // Only deep-space sets can be in resonance; the others would add nothing here.
        if (!model.DeepSpace()) continue;
        SCOPED_TRACE(c.set.catalog_number);
        for (size_t i = 0; i < std::size(times); ++i) {
            const Sgp4 fresh(c.set);
            State expected, got;
            const int expected_code = fresh.TryPropagate(times[i], expected);
            const std::uint64_t before = model.ResonanceSteps();
            ASSERT_EQ(model.TryPropagate(times[i], got), expected_code) << times[i];
            EXPECT_EQ(got.position, expected.position) << times[i];
            EXPECT_EQ(got.velocity, expected.velocity) << times[i];
            const std::uint64_t taken = model.ResonanceSteps() - before;
            // By now both far ends have been visited, so a later call must start from a kept state
            // near its time. Reaching the checkpoint interval would mean that it went back further
            // than needed.
            if (i >= 2) {
                EXPECT_LT(taken, static_cast<std::uint64_t>(Sgp4::kCheckpointSteps)) << times[i];
            }
            // Not all deep-space orbits are resonant. Those that are not take no integration steps
            // and are left out of the count.
            if (i == 0 && fresh.ResonanceSteps() > 0) {
                ++resonant;
                EXPECT_EQ(taken, fresh.ResonanceSteps());  // the first call steps from the epoch
                // 97 years is 51018120 minutes; in SGP4's steps of 720 minutes that is about
                // 70858.
                EXPECT_GT(taken, 70000u);
            }
        }
    }
    // Guards the test itself: with no resonant set, the step bounds above would hold with zero
    // steps and prove nothing.
    EXPECT_GE(resonant, 5u);
}

}  // namespace
}  // namespace orvex
