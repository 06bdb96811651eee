// Access: a brute-force scan against the intervals, constraints, sensor cones by
// construction, chains, the commands and their refusals.
#include "access/access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "application/engine.h"
#include "automation/automation.h"
#include "automation/error.h"
#include "common/element_sets.h"
#include "earth/frames.h"
#include "engine_test_support.h"
#include "model/scenario.h"
#include "motion/motion.h"
#include "time/time_text.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;

constexpr double kRad = std::numbers::pi / 180;
constexpr UtcSeconds kStart = UtcFromCalendar(2027, 1, 1);

using test_sets::kGeo1;
using test_sets::kGeo2;
using test_sets::kLeo1;
using test_sets::kLeo2;
using test_sets::kMeo1;
using test_sets::kMeo2;
using test_sets::kMolniya1;
using test_sets::kMolniya2;
using test_sets::SetFileText;

// The altitude is in kilometres. The motion is built before the object joins the scenario, so what
// the scenario receives can already be asked for a position.
std::shared_ptr<SceneObject> MakeSite(Scenario& s, const std::string& name, double lat, double lon,
                                      double alt) {
    auto f = std::make_shared<SceneObject>();
    f->cls = ObjectClass::Facility;
    f->name = name;
    f->motion = SiteSpec{lat, lon, alt};
    f->built = BuildMotion(f->motion, s);
    s.Add(f);
    return f;
}

std::shared_ptr<SceneObject> MakeSatellite(Scenario& s, const std::string& name, const char* l1,
                                           const char* l2) {
    auto o = std::make_shared<SceneObject>();
    o->cls = ObjectClass::Satellite;
    o->name = name;
    o->motion = ElementSetSpec{l1, l2, true};
    o->built = BuildMotion(o->motion, s);
    s.Add(o);
    return o;
}

// A positive tolerance widens the intervals and a negative one shrinks them, and the scan below
// uses the two together to detect an edge. For an interval from 10 to 20 and t = 10.001, a
// tolerance of 0.002 gives true and -0.002 gives false, so t is near an edge; at t = 15 both give
// true. An empty list gives false.
bool Inside(const std::vector<AccessInterval>& intervals, UtcSeconds t, double tolerance) {
    for (const AccessInterval& i : intervals) {
        if (t >= i.start - tolerance && t <= i.stop + tolerance) return true;
    }
    return false;
}

