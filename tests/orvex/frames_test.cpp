// Reference frames: against Skyfield's frames (tests/orvex/oracles/frames_skyfield.py) and by
// construction (round trips, the published GMST, rates against finite differences, Earth
// orientation tables).
#include "earth/frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/types.h"
#include "skyfield_oracle.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;

constexpr double kPi = 3.14159265358979323846;
constexpr double kKmPerAu = 149597870.7;

// Works in the units of its arguments, km for positions and km/s for velocities. Callers scale the
// result themselves, by 1e3 to metres and by 1e6 to mm/s.
double Distance(Vec3 a, Vec3 b) {
    return Norm(a - b);
}

// ---- Skyfield's frames ----

TEST(FramesAgainstSkyfield, TemeToItrfGcrfAndGeodetic) {
    const std::vector<OracleRow> rows = ReadOracle();
    // A fatal check, because with no rows the loop below would run zero times and its bounds would
    // hold without testing anything.
    ASSERT_EQ(rows.size(), 24u) << "the oracle table is missing or short";
    double worst_itrf_m = 0, worst_itrf_v_mm_s = 0, worst_gcrf_m = 0, worst_gcrf_v_mm_s = 0;
    double worst_lat_deg = 0, worst_lon_deg = 0, worst_alt_m = 0;
    for (const OracleRow& row : rows) {
        SCOPED_TRACE(row.set + " at " + std::to_string(row.t));
        const State itrf = TemeToItrf(row.teme, row.t);
        const State gcrf = TemeToGcrf(row.teme, row.t);
        const Geodetic g = ItrfToGeodetic(itrf.position);
        const double itrf_m = Distance(itrf.position, row.itrs.position) * 1e3;
        const double itrf_v = Distance(itrf.velocity, row.itrs.velocity) * 1e6;
        const double gcrf_m = Distance(gcrf.position, row.gcrs.position) * 1e3;
        const double gcrf_v = Distance(gcrf.velocity, row.gcrs.velocity) * 1e6;
        const double lat = std::fabs(g.lat_deg - row.lat_deg);
        // The remainder folds the difference into -180 to 180 degrees, so longitudes either side
        // of the wrap compare as close: 179.999999 against -179.999999 gives 0.000002, not
        // 359.999998.
        const double lon = std::fabs(std::remainder(g.lon_deg - row.lon_deg, 360.0));
        const double alt = std::fabs(g.alt_km - row.height_km) * 1e3;
        EXPECT_LT(itrf_m, 1.0);
        EXPECT_LT(itrf_v, 1.0);  // mm/s
        EXPECT_LT(gcrf_m, 10.0);
        EXPECT_LT(gcrf_v, 10.0);  // mm/s
        // 1e-5 degrees of latitude is about 1.1 m on the ground, in step with the 1 m bound on the
        // position it is derived from.
        EXPECT_LT(lat, 1e-5);
        EXPECT_LT(lon, 1e-5);
        EXPECT_LT(alt, 1.0);
        // The EXPECT checks above do not end the test, so the worst figures cover the rows that
        // miss a bound too, and the summary after the loop is still printed.
        worst_itrf_m = std::max(worst_itrf_m, itrf_m);
        worst_itrf_v_mm_s = std::max(worst_itrf_v_mm_s, itrf_v);
        worst_gcrf_m = std::max(worst_gcrf_m, gcrf_m);
        worst_gcrf_v_mm_s = std::max(worst_gcrf_v_mm_s, gcrf_v);
        worst_lat_deg = std::max(worst_lat_deg, lat);
        worst_lon_deg = std::max(worst_lon_deg, lon);
        worst_alt_m = std::max(worst_alt_m, alt);
    }
    std::printf(
        "worst against Skyfield over %zu states: ITRF %.3g m, %.3g mm/s; GCRF %.3g m, "
        "%.3g mm/s; lat %.3g deg, lon %.3g deg, alt %.3g m\n",
        rows.size(), worst_itrf_m, worst_itrf_v_mm_s, worst_gcrf_m, worst_gcrf_v_mm_s,
        worst_lat_deg, worst_lon_deg, worst_alt_m);
}

