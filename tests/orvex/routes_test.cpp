/*
 * Checks how a Route turns waypoints and a start instant into arrival times, departure speeds and
 * Earth-fixed positions and velocities, and how great-arc text becomes waypoints. Expected
 * distances and points are worked out here with GeographicLib and the formulas of uniform motion,
 * then compared with what the route returns. Small builders make the waypoints for each timing
 * method, and ExpectConsistent is run on most moving routes to tie position, velocity and arrival
 * times together. Lengths are in kilometres, angles in degrees and times in seconds, while
 * GeographicLib works in metres, so the helpers convert at each call.
 */
#include "propagators/routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace orvex {
namespace {

using ::testing::HasSubstr;

// One millimetre in kilometres, the tolerance for positions throughout.
constexpr double kMillimetreKm = 1e-6;
const UtcSeconds kEpoch = UtcFromCalendar(2024, 3, 1, 12);

// This is the length along the ellipsoid's surface and ignores altitude. Two waypoints one above
// the other are 0 km apart here, so a vertical leg needs its length from the altitudes.
double InverseKm(const RouteWaypoint& a, const RouteWaypoint& b) {
    double s12 = 0;
    GeographicLib::Geodesic::WGS84().Inverse(a.lat_deg, a.lon_deg, b.lat_deg, b.lon_deg, s12);
    return s12 / 1000.0;
}

Vec3 Ecef(double lat, double lon, double alt_km) {
    double x = 0, y = 0, z = 0;
    GeographicLib::Geocentric::WGS84().Forward(lat, lon, alt_km * 1000.0, x, y, z);
    return {x / 1000.0, y / 1000.0, z / 1000.0};
}

// The point `km` along the geodesic from a towards b, altitude interpolated by distance.
Vec3 AlongGeodesic(const RouteWaypoint& a, const RouteWaypoint& b, double km) {
    const GeographicLib::GeodesicLine line =
        GeographicLib::Geodesic::WGS84().InverseLine(a.lat_deg, a.lon_deg, b.lat_deg, b.lon_deg);
    double lat = 0, lon = 0;
    line.Position(km * 1000.0, lat, lon);
    // The altitude share divides by the ground distance, so the two points must not coincide.
    // Halfway along a leg from 0 to 3 km altitude the result is at 1.5 km.
    const double d = InverseKm(a, b);
    return Ecef(lat, lon, a.alt_km + (b.alt_km - a.alt_km) * km / d);
}

RouteWaypoint At(WaypointMethod method, double lat, double lon, double alt) {
    RouteWaypoint p;
    p.method = method;
    p.lat_deg = lat;
    p.lon_deg = lon;
    p.alt_km = alt;
    return p;
}
// The acceleration matters to TimeFromSpeedAccel. Left at 0, it means that the leg is flown at the
// speed the vehicle already has, and the given speed applies from the waypoint on.
RouteWaypoint BySpeed(WaypointMethod method, double lat, double lon, double alt, double speed,
                      double accel = 0) {
    RouteWaypoint p = At(method, lat, lon, alt);
    p.speed_km_s = speed;
    p.accel_km_s2 = accel;
    return p;
}
// Here the arrival time is the input, and the speed of the leg follows from its length and the
// time between the two waypoints.
RouteWaypoint ByTime(double lat, double lon, double alt, UtcSeconds t) {
    RouteWaypoint p = At(WaypointMethod::SpeedFromTime, lat, lon, alt);
    p.time = t;
    return p;
}

void ExpectNear(Vec3 actual, Vec3 expected, double tolerance, const std::string& where) {
    // The tolerance bounds the length of the whole difference vector, not each component. A NaN in
    // it fails as well, because no comparison with NaN is true.
    EXPECT_LT(Norm(actual - expected), tolerance) << where;
}

// Positions at the arrivals are the waypoints; velocities are the derivative of positions.
void ExpectConsistent(const Route& route) {
    const auto& points = route.Points();
    for (size_t i = 0; i < points.size(); ++i)
        ExpectNear(route.ItrfAt(route.ArrivalTimes()[i]).position,
                   Ecef(points[i].lat_deg, points[i].lon_deg, points[i].alt_km), kMillimetreKm,
                   "waypoint " + std::to_string(i + 1));
    for (size_t i = 1; i < points.size(); ++i) {
        const double t0 = route.ArrivalTimes()[i - 1], t1 = route.ArrivalTimes()[i];
        // The samples stay well inside the leg, so that the instants 0.01 s before and after them
        // do not cross a waypoint, where the speed may jump.
        for (double share : {0.13, 0.5, 0.91}) {
            const double t = t0 + share * (t1 - t0);
            // The step as the instants hold it: they are ~1e9 s, to about 1e-7 s.
            const double later = t + 0.01, earlier = t - 0.01;
            // The divisor is the difference of the two stored instants, not 0.02. An error of 1e-7
            // s in a step of 0.02 s would shift a speed of 0.25 km/s by about 1e-6, far more than
            // the 1e-8 allowed.
            const Vec3 difference =
                (route.ItrfAt(later).position - route.ItrfAt(earlier).position) / (later - earlier);
            ExpectNear(
                route.ItrfAt(t).velocity, difference, 1e-8,
                "velocity on leg " + std::to_string(i) + " at share " + std::to_string(share));
        }
    }
}

TEST(RouteTest, SpeedFromTimeArrivesAtTheGivenTimesAtConstantSpeed) {
    const std::vector<RouteWaypoint> points = {ByTime(48.85, 2.35, 0.0, kEpoch),
                                               ByTime(51.47, -0.45, 10.0, kEpoch + 3600),
                                               ByTime(40.64, -73.78, 11.0, kEpoch + 3600 * 9),
                                               ByTime(40.64, -73.78, 11.0, kEpoch + 3600 * 10)};
    const Route route(points, kEpoch);
    // Given times must come back unchanged, hence the exact comparison.
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(route.ArrivalTimes()[i], points[i].time);
    ExpectConsistent(route);
    // A third of the way through the second leg in time is a third of its length.
    const double d = InverseKm(points[1], points[2]);
    // The second leg lasts 8 hours, so a third of it is 9600 s after its start, and at constant
    // speed a third of the distance has been flown.
    ExpectNear(route.ItrfAt(kEpoch + 3600 + 8 * 3600 / 3.0).position,
               AlongGeodesic(points[1], points[2], d / 3), kMillimetreKm, "mid-leg");
    // The entry for the third waypoint is the speed of the leg that arrives there, even though the
    // vehicle then waits and the next leg has speed 0.
    EXPECT_NEAR(route.DepartureSpeeds()[2], d / (8 * 3600), 1e-12);
    // The last leg is a wait at the same point.
    const State waiting = route.ItrfAt(kEpoch + 9.5 * 3600);
    ExpectNear(waiting.position, Ecef(40.64, -73.78, 11.0), kMillimetreKm, "waiting");
    EXPECT_EQ(Norm(waiting.velocity), 0.0);
}

TEST(RouteTest, TimeAccelFromSpeedChangesSpeedUniformlyOverEachLeg) {
    using M = WaypointMethod;
    const std::vector<RouteWaypoint> points = {
        BySpeed(M::TimeAccelFromSpeed, 36.0, -120.0, 0.0, 0.0),
        BySpeed(M::TimeAccelFromSpeed, 36.5, -119.0, 0.0, 0.02),
        BySpeed(M::TimeAccelFromSpeed, 37.0, -119.2, 0.5, 0.01),
        BySpeed(M::TimeAccelFromSpeed, 37.3, -118.0, 0.2, 0.03)};
    const Route route(points, kEpoch);
    double t = kEpoch;
    for (size_t i = 1; i < points.size(); ++i) {
        // With uniform acceleration the mean speed is half the sum of the two end speeds, so the
        // time is 2d / (v0 + v1). Between 0.01 and 0.03 km/s the mean is 0.02. The first leg can
        // start from rest because the sum is still above 0.
        t += 2 * InverseKm(points[i - 1], points[i]) /
             (points[i - 1].speed_km_s + points[i].speed_km_s);
        EXPECT_NEAR(route.ArrivalTimes()[i], t, 1e-6) << i;
    }
    ExpectConsistent(route);
    // On leg 2 at time tau the distance is v0 tau + a tau^2 / 2.
    const double d = InverseKm(points[1], points[2]);
    const double duration = route.ArrivalTimes()[2] - route.ArrivalTimes()[1];
    // The vehicle slows down on this leg, so the acceleration is negative. With T the duration,
    // 0.4 T gives 0.008 T - 0.0008 T = 0.0072 T km of a leg 0.015 T km long, which is 48 percent
    // of the way.
    const double accel = (0.01 - 0.02) / duration;
    const double tau = 0.4 * duration;
    ExpectNear(route.ItrfAt(route.ArrivalTimes()[1] + tau).position,
               AlongGeodesic(points[1], points[2], 0.02 * tau + 0.5 * accel * tau * tau),
               kMillimetreKm, "mid-leg");
    // Makes sure that the point compared above lies within the leg.
    EXPECT_LT(0.02 * tau + 0.5 * accel * tau * tau, d);
}

// The leg time of TimeFromSpeedAccel, written out for the cases the test uses.
TEST(RouteTest, TimeFromSpeedAccelRampsThenHoldsOrRampsOverTheWholeLeg) {
    using M = WaypointMethod;
    const std::vector<RouteWaypoint> points = {
        BySpeed(M::TimeFromSpeedAccel, 10.0, 20.0, 0.0, 0.0),
        // From rest to 0.25 km/s at 0.005 km/s^2 (6.25 km), then hold: a long leg.
        BySpeed(M::TimeFromSpeedAccel, 10.5, 20.3, 3.0, 0.25, 0.005),
        // Towards 0.1 at 0.0001 km/s^2 needs 281 km; the leg is shorter: decelerates all along.
        BySpeed(M::TimeFromSpeedAccel, 10.8, 20.6, 3.0, 0.1, 0.0001),
        // Acceleration 0: the leg is flown at the arrival speed of the previous one.
        BySpeed(M::TimeFromSpeedAccel, 11.0, 21.0, 3.0, 0.2, 0.0),
        // Decelerate from 0.2 to a stop exactly at the waypoint: a = v^2 / 2d.
        BySpeed(M::TimeFromSpeedAccel, 11.1, 21.0, 0.0, 0.0, 0.0)};
    // The acceleration of the last waypoint depends on the length of its leg, so it is filled in
    // on a copy once that length is known.
    std::vector<RouteWaypoint> stopping = points;
    const double last_km = InverseKm(points[3], points[4]);
    stopping[4].accel_km_s2 = 0.2 * 0.2 / (2 * last_km);
    const Route route(stopping, kEpoch);

    const double d1 = InverseKm(points[0], points[1]);
    // The ramp takes 0.25 / 0.005 = 50 s and covers 6.25 km; the rest of the leg is flown at 0.25
    // km/s.
    const double t1 = 0.25 / 0.005 + (d1 - 0.25 * 0.25 / (2 * 0.005)) / 0.25;
    const double d2 = InverseKm(points[1], points[2]);
    // Slowing from 0.25 to 0.1 takes (0.0625 - 0.01) / 0.0002 = 262.5 km. The formulas below hold
    // only if the leg is shorter than that, so the test stops here if the waypoints are moved too
    // far apart.
    ASSERT_LT(d2, (0.25 * 0.25 - 0.1 * 0.1) / (2 * 0.0001));
    // From v^2 = v0^2 - 2ad, the speed still left at the waypoint. It lies above the requested 0.1
    // and is carried into the next leg.
    const double arrive2 = std::sqrt(0.25 * 0.25 - 2 * 0.0001 * d2);
    const double t2 = (0.25 - arrive2) / 0.0001;
    const double t3 = InverseKm(points[2], points[3]) / arrive2;
    // Braking uniformly from 0.2 km/s to a stop takes v / a seconds, which is twice the time of
    // the same leg at full speed.
    const double t4 = 0.2 / stopping[4].accel_km_s2;
    const std::vector<double> expected = {kEpoch, kEpoch + t1, kEpoch + t1 + t2,
                                          kEpoch + t1 + t2 + t3, kEpoch + t1 + t2 + t3 + t4};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(route.ArrivalTimes()[i], expected[i], 1e-6) << i;
    EXPECT_NEAR(route.DepartureSpeeds()[2], arrive2, 1e-12);
    // The vehicle arrives here at arrive2 because the acceleration is 0, and leaves at the
    // waypoint's own 0.2. The speed jumps at the waypoint, which the last leg depends on.
    EXPECT_EQ(route.DepartureSpeeds()[3], 0.2);
    EXPECT_NEAR(route.DepartureSpeeds()[4], 0.0, 1e-9);
    ExpectConsistent(route);
    // 30 s into the first leg: still ramping, 0.005 * 30^2 / 2 km flown.
    ExpectNear(route.ItrfAt(kEpoch + 30).position,
               AlongGeodesic(points[0], points[1], 0.5 * 0.005 * 900), kMillimetreKm, "ramp");
    // 10 s before the end of the first leg: cruising at 0.25.
    ExpectNear(route.ItrfAt(kEpoch + t1 - 10).position,
               AlongGeodesic(points[0], points[1], d1 - 2.5), kMillimetreKm, "cruise");
}

TEST(RouteTest, RestsBeforeTheStartAndAfterTheEnd) {
    const Route route({ByTime(0, 0, 0, kEpoch), ByTime(0, 1, 0, kEpoch + 600)}, kEpoch);
    // One instant is far before the start and one just a second before it; both must give the
    // first waypoint at rest.
    for (double t : {kEpoch - 1e6, kEpoch - 1}) {
        const State s = route.ItrfAt(t);
        ExpectNear(s.position, Ecef(0, 0, 0), kMillimetreKm, "before");
        EXPECT_EQ(Norm(s.velocity), 0.0);
    }
    const State end = route.ItrfAt(kEpoch + 601);
    ExpectNear(end.position, Ecef(0, 1, 0), kMillimetreKm, "after");
    EXPECT_EQ(Norm(end.velocity), 0.0);
    // Moving at both ends of the leg itself.
    EXPECT_GT(Norm(route.ItrfAt(kEpoch).velocity), 0.1);
    // Both end instants belong to the leg. One degree along the equator is about 111 km, flown in
    // 600 s at about 0.19 km/s, so a speed of zero at either end would be caught.
    EXPECT_GT(Norm(route.ItrfAt(kEpoch + 600).velocity), 0.1);
}

TEST(RouteTest, OneWaypointStandsThere) {
    // The waypoint has a speed of 0.1 km/s, but with no second waypoint to go to it has no effect:
    // start and stop are the same instant and the velocity is zero.
    const Route route({BySpeed(WaypointMethod::TimeFromSpeedAccel, 45, 7, 0.3, 0.1)}, kEpoch);
    EXPECT_EQ(route.Start(), kEpoch);
    EXPECT_EQ(route.Stop(), kEpoch);
    for (double t : {kEpoch - 10, kEpoch, kEpoch + 10}) {
        ExpectNear(route.ItrfAt(t).position, Ecef(45, 7, 0.3), kMillimetreKm, "standing");
        EXPECT_EQ(Norm(route.ItrfAt(t).velocity), 0.0);
    }
}

TEST(RouteTest, VerticalLegClimbsAtTheGivenSpeedAndMixedMethodsChain) {
    using M = WaypointMethod;
    const std::vector<RouteWaypoint> points = {
        BySpeed(M::TimeAccelFromSpeed, 30, 40, 0.0, 0.01),
        BySpeed(M::TimeAccelFromSpeed, 30, 40, 2.0, 0.01),  // straight up, 2 km at 10 m/s
        ByTime(30.2, 40.1, 2.0, kEpoch + 200 + 1800),
        BySpeed(M::TimeFromSpeedAccel, 30.3, 40.4, 2.0, 0.2, 0.0)};
    const Route route(points, kEpoch);
    EXPECT_NEAR(route.ArrivalTimes()[1], kEpoch + 200, 1e-9);
    EXPECT_EQ(route.ArrivalTimes()[2], kEpoch + 2000);
    // The third waypoint is due 1800 s after the climb ends at 200 s, which fixes the speed of
    // that leg.
    const double cruise = InverseKm(points[1], points[2]) / 1800;
    // The last leg has acceleration 0, so it is flown at the speed of the leg before it. The 0.2
    // of its own waypoint does not shorten the time.
    EXPECT_NEAR(route.ArrivalTimes()[3], kEpoch + 2000 + InverseKm(points[2], points[3]) / cruise,
                1e-6);
    const State climbing = route.ItrfAt(kEpoch + 50);
    ExpectNear(climbing.position, Ecef(30, 40, 0.5), kMillimetreKm, "climbing");
    // The difference of two points 1 km apart in altitude is a vector of length 1 pointing up at
    // this place. Scaled by 0.01 it is the expected climb velocity.
    ExpectNear(climbing.velocity, 0.01 * (Ecef(30, 40, 1.0) - Ecef(30, 40, 0.0)), 1e-12,
               "climb velocity");
    EXPECT_NEAR(Norm(climbing.velocity), 0.01, 1e-12);
    ExpectConsistent(route);
}

TEST(RouteTest, CrossesTheAntimeridianTheShortWay) {
    using M = WaypointMethod;
    // The longitudes 181 and -177 are 358 apart as numbers but only 2 degrees apart on the globe,
    // and 181 is itself the same meridian as -179.
    const std::vector<RouteWaypoint> points = {
        BySpeed(M::TimeAccelFromSpeed, -17.0, 178.5, 0, 0.2),
        BySpeed(M::TimeAccelFromSpeed, -16.0, 181.0, 0, 0.2),
        BySpeed(M::TimeAccelFromSpeed, -15.5, -177.0, 0, 0.2)};
    const Route route(points, kEpoch);
    const double d1 = InverseKm(points[0], points[1]), d2 = InverseKm(points[1], points[2]);
    EXPECT_LT(d1, 300);
    EXPECT_LT(d2, 300);
    // The limits above only show that the helper's distances are the short ones. The travel time
    // at a steady 0.2 km/s shows that the route flies the same distances.
    EXPECT_NEAR(route.Stop() - route.Start(), (d1 + d2) / 0.2, 1e-6);
    ExpectConsistent(route);
}

// The message is only a part of the expected error text; the name tells in a failure which case it
// was.
struct BadRoute {
    const char* name;
    std::vector<RouteWaypoint> points;
    const char* message;
};

TEST(RouteTest, RefusesImpossibleRoutes) {
    using M = WaypointMethod;
    // Waypoints are counted from 1 in the messages. In "stops short", braking from 0.2 at 0.01
    // km/s^2 ends after 0.04 / 0.02 = 2 km of a leg of about 111 km. In "too slow to represent",
    // 111 km divided by 1e-310 km/s is more than a double can hold.
    const std::vector<BadRoute> cases = {
        {"empty", {}, "at least one waypoint"},
        {"latitude", {ByTime(91, 0, 0, kEpoch)}, "waypoint 1: latitude 91"},
        {"longitude",
         {ByTime(0, 0, 0, kEpoch), ByTime(0, -361, 0, kEpoch + 1)},
         "waypoint 2: longitude -361"},
        {"negative speed", {BySpeed(M::TimeAccelFromSpeed, 0, 0, 0, -1)}, "waypoint 1: speed -1"},
        {"negative accel",
         {BySpeed(M::TimeFromSpeedAccel, 0, 0, 0, 1),
          BySpeed(M::TimeFromSpeedAccel, 0, 1, 0, 1, -1)},
         "waypoint 2: acceleration -1"},
        {"nan altitude", {BySpeed(M::TimeAccelFromSpeed, 0, 0, std::nan(""), 1)}, "altitude"},
        {"time not after",
         {ByTime(0, 0, 0, kEpoch), ByTime(0, 1, 0, kEpoch)},
         "waypoint 2: its time"},
        {"time before", {ByTime(0, 0, 0, kEpoch), ByTime(0, 0, 0, kEpoch - 5)}, "must increase"},
        {"both speeds zero",
         {BySpeed(M::TimeAccelFromSpeed, 0, 0, 0, 0), BySpeed(M::TimeAccelFromSpeed, 0, 1, 0, 0)},
         "waypoint 2: the speeds at both ends"},
        {"never leaves",
         {BySpeed(M::TimeFromSpeedAccel, 0, 0, 0, 0), BySpeed(M::TimeFromSpeedAccel, 0, 1, 0, 0.2)},
         "never arrives"},
        {"stops short",
         {BySpeed(M::TimeFromSpeedAccel, 0, 0, 0, 0.2),
          BySpeed(M::TimeFromSpeedAccel, 0, 1, 0, 0, 0.01)},
         "stops the vehicle after 2 km of its"},
        {"too slow to represent",
         {BySpeed(M::TimeFromSpeedAccel, 0, 0, 0, 1e-310),
          BySpeed(M::TimeFromSpeedAccel, 0, 1, 0, 1e-310)},
         "waypoint 2: the time to reach it is too large"},
    };
    for (const BadRoute& c : cases) {
        try {
            Route route(c.points, kEpoch);
            // Reached only if the constructor did not throw, so an accepted route is reported
            // under its name and the remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.name;
        }
    }
}

// ---- Great-arc files ----

TEST(GreatArcTest, ReadsWaypointsSkippingCommentsAndBlankLines) {
    // The text mixes CRLF and LF line ends, tabs, runs of spaces, an indented comment and a last
    // line without a line end, none of which may change the numbers read.
    const std::string text =
        "# a ferry flight\n"
        "\n"
        "  48.85 2.35 0 0.2\r\n"
        "\t51.47\t-0.45  10.5 0.25\n"
        "   # over the sea\n"
        "53.35 -6.26 0 1e-1";
    const std::vector<RouteWaypoint> points = ReadGreatArcText(text, "ferry.ga");
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].lat_deg, 51.47);
    EXPECT_EQ(points[1].lon_deg, -0.45);
    EXPECT_EQ(points[1].alt_km, 10.5);
    EXPECT_EQ(points[1].speed_km_s, 0.25);
    EXPECT_EQ(points[2].speed_km_s, 0.1);
    // Each leg at the speed of the waypoint it leaves.
    const Route route(points, kEpoch);
    // The speed on a line applies to the leg that leaves that waypoint, so the first two lines
    // time the two legs and the last speed affects no arrival.
    const double t1 = InverseKm(points[0], points[1]) / 0.2;
    const double t2 = InverseKm(points[1], points[2]) / 0.25;
    EXPECT_NEAR(route.ArrivalTimes()[1], kEpoch + t1, 1e-6);
    EXPECT_NEAR(route.ArrivalTimes()[2], kEpoch + t1 + t2, 1e-6);
    ExpectConsistent(route);
}

