/*
 * Checks BallisticMissile against geometry and orbital mechanics worked out separately in the
 * helpers here. A test fills a MissileSpec, usually through SpecFromCape, and the constructor
 * either solves the arc or throws InputError. The solved flight is then sampled through ItrfAt, in
 * kilometres and seconds. Inertial takes out the Earth's rotation from those samples, because
 * energy, angular momentum and launch speed can be compared only in a frame that does not turn.
 * Requests come in two kinds, an impact point or a launch azimuth and elevation, each combined
 * with a time of flight, a launch speed or an apogee altitude.
 */
#include "propagators/missile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace orvex {
namespace {

using ::testing::HasSubstr;

// One metre in kilometres, the tolerance for positions and altitudes.
constexpr double kMetreKm = 1e-3;
constexpr double kDeg = std::numbers::pi / 180.0;
const UtcSeconds kLaunch = UtcFromCalendar(2024, 6, 1, 3, 15);

// Takes degrees and a height above the WGS84 ellipsoid. GeographicLib works in metres, hence the
// factors of 1000 in and out.
Vec3 Geodetic(double lat, double lon, double alt_km) {
    double x = 0, y = 0, z = 0;
    GeographicLib::Geocentric::WGS84().Forward(lat, lon, alt_km * 1000.0, x, y, z);
    return {x / 1000.0, y / 1000.0, z / 1000.0};
}
// Here the latitude is the angle at the Earth's centre and the third value is a distance from that
// centre, not a height. The same numbers passed to Geodetic would give a different point.
Vec3 Geocentric(double lat, double lon, double radius) {
    return {radius * std::cos(lat * kDeg) * std::cos(lon * kDeg),
            radius * std::cos(lat * kDeg) * std::sin(lon * kDeg), radius * std::sin(lat * kDeg)};
}
double GeodeticAltitude(Vec3 p) {
    double lat = 0, lon = 0, h = 0;
    GeographicLib::Geocentric::WGS84().Reverse(p.x * 1000, p.y * 1000, p.z * 1000, lat, lon, h);
    return h / 1000.0;
}
// A positive angle turns from x towards y: (1, 0, 0) turned by 90 degrees becomes (0, 1, 0).
Vec3 TurnZ(Vec3 v, double angle) {
    return {std::cos(angle) * v.x - std::sin(angle) * v.y,
            std::sin(angle) * v.x + std::cos(angle) * v.y, v.z};
}
// The ITRF state back in the inertial frame that was ITRF at launch.
State Inertial(const BallisticMissile& m, UtcSeconds t) {
    const State s = m.ItrfAt(t);
    // Zero at launch, where the two frames coincide, and about 5 degrees after 1200 s.
    const double turned = kEarthRotationRate * (t - m.LaunchTime());
    const Vec3 spin{0, 0, kEarthRotationRate};
    // The ITRF velocity is relative to the turning Earth, so the spin term has to be added while
    // the position is still in ITRF axes. Only then are both vectors turned.
    return {TurnZ(s.position, turned), TurnZ(s.velocity + Cross(spin, s.position), turned)};
}

// The greatest radius along the flight: a scan, then a golden-section refinement.
double HighestRadius(const BallisticMissile& m) {
    const double t0 = m.LaunchTime(), t1 = m.ImpactTime();
    auto radius = [&](double t) { return Norm(m.ItrfAt(t).position); };
    double best = t0;
    for (int k = 0; k <= 2000; ++k) {
        const double t = t0 + (t1 - t0) * k / 2000;
        if (radius(t) > radius(best)) best = t;
    }
    // The peak lies within one scan step of the best sample, 0.6 s for a flight of 1200 s. The
    // limits are held to the flight itself, since the missile rests at its end points outside it.
    double lo = std::max(t0, best - (t1 - t0) / 2000), hi = std::min(t1, best + (t1 - t0) / 2000);
    for (int i = 0; i < 200; ++i) {
        // Each pass drops the outer piece beside the lower of the two inner samples and keeps
        // 0.618 of the interval. This relies on a single peak between lo and hi, which the scan
        // has provided.
        const double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
        (radius(a) < radius(b) ? lo : hi) = radius(a) < radius(b) ? a : b;
    }
    return radius(0.5 * (lo + hi));
}

// Energy and angular momentum of the inertial arc stay those at launch.
void ExpectTwoBody(const BallisticMissile& m) {
    // Energy is per unit mass, v²/2 - mu/r. Comparing the angular momentum as a vector also holds
    // the plane of the orbit fixed, which its length alone would not.
    const State first = Inertial(m, m.LaunchTime());
    const double energy = Dot(first.velocity, first.velocity) / 2 - kEarthMu / Norm(first.position);
    const Vec3 momentum = Cross(first.position, first.velocity);
    for (int k = 1; k <= 20; ++k) {
        // The last sample uses ImpactTime itself. Launch time plus time of flight could round to
        // just after impact, where the velocity is zero, and the energy check would fail.
        const State s =
            Inertial(m, k == 20 ? m.ImpactTime() : m.LaunchTime() + m.TimeOfFlight() * k / 20);
        EXPECT_NEAR(Dot(s.velocity, s.velocity) / 2 - kEarthMu / Norm(s.position), energy,
                    1e-10 * std::fabs(energy));
        EXPECT_LT(Norm(Cross(s.position, s.velocity) - momentum), 1e-10 * Norm(momentum));
    }
}

// The meaning of i3 follows the form: an altitude for Geodetic, a distance from the Earth's centre
// for Geocentric. The unit of value follows param: seconds, km/s or km.
struct ToPoint {
    const char* name;
    MissileImpactForm form;
    double i1, i2, i3;
    MissileTrajectoryParam param;
    double value;
};

// The launch point is fixed at 28.5, -80.6 and 10 m altitude, and tests that need another one
// change the returned spec. For a LaunchAzEl impact form, i1 is the azimuth and i2 the elevation.
MissileSpec SpecFromCape(MissileTrajectoryParam param, double value, MissileImpactForm form,
                         double i1, double i2, double i3) {
    MissileSpec inputs;
    inputs.launch_time = kLaunch;
    inputs.step_s = 30;
    inputs.launch_form = MissileLaunchForm::Geodetic;
    inputs.launch_lat_deg = 28.5;
    inputs.launch_lon_deg = -80.6;
    inputs.launch_alt_or_radius_km = 0.01;
    inputs.param = param;
    inputs.param_value = value;
    inputs.impact_form = form;
    inputs.impact1 = i1;
    inputs.impact2 = i2;
    inputs.impact3 = i3;
    return inputs;
}

TEST(BallisticMissileTest, MeetsBothEndsForEveryParameterAndImpactForm) {
    using P = MissileTrajectoryParam;
    using F = MissileImpactForm;
    const std::vector<ToPoint> cases = {
        {"geodetic, time of flight", F::Geodetic, 38.0, -30.0, 0.0, P::TimeOfFlight, 1200},
        {"geocentric, time of flight", F::Geocentric, 37.8, -30.0, 6370.0, P::TimeOfFlight, 1500},
        {"geodetic, launch speed", F::Geodetic, 38.0, -30.0, 0.0, P::DeltaV, 6.5},
        {"geocentric, launch speed", F::Geocentric, 37.8, -30.0, 6370.0, P::DeltaV, 7.0},
        {"geodetic, apogee", F::Geodetic, 38.0, -30.0, 0.0, P::ApogeeAlt, 1000},
        {"geocentric, apogee", F::Geocentric, 37.8, -30.0, 6370.0, P::ApogeeAlt, 2500},
        {"short hop, apogee", F::Geodetic, 28.6, -80.4, 0.0, P::ApogeeAlt, 50},
    };
    for (const ToPoint& c : cases) {
        SCOPED_TRACE(c.name);
        const BallisticMissile m(SpecFromCape(c.param, c.value, c.form, c.i1, c.i2, c.i3));
        const Vec3 launch = Geodetic(28.5, -80.6, 0.01);
        const Vec3 impact =
            c.form == F::Geodetic ? Geodetic(c.i1, c.i2, c.i3) : Geocentric(c.i1, c.i2, c.i3);
        EXPECT_LT(Norm(m.ItrfAt(kLaunch).position - launch), kMetreKm);
        EXPECT_LT(Norm(m.ItrfAt(m.ImpactTime()).position - impact), kMetreKm);
        EXPECT_NEAR(m.ImpactTime() - m.LaunchTime(), m.TimeOfFlight(), 1e-6);
        EXPECT_GT(m.TimeOfFlight(), 0);
        switch (c.param) {
            case P::TimeOfFlight:
                EXPECT_NEAR(m.TimeOfFlight(), c.value, 1e-9);
                break;
            case P::DeltaV:
                EXPECT_NEAR(Norm(m.InertialLaunchVelocity()), c.value, 1e-9);
                // No rotation has built up at launch, so the velocity rebuilt from ITRF must equal
                // the reported one directly.
                EXPECT_LT(Norm(Inertial(m, kLaunch).velocity - m.InertialLaunchVelocity()), 1e-12);
                break;
            case P::ApogeeAlt:
                // Apogee altitude is counted from the fixed radius kApogeeReferenceKm, not from
                // the ellipsoid below the highest point, so the check compares radii.
                EXPECT_NEAR(HighestRadius(m), kApogeeReferenceKm + c.value, kMetreKm);
                break;
        }
        ExpectTwoBody(m);
        // At rest at the launch point before, and at the impact point after.
        EXPECT_EQ(Norm(m.ItrfAt(kLaunch - 1).velocity), 0.0);
        EXPECT_LT(Norm(m.ItrfAt(kLaunch - 1).position - launch), kMetreKm);
        EXPECT_EQ(Norm(m.ItrfAt(m.ImpactTime() + 1).velocity), 0.0);
        EXPECT_LT(Norm(m.ItrfAt(m.ImpactTime() + 1).position - impact), kMetreKm);
    }
}

TEST(BallisticMissileTest, LaunchSpeedTakesTheShorterOfTheArcs) {
    using P = MissileTrajectoryParam;
    // A launch speed above the least possible one usually reaches the target by two arcs, a low
    // quick one and a high slow one. The spec does not say which, and this test pins the choice to
    // the quick one.
    const MissileSpec by_speed =
        SpecFromCape(P::DeltaV, 6.5, MissileImpactForm::Geodetic, 38.0, -30.0, 0.0);
    const BallisticMissile m(by_speed);
    // Every arc above the ground that arrives sooner needs more speed.
    int flown = 0;
    // Tries 40 flight times from 0.2 to 0.98 of the one found. If a quicker arc at 6.5 km/s
    // existed, times near it would need 6.5 or less and fail the comparison.
    for (double share = 0.2; share < 0.999; share += 0.02) {
        MissileSpec by_time = by_speed;
        by_time.param = P::TimeOfFlight;
        by_time.param_value = share * m.TimeOfFlight();
        try {
            const BallisticMissile sooner(by_time);
            EXPECT_GT(Norm(sooner.InertialLaunchVelocity()), 6.5) << share;
            ++flown;
        } catch (const InputError&) {
            // Too short an arc for the range: it would go through the Earth.
        }
    }
    // Refused times are skipped in the loop, so without this count the test could pass with
    // nothing compared.
    EXPECT_GT(flown, 10);
    // And a later arc with that speed exists: the high one.
    MissileSpec later = by_speed;
    later.param = P::TimeOfFlight;
    later.param_value = 3 * m.TimeOfFlight();
    // Just past the quick arc the speed needed falls below 6.5 km/s, then climbs again for longer
    // flights. Being above 6.5 here means it has crossed that value a second time.
    EXPECT_GT(Norm(BallisticMissile(later).InertialLaunchVelocity()), 6.5);
}

TEST(BallisticMissileTest, LaunchDirectionComesBackToTheLaunchAltitude) {
    using P = MissileTrajectoryParam;
    struct Case {
        P param;
        double value, azimuth, elevation;
        MissileLaunchForm form;
    };
    const std::vector<Case> cases = {
        {P::DeltaV, 3.0, 45, 40, MissileLaunchForm::Geodetic},
        {P::TimeOfFlight, 500, 300, 60, MissileLaunchForm::Geodetic},
        {P::ApogeeAlt, 300, 120, 35, MissileLaunchForm::Geodetic},
        {P::DeltaV, 5.0, 90, 25, MissileLaunchForm::Geocentric},
        {P::ApogeeAlt, 1500, 0, 85, MissileLaunchForm::Geocentric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.param)) + " " + std::to_string(c.value));
        MissileSpec inputs = SpecFromCape(c.param, c.value, MissileImpactForm::LaunchAzEl,
                                          c.azimuth, c.elevation, 0);
        inputs.launch_form = c.form;
        if (c.form == MissileLaunchForm::Geocentric) {
            // The 0.01 set by SpecFromCape is an altitude. The geocentric form reads the same
            // field as a radius, so it has to be replaced along with the position.
            inputs.launch_lat_deg = 52.0;
            inputs.launch_lon_deg = 5.0;
            inputs.launch_alt_or_radius_km = 6366.0;
        }
        const BallisticMissile m(inputs);
        const Vec3 launch = c.form == MissileLaunchForm::Geodetic ? Geodetic(28.5, -80.6, 0.01)
                                                                  : Geocentric(52.0, 5.0, 6366.0);
        EXPECT_LT(Norm(m.ItrfAt(kLaunch).position - launch), kMetreKm);
        EXPECT_LT(Norm(m.ItrfAt(m.ImpactTime()).position - m.ImpactItrf()), kMetreKm);
        // With only a direction given, the end of the flight is where the arc comes back down to
        // the launch altitude. That altitude is measured above the ellipsoid, for a geocentric
        // launch too.
        EXPECT_NEAR(GeodeticAltitude(m.ImpactItrf()), GeodeticAltitude(launch), kMetreKm);
        EXPECT_NEAR(m.ImpactGeodetic().alt_km, m.LaunchGeodetic().alt_km, kMetreKm);
        // The inertial launch velocity in the launch point's east/north/up.
        const double lat = m.LaunchGeodetic().lat_deg * kDeg,
                     lon = m.LaunchGeodetic().lon_deg * kDeg;
        // The axes use geodetic latitude, so up is the normal to the ellipsoid and not the line
        // from the Earth's centre, whichever form the launch was given in.
        const Vec3 east{-std::sin(lon), std::cos(lon), 0};
        const Vec3 north{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon),
                         std::cos(lat)};
        const Vec3 up{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
        const Vec3 v = Inertial(m, kLaunch).velocity;
        // East before north gives the angle clockwise from north. atan2 returns -180 to 180, so
        // the case with azimuth 300 comes out as -60 and needs the 360 added.
        double azimuth = std::atan2(Dot(v, east), Dot(v, north)) / kDeg;
        if (azimuth < 0) azimuth += 360;
        EXPECT_NEAR(azimuth, c.azimuth, 1e-9);
        EXPECT_NEAR(std::asin(Dot(v, up) / Norm(v)) / kDeg, c.elevation, 1e-9);
        switch (c.param) {
            case P::DeltaV:
                EXPECT_NEAR(Norm(v), c.value, 1e-9);
                break;
            case P::TimeOfFlight:
                EXPECT_NEAR(m.TimeOfFlight(), c.value, 1e-6);
                break;
            case P::ApogeeAlt:
                EXPECT_NEAR(HighestRadius(m), kApogeeReferenceKm + c.value, kMetreKm);
                break;
        }
        // Above the launch altitude all along the flight.
        for (int k = 1; k < 50; ++k)
            EXPECT_GT(GeodeticAltitude(m.ItrfAt(kLaunch + m.TimeOfFlight() * k / 50).position),
                      GeodeticAltitude(launch));
        ExpectTwoBody(m);
    }
}