// Starting from Skyfield's position keeps differences in Earth rotation out of the result, so the
// bounds can be far tighter than in the full chain: 1e-7 degrees is about 1 cm on the ground, and
// the height bound is 1 mm.
TEST(FramesAgainstSkyfield, GeodeticOfSkyfieldsItrs) {
    // The ellipsoid conversion alone, from Skyfield's own Earth-fixed position.
    double worst_lat = 0, worst_lon = 0, worst_alt_m = 0;
    for (const OracleRow& row : ReadOracle()) {
        const Geodetic g = ItrfToGeodetic(row.itrs.position);
        worst_lat = std::max(worst_lat, std::fabs(g.lat_deg - row.lat_deg));
        worst_lon = std::max(worst_lon, std::fabs(std::remainder(g.lon_deg - row.lon_deg, 360.)));
        worst_alt_m = std::max(worst_alt_m, std::fabs(g.alt_km - row.height_km) * 1e3);
    }
    EXPECT_LT(worst_lat, 1e-7);
    EXPECT_LT(worst_lon, 1e-7);
    EXPECT_LT(worst_alt_m, 1e-3);
    std::printf("geodetic of Skyfield's ITRS: lat %.3g deg, lon %.3g deg, alt %.3g m\n", worst_lat,
                worst_lon, worst_alt_m);
}

// ---- By construction ----

TEST(Gmst1982, PublishedValueAtJ2000) {
    // GMST at 2000-01-01 12:00 UT1 = 18h 41m 50.54841s.
    const double expected = (18 * 3600 + 41 * 60 + 50.54841) / 86400.0 * 2 * kPi;
    // Argument zero stands for 2000-01-01 12:00, so UtcSeconds counts from that noon. The expected
    // angle is 67310.54841 s out of 86400, or 0.779057 of a turn, about 4.894961 rad.
    EXPECT_NEAR(Gmst1982(0.0), expected, 1e-10);
    // With UT1 - UTC = -0.3 s, the UTC instant 0.3 s later is that same UT1.
    EXPECT_NEAR(Gmst1982(0.3, -0.3), expected, 1e-10);
    // One UT1 day later it has gained the sidereal excess of 236.555 s (3m 56.555s).
    const double next = expected + 236.5554 / 86400.0 * 2 * kPi;
    // The bound is looser than the two above because the excess is given to four decimals: half a
    // unit in the last one, 0.00005 s, is already about 3.6e-9 rad. The sum, about 4.9122 rad,
    // stays below a full turn, so no wrapping is needed before comparing.
    EXPECT_NEAR(Gmst1982(86400.0), next, 1e-8);
}

// Position in km and velocity in km/s. The name only labels a failure through SCOPED_TRACE.
struct SampleState {
    const char* name;
    State state;
};

// The states carry no frame: the round trip below takes them as Earth-fixed, while other tests
// take the first one as TEME. Those tests pick it by index, so it has to stay first or they will
// run on another orbit.
const SampleState kSamples[] = {
    {"leo", {{6524.834, 6862.875, 6448.296}, {4.901327, 5.533756, -1.976341}}},
    {"polar", {{10.0, -20.0, 7000.0}, {7.5, 0.1, -0.01}}},
    {"geo", {{-42164.0, 120.0, 35.0}, {-0.0087, -3.0746, 0.0002}}},
    {"surface", {{4510.7, 1228.1, 4321.9}, {0.0, 0.0, 0.0}}},
};

