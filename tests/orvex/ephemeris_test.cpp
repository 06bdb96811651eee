// The orbit ephemeris reader: a two-body orbit written out and read back, the interpolation
// methods, segments, frames, time systems, and the faults of malformed files.
#include "propagators/ephemeris.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ccsds_test_harness.h"
#include "propagators/ccsds.h"

namespace orvex {
namespace {

using ccsds_test::ExpectRefused;
using ccsds_test::Iso;
using ccsds_test::Malformed;

using ::testing::HasSubstr;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// A two-body orbit about the Earth, from its classical elements at epoch.
struct KeplerOrbit {
    // Lengths are in km, angles in radians and mu in km^3/s^2. With these values one revolution
    // takes about 5830 s, so the default file of 7200 s covers more than a whole orbit, perigee
    // and apogee included.
    double a = 7000.0, e = 0.02, inclination = 51.6 * kDeg, raan = 30 * kDeg, argp = 40 * kDeg;
    double mean_anomaly = 10 * kDeg;
    double mu = 398600.4418;

    // Gives the exact state from the mean anomaly: Kepler's equation yields the eccentric anomaly,
    // that gives position and velocity in the orbit's plane, and two axes turn them into the
    // inertial frame. This is the reference the reader's answers are measured against.
    State At(double seconds_from_epoch) const {
        const double n = std::sqrt(mu / (a * a * a));
        const double m = mean_anomaly + n * seconds_from_epoch;
        double ecc = m;
        // Newton's method on E - e sin E = M, started at E = M. The divisor is at least 1 - e,
        // here 0.98, so it cannot reach zero for an ellipse. Fifty rounds are far more than so
        // small an eccentricity needs, which spares a stopping test.
        for (int k = 0; k < 50; ++k) ecc -= (ecc - e * std::sin(ecc) - m) / (1 - e * std::cos(ecc));
        const double c = std::cos(ecc), s = std::sin(ecc), root = std::sqrt(1 - e * e);
        // Measured from the Earth at the focus, with x towards perigee; hence c - e and not c.
        const double px = a * (c - e), py = a * root * s;
        // This is a times dE/dt, the common factor of both velocity components, found by
        // differentiating Kepler's equation.
        const double rate = n * a / (1 - e * c);
        const double vx = -s * rate, vy = root * c * rate;
        // Perifocal to inertial: R3(-raan) R1(-i) R3(-argp).
        const double cO = std::cos(raan), sO = std::sin(raan), ci = std::cos(inclination),
                     si = std::sin(inclination), cw = std::cos(argp), sw = std::sin(argp);
        // The directions of perigee and of the point 90 degrees ahead of it, written in inertial
        // axes. They are the first two columns of the rotation named above.
        const Vec3 p_axis{cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
        const Vec3 q_axis{-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};
        return {px * p_axis + py * q_axis, vx * p_axis + vy * q_axis};
    }
};

const UtcSeconds kStart = UtcFromCalendar(2027, 1, 1);

// What the generated message says and holds. The defaults give 121 data lines over two hours; an
// empty interpolation or degree leaves that keyword out, so that the reader's own default is
// tested.
struct OemOptions {
    std::string frame = "EME2000";
    std::string time_system = "UTC";
    std::string interpolation = "LAGRANGE";
    std::string degree = "7";
    std::string start_text = "2027-01-01T00:00:00.000";
    UtcSeconds start = kStart;  // the instant start_text names in its time scale
    int steps = 120;            // of 60 s
    // Moves a segment bodily, so that a test can tell from a position which segment answered.
    Vec3 offset;                // added to every position
    // Turns the orbit's GCRF vectors into the file's EME2000 ones.
    bool bias_to_eme2000 = true;
};

// Writes the data lines first to last, both included. The orbit's time is 60 k seconds from
// o.start whatever `first` is, so segments cut from different ranges lie on the same orbit.
std::string DataLines(const KeplerOrbit& orbit, const OemOptions& o, int first, int last) {
    std::string text;
    char line[256];
    for (int k = first; k <= last; ++k) {
        State s = orbit.At(60.0 * k);
        s.position += o.offset;
        // The reader turns EME2000 into GCRF, so the bias is put on here for its answers to come
        // back as the orbit's own vectors.
        if (o.frame == "EME2000" && o.bias_to_eme2000) {
            s.position = ccsds::BiasGcrfToEme2000(s.position);
            s.velocity = ccsds::BiasGcrfToEme2000(s.velocity);
        }
        // Seventeen significant digits bring a double back exactly, so the text adds no rounding
        // error of its own to the states.
        std::snprintf(line, sizeof line, "%s %.17g %.17g %.17g %.17g %.17g %.17g\n",
                      Iso(o.start + 60.0 * k).c_str(), s.position.x, s.position.y, s.position.z,
                      s.velocity.x, s.velocity.y, s.velocity.z);
        text += line;
    }
    return text;
}

// The declared start and stop are the epochs of the first and last data lines that DataLines
// writes for the same range; give both functions the same numbers.
std::string Meta(const OemOptions& o, int first, int last) {
    std::string text =
        "META_START\nOBJECT_NAME = TESTSAT\nOBJECT_ID = 2027-001A\n"
        "CENTER_NAME = EARTH\nREF_FRAME = " +
        o.frame + "\nTIME_SYSTEM = " + o.time_system +
        "\nSTART_TIME = " + Iso(o.start + 60.0 * first) +
        "\nSTOP_TIME = " + Iso(o.start + 60.0 * last) + "\n";
    if (!o.interpolation.empty()) text += "INTERPOLATION = " + o.interpolation + "\n";
    if (!o.degree.empty()) text += "INTERPOLATION_DEGREE = " + o.degree + "\n";
    return text + "META_STOP\n";
}

std::string Header() {
    return "CCSDS_OEM_VERS = 2.0\nCOMMENT a two-body test orbit\n"
           "CREATION_DATE = 2026-12-31T12:00:00\nORIGINATOR = ORVEX TESTS\n\n";
}

std::string Oem(const KeplerOrbit& orbit, const OemOptions& o) {
    return Header() + Meta(o, 0, o.steps) + DataLines(orbit, o, 0, o.steps);
}

struct Errors {
    double position_km = 0, velocity_km_s = 0;
};

// The largest errors at the mid-steps of the whole span.
Errors MidStepErrors(const OrbitEphemeris& eph, const KeplerOrbit& orbit, int steps) {
    // Half way between nodes is where interpolation has no recorded state to lean on: 30 s, 90 s
    // and so on, up to 7170 s for 120 steps. The file must start at kStart in UTC and answer in
    // the orbit's frame, as the states are subtracted without a look at the frame.
    Errors worst;
    for (int k = 0; k < steps; ++k) {
        const double dt = 60.0 * k + 30.0;
        const FramedState got = eph.StateAt(kStart + dt);
        const State want = orbit.At(dt);
        worst.position_km = std::max(worst.position_km, Norm(got.state.position - want.position));
        worst.velocity_km_s =
            std::max(worst.velocity_km_s, Norm(got.state.velocity - want.velocity));
    }
    return worst;
}

// Limits are in km and km/s, so 1e-3 is a metre or a metre per second.
struct MethodCase {
    std::string interpolation, degree;
    double max_position_km, max_velocity_km_s;
    // The lower limit catches a reader that ignores the request and uses a better method: LINEAR
    // answered by Lagrange of degree 7 would pass the upper limits alone.
    double min_position_km;  // the method is really the one asked for: it is no better
};

void PrintTo(const MethodCase& m, std::ostream* os) {
    *os << m.interpolation << " " << m.degree;
}

class OemInterpolation : public ::testing::TestWithParam<MethodCase> {};

TEST_P(OemInterpolation, MidStepsAgreeWithTheAnalyticOrbit) {
    const MethodCase& c = GetParam();
    const KeplerOrbit orbit;
    OemOptions o;
    // GCRF keeps the frame bias out of the figures, which leaves the interpolation as the error
    // that is measured.
    o.frame = "GCRF";
    o.interpolation = c.interpolation;
    o.degree = c.degree;
    const OrbitEphemeris eph = ReadOemText(Oem(orbit, o), "kepler.oem");
    const Errors e = MidStepErrors(eph, orbit, o.steps);
    // The factors turn km into metres and km/s into mm/s.
    std::cout << "[ figures ] " << (c.interpolation.empty() ? "(default)" : c.interpolation)
              << " degree " << (c.degree.empty() ? "(default)" : c.degree) << ": position "
              << e.position_km * 1e3 << " m, velocity " << e.velocity_km_s * 1e6 << " mm/s\n";
    EXPECT_LT(e.position_km, c.max_position_km);
    EXPECT_LT(e.velocity_km_s, c.max_velocity_km_s);
    EXPECT_GE(e.position_km, c.min_position_km);
    EXPECT_EQ(eph.OutputFrame(), Frame::Gcrf);
}

// A rough check of the limits: gravity here is about 0.0081 km/s^2, and a straight line over 60 s
// misses the arc by about 0.0081 * 60^2 / 8 = 3.7 km, between the 0.1 and 10 km of the LINEAR row.
// For three points the third-order term gives about 0.1 km, between 0.001 and 1.
INSTANTIATE_TEST_SUITE_P(Methods, OemInterpolation,
                         ::testing::Values(MethodCase{"LAGRANGE", "7", 1e-3, 1e-6, 0},
                                           MethodCase{"", "", 1e-3, 1e-6,
                                                      0},  // Lagrange of degree 7
                                           MethodCase{"HERMITE", "7", 1e-3, 1e-6, 0},
                                           MethodCase{"HERMITE", "5", 1e-3, 1e-6, 0},
                                           // Three points and a 60 s step are far from a metre.
                                           MethodCase{"LAGRANGE", "2", 1.0, 1e-2, 1e-3},
                                           MethodCase{"LINEAR", "", 10.0, 1e-1, 0.1}));

TEST(OemReader, NodesGiveTheRecordedStatesAndTheSpanIsTheData) {
    const KeplerOrbit orbit;
    OemOptions o;
    o.frame = "GCRF";
    const OrbitEphemeris eph = ReadOemText(Oem(orbit, o), "kepler.oem");
    EXPECT_EQ(eph.ObjectName(), "TESTSAT");
    EXPECT_DOUBLE_EQ(eph.Start(), kStart);
    EXPECT_DOUBLE_EQ(eph.Stop(), kStart + 7200.0);
    // The first two and last two nodes are included because the eight points that degree 7 needs
    // cannot be centred there.
    for (int k : {0, 1, 60, 119, 120}) {
        const State got = eph.StateAt(kStart + 60.0 * k).state;
        const State want = orbit.At(60.0 * k);
        // 1e-9 km is a micrometre: at a node the recorded state has to come back almost to the
        // last digits.
        EXPECT_LT(Norm(got.position - want.position), 1e-9) << k;
        EXPECT_LT(Norm(got.velocity - want.velocity), 1e-12) << k;
    }
}

TEST(OemReader, OutsideTheSpanIsAClearError) {
    OemOptions o;
    const OrbitEphemeris eph = ReadOemText(Oem(KeplerOrbit{}, o), "kepler.oem");
    try {
        eph.StateAt(UtcFromCalendar(2030, 1, 1));
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "no ephemeris at 1 Jan 2030 00:00:00.00: the file covers 1 Jan 2027 "
                     "00:00:00.00 to 1 Jan 2027 02:00:00.00");
    }
    // A millisecond before the start is refused too, so there is no extrapolation, however short.
    EXPECT_THROW(eph.StateAt(kStart - 0.001), InputError);
    // Comparisons with NaN are false, so a plain test for "before the start or after the stop"
    // would let it through.
    EXPECT_THROW(eph.StateAt(std::nan("")), InputError);
    // The stop is part of the span.
    EXPECT_NO_THROW(eph.StateAt(kStart + 7200.0));
}

TEST(OemReader, UseableTimesNarrowTheSpan) {
    OemOptions o;
    std::string text = Oem(KeplerOrbit{}, o);
    // A count of 0 makes this an insertion before META_STOP. The second time uses the day-of-year
    // form with a Z, and 2027-001 is 1 January, so the useable span runs from 600 s to 3600 s.
    text.replace(text.find("META_STOP"), 0,
                 "USEABLE_START_TIME = 2027-01-01T00:10:00\n"
                 "USEABLE_STOP_TIME = 2027-001T01:00:00Z\n");
    const OrbitEphemeris eph = ReadOemText(text, "useable.oem");
    EXPECT_DOUBLE_EQ(eph.Start(), kStart + 600.0);
    EXPECT_DOUBLE_EQ(eph.Stop(), kStart + 3600.0);
    // The data do reach these instants; it is the useable times that rule them out.
    EXPECT_THROW(eph.StateAt(kStart + 599.0), InputError);
    EXPECT_THROW(eph.StateAt(kStart + 3601.0), InputError);
}

TEST(OemReader, SegmentsAnswerInTheirOwnSpansAndTheLaterOneWhereTheyOverlap) {
    const KeplerOrbit orbit;
    OemOptions first, second;
    first.frame = second.frame = "GCRF";
    // Offsets of 100 km along x and, in the third segment, 200 km along y are far larger than the
    // limits below, so an answer from the wrong segment cannot pass.
    second.offset = {100.0, 0, 0};
    // The second segment starts 10 minutes before the first ends; its last has 3 points.
    OemOptions third = first;
    third.offset = {0, 200.0, 0};
    // The segments cover 0 to 3600 s, 3000 to 6600 s and 6600 to 6720 s. The covariance block
    // after the first must be passed over without disturbing the segment that follows it.
    const std::string text = Header() + Meta(first, 0, 60) + DataLines(orbit, first, 0, 60) +
                             "COVARIANCE_START\nEPOCH = 2027-01-01T00:00:00\n1.0\n"
                             "COVARIANCE_STOP\n" +
                             Meta(second, 50, 110) + DataLines(orbit, second, 50, 110) +
                             Meta(third, 110, 112) + DataLines(orbit, third, 110, 112);
    const OrbitEphemeris eph = ReadOemText(text, "segments.oem");
    // An ASSERT, because the next line indexes the third segment.
    ASSERT_EQ(eph.Segments().size(), 3u);
    EXPECT_EQ(eph.Segments()[2].degree, 2);  // lowered to what three points allow
    // The distance from the orbit shifted by the offset of the segment that is expected to answer.
    const auto error_at = [&](double dt, Vec3 offset) {
        return Norm(eph.StateAt(kStart + dt).state.position - (orbit.At(dt).position + offset));
    };
    EXPECT_LT(error_at(1230.0, {}), 1e-3);
    EXPECT_LT(error_at(3030.0, {100.0, 0, 0}), 1e-3);  // both cover it: the later answers
    EXPECT_LT(error_at(6030.0, {100.0, 0, 0}), 1e-3);
    // With three points the degree is 2 and the error about 0.1 km, so the limit is wider here but
    // still far below the 200 km offset.
    EXPECT_LT(error_at(6630.0, {0, 200.0, 0}), 0.5);
    EXPECT_DOUBLE_EQ(eph.Stop(), kStart + 112 * 60.0);
    EXPECT_THROW(eph.StateAt(kStart + 112 * 60.0 + 1), InputError);
}

TEST(OemReader, GapsBetweenSegmentsAreNamedInTheError) {
    OemOptions o;
    const KeplerOrbit orbit;
    // The segments cover 0 to 600 s and 1200 to 1800 s, so 900 s is inside the file's whole span
    // and yet in neither segment. The message must list both spans.
    const std::string text = Header() + Meta(o, 0, 10) + DataLines(orbit, o, 0, 10) +
                             Meta(o, 20, 30) + DataLines(orbit, o, 20, 30);
    const OrbitEphemeris eph = ReadOemText(text, "gap.oem");
    try {
        eph.StateAt(kStart + 900.0);
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr("covers 1 Jan 2027 00:00:00.00 to 1 Jan 2027 00:10:00.00, "
                                        "1 Jan 2027 00:20:00.00 to 1 Jan 2027 00:30:00.00"));
    }
}

TEST(OemReader, Eme2000IsTurnedIntoGcrfByTheFrameBias) {
    const KeplerOrbit orbit;
    OemOptions o;
    // The other tests put the bias on when writing and so test a round trip with the library's own
    // function. Here the file's numbers are left alone, and the result is compared with a bias
    // worked out independently below.
    o.bias_to_eme2000 = false;  // the file's numbers are the orbit's, taken as EME2000
    const OrbitEphemeris eph = ReadOemText(Oem(orbit, o), "eme.oem");
    EXPECT_EQ(eph.OutputFrame(), Frame::Gcrf);
    // The IAU 2000 frame bias (IERS Conventions): dpsi -41.775 mas, deps -6.8192 mas, and
    // the ICRS right ascension offset of the J2000 equinox -14.6 mas. EME2000 = R1(-deps)
    // R2(dpsi sin eps0) R3(dra0) GCRF, the angles small enough for first order.
    const double mas = kPi / 180.0 / 3600.0 / 1000.0;
    // The mean obliquity at J2000 given in arcseconds, about 23.44 degrees.
    const double eps0 = 84381.406 / 3600.0 * kDeg;
    // The three small rotation angles about x, y and z in radians; dy comes to about -16.6 mas.
    const double dx = -6.8192 * mas, dy = -41.775 * mas * std::sin(eps0), dz = -14.6 * mas;
    for (int k : {0, 33, 120}) {
        const Vec3 gcrf = eph.StateAt(kStart + 60.0 * k).state.position;
        const Vec3 file = orbit.At(60.0 * k).position;
        // To first order R_i(a) v = v - a e_i x v, so EME2000 = GCRF - w x GCRF.
        const Vec3 w{-dx, dy, dz};
        // The change is a cross product because the angles are about 1e-7; their squares, left out
        // here, are far below the limit of the check.
        const Vec3 expected_eme = gcrf - Cross(w, gcrf);
        EXPECT_LT(Norm(expected_eme - file), 2e-6) << k;  // km: 2 mm of a 0.8 m bias
        // The three angles together make about 23 mas, or 0.8 m at 7000 km. The limit of 0.3 m
        // leaves room for places where the position lies partly along the rotation axis and moves
        // less.
        EXPECT_GT(Norm(gcrf - file), 3e-4) << k;          // the bias is applied
    }
}

TEST(OemReader, FramesAnswerAsTheEngineFrames) {
    struct Case {
        std::string frame;
        Frame engine;
    };
    const KeplerOrbit orbit;
    // The names cover a realization with a hyphen, one in lower case and one in upper case, all of
    // which give the one Itrf frame; ICRF is taken as GCRF.
    for (const Case& c :
         {Case{"GCRF", Frame::Gcrf}, Case{"ICRF", Frame::Gcrf}, Case{"ITRF", Frame::Itrf},
          Case{"ITRF-93", Frame::Itrf}, Case{"itrf2014", Frame::Itrf},
          Case{"ITRF2020", Frame::Itrf}, Case{"TEME", Frame::Teme}}) {
        OemOptions o;
        o.frame = c.frame;
        const OrbitEphemeris eph = ReadOemText(Oem(orbit, o), "frames.oem");
        EXPECT_EQ(eph.OutputFrame(), c.engine) << c.frame;
        const FramedState s = eph.StateAt(kStart + 60.0);
        EXPECT_EQ(s.frame, c.engine) << c.frame;
        // For these frames the numbers come back as recorded: the reader labels the state with its
        // frame and leaves any turning to whoever uses it.
        EXPECT_LT(Norm(s.state.position - orbit.At(60.0).position), 1e-9) << c.frame;
    }
}

TEST(OemReader, TimeSystemsAreTurnedIntoUtc) {
    struct Case {
        std::string system;
        int year;
        double ahead_of_utc;  // seconds the file's clock reads ahead of UTC
    };
    const KeplerOrbit orbit;
    // TT is TAI + 32.184 s and GPS is TAI - 19 s, which gives 69.184 and 18 for 2027 when TAI is
    // 37 s ahead. The 2016 and 2012 rows fall before later leap seconds, so one fixed offset for
    // all years would fail them.
    for (const Case& c :
         {Case{"UTC", 2027, 0.0}, Case{"TAI", 2027, 37.0}, Case{"TT", 2027, 69.184},
          Case{"GPS", 2027, 18.0}, Case{"TAI", 2016, 36.0}, Case{"GPS", 2012, 15.0}}) {
        OemOptions o;
        o.frame = "GCRF";
        o.time_system = c.system;
        o.start = UtcFromCalendar(c.year, 3, 1);
        const OrbitEphemeris eph = ReadOemText(Oem(orbit, o), "clock.oem");
        // The file's clock reads ahead, so the same instant in UTC is the smaller number: a TAI
        // file beginning at 00:00:00 in 2027 starts at 23:59:23 UTC the day before.
        const UtcSeconds utc_start = o.start - c.ahead_of_utc;
        EXPECT_NEAR(eph.Start(), utc_start, 1e-6) << c.system << " " << c.year;
        const State got = eph.StateAt(utc_start + 90.0).state;
        // The body moves about 7.5 km each second, so a clock wrong by one second misses this
        // limit of a metre several thousand times over.
        EXPECT_LT(Norm(got.position - orbit.At(90.0).position), 1e-3) << c.system << c.year;
        // Half a second past the stop of the default 120 steps; an offset left out at that end
        // would keep this instant inside the span.
        EXPECT_THROW(eph.StateAt(o.start + 7200.0 - c.ahead_of_utc + 0.5), InputError);
    }
}

TEST(OemReader, ReadsFilesAndRefusesMissingOnes) {
    const auto path = std::filesystem::temp_directory_path() / "orvex_ephemeris_test.oem";
    {
        // The inner block closes the stream, so the whole text is on disk before it is read.
        std::ofstream out(path, std::ios::binary);
        out << Oem(KeplerOrbit{}, OemOptions{});
    }
    const OrbitEphemeris eph = ReadOemFile(path.string());
    EXPECT_EQ(eph.ObjectName(), "TESTSAT");
    std::filesystem::remove(path);
    // The same path once more, now that the file is gone; the line after it names a folder, which
    // must be refused as well.
    EXPECT_THROW(ReadOemFile(path.string()), InputError);
    EXPECT_THROW(ReadOemFile(std::filesystem::temp_directory_path().string()), InputError);
}

// A small valid file; its line numbers are those the faults below name.
constexpr const char* kSmall =
    "CCSDS_OEM_VERS = 2.0\n"                        // 1
    "CREATION_DATE = 2026-12-31T12:00:00\n"         // 2
    "ORIGINATOR = ORVEX TESTS\n"                    // 3
    "META_START\n"                                  // 4
    "OBJECT_NAME = TESTSAT\n"                       // 5
    "OBJECT_ID = 2027-001A\n"                       // 6
    "CENTER_NAME = EARTH\n"                         // 7
    "REF_FRAME = GCRF\n"                            // 8
    "TIME_SYSTEM = UTC\n"                           // 9
    "START_TIME = 2027-01-01T00:00:00\n"            // 10
    "STOP_TIME = 2027-01-01T00:02:00\n"             // 11
    "META_STOP\n"                                   // 12
    "2027-01-01T00:00:00 7000 0 0 0 7.5 0\n"        // 13
    "2027-01-01T00:01:00 6996 450 0 -0.1 7.49 0\n"  // 14
    "2027-01-01T00:02:00 6985 899 0 -0.2 7.47 0\n"  // 15
    "COVARIANCE_START\n"                            // 16
    "EPOCH = 2027-01-01T00:00:00\n"                 // 17
    "3.3e-04\n"                                     // 18
    "COVARIANCE_STOP\n";                            // 19

TEST(OemReader, TheSmallFileReads) {
    const OrbitEphemeris eph = ReadOemText(kSmall, "small.oem");
    // The file asks for no degree, and its three points allow no more than 2, below the default of
    // 7.
    EXPECT_EQ(eph.Segments().front().degree, 2);
    EXPECT_NEAR(eph.StateAt(kStart + 60).state.position.y, 450.0, 1e-9);
}

// A leap second in a UTC file (the one at the end of 2016) is the second it is: after
// 23:59:59 and before 00:00:00. A body moving 1 km each SI second is where the seconds put it.
TEST(OemReader, ALeapSecondIsTheSecondBetweenTheDays) {
    // Degree 1 draws a straight line between neighbours, so a node placed at the wrong second
    // shows directly in x.
    const std::string head =
        "CCSDS_OEM_VERS = 2.0\nCREATION_DATE = 2016-12-31T12:00:00\nORIGINATOR = ORVEX TESTS\n"
        "META_START\nOBJECT_NAME = TESTSAT\nOBJECT_ID = 2016-001A\nCENTER_NAME = EARTH\n"
        "REF_FRAME = GCRF\nTIME_SYSTEM = UTC\nSTART_TIME = 2016-12-31T23:59:58\n"
        "STOP_TIME = 2017-01-01T00:00:01\nINTERPOLATION = LAGRANGE\nINTERPOLATION_DEGREE = 1\n"
        "META_STOP\n";
    const char* epochs[] = {"2016-12-31T23:59:58", "2016-12-31T23:59:59", "2016-12-31T23:59:60",
                            "2017-01-01T00:00:00", "2017-01-01T00:00:01"};
    std::string oem = head;
    // The epochs are consecutive SI seconds, so x grows by 1 km a line and 23:59:60 stands at
    // 7002.
    for (int i = 0; i < 5; ++i)
        oem += std::string(epochs[i]) + " " + std::to_string(7000 + i) + " 0 0 1 0 0\n";
    const OrbitEphemeris eph = ReadOemText(oem, "leap.oem");
    // From 23:59:59.5 to 00:00:00 is 1.5 SI seconds because of the leap second, hence 7001.5 and
    // then 7003. A reader that put 23:59:60 and 00:00:00 on the same instant would either refuse
    // the file or be a kilometre off after midnight.
    const struct {
        UtcSeconds t;
        double x;
    } cases[] = {
        {UtcFromCalendar(2016, 12, 31, 23, 59, 58.0), 7000.0},
        {UtcFromCalendar(2016, 12, 31, 23, 59, 59.5), 7001.5},
        {UtcFromCalendar(2017, 1, 1, 0, 0, 0.0), 7003.0},
        {UtcFromCalendar(2017, 1, 1, 0, 0, 0.25), 7003.25},
        {UtcFromCalendar(2017, 1, 1, 0, 0, 1.0), 7004.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(eph.StateAt(c.t).state.position.x, c.x, 1e-6);
    EXPECT_EQ(eph.Stop(), UtcFromCalendar(2017, 1, 1, 0, 0, 1.0));
    // Out of order around it: still refused.
    std::string swapped = head + "2016-12-31T23:59:59 7000 0 0 1 0 0\n" +
                          "2017-01-01T00:00:00 7002 0 0 1 0 0\n" +
                          "2016-12-31T23:59:60 7001 0 0 1 0 0\n";
    // The leap second comes after midnight's line here, so allowing for 23:59:60 must not loosen
    // the check on order.
    EXPECT_THROW(ReadOemText(swapped, "swapped.oem"), InputError);
}

class OemMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(OemMalformed, IsRefusedWithFileLineAndReason) {
    ExpectRefused(GetParam(), kSmall, "bad.oem", ReadOemText);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OemMalformed,
    ::testing::Values(
        Malformed{"truncated data line", "6996 450 0 -0.1 7.49 0", "6996 450 0 -0.1",
                  "bad.oem:14: truncated data line: 4 numbers after the epoch, 6 or 9 expected"},
        Malformed{"seven numbers", "6996 450 0 -0.1 7.49 0", "6996 450 0 -0.1 7.49 0 1",
                  "bad.oem:14: overlong data line: 7 numbers after the epoch, 6 or 9 expected"},
        Malformed{"missing META_STOP", "META_STOP\n", "",
                  "bad.oem:12: missing META_STOP before this line"},
        Malformed{"missing META_STOP at the end", "*",
                  "CCSDS_OEM_VERS = 2.0\n"
                  "CREATION_DATE = 2026-12-31T12:00:00\nORIGINATOR = X\nMETA_START\n"
                  "OBJECT_NAME = A\n",
                  "bad.oem:4: missing META_STOP for the META_START of this line"},
        Malformed{"bad number", "6985 899", "6985 8x9", "bad.oem:15: bad number '8x9'"},
        Malformed{"not a number", "6985 899", "6985 nan", "bad.oem:15: bad number 'nan'"},
        Malformed{"unsorted epochs", "2027-01-01T00:02:00 6985", "2027-01-01T00:00:30 6985",
                  "bad.oem:15: epoch 2027-01-01T00:00:30 is not after the previous data line's"},
        Malformed{"repeated epoch", "2027-01-01T00:02:00 6985", "2027-01-01T00:01:00 6985",
                  "bad.oem:15: epoch 2027-01-01T00:01:00 is not after the previous data line's"},
        Malformed{"unknown frame", "REF_FRAME = GCRF", "REF_FRAME = MOON_ME",
                  "bad.oem:8: REF_FRAME MOON_ME is not supported (EME2000, GCRF, ICRF, ITRF, "
                  "TEME are)"},
        Malformed{"non-Earth centre", "CENTER_NAME = EARTH", "CENTER_NAME = MARS",
                  "bad.oem:7: CENTER_NAME MARS is not supported: only Earth-centred "
                  "ephemerides are read"},
        Malformed{"empty file", "*", "\n  \n", "bad.oem: empty file: no CCSDS_OEM_VERS header"},
        Malformed{"missing header", "CCSDS_OEM_VERS = 2.0\n", "",
                  "bad.oem:1: expected CCSDS_OEM_VERS first: this is not an orbit ephemeris "
                  "message"},
        Malformed{"unknown version", "VERS = 2.0", "VERS = 4.0",
                  "bad.oem:1: CCSDS_OEM_VERS 4.0 is not supported (1.0, 2.0, 3.0 are)"},
        Malformed{"missing ORIGINATOR", "ORIGINATOR = ORVEX TESTS\n", "",
                  "bad.oem:3: missing ORIGINATOR in the header"},
        Malformed{"unknown key", "OBJECT_ID", "OBJECT_IDENT",
                  "bad.oem:6: unknown key OBJECT_IDENT"},
        Malformed{"missing key", "OBJECT_ID = 2027-001A\n", "",
                  "bad.oem:11: missing OBJECT_ID in the segment's metadata"},
        Malformed{"repeated key", "OBJECT_ID = 2027-001A\n",
                  "OBJECT_ID = 2027-001A\nOBJECT_ID = 2027-001B\n",
                  "bad.oem:7: OBJECT_ID is given twice"},
        Malformed{"unknown time system", "TIME_SYSTEM = UTC", "TIME_SYSTEM = TDB",
                  "bad.oem:9: TIME_SYSTEM TDB is not supported (UTC, TAI, TT, GPS are)"},
        Malformed{"bad epoch in data", "2027-01-01T00:01:00 6996", "2027-02-30T00:01:00 6996",
                  "bad.oem:14: bad epoch '2027-02-30T00:01:00' in a data line"},
        Malformed{"bad START_TIME", "START_TIME = 2027-01-01T00:00:00",
                  "START_TIME = 2027-01-01 00:00:00",
                  "bad.oem:10: START_TIME '2027-01-01 00:00:00' is not a time"},
        Malformed{"degree out of range", "STOP_TIME = 2027-01-01T00:02:00\n",
                  "STOP_TIME = 2027-01-01T00:02:00\nINTERPOLATION_DEGREE = 33\n",
                  "bad.oem:12: INTERPOLATION_DEGREE '33' is not a whole number from 1 to 32"},
        Malformed{"unknown interpolation", "STOP_TIME = 2027-01-01T00:02:00\n",
                  "STOP_TIME = 2027-01-01T00:02:00\nINTERPOLATION = SPLINE\n",
                  "bad.oem:12: INTERPOLATION SPLINE is not supported (LAGRANGE, HERMITE, LINEAR "
                  "are)"},
        Malformed{"missing COVARIANCE_STOP", "COVARIANCE_STOP\n", "",
                  "bad.oem:16: missing COVARIANCE_STOP for the COVARIANCE_START of this line"},
        Malformed{"data after covariance", "COVARIANCE_STOP\n",
                  "COVARIANCE_STOP\n2027-01-01T00:03:00 1 2 3 4 5 6\n",
                  "bad.oem:20: a data line after the covariance block"},
        Malformed{"no data lines",
                  "META_STOP\n2027-01-01T00:00:00 7000 0 0 0 7.5 0\n"
                  "2027-01-01T00:01:00 6996 450 0 -0.1 7.49 0\n"
                  "2027-01-01T00:02:00 6985 899 0 -0.2 7.47 0\n",
                  "META_STOP\n", "bad.oem:4: the segment begun here has no data lines"},
        Malformed{"data outside the declared span", "STOP_TIME = 2027-01-01T00:02:00",
                  "STOP_TIME = 2026-01-01T00:02:00", "bad.oem:11: STOP_TIME is before START_TIME"},
        Malformed{"key among data", "COVARIANCE_START\n", "OBJECT_NAME = B\n",
                  "bad.oem:16: unexpected OBJECT_NAME among the data lines (is a META_START "
                  "missing?)"}));

TEST(OemReader, OverlongLinesAreRefused) {
    std::string text = kSmall;
    // 13 is the length of "ORIGINATOR = ", so the key stays and 9000 letters go in before the old
    // value. The line grows to 9024 characters, over the limit of 8192.
    text.replace(text.find("ORIGINATOR = "), 13, "ORIGINATOR = " + std::string(9000, 'x'));
    EXPECT_THROW(
        {
            try {
                ReadOemText(text, "long.oem");
            } catch (const InputError& e) {
                EXPECT_STREQ(e.what(), "long.oem:3: the line is longer than 8192 characters");
                // Thrown again because EXPECT_THROW has to see the exception leave the block; the
                // inner catch is there to compare the message first.
                throw;
            }
        },
        InputError);
}

TEST(CcsdsEpoch, CalendarAndDayOfYearFormsAgree) {
    const auto a = ccsds::ParseEpoch("2024-12-31T23:59:59.250");
    // 2024 is a leap year, so day 366 is 31 December. The Z at the end is accepted and changes
    // nothing.
    const auto b = ccsds::ParseEpoch("2024-366T23:59:59.250Z");
    // Both must hold a value before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_DOUBLE_EQ(*a, UtcFromCalendar(2024, 12, 31, 23, 59, 59.25));
    // 2023 has no day 366, hour 24 is not taken for the next midnight, a decimal point needs
    // digits and nothing else after it, the year needs four digits and the time of day may not be
    // left out. Second 61 is refused, while 60 is read in the leap second test.
    for (const char* bad :
         {"2023-366T00:00:00", "2024-13-01T00:00:00", "2024-01-01T24:00:00", "2024-01-01T00:00:00.",
          "2024-01-01T00:00:00.5x", "24-01-01T00:00:00", "2024-01-01", "2024-01-01T00:00:61"}) {
        EXPECT_FALSE(ccsds::ParseEpoch(bad)) << bad;
    }
}

}  // namespace
}  // namespace orvex