// Elevation of a satellite from a site computed without the access code: the ITRF position
// through the library's full TEME to ITRF conversion and the geodetic vertical of the site.
double ElevationDeg(const Scenario& s, const SceneObject& site, const SceneObject& sat,
                    UtcSeconds t) {
    const Vec3 p = StateOf(s, site, t).state.position;
    // The satellite's state comes in TEME and has to be turned into ITRF before the subtraction,
    // while the site's position is already Earth-fixed and is used as it stands.
    const Vec3 q = TemeToItrf(StateOf(s, sat, t).state, t).position;
    const Geodetic g = ItrfToGeodetic(p);
    const double la = g.lat_deg * kRad, lo = g.lon_deg * kRad;
    const Vec3 up{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
    const Vec3 d = q - p;
    // The vertical has unit length, so dividing by the length of the line of sight is enough to
    // get the sine of the elevation.
    return std::asin(Dot(d, up) / Norm(d)) / kRad;
}

TEST(AccessBruteForce, ScanAtOneSecondFindsNothingTheIntervalsMiss) {
    for (const auto& [name, l1, l2] :
         {std::tuple{"leo", kLeo1, kLeo2}, std::tuple{"molniya", kMolniya1, kMolniya2}}) {
        SCOPED_TRACE(name);
        Scenario s;
        const auto site = MakeSite(s, "Site", 52.0, 4.0, 0.0);
        const auto sat = MakeSatellite(s, "Sat", l1, l2);
        const UtcSeconds stop = kStart + 3 * kSecondsPerDay;
        const auto intervals = ComputeAccess(s, *site, *sat, kStart, stop);
        ASSERT_FALSE(intervals.empty());
        std::size_t visible = 0, disagreements = 0;
        // Both ends of the span are sampled, which makes 3 x 86400 + 1 = 259201 instants for each
        // satellite.
        for (UtcSeconds t = kStart; t <= stop; t += 1.0) {
            const bool up = ElevationDeg(s, *site, *sat, t) >= 0;
            visible += up;
            // Away from the edges (2 ms) the scan and the intervals must agree.
            const bool near_edge = Inside(intervals, t, 2e-3) != Inside(intervals, t, -2e-3);
            if (!near_edge && up != Inside(intervals, t, 0)) ++disagreements;
        }
        // Zero disagreements would mean little if the satellite hardly ever rose, so the scan must
        // also have seen it up at more than 1000 samples.
        EXPECT_GT(visible, 1000u);
        EXPECT_EQ(disagreements, 0u);
    }
}

// Constraints: each row's intervals lie within the unconstrained ones, the constraint holds in
// the middle of every interval, and at every edge inside the span some limit is reached.
struct ConstraintRow {
    // The name is the constraint's name as the scenario stores it, and it also selects the
    // quantity that the test measures. An absent minimum or maximum leaves that side open.
    const char* name;
    std::optional<double> min, max;
};

class AccessConstraints : public ::testing::TestWithParam<ConstraintRow> {};

// The site is an ITRF position, so the Sun is brought from GCRF to ITRF at the same instant before
// the two are subtracted. The velocity of the converted state is left empty because the position
// is the one part used.
double SunElevationDeg(Vec3 site, UtcSeconds t) {
    const Vec3 sun = GcrfToItrf(State{SunPositionGcrf(t), {}}, t).position - site;
    const Geodetic g = ItrfToGeodetic(site);
    const double la = g.lat_deg * kRad, lo = g.lon_deg * kRad;
    const Vec3 up{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
    return std::asin(Dot(sun, up) / Norm(sun)) / kRad;
}

TEST_P(AccessConstraints, IntervalsKeepTheLimitAndEndOnIt) {
    const ConstraintRow row = GetParam();
    Scenario s;
    const auto site = MakeSite(s, "Site", 45.0, 10.0, 0.2);
    const auto sat = MakeSatellite(s, "Sat", kLeo1, kLeo2);
    const UtcSeconds stop = kStart + 2 * kSecondsPerDay;
    const auto free = ComputeAccess(s, *site, *sat, kStart, stop);
    // The constraint goes on a copy, which then takes the original's place in the scenario. The
    // object behind site stays unconstrained, so the measurements below can still use it.
    auto constrained_site = std::make_shared<SceneObject>(*site);
    constrained_site->constraints.push_back({row.name, row.min, row.max});
    s.Replace(constrained_site);
    const auto kept = ComputeAccess(s, *constrained_site, *sat, kStart, stop);
    ASSERT_FALSE(kept.empty());
    // A limit can raise the number of intervals as well as lower it: a pass that comes closer than
    // the 800 km minimum loses its middle and becomes two. The bound therefore allows more
    // intervals than the free case has, but fewer than three times as many.
    ASSERT_LT(kept.size() + 0.0, 3.0 * free.size());
    const Vec3 p = StateOf(s, *site, kStart).state.position;
    // Measures the quantity that the row limits, in the unit of its limits. A name not matched
    // here falls through to the Sun's elevation, so a row with a new kind of constraint needs its
    // own branch or it is compared with the wrong quantity.
    const auto value = [&](UtcSeconds t) {
        const LookAngles look = LookAnglesAt(s, *site, *sat, std::vector<UtcSeconds>{t}).front();
        const std::string name = row.name;
        if (name == "Range") return look.range_km;
        if (name == "AzimuthAngle") return look.azimuth_deg;
        if (name == "ElevationAngle") return look.elevation_deg;
        return SunElevationDeg(p, t);
    };
    // Range is compared in kilometres and the rest in degrees. The range to a low satellite can
    // change by several kilometres per second, so 0.05 km already corresponds to an edge error of
    // about ten milliseconds.
    const double tolerance = std::string(row.name) == "Range" ? 0.05 : 0.01;
    for (const AccessInterval& i : kept) {
        // The millisecond of slack is for edges that both lists share, such as a rise on the
        // horizon, where two separate computations need not agree to the last digit.
        EXPECT_TRUE(Inside(free, i.start, 1e-3) && Inside(free, i.stop, 1e-3));
        const double middle = value(0.5 * (i.start + i.stop));
        if (row.min) {
            EXPECT_GE(middle, *row.min);
        }
        if (row.max) {
            EXPECT_LE(middle, *row.max);
        }
        for (UtcSeconds edge : {i.start, i.stop}) {
            // An edge that coincides with the start or stop of the span was cut there by the span
            // itself, so no limit has to be reached at it.
            if (edge == kStart || edge == stop) continue;
            const double v = value(edge);
            const double el =
                LookAnglesAt(s, *site, *sat, std::vector<UtcSeconds>{edge}).front().elevation_deg;
            // An edge may lie on the horizon instead of on the row's own limit. A satellite that
            // rises at azimuth 120 is already within the 90 to 270 row, so its interval starts at
            // elevation 0 and not at an azimuth limit.
            const bool on_limit = (row.min && std::abs(v - *row.min) < tolerance) ||
                                  (row.max && std::abs(v - *row.max) < tolerance) ||
                                  std::abs(el) < 0.01;
            EXPECT_TRUE(on_limit) << row.name << " " << v << " elevation " << el << " at "
                                  << FormatUtcgText(edge);
        }
    }
}

// The rows cover an upper limit alone, a pair of limits that can split a pass, a sector of
// azimuth, a band of elevation, and a limit that depends on the Sun and not on the satellite.
INSTANTIATE_TEST_SUITE_P(Rows, AccessConstraints,
                         ::testing::Values(ConstraintRow{"Range", std::nullopt, 1500.0},
                                           ConstraintRow{"Range", 800.0, 2000.0},
                                           ConstraintRow{"AzimuthAngle", 90.0, 270.0},
                                           ConstraintRow{"ElevationAngle", 10.0, 60.0},
                                           ConstraintRow{"SunElevationAngle", std::nullopt, -6.0}));

// A ground sensor sees an aircraft standing still just inside or just outside each limit of
// its cone: one interval over the whole span, or none.
struct ConeRow {
    // The limit is a label for failure messages and takes no part in the geometry. The off angle
    // is measured from the boresight and the clock angle around it, both in degrees.
    const char* limit;
    double off_deg, clock_deg;
    bool inside;
};

class AccessSensorCone : public ::testing::TestWithParam<ConeRow> {};

TEST_P(AccessSensorCone, TargetJustInsideOrOutsideEachLimit) {
    const ConeRow row = GetParam();
    Engine engine;
    engine.Execute("New / */Facility Base");
    engine.Execute("Setposition */Facility/Base Geodetic 48 11 0.5");
    engine.Execute("New / */Facility/Base/Sensor Eye");
    // The cone reaches from 5 to 20 degrees off the boresight and from -30 to 120 degrees in clock
    // angle. The rows of the table are placed around these four numbers, so the two must change
    // together.
    engine.Execute("Define */Facility/Base/Sensor/Eye Conical 5 20 -30 120");
    // These angles repeat the ones in the Point command below; if they differed, the probe would
    // be placed around another boresight than the sensor's.
    const double az = 45 * kRad, el = 35 * kRad;
    engine.Execute("Point */Facility/Base/Sensor/Eye Fixed AzEl 45 35");
    // The direction at the row's off-boresight and clock angles, in north-east-up axes.
    const Geodetic g{48, 11, 0.5};
    const double la = g.lat_deg * kRad, lo = g.lon_deg * kRad;
    const Vec3 north{-std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo), std::cos(la)};
    const Vec3 east{-std::sin(lo), std::cos(lo), 0};
    const Vec3 up{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
    const Vec3 bore =
        std::cos(el) * (std::cos(az) * north + std::sin(az) * east) + std::sin(el) * up;
    // This axis is perpendicular to the boresight and points towards higher elevation, which makes
    // it clock angle 0. The next one points towards growing azimuth and is clock angle 90, so a
    // clock angle turns from up towards the right as seen along the boresight.
    const Vec3 x = -std::sin(el) * (std::cos(az) * north + std::sin(az) * east) + std::cos(el) * up;
    const Vec3 y = -std::sin(az) * north + std::cos(az) * east;
    const double off = row.off_deg * kRad, clock = row.clock_deg * kRad;
    // With an off angle of 0 this is the boresight itself. The three axes are perpendicular unit
    // vectors, so the result has length 1 and the factor of 60 below is a distance in kilometres.
    const Vec3 direction =
        std::cos(off) * bore + std::sin(off) * (std::cos(clock) * x + std::sin(clock) * y);
    const Geodetic at = ItrfToGeodetic(GeodeticToItrf(g) + 60.0 * direction);
    engine.Execute("New / */Aircraft Probe");
    std::ostringstream command;
    // The stream's default of six digits would leave a latitude such as 48.1234, rounded by up to
    // about 5 m. Seen from 60 km that is about 0.005 degree, a tenth of the 0.05 degree margin of
    // the inner and outer rows.
    command.precision(15);
    command << "Setposition */Aircraft/Probe Geodetic " << at.lat_deg << " " << at.lon_deg << " "
            << at.alt_km;
    engine.Execute(command.str());
    const Reply reply =
        engine.Execute("Access */Facility/Base/Sensor/Eye */Aircraft/Probe TimePeriod Scenario");
    ASSERT_EQ(reply.size(), 1u);
    // Sensor and probe are both fixed to the Earth, so the geometry does not change with time and
    // the answer is either the scenario's full day as one interval or nothing.
    if (row.inside) {
        EXPECT_EQ(reply[0], "1 1 Jan 2027 00:00:00.00 2 Jan 2027 00:00:00.00") << row.limit;
    } else {
        EXPECT_EQ(reply[0], "NoAccesses") << row.limit;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AccessSensorCone,
    ::testing::Values(ConeRow{"inner", 5.05, 60, true}, ConeRow{"inner", 4.95, 60, false},
                      ConeRow{"outer", 19.95, 60, true}, ConeRow{"outer", 20.05, 60, false},
                      ConeRow{"min clock", 12, -29.8, true}, ConeRow{"min clock", 12, -30.2, false},
                      ConeRow{"max clock", 12, 119.8, true},
                      ConeRow{"max clock", 12, 120.2, false}));

TEST(AccessSensor, NadirConeOnASatelliteSeesTheSiteOnlyNearTheGroundTrack) {
    Scenario s;
    const auto site = MakeSite(s, "Site", 30.0, -90.0, 0.0);
    const auto sat = MakeSatellite(s, "Sat", kLeo1, kLeo2);
    auto sensor = std::make_shared<SceneObject>();
    sensor->cls = ObjectClass::Sensor;
    sensor->name = "Nadir";
    sensor->parent = "Satellite/Sat";
    // With an inner angle of 0 and a full circle of clock angles this is a plain cone of 30
    // degrees half-angle, and the elevation of -90 below points it straight down.
    sensor->shape = SensorShape{0, 30, 0, 360};
    sensor->pointing = SensorPointing{0, -90};
    s.Add(sensor);
    const UtcSeconds stop = kStart + 2 * kSecondsPerDay;
    const auto all = ComputeAccess(s, *site, *sat, kStart, stop);
    const auto seen = ComputeAccess(s, *sensor, *site, kStart, stop);
    ASSERT_FALSE(seen.empty());
    // A pass in which the site stays more than 30 degrees from the downward direction gives no
    // sensor interval at all, so there must be fewer intervals than for the bare satellite.
    EXPECT_LT(seen.size(), all.size());
    for (const AccessInterval& i : seen) {
        EXPECT_TRUE(Inside(all, i.start, 1e-3));
        // At the edges the site is 30 degrees off the geocentric nadir of the satellite.
        for (UtcSeconds t : {i.start, i.stop}) {
            if (t == kStart || t == stop) continue;
            // Both vectors start at the satellite and are in ITRF: one leads to the site, the
            // other to the Earth's centre. The angle between them is the off-boresight angle,
            // which has to be the cone's 30 degrees at an edge.
            const Vec3 r = TemeToItrf(StateOf(s, *sat, t).state, t).position;
            const Vec3 d = StateOf(s, *site, t).state.position - r;
            EXPECT_NEAR(std::acos(Dot(d, -1.0 * r) / (Norm(d) * Norm(r))) / kRad, 30.0, 0.01);
        }
    }
}

TEST(AccessChain, IsEveryHopAtOnceAndAConstellationIsAnyOfIt) {
    Scenario s;
    const auto site = MakeSite(s, "Site", 40.0, -75.0, 0.1);
    const auto relay = MakeSatellite(s, "Relay", kGeo1, kGeo2);
    const auto leo = MakeSatellite(s, "Leo", kLeo1, kLeo2);
    const auto meo = MakeSatellite(s, "Meo", kMeo1, kMeo2);
    const UtcSeconds stop = kStart + kSecondsPerDay;
    auto chain = std::make_shared<SceneObject>();
    chain->cls = ObjectClass::Chain;
    chain->name = "Link";
    // The order of the members defines the hops: site to relay, then relay to the low satellite.
    // The site and the low satellite need not see each other.
    chain->members = {"Facility/Site", "Satellite/Relay", "Satellite/Leo"};
    s.Add(chain);
    const auto hop1 = ComputeAccess(s, *site, *relay, kStart, stop);
    const auto hop2 = ComputeAccess(s, *relay, *leo, kStart, stop);
    const auto through = ComputeChainAccess(s, *chain, kStart, stop);
    ASSERT_EQ(hop1.size(), 1u);  // the relay is up all day
    ASSERT_GT(hop2.size(), 1u);
    const auto expected = IntersectIntervals(hop1, hop2);
    ASSERT_EQ(through.size(), expected.size());
    // The edges are compared for exact equality, so the chain has to yield the very numbers that
    // intersecting the pairwise results yields, not merely close ones.
    for (std::size_t i = 0; i < through.size(); ++i) {
        EXPECT_EQ(through[i].start, expected[i].start);
        EXPECT_EQ(through[i].stop, expected[i].stop);
    }

    auto group = std::make_shared<SceneObject>();
    group->cls = ObjectClass::Constellation;
    group->name = "Pair";
    group->members = {"Satellite/Leo", "Satellite/Meo"};
    s.Add(group);
    // The copy keeps the name Link, so Replace swaps it in for the first chain. Its single hop
    // ends in a constellation and is open whenever at least one of the two satellites is in view.
    auto any = std::make_shared<SceneObject>(*chain);
    any->members = {"Facility/Site", "Constellation/Pair"};
    s.Replace(any);
    const auto united = UniteIntervals(ComputeAccess(s, *site, *leo, kStart, stop),
                                       ComputeAccess(s, *site, *meo, kStart, stop));
    const auto computed = ComputeChainAccess(s, *any, kStart, stop);
    ASSERT_EQ(computed.size(), united.size());
    for (std::size_t i = 0; i < computed.size(); ++i) EXPECT_EQ(computed[i].stop, united[i].stop);

    // One member makes no hop, and the result has to be empty and not the whole span.
    auto lone = std::make_shared<SceneObject>(*chain);
    lone->members = {"Facility/Site"};
    s.Replace(lone);
    EXPECT_TRUE(ComputeChainAccess(s, *lone, kStart, stop).empty());
}

TEST(AccessIntervals, IntersectAndUnite) {
    // The overlaps are 5 to 10, 20 to 25 and 28 to 30, so one interval of a list can contribute to
    // several results. In the union each piece overlaps the next, and all four merge into 0 to 40.
    const std::vector<AccessInterval> a{{0, 10}, {20, 30}}, b{{5, 25}, {28, 40}};
    const auto both = IntersectIntervals(a, b);
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[0].start, 5);
    EXPECT_EQ(both[1].stop, 25);
    EXPECT_EQ(both[2].start, 28);
    const auto either = UniteIntervals(a, b);
    ASSERT_EQ(either.size(), 1u);
    EXPECT_EQ(either[0].stop, 40);
}

// The commands through the engine.
class AccessCommandsTest : public ::testing::Test {
  protected:
    // The directory carries the test's name, so tests of this fixture that run at the same time do
    // not delete each other's files.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("orvex-access-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        const std::string file = (dir / "sets.tle").string();
        // The stream is a temporary that is closed at the end of this statement, so the element
        // sets are completely on disk before the next command loads them.
        std::ofstream(file) << SetFileText();
        Run("TLEFileLoad */ \"" + file + "\" PROPOn 60 CNOn Fleet MERGEOff");
        Run("New / */Facility Base");
        Run("Setposition */Facility/Base Geodetic 40 -75 0.1");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    Reply Run(const std::string& command) { return engine.Execute(command); }
    // Gives the text of the refusal, or "accepted" when the command goes through, which lets one
    // comparison check either outcome.
    std::string Refusal(const std::string& command) { return RefusalOf(engine, command); }
    Engine engine;
    std::filesystem::path dir;
};

TEST_F(AccessCommandsTest, TimePeriodRepliesTheCountAndTheTimes) {
    // The start time is quoted and the stop time is given as loose words, so both ways of writing
    // a time are read in one command.
    const Reply reply =
        Run("Access */Facility/Base */Satellite/Leo TimePeriod \"1 Jan 2027 00:00:00.00\" 2 Jan "
            "2027 00:00:00");
    ASSERT_EQ(reply.size(), 1u);
    std::istringstream words(reply[0]);
    std::size_t count = 0;
    words >> count;
    const auto direct = ComputeAccess(
        engine.TheScenario(), *engine.TheScenario().Require("*/Facility/Base"),
        *engine.TheScenario().Require("*/Satellite/Leo"), kStart, kStart + kSecondsPerDay);
    ASSERT_EQ(count, direct.size());
    std::string expected = std::to_string(direct.size());
    for (const AccessInterval& i : direct)
        expected += " " + FormatUtcgText(i.start) + " " + FormatUtcgText(i.stop);
    EXPECT_EQ(reply[0], expected);
    EXPECT_EQ(Run("Access */Facility/Base */Satellite/Leo TimePeriod Scenario")[0], expected);
    // The geostationary satellite stays in view, so its one interval runs from the start of the
    // scenario to its end.
    EXPECT_EQ(Run("Access */Facility/Base */Satellite/Geo TimePeriod Scenario")[0],
              "1 1 Jan 2027 00:00:00.00 2 Jan 2027 00:00:00.00");
    EXPECT_EQ(Run("Access */Facility/Base */Satellite/Leo TimePeriod \"1 Jan 2027 00:00:00\" \"1 "
                  "Jan 2027 00:01:00\"")[0],
              "NoAccesses");
    EXPECT_TRUE(engine.TheScenario().accesses.empty());  // TimePeriod keeps nothing
}

TEST_F(AccessCommandsTest, KeptAccessesListReportAndSurviveSaving) {
    const Reply lines = Run("Access */Facility/Base */Satellite/Leo On Off On");
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], ::testing::MatchesRegex("[0-9]+ [A-Z][a-z]+ 2027 [0-9:.]+, .*, [0-9.]+"));
    // The opposite direction counts as a pair of its own and is kept beside the first. The command
    // after it names the first pair again and overwrites that entry in place, which is why two
    // entries remain and the one with graphics off is at index 0.
    Run("Access */Satellite/Leo */Facility/Base On On On");
    Run("Access */Facility/Base */Satellite/Leo Off Off Off");  // replaces the first
    const Scenario& s = engine.TheScenario();
    ASSERT_EQ(s.accesses.size(), 2u);
    EXPECT_FALSE(s.accesses[0].line_graphics);
    EXPECT_EQ(s.accesses[0].intervals.size(), lines.size());
    EXPECT_EQ(Run("AllAccess /"),
              (Reply{"/Scenario/Scenario1/Facility/Base /Scenario/Scenario1/Satellite/Leo",
                     "/Scenario/Scenario1/Satellite/Leo /Scenario/Scenario1/Facility/Base"}));
    // ElimDups treats the two directions as one pair and keeps the one listed first.
    EXPECT_EQ(Run("AllAccess / ElimDups"),
              (Reply{"/Scenario/Scenario1/Facility/Base /Scenario/Scenario1/Satellite/Leo"}));

    const Reply report = Run("GetReport */Facility/Base \"Access\" */Satellite/Leo");
    ASSERT_EQ(report.size(), lines.size() + 1);
    EXPECT_EQ(report[0], "Access,Start Time (UTCG),Stop Time (UTCG),Duration (sec)");
    EXPECT_THAT(report[1], ::testing::StartsWith(
                               "1," + FormatUtcgText(s.accesses[0].intervals[0].start) + ","));
    const Reply aer = Run("GetReport */Facility/Base \"AER\" */Satellite/Leo");
    ASSERT_GT(aer.size(), 2u);
    EXPECT_EQ(aer[0], "Time (UTCG),Azimuth (deg),Elevation (deg),Range (km)");
    // The first line stands at the first interval's start, on the horizon.
    EXPECT_THAT(aer[1],
                ::testing::StartsWith(FormatUtcgText(s.accesses[0].intervals[0].start) + ","));
    // Skips two commas, after the time and after the azimuth, and reads the elevation from there;
    // stod stops at the comma that follows it.
    const double elevation = std::stod(aer[1].substr(aer[1].find(',', aer[1].find(',') + 1) + 1));
    EXPECT_NEAR(elevation, 0.0, 1e-3);

    const std::string file = (dir / "kept.json").string();
    Run("Save / * \"" + file + "\"");
    // Emptying the application first proves that the accesses found after the load came from the
    // file.
    Run("Unload / *");
    EXPECT_TRUE(Run("AllAccess /").empty());
    Run("Load / Scenario \"" + file + "\"");
    EXPECT_EQ(engine.TheScenario().accesses.size(), 2u);
    EXPECT_EQ(engine.TheScenario().accesses[1].intervals.size(), lines.size());
}