TEST(FramesByConstruction, ItrfGcrfRoundTrip) {
    // Row order is MJD, UT1-UTC in seconds, xp and yp in arcseconds, length of day excess in
    // seconds. The rows span MJD 61000 to 61100, so of the three instants below the one in 2026 is
    // interpolated, while 1985 and 2150 fall before and after the table and take its end rows.
    const EarthOrientation eop = EarthOrientation::FromRows(
        {{61000, -0.12, 0.15, 0.35, 0.0012}, {61100, 0.05, 0.05, 0.40, 0.0008}});
    // The cast gives both list elements the same pointer type, without which the loop's list type
    // could not be deduced. The null entry runs the conversions with no table.
    for (const EarthOrientation* table : {static_cast<const EarthOrientation*>(nullptr), &eop}) {
        for (const SampleState& s : kSamples) {
            for (UtcSeconds t : {UtcFromCalendar(2026, 2, 3, 4, 5, 6.7),
                                 UtcFromCalendar(1985, 7, 1), UtcFromCalendar(2150, 12, 31)}) {
                SCOPED_TRACE(s.name);
                const State gcrf = ItrfToGcrf(s.state, t, table);
                // The way back must use the same instant and table as the way out, or the two
                // rotations do not cancel.
                const State back = GcrfToItrf(gcrf, t, table);
                const double scale = Norm(s.state.position);
                EXPECT_LT(Distance(back.position, s.state.position), 1e-9 * scale);
                // The inertial velocity contains a term of size omega * r, so rounding scales with
                // that as well as with the speed. The surface sample has zero velocity, and a
                // bound from its speed alone would be zero, which no distance can be below.
                EXPECT_LT(Distance(back.velocity, s.state.velocity),
                          1e-9 * (Norm(s.state.velocity) + kEarthRotationRate * scale));
                // A rotation: the distance from the centre stays.
                EXPECT_NEAR(Norm(gcrf.position), scale, 1e-9 * scale);
            }
        }
    }
}

TEST(FramesByConstruction, InertialVelocityCarriesTheEarthsRotation) {
    // A point at rest on the equator moves at omega * r in the inertial frame.
    const State fixed{{6378.137, 0, 0}, {0, 0, 0}};
    const State gcrf = ItrfToGcrf(fixed, UtcFromCalendar(2026, 3, 1));
    EXPECT_NEAR(Norm(gcrf.velocity), kEarthRotationRate * 6378.137, 1e-6);
    // Circular motion about the axis: the velocity has no part along the radius, so the dot
    // product vanishes.
    EXPECT_NEAR(Dot(gcrf.velocity, gcrf.position), 0.0, 1e-6);
    // The same through the element sets' frame.
    const State teme = {{7000, 0, 0}, {0, 7.5, 0}};
    // The state moves eastward in the equatorial plane, at right angles to its radius, so the
    // frame's own speed there subtracts directly: 7.5 - 0.5104 = 6.9896 km/s.
    const State itrf = TemeToItrf(teme, UtcFromCalendar(2026, 3, 1));
    EXPECT_NEAR(Norm(itrf.velocity), 7.5 - kEarthRotationRate * 7000, 1e-9);
}