TEST(GreatArcTest, ReadsAFile) {
    const std::string path = ::testing::TempDir() + "great_arc_test.ga";
    {
        // The inner block closes the stream, so that the text is on disk before the reader opens
        // the file.
        std::ofstream file(path);
        file << "0 0 0 0.3\n0 1 0 0.3\n";
    }
    EXPECT_EQ(ReadGreatArcFile(path).size(), 2u);
    // The file is removed both to clean up and to use the same path for the missing-file case that
    // follows.
    std::remove(path.c_str());
    try {
        ReadGreatArcFile(path);
        ADD_FAILURE() << "read a missing file";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr(path + ": cannot open"));
    }
}

TEST(GreatArcTest, NamesTheLineOfEachError) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0 0 0 1\n1 1 1\n", "f.ga:2: expected 4 numbers (lat lon alt speed), found 3"},
        {"0 0 0 1 5\n", "f.ga:1: expected 4 numbers (lat lon alt speed), found more"},
        {"# c\n0 0 0 1x\n", "f.ga:2: '1x' is not a number"},
        {"0 0 0 +1\n", "f.ga:1: '+1' is not a number"},
        {"0 nan 0 1\n", "f.ga:1: 'nan' is not a number"},
        {"0 0 0 1\n\n-90.5 0 0 1\n", "f.ga:3: latitude -90.5"},
        {"0 400 0 1\n", "f.ga:1: longitude 400"},
        {"0 0 0 -0.1\n", "f.ga:1: speed -0.1 km/s is negative"},
        {"0 0 0 0.1\n0 1 0 0\n# end\n0 2 0 1\n", "f.ga:2: speed 0 on the leg of"},
        {"# only comments\n\n", "f.ga: no waypoint"},
        {"0 0 0 1\n0 0 0 1" + std::string(2000, ' ') + "\n", "f.ga:2: the line is longer"},
        {std::string("0 0 0 1\0", 8), "f.ga:1: the line holds a NUL"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ReadGreatArcText(text, "f.ga");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const InputError& e) {
            // The file name given to the reader is only a label for these messages; no file of
            // that name is opened.
            EXPECT_THAT(e.what(), HasSubstr(message));
        }
    }
    // A zero speed is fine where the next leg has no length, and on the last waypoint.
    EXPECT_EQ(ReadGreatArcText("0 0 0 0\n0 0 0 1\n0 1 0 0\n", "f.ga").size(), 3u);
}

}  // namespace
}  // namespace orvex