TEST(BallisticMissileTest, RefusesImpossibleRequests) {
    using P = MissileTrajectoryParam;
    using F = MissileImpactForm;
    struct Bad {
        const char* name;
        MissileSpec inputs;
        const char* message;
    };
    MissileSpec bad_step = SpecFromCape(P::TimeOfFlight, 1000, F::Geodetic, 38, -30, 0);
    bad_step.step_s = 0;
    MissileSpec bad_latitude = SpecFromCape(P::TimeOfFlight, 1000, F::Geodetic, 38, -30, 0);
    bad_latitude.launch_lat_deg = 95;
    // Read as a radius, the 10 puts the impact point 10 km from the Earth's centre.
    MissileSpec deep = SpecFromCape(P::TimeOfFlight, 1000, F::Geocentric, 38, -30, 10);
    // The values are impossible by a wide margin. The target is about 4,800 km away, so 200 s
    // would need a nearly straight path, and that dips more than 400 km below the surface. 12 km/s
    // is above the escape speed of about 11.2 km/s.
    const std::vector<Bad> cases = {
        {"zero time", SpecFromCape(P::TimeOfFlight, 0, F::Geodetic, 38, -30, 0),
         "time of flight must be positive"},
        {"through the Earth", SpecFromCape(P::TimeOfFlight, 200, F::Geodetic, 38, -30, 0),
         "through the Earth"},
        {"too slow", SpecFromCape(P::DeltaV, 2, F::Geodetic, 38, -30, 0),
         "no ballistic arc reaches the impact point with a launch speed of 2 km/s"},
        {"apogee below the impact", SpecFromCape(P::ApogeeAlt, 300, F::Geodetic, 38, -30, 500),
         "no ballistic arc through the launch and impact points has an apogee altitude of 300 "
         "km"},
        {"apogee below launch", SpecFromCape(P::ApogeeAlt, -50, F::Geodetic, 38, -30, 0),
         "not above the launch point"},
        {"flat launch", SpecFromCape(P::DeltaV, 3, F::LaunchAzEl, 10, 0, 0), "elevation 0"},
        {"escapes", SpecFromCape(P::DeltaV, 12, F::LaunchAzEl, 10, 45, 0), "escapes the Earth"},
        {"negative speed", SpecFromCape(P::DeltaV, -1, F::LaunchAzEl, 10, 45, 0),
         "launch speed must be positive"},
        {"bad impact longitude", SpecFromCape(P::DeltaV, 6, F::Geodetic, 38, 400, 0),
         "impact longitude 400"},
        {"impact at the centre", deep, "impact point lies within 1000 km"},
        {"step", bad_step, "the step 0 s must be positive"},
        {"latitude", bad_latitude, "launch latitude 95"},
    };
    for (const Bad& c : cases) {
        try {
            BallisticMissile m(c.inputs);
            // Records the failure without leaving the loop, so one accepted request does not hide
            // the cases after it.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.name;
            EXPECT_THAT(e.what(), HasSubstr("Missile: ")) << c.name;
        }
    }
}

}  // namespace
}  // namespace orvex