TEST(FramesByConstruction, TemeToItrfFollowsUt1AndThePole) {
    const UtcSeconds t = UtcFromCalendar(2026, 4, 5, 6, 7, 8);
    const State teme = kSamples[0].state;
    // UT1 - UTC = d turns the Earth as the UTC instant d later would.
    const EarthOrientation late = EarthOrientation::FromRows({{61000, 0.25, 0, 0, 0}});
    // The table has a single row, which holds for instants after it, so 0.25 s applies at t. The
    // Earth turns about 1.8e-5 rad in that time, which moves this state by some 170 m, so a
    // conversion that ignored UT1 would miss the bound by far.
    const State with_dut1 = TemeToItrf(teme, t, &late);
    const State shifted = TemeToItrf(teme, t + 0.25);
    EXPECT_LT(Distance(with_dut1.position, shifted.position), 1e-9);
    // The pole of rotation sits at (xp, -yp) in the Earth-fixed frame.
    const double xp = 0.2, yp = 0.3;  // arcsec
    const EarthOrientation pole = EarthOrientation::FromRows({{61000, 0, xp, yp, 0}});
    const double r = 7000;
    // A point on the z axis is unmoved by the Earth's spin, so the x and y that appear come from
    // polar motion alone: about 6.8 m for xp = 0.2 and -10.2 m for yp = 0.3 at 7000 km.
    const State on_axis = TemeToItrf({{0, 0, r}, {0, 0, 0}}, t, &pole);
    // 180 degrees is 648000 arcseconds, so this is one arcsecond in radians.
    const double arcsec = kPi / 648000;
    EXPECT_NEAR(on_axis.position.x, r * xp * arcsec, 1e-9);
    EXPECT_NEAR(on_axis.position.y, -r * yp * arcsec, 1e-9);
    // The pole table is used on the way out and left out on the way back, so the round trip must
    // not close. The gap should be near r * hypot(xp, yp), about 12.2 m, and the check asks for at
    // least nine tenths of it. A gap near zero would mean the GCRF conversion drops the pole.
    const State celestial = GcrfToItrf(ItrfToGcrf(on_axis, t, &pole), t);
    EXPECT_GT(Distance(celestial.position, on_axis.position),
              0.9 * r * std::hypot(xp, yp) * arcsec);
}

TEST(Geodetic, RoundTripAndKnownPoints) {
    // Latitude and longitude in degrees, height in km. The cases include a pole, a point next to
    // the other pole, one near the 180 degree meridian and one below the ellipsoid.
    const Geodetic cases[] = {
        {0, 0, 0},   {45, 45, 10},           {-33.9, 151.2, 0.05}, {89.999, -120, 500},
        {-90, 0, 0}, {12.5, 179.999, 35786}, {60, -75, -0.4},
    };
    for (const Geodetic& g : cases) {
        const Vec3 r = GeodeticToItrf(g);
        const Geodetic back = ItrfToGeodetic(r);
        EXPECT_NEAR(back.lat_deg, g.lat_deg, 1e-10);
        // At a pole every longitude names the same point, so what comes back there is not
        // compared.
        if (std::fabs(g.lat_deg) < 90) {
            EXPECT_NEAR(std::remainder(back.lon_deg - g.lon_deg, 360.0), 0.0, 1e-10);
        }
        EXPECT_NEAR(back.alt_km, g.alt_km, 1e-9);
    }
    // The ellipsoid's own axes.
    const Vec3 equator = GeodeticToItrf({0, 90, 0});
    // Longitude 90 on the equator lies on the +y axis, so this checks the direction of the axes as
    // well as the semi-major axis.
    EXPECT_NEAR(equator.y, 6378.137, 1e-9);
    EXPECT_NEAR(GeodeticToItrf({90, 0, 0}).z, 6356.7523142, 1e-6);
}

TEST(Geodetic, GeocentricHelpers) {
    const Vec3 r = GeocentricToItrf(30, -60, 7000);
    EXPECT_NEAR(r.z, 3500, 1e-9);
    // x = r cos(lat) cos(lon) with cos(-60 degrees) = 0.5, about 3031.09 km.
    EXPECT_NEAR(r.x, 7000 * std::cos(kPi / 6) * 0.5, 1e-9);
    const Geocentric back = ItrfToGeocentric(r);
    EXPECT_NEAR(back.lat_deg, 30, 1e-12);
    EXPECT_NEAR(back.lon_deg, -60, 1e-12);
    EXPECT_NEAR(back.radius_km, 7000, 1e-9);
    // Geocentric latitude is below geodetic latitude in the northern hemisphere.
    const Geodetic g = ItrfToGeodetic(GeocentricToItrf(45, 0, 6378));
    // Near the surface tan(geodetic) is about tan(geocentric) / (1 - e^2). At 45 degrees that is
    // 1.00674, or 45.192 degrees, inside this window.
    EXPECT_GT(g.lat_deg, 45.18);
    EXPECT_LT(g.lat_deg, 45.20);
}