TEST_F(AccessCommandsTest, ChainsComputeKeepsTheChainsAccess) {
    // No New command comes before this: adding the first member also creates the chain.
    Run("Chains */Chain/Link Add */Facility/Base");
    EXPECT_TRUE(Run("Chains */Chain/Link Compute").empty());  // one member: no intervals
    Run("Chains */Chain/Link Add */Satellite/Geo");
    Run("Chains */Chain/Link Add */Constellation/Fleet");
    const Reply lines = Run("Chains */Chain/Link Compute");
    EXPECT_FALSE(lines.empty());
    const auto& kept = engine.TheScenario().accesses.back();
    EXPECT_EQ(kept.from, "Chain/Link");
    EXPECT_EQ(kept.to, "Chain/Link");
    EXPECT_EQ(kept.intervals.size(), lines.size());
    EXPECT_TRUE(Run("AllAccess /").empty());  // a chain's own access is not a pair
}

TEST_F(AccessCommandsTest, BadInputIsRefusedWithAReasonAndChangesNothing) {
    Run("New / */Facility Empty");
    Run("New / */Facility/Base/Sensor Dish");
    // One access is kept beforehand, so a refused command that dropped it or added another would
    // change the count compared at the end.
    Run("Access */Facility/Base */Satellite/Leo On On On");
    const auto before = engine.TheScenario().accesses.size();
    const std::pair<std::string, std::string> rows[] = {
        {"Access */Facility/Base */Satellite/Nope TimePeriod Scenario",
         "no object */Satellite/Nope"},
        {"Access */Facility/Base */Facility/Base On On On", "Facility Base was given twice"},
        {"Access */Facility/Empty */Satellite/Leo On On On", "Facility Empty has no position yet"},
        {"Access */Facility/Base/Sensor/Dish */Facility/Base TimePeriod Scenario",
         "are at one place"},
        {"Access */Facility/Base */Satellite/Leo TimePeriod \"2 Jan 2027 00:00:00\" \"1 Jan 2027 "
         "00:00:00\"",
         "the stop time comes before the start time"},
        {"Access */Facility/Base */Constellation/Fleet TimePeriod Scenario",
         "has no position of its own"},
        {"Access */Facility/Base */Satellite/Leo On On", "argument 5 (static graphics): missing"},
        {"SetConstraint */Satellite/Leo ElevationAngle Min 5", "cannot carry ElevationAngle"},
        {"SetConstraint */Satellite/Leo SunElevationAngle Max 0", "cannot carry SunElevationAngle"},
        {"Chains */Chain/Link Add */Satellite/Nope", "no object */Satellite/Nope"},
        {"GetReport */Facility/Base \"LLA Position\" */Satellite/Leo", "takes no second object"},
        {"GetReport */Facility/Base \"Access\" */Satellite/Nope", "no object */Satellite/Nope"},
        {"AllAccess / Twice", "unexpected argument 2 'Twice'"},
    };
    // Besides the reason, each message has to open with the name of its command, the text up to
    // the first blank: a refused Access command starts with "Access: ".
    for (const auto& [command, reason] : rows) {
        const std::string refusal = Refusal(command);
        EXPECT_THAT(refusal, HasSubstr(reason)) << command;
        EXPECT_THAT(refusal, ::testing::StartsWith(command.substr(0, command.find(' ')) + ": "))
            << command;
    }
    EXPECT_EQ(engine.TheScenario().accesses.size(), before);
    EXPECT_TRUE(engine.TheScenario().Require("*/Satellite/Leo")->constraints.empty());
    // The same Sun limit that a satellite refuses is accepted by a sensor on the ground, and a
    // satellite does accept a range limit, so the refusals above concern the pairing of constraint
    // and object and not the constraint alone.
    EXPECT_EQ(Refusal("SetConstraint */Facility/Base/Sensor/Dish SunElevationAngle Max -6"),
              "accepted");
    EXPECT_EQ(Refusal("SetConstraint */Satellite/Leo Range Max 3000"), "accepted");
}

}  // namespace
}  // namespace orvex