TEST(Geodetic, RatesMatchAFiniteDifference) {
    const State states[] = {
        {{6524.834, 6862.875, 6448.296}, {4.901327, 5.533756, -1.976341}},
        {{-2000, 500, -6500}, {1.2, 7.1, -0.6}},
        {{42164, 0, 0}, {0, 0.1, 0.05}},
        {{4510.7, 1228.1, 4321.9}, {0.2, -0.1, 0.3}},
    };
    // The error of a central difference falls with h squared, while rounding in the subtracted
    // values is divided by 2h, so a much smaller step would not make the comparison sharper.
    const double h = 0.01;  // s
    for (const State& s : states) {
        // The state is moved in a straight line, without gravity or frame rotation: the rates
        // depend only on the position and velocity at the instant itself.
        const Geodetic before = ItrfToGeodetic(s.position - h * s.velocity);
        const Geodetic after = ItrfToGeodetic(s.position + h * s.velocity);
        const GeodeticRates rates = ItrfRates(s);
        EXPECT_NEAR(rates.lat_deg_s, (after.lat_deg - before.lat_deg) / (2 * h), 1e-9);
        EXPECT_NEAR(rates.lon_deg_s,
                    std::remainder(after.lon_deg - before.lon_deg, 360.0) / (2 * h), 1e-9);
        EXPECT_NEAR(rates.alt_km_s, (after.alt_km - before.alt_km) / (2 * h), 1e-7);
    }
    // On the polar axis there is no longitude to change.
    EXPECT_EQ(ItrfRates({{0, 0, 7000}, {1, 1, 0}}).lon_deg_s, 0.0);
}

// One physical state is given in three frames, and each must lead to the same record. The
// references are computed directly from the TEME state, with no orientation table on either side.
TEST(PositionRecord, FromEveryFrame) {
    const UtcSeconds t = UtcFromCalendar(2026, 5, 6, 7, 8, 9);
    const State teme = kSamples[0].state;
    const State itrf = TemeToItrf(teme, t);
    const State gcrf = TemeToGcrf(teme, t);
    for (const FramedState& s : {FramedState{teme, Frame::Teme}, FramedState{itrf, Frame::Itrf},
                                 FramedState{gcrf, Frame::Gcrf}}) {
        const PositionRecord record = MakePositionRecord(s, t);
        EXPECT_LT(Distance(record.itrf.position, itrf.position), 1e-8);
        EXPECT_LT(Distance(record.itrf.velocity, itrf.velocity), 1e-11);
        EXPECT_LT(Distance(record.gcrf.position, gcrf.position), 1e-8);
        EXPECT_LT(Distance(record.gcrf.velocity, gcrf.velocity), 1e-11);
        const Geodetic g = ItrfToGeodetic(itrf.position);
        EXPECT_NEAR(record.lla.lat_deg, g.lat_deg, 1e-9);
        EXPECT_NEAR(record.lla.alt_km, g.alt_km, 1e-7);
        EXPECT_NEAR(record.rates.alt_km_s, ItrfRates(itrf).alt_km_s, 1e-9);
    }
}

TEST(Frames, RefusesInstantsOutsideTheTimeRange) {
    const State s = kSamples[0].state;
    // NaN compares false with everything, so a range check written as two rejecting comparisons
    // would let it through. The cases below add a finite value some 32 million years away, an
    // infinity, and an ordinary date that is still too early.
    EXPECT_THROW(TemeToItrf(s, std::nan("")), InputError);
    EXPECT_THROW(ItrfToGcrf(s, 1e15), InputError);
    EXPECT_THROW(GcrfToItrf(s, -std::numeric_limits<double>::infinity()), InputError);
    EXPECT_THROW(SunPositionGcrf(UtcFromCalendar(1850, 1, 1)), InputError);
}

TEST(SunPosition, DistanceAndDirection) {
    // Perihelion on 3 Jan 2026 at about 0.98330 AU, aphelion on 6 Jul 2026 at about 1.01665 AU.
    EXPECT_NEAR(Norm(SunPositionGcrf(UtcFromCalendar(2026, 1, 3, 17))) / kKmPerAu, 0.98330, 2e-4);
    // The bound of 2e-4 AU is about 30000 km, small beside the 0.033 AU between the two extremes.
    EXPECT_NEAR(Norm(SunPositionGcrf(UtcFromCalendar(2026, 7, 6, 18))) / kKmPerAu, 1.01665, 2e-4);
    // The Sun stays in the ecliptic: the J2000 one (obliquity 23.4392911 deg) to within the
    // ecliptic's own turning, 47" a century, so 12" by 2026; and at the March equinox of 2026 (20
    // Mar 14:46 UTC) its J2000 ecliptic longitude is minus the precession since 2000, about -0.366
    // deg.
    const double obliquity = 23.4392911 * kPi / 180;
    // The z axis tilted about x by the obliquity. Its dot product with the Sun's unit vector is
    // the sine of the Sun's ecliptic latitude.
    const Vec3 ecliptic_pole{0, -std::sin(obliquity), std::cos(obliquity)};
    // Thirteen samples, day 0 to day 348, go round nearly the whole orbit, so a wrongly tilted
    // plane cannot pass by being sampled only near its nodes. The bound of 0.005 degrees is 18",
    // which leaves room for the 12" above.
    for (int day = 0; day < 365; day += 29) {
        const Vec3 sun = SunPositionGcrf(UtcFromCalendar(2026, 1, 1) + day * 86400.0);
        EXPECT_NEAR(std::asin(Dot(sun, ecliptic_pole) / Norm(sun)) * 180 / kPi, 0.0, 0.005);
    }
    const Vec3 sun = SunPositionGcrf(UtcFromCalendar(2026, 3, 20, 14, 46));
    // Turning the equatorial vector back about x by the obliquity leaves x as it is, so y_ecliptic
    // and sun.x are enough for the longitude. The expected value is about 50.3" a year over 26.2
    // years, or 0.366 degrees.
    const double y_ecliptic = sun.y * std::cos(obliquity) + sun.z * std::sin(obliquity);
    EXPECT_NEAR(std::atan2(y_ecliptic, sun.x) * 180 / kPi, -0.366, 0.02);
}

// ---- Earth orientation tables ----

// A finals2000A row with the Bulletin A columns filled.
std::string FinalsLine(int yy, int mm, int dd, double mjd, double xp, double yp, double dut1,
                       double lod_ms) {
    char line[200];
    // The format is read by column, so the widths matter: MJD falls in columns 8-15, xp in 19-27,
    // yp in 38-46, UT1-UTC in 59-68 and LOD in 80-86. Changing a width shifts the fields after it.
    // LOD is written in milliseconds here, while parsed rows hold seconds.
    std::snprintf(line, sizeof line,
                  "%2d%2d%2d %8.2f I %9.6f%9.6f %9.6f%9.6f  I%10.7f%10.7f %7.4f%7.4f  I", yy, mm,
                  dd, mjd, xp, 0.0001, yp, 0.0001, dut1, 0.00001, lod_ms, 0.01);
    return line;
}

TEST(EarthOrientation, ReadsFinalsAndInterpolates) {
    // A real finals2000A row, and rows either side of the leap second of 1 Jan 2017.
    const std::string text =
        "92 1 1 48622.00 I  0.182987 0.000672  0.168775 0.000345  I-0.1251659 0.0000207  "
        "1.8335 0.0201  I    -0.086    0.202     0.130    0.165   .182400   .167900  "
        "-.1253000   -.115     0.133  \n" +
        FinalsLine(16, 12, 31, 57753, 0.10, 0.30, -0.4, 1.0) + "\n" +
        FinalsLine(17, 1, 1, 57754, 0.12, 0.32, 0.6, 1.2) + "\n" +
        // A future date without values yet ends the file.
        "27 1 1 61406.00                                                       \n";
    const EarthOrientation eop = EarthOrientation::Parse(text, "finals.all");
    // Four lines go in and three rows come out: the dated line without values is dropped and is
    // not an error.
    ASSERT_EQ(eop.Rows().size(), 3u);
    // The row also carries a second UT1-UTC further right, -.1253000. The expected value is the
    // one in columns 59-68.
    EXPECT_DOUBLE_EQ(eop.Rows()[0].ut1_minus_utc_s, -0.1251659);
    EXPECT_DOUBLE_EQ(eop.Rows()[0].xp_arcsec, 0.182987);
    EXPECT_DOUBLE_EQ(eop.Rows()[0].lod_s, 1.8335e-3);
    const double arcsec = kPi / 648000;
    // Noon is halfway between the two 0h rows, so each value is their mean, such as (0.10 + 0.12)
    // / 2 = 0.11 for xp. UT1-UTC is the exception: the one second step is taken out first, where a
    // plain mean would give 0.1 s.
    const EarthOrientationValues noon = eop.At(UtcFromCalendar(2016, 12, 31, 12));
    EXPECT_NEAR(noon.xp_rad, 0.11 * arcsec, 1e-15);
    EXPECT_NEAR(noon.yp_rad, 0.31 * arcsec, 1e-15);
    EXPECT_NEAR(noon.lod_s, 1.1e-3, 1e-12);
    // -0.4 s then 0.6 s across the leap second: UT1 itself moved 0.0 s, not 1 s.
    EXPECT_NEAR(noon.ut1_minus_utc_s, -0.4, 1e-9);
    // Before the table and after it the end rows hold.
    EXPECT_NEAR(eop.At(UtcFromCalendar(1980, 1, 1)).ut1_minus_utc_s, -0.1251659, 1e-12);
    EXPECT_NEAR(eop.At(UtcFromCalendar(2030, 1, 1)).ut1_minus_utc_s, 0.6, 1e-12);
}

TEST(EarthOrientation, ReadsC04Forms) {
    const std::string c04_14 =
        "                          EARTH ORIENTATION PARAMETERS\n"
        "Date      MJD      x          y        UT1-UTC       LOD         dX        dY\n"
        "(0 h UTC)           \"          \"           s            s          \"         \"\n"
        "\n"
        "2020   1   1  58849   0.076577   0.282336  -0.1772554   0.0003441   0.000155  0.000084\n"
        "2020   1   2  58850   0.074958   0.282754  -0.1775613   0.0002597   0.000153  0.000084\n";
    // The heading lines have no comment mark and must still be skipped. In this layout LOD is the
    // eighth value, right after UT1-UTC, and is already in seconds.
    const EarthOrientation a = EarthOrientation::Parse(c04_14, "eopc04_14.62-now");
    ASSERT_EQ(a.Rows().size(), 2u);
    EXPECT_DOUBLE_EQ(a.Rows()[1].mjd_utc, 58850);
    EXPECT_DOUBLE_EQ(a.Rows()[1].ut1_minus_utc_s, -0.1775613);
    EXPECT_DOUBLE_EQ(a.Rows()[1].lod_s, 0.0002597);
    const std::string c04_20 =
        "# YR  MM  DD  HH       MJD        x(\")        y(\")  UT1-UTC(s)       dX(\")      "
        "dY(\")       xrt(\")      yrt(\")      LOD(s)\n"
        "2020   1   1   0  58849.00    0.076577    0.282336  -0.1772554    0.000155    0.000084 "
        "   0.000000    0.000000   0.0003441\n";
    const EarthOrientation b = EarthOrientation::Parse(c04_20, "eopc04.1962-now");
    ASSERT_EQ(b.Rows().size(), 1u);
    EXPECT_DOUBLE_EQ(b.Rows()[0].yp_arcsec, 0.282336);
    // The hour column shifts everything after the day by one, and LOD moves to the thirteenth
    // value, behind the pole offsets and rates. Reading it by the older layout's position would
    // return UT1-UTC instead.
    EXPECT_DOUBLE_EQ(b.Rows()[0].lod_s, 0.0003441);
}

TEST(EarthOrientation, RefusesBadFilesWithFileAndLine) {
    struct Bad {
        std::string text;
        const char* message;
    };
    // Placed first in several cases so that the fault sits on the second line, which shows that
    // the reported line number is counted and not fixed at 1.
    const std::string good = FinalsLine(20, 1, 1, 58849, 0.1, 0.2, -0.1, 0.5);
    std::string bad_ut1 = FinalsLine(20, 1, 2, 58850, 0.1, 0.2, -0.1, 0.5);
    // Offset 60 is column 61, inside the UT1-UTC field, and the replacement has the same length,
    // so the other columns stay in place and only this field becomes unreadable.
    bad_ut1.replace(60, 3, "x.y");
    // Messages are matched as substrings, so some give only the beginning. The repeated row shows
    // that equal dates are refused as well as falling ones.
    const Bad cases[] = {
        {"", "f.all: no Earth orientation rows"},
        {good + "\n" + good + "\n", "f.all:2: dates not increasing"},
        {good + "\n" + bad_ut1 + "\n", "f.all:2: bad UT1-UTC in columns 59-68"},
        {FinalsLine(20, 1, 1, 58849, 0.1, 0.2, -3.1, 0.5), "f.all:1: UT1-UTC out of range"},
        {FinalsLine(20, 1, 1, 58849, 9.1, 0.2, -0.1, 0.5), "f.all:1: pole coordinates"},
        {good + "\n" + std::string(2000, ' ') + "x\n", "f.all:2: line longer than 1024"},
        {"2020 1 1 58849 0.1 0.2\n", "f.all:1: not a C04 row (too few values)"},
        {"2020 1 1 58849 0.1 0.2 -0.1 abc\n", "f.all:1: bad LOD in value 8"},
    };
    for (const Bad& c : cases) {
        try {
            EarthOrientation::Parse(c.text, "f.all");
            // Reached only when Parse returns normally. It records a failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // Rows passed in directly obey the same rules as a parsed file: at least one row, and dates
    // that strictly increase.
    EXPECT_THROW(EarthOrientation::FromRows({}), InputError);
    EXPECT_THROW(EarthOrientation::FromRows({{61000, 0, 0, 0, 0}, {61000, 0, 0, 0, 0}}),
                 InputError);
}

TEST(EarthOrientation, LoadsAFile) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvex_eop_" + std::to_string(::getpid()));
    {
        // The enclosing block closes the stream, which flushes the rows to disk before Load opens
        // the file.
        std::ofstream out(path);
        out << FinalsLine(26, 2, 9, 61080, 0.1, 0.2, 0.05, 0.5) << "\n"
            << FinalsLine(26, 2, 10, 61081, 0.1, 0.2, 0.07, 0.5) << "\n";
    }
    const EarthOrientation eop = EarthOrientation::Load(path.string());
    // The table must not need the file once loaded, as At is called after the removal. The same
    // path then serves as the missing file below.
    std::filesystem::remove(path);
    // 06:00 is a quarter of the way between the rows: 0.05 + 0.25 * 0.02 = 0.055.
    EXPECT_NEAR(eop.At(UtcFromCalendar(2026, 2, 9, 6)).ut1_minus_utc_s, 0.055, 1e-12);
    try {
        EarthOrientation::Load(path.string());
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr(path.string() + ": cannot open"));
    }
}

}  // namespace
}  // namespace orvex
