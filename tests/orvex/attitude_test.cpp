// The attitude ephemeris reader: a constant-rate rotation written out and read back, the
// directions and scalar positions of the quaternions, frames, and malformed files.
#include "propagators/attitude.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "ccsds_test_harness.h"
#include "propagators/ccsds.h"

namespace orvex {
namespace {

using ccsds_test::ExpectRefused;
using ccsds_test::Iso;
using ccsds_test::Malformed;

constexpr double kPi = 3.14159265358979323846;
const UtcSeconds kStart = UtcFromCalendar(2027, 1, 1);

// A rotation about a fixed axis at a constant rate, reference to body.
struct Spin {
    // The axis does not have unit length, yet the quaternions built from it must, since the reader
    // refuses a sample whose norm is not 1.
    Vec3 axis{1, 2, 3};
    double rate = 0.01;  // rad/s
    double initial = 0.3;
    // Over the default 600 s the angle grows from 0.3 to 6.3 rad, almost a full turn. The scalar
    // part, the cosine of half of it, runs from about 0.99 to about -1, so a reader that forced it
    // to be positive would break the continuity the tests look for.
    Quaternion At(double seconds) const { return FromAxisAngle(axis, initial + rate * seconds); }
};

// The defaults describe a plain file of 61 samples over 600 s. A test changes just the fields it
// is about, and the empty strings serve to find out what the reader assumes when a line is absent.
struct AemOptions {
    std::string version = "1.0";
    std::string frame_a = "GCRF", frame_b = "SC_BODY_1";
    std::string direction = "A2B";           // empty: the line is left out
    std::string scalar = "LAST";             // empty: the line is left out
    std::string method = "LINEAR";           // empty: the line is left out
    std::string degree;                      // empty: the line is left out
    bool file_is_body_to_reference = false;  // the quaternions written are body to reference
    bool flip_every_other = false;           // the samples' signs alternate
    int steps = 60;                          // of 10 s
};

// Kept apart from the segments because a message has one header however many segments follow it.
std::string AemHeader(const AemOptions& o) {
    return "CCSDS_AEM_VERS = " + o.version +
           "\nCREATION_DATE = 2026-12-31T12:00:00\nORIGINATOR = ORVEX TESTS\n";
}

// A segment of the samples first … last (steps of 10 s), their signs negated if asked.
std::string AemSegment(const Spin& spin, const AemOptions& o, int first, int last,
                       bool negate = false) {
    std::string text =
        "META_START\nOBJECT_NAME = TESTSAT\nOBJECT_ID = 2027-001A\n"
        "REF_FRAME_A = " +
        o.frame_a + "\nREF_FRAME_B = " + o.frame_b + "\n";
    if (!o.direction.empty()) text += "ATTITUDE_DIR = " + o.direction + "\n";
    text += "TIME_SYSTEM = UTC\nSTART_TIME = " + Iso(kStart + 10.0 * first) +
            "\nSTOP_TIME = " + Iso(kStart + 10.0 * last) + "\nATTITUDE_TYPE = QUATERNION\n";
    if (!o.scalar.empty()) text += "QUATERNION_TYPE = " + o.scalar + "\n";
    if (!o.method.empty()) text += "INTERPOLATION_METHOD = " + o.method + "\n";
    if (!o.degree.empty()) text += "INTERPOLATION_DEGREE = " + o.degree + "\n";
    text += "META_STOP\nCOMMENT the samples\nDATA_START\n";
    char line[256];
    for (int k = first; k <= last; ++k) {
        Quaternion q = spin.At(10.0 * k);
        // The spin turns reference into body components, so its conjugate is what a file written
        // in the other sense has to contain.
        if (o.file_is_body_to_reference) q = Conjugate(q);
        // A quaternion and its negative stand for the same rotation, so this changes the numbers
        // in the file but not the attitude they describe.
        if (negate || (o.flip_every_other && k % 2)) q = {-q.w, -q.x, -q.y, -q.z};
        const bool scalar_first = o.scalar == "FIRST";
        // Seventeen significant digits bring a double back exactly, so the errors measured later
        // come from the interpolation and not from the text. When the scalar line is left out, the
        // scalar is written last.
        std::snprintf(line, sizeof line, "%s %.17g %.17g %.17g %.17g\n",
                      Iso(kStart + 10.0 * k).c_str(), scalar_first ? q.w : q.x,
                      scalar_first ? q.x : q.y, scalar_first ? q.y : q.z, scalar_first ? q.z : q.w);
        text += line;
    }
    return text + "DATA_STOP\n";
}

std::string Aem(const Spin& spin, const AemOptions& o) {
    return AemHeader(o) + AemSegment(spin, o, 0, o.steps);
}

// Measures the interpolation over the given number of steps, counted from kStart. The sample times
// themselves are left out, because the interpolated value there is just the sample.
double WorstMidStepAngle(const AttitudeEphemeris& att, const Spin& spin, int steps) {
    double worst = 0;
    for (int k = 0; k < steps; ++k) {
        // The quarter points are needed besides the middle. Straight-line interpolation of the
        // components, scaled back to unit length, is by symmetry exact halfway through a step, so
        // the middle alone would hide its error. For k = 3 the times are 32.5, 35 and 37.5 s.
        for (double f : {0.25, 0.5, 0.75}) {
            const double dt = 10.0 * (k + f);
            worst = std::max(worst, AngleBetween(att.At(kStart + dt), spin.At(dt)));
        }
    }
    return worst;
}

TEST(Quaternions, RotateTurnsReferenceComponentsIntoBodyComponents) {
    // The body axes are the reference axes turned a quarter turn about z: the reference x
    // axis lies along the body's -y.
    const Quaternion q = FromAxisAngle({0, 0, 1}, kPi / 2);
    const Vec3 body = Rotate(q, {1, 0, 0});
    EXPECT_NEAR(body.x, 0, 1e-15);
    EXPECT_NEAR(body.y, -1, 1e-15);
    const Vec3 back = RotateBack(q, body);
    EXPECT_NEAR(back.x, 1, 1e-15);
    EXPECT_NEAR(back.y, 0, 1e-15);
    // Composition: a (1 to 2) then b (2 to 3) is Multiply(a, b).
    const Quaternion a = FromAxisAngle({1, 2, 3}, 0.7), b = FromAxisAngle({-2, 0, 1}, 1.9);
    const Vec3 v{0.3, -1.2, 2.5};
    // Pins the order of the arguments: the rotation applied first is the first argument. Swapping
    // them would give another rotation, since these two axes differ.
    const Vec3 twice = Rotate(b, Rotate(a, v)), once = Rotate(Multiply(a, b), v);
    EXPECT_LT(Norm(twice - once), 1e-14);
    EXPECT_NEAR(AngleBetween(a, Multiply(a, FromAxisAngle({0, 1, 0}, 0.25))), 0.25, 1e-15);
    // The angle ignores the overall sign, so a test that cares about the sign has to look at the
    // dot product instead.
    EXPECT_NEAR(AngleBetween(a, {-a.w, -a.x, -a.y, -a.z}), 0, 1e-15);
}

struct SpinCase {
    // An empty method or degree leaves its line out of the file. Both bounds are in radians, and a
    // minimum of 0 asks for nothing.
    std::string method, degree;
    double max_angle;
    double min_angle;  // the method is really the one asked for: it is no better
};

// GoogleTest finds this function through the namespace of its argument and uses it to describe the
// parameter in its output, so it has to stay beside the type.
void PrintTo(const SpinCase& c, std::ostream* os) {
    *os << c.method << " " << c.degree;
}

class AemSpin : public ::testing::TestWithParam<SpinCase> {};

TEST_P(AemSpin, InterpolatedAttitudesFollowTheRotation) {
    const SpinCase& c = GetParam();
    const Spin spin;
    AemOptions o;
    o.method = c.method;
    o.degree = c.degree;
    const AttitudeEphemeris att = ReadAemText(Aem(spin, o), "spin.aem");
    const double worst = WorstMidStepAngle(att, spin, o.steps);
    std::cout << "[ figures ] " << (c.method.empty() ? "(default)" : c.method) << " " << c.degree
              << ": worst angle " << worst << " rad\n";
    EXPECT_LT(worst, c.max_angle);
    EXPECT_GE(worst, c.min_angle);
}

// The last row proves that the requested method is in use. Each step turns by 0.1 rad, and
// first-degree interpolation is then wrong by roughly 4e-6 rad at the quarter points, which lies
// between its two bounds; a reader that quietly used slerp would stay below 1e-7 and fail.
INSTANTIATE_TEST_SUITE_P(Methods, AemSpin,
                         ::testing::Values(SpinCase{"LINEAR", "", 1e-9, 0},
                                           SpinCase{"", "", 1e-9, 0},  // slerp
                                           SpinCase{"LAGRANGE", "7", 1e-9, 0},
                                           SpinCase{"HERMITE", "5", 1e-9, 0},
                                           SpinCase{"LAGRANGE", "1", 1e-3, 1e-7}));

TEST(AemReader, SignsAreMadeContinuous) {
    const Spin spin;
    AemOptions o;
    o.method = "LAGRANGE";
    // Neighbouring samples now have opposite signs. Interpolating their components as written
    // would pass close to zero between them and give meaningless attitudes, so the reader has to
    // align the signs first.
    o.flip_every_other = true;
    const AttitudeEphemeris att = ReadAemText(Aem(spin, o), "signs.aem");
    EXPECT_LT(WorstMidStepAngle(att, spin, o.steps), 1e-9);
    Quaternion previous = att.At(kStart);
    for (double dt = 1; dt <= 600; dt += 1) {
        const Quaternion q = att.At(kStart + dt);
        // In one second the body turns 0.01 rad, which leaves a dot product of about 0.99999,
        // whereas a change of sign would bring it close to -1. AngleBetween could not show this.
        EXPECT_GT(Dot(q, previous), 0.99) << dt;
        EXPECT_NEAR(Dot(q, q), 1.0, 1e-14);
        previous = q;
    }
}

struct DirectionCase {
    std::string frame_a, frame_b, direction, scalar, version;
    // Has to agree with the other fields: it is true when the named direction leads from the body
    // frame to the reference frame, as for GCRF first with B2A, or the body first with A2B.
    bool file_is_body_to_reference;
};

void PrintTo(const DirectionCase& c, std::ostream* os) {
    *os << c.frame_a << " " << c.frame_b << " " << c.direction << " " << c.scalar;
}

class AemDirections : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(AemDirections, GiveTheRotationFromTheReferenceToTheBody) {
    const DirectionCase& c = GetParam();
    const Spin spin;
    AemOptions o;
    o.frame_a = c.frame_a;
    o.frame_b = c.frame_b;
    o.direction = c.direction;
    o.scalar = c.scalar;
    o.version = c.version;
    o.file_is_body_to_reference = c.file_is_body_to_reference;
    const AttitudeEphemeris att = ReadAemText(Aem(spin, o), "dir.aem");
    // The expected answer is the same for all rows, whichever frame was named first and whichever
    // way the file's quaternions turned. It also holds for the row that names ICRF, which is
    // reported as GCRF.
    EXPECT_EQ(att.ReferenceFrame(), "GCRF");
    EXPECT_EQ(att.BodyFrame(), "SC_BODY_1");
    EXPECT_EQ(att.EngineFrame(), Frame::Gcrf);
    // The times are the first sample, a point halfway between two samples, and the last sample.
    for (double dt : {0.0, 125.0, 600.0}) {
        EXPECT_LT(AngleBetween(att.At(kStart + dt), spin.At(dt)), 1e-9) << dt;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AemDirections,
    ::testing::Values(DirectionCase{"GCRF", "SC_BODY_1", "A2B", "LAST", "1.0", false},
                      DirectionCase{"GCRF", "SC_BODY_1", "A2B", "FIRST", "1.0", false},
                      DirectionCase{"GCRF", "SC_BODY_1", "B2A", "LAST", "1.0", true},
                      DirectionCase{"GCRF", "SC_BODY_1", "B2A", "FIRST", "1.0", true},
                      // The body frame named first: B is the reference.
                      DirectionCase{"SC_BODY_1", "GCRF", "A2B", "LAST", "1.0", true},
                      DirectionCase{"SC_BODY_1", "ICRF", "B2A", "FIRST", "1.0", false},
                      // Version 2.0 without the two lines: A to B, scalar last.
                      DirectionCase{"GCRF", "SC_BODY_1", "", "", "2.0", false}));

TEST(AemReader, Eme2000ReferencesAreAnsweredFromGcrf) {
    const Spin spin;
    AemOptions o;
    o.frame_a = "EME2000";
    const AttitudeEphemeris att = ReadAemText(Aem(spin, o), "eme.aem");
    EXPECT_EQ(att.ReferenceFrame(), "GCRF");
    const Vec3 gcrf{0.2, -0.7, 0.4};
    const Quaternion q = att.At(kStart + 40.0);
    // The file's rotation starts from EME2000, so the expected path takes the vector from GCRF to
    // EME2000 first and then into the body. The quaternion from the reader must do both in one
    // step.
    const Vec3 want = Rotate(spin.At(40.0), ccsds::BiasGcrfToEme2000(gcrf));
    EXPECT_LT(Norm(Rotate(q, gcrf) - want), 1e-15);
    // The two frames differ by about 1e-7 rad, so leaving the bias out would still look nearly
    // right; this line makes sure that the difference is really there.
    EXPECT_GT(Norm(Rotate(spin.At(40.0), gcrf) - want), 5e-8);  // the bias is applied
}

TEST(AemReader, OtherReferenceFramesKeepTheirNames) {
    AemOptions o;
    o.frame_a = "LVLH";
    // A local orbital frame keeps its name but has no counterpart among the engine's frames, so
    // EngineFrame comes back empty. A numbered ITRF realisation, by contrast, is reported simply
    // as ITRF.
    const AttitudeEphemeris lvlh = ReadAemText(Aem(Spin{}, o), "lvlh.aem");
    EXPECT_EQ(lvlh.ReferenceFrame(), "LVLH");
    EXPECT_FALSE(lvlh.EngineFrame());
    o.frame_a = "ITRF2014";
    const AttitudeEphemeris itrf = ReadAemText(Aem(Spin{}, o), "itrf.aem");
    EXPECT_EQ(itrf.ReferenceFrame(), "ITRF");
    EXPECT_EQ(itrf.EngineFrame(), Frame::Itrf);
}

TEST(AemReader, OutsideTheSpanIsAClearError) {
    const AttitudeEphemeris att = ReadAemText(Aem(Spin{}, AemOptions{}), "spin.aem");
    EXPECT_DOUBLE_EQ(att.Start(), kStart);
    EXPECT_DOUBLE_EQ(att.Stop(), kStart + 600.0);
    EXPECT_EQ(att.ObjectName(), "TESTSAT");
    try {
        // One second past the last sample is already refused: the ephemeris does not extrapolate,
        // and its message names both the time asked for and the span.
        att.At(kStart + 601.0);
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "no attitude at 1 Jan 2027 00:10:01.00: the file covers 1 Jan 2027 "
                     "00:00:00.00 to 1 Jan 2027 00:10:00.00");
    }
    // Comparisons with NaN are false, so a plain test for being before the start or after the stop
    // would let it through; it has to be refused as well.
    EXPECT_THROW(att.At(std::nan("")), InputError);
}

TEST(AemReader, SegmentsFollowEachOther) {
    const Spin spin;
    const AemOptions o;
    // The second segment's samples are negated: the reader turns them back.
    const std::string text = AemHeader(o) + AemSegment(spin, o, 0, 60) + "COMMENT next\n" +
                             AemSegment(spin, o, 60, 120, true);
    // The second segment begins with sample 60, the one that ends the first, so the two share the
    // instant 600 s and together reach 1200 s.
    const AttitudeEphemeris att = ReadAemText(text, "two.aem");
    ASSERT_EQ(att.Segments().size(), 2u);
    EXPECT_DOUBLE_EQ(att.Stop(), kStart + 1200.0);
    // This time lies between samples 90 and 91, in the second segment. The angle checks the
    // rotation alone, and the dot product after it checks that the negated samples were turned
    // back.
    EXPECT_LT(AngleBetween(att.At(kStart + 905.0), spin.At(905.0)), 1e-9);
    EXPECT_GT(Dot(att.At(kStart + 905.0), spin.At(905.0)), 0.99);
    // The last rotation of one segment and the first of the next describe the same instant, so
    // their dot product shows whether the signs also agree across the border.
    EXPECT_GT(Dot(att.Segments()[0].rotations.back(), att.Segments()[1].rotations.front()), 0.99);
}

// The counts at the right are the positions that the table of malformed files quotes in its
// messages, so adding or removing a row here means changing the table too. The samples turn about
// z by 0.1 rad every 10 s: sin(0.05) = 0.0499792 and cos(0.05) = 0.9987503.
constexpr const char* kSmall =
    "CCSDS_AEM_VERS = 1.0\n"                         // 1
    "CREATION_DATE = 2026-12-31T12:00:00\n"          // 2
    "ORIGINATOR = ORVEX TESTS\n"                     // 3
    "META_START\n"                                   // 4
    "OBJECT_NAME = TESTSAT\n"                        // 5
    "OBJECT_ID = 2027-001A\n"                        // 6
    "CENTER_NAME = EARTH\n"                          // 7
    "REF_FRAME_A = EME2000\n"                        // 8
    "REF_FRAME_B = SC_BODY_1\n"                      // 9
    "ATTITUDE_DIR = A2B\n"                           // 10
    "TIME_SYSTEM = UTC\n"                            // 11
    "START_TIME = 2027-01-01T00:00:00\n"             // 12
    "STOP_TIME = 2027-01-01T00:00:20\n"              // 13
    "ATTITUDE_TYPE = QUATERNION\n"                   // 14
    "QUATERNION_TYPE = LAST\n"                       // 15
    "META_STOP\n"                                    // 16
    "DATA_START\n"                                   // 17
    "2027-01-01T00:00:00 0 0 0 1\n"                  // 18
    "2027-01-01T00:00:10 0 0 0.0499792 0.9987503\n"  // 19
    "2027-01-01T00:00:20 0 0 0.0998334 0.9950042\n"  // 20
    "DATA_STOP\n";                                   // 21

TEST(AemReader, TheSmallFileReads) {
    const AttitudeEphemeris att = ReadAemText(kSmall, "small.aem");
    // Halfway between the samples at 0.1 and 0.2 rad the angle is 0.15 rad. The tolerance leaves
    // room for the seven decimals of the file.
    EXPECT_NEAR(AngleBetween(att.At(kStart + 15.0), FromAxisAngle({0, 0, 1}, 0.15)), 0, 1e-6);
}

class AemMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(AemMalformed, IsRefusedWithFileLineAndReason) {
    ExpectRefused(GetParam(), kSmall, "bad.aem", ReadAemText);
}

// A row holds a label, a piece of the small file, its replacement and the message expected.
// Removing a row of the file moves up those below it: without QUATERNION_TYPE, META_STOP becomes
// the 15th, and the absence is reported there. The "= " in front of QUATERNION keeps that
// replacement on the value and off the key QUATERNION_TYPE.
INSTANTIATE_TEST_SUITE_P(
    Table, AemMalformed,
    ::testing::Values(
        Malformed{"missing DATA_STOP", "DATA_STOP\n", "",
                  "bad.aem:17: missing DATA_STOP for the DATA_START of this line"},
        Malformed{"missing DATA_START", "DATA_START\n", "",
                  "bad.aem:17: expected DATA_START after META_STOP"},
        Malformed{"missing META_STOP", "META_STOP\n", "",
                  "bad.aem:16: missing META_STOP before this line"},
        Malformed{"Euler angles", "= QUATERNION\n", "= EULER_ANGLE\n",
                  "bad.aem:14: ATTITUDE_TYPE EULER_ANGLE is not supported: only QUATERNION is "
                  "read"},
        Malformed{"bad scalar position", "= LAST", "= MIDDLE",
                  "bad.aem:15: QUATERNION_TYPE MIDDLE is not FIRST or LAST"},
        Malformed{"no scalar position in 1.0", "QUATERNION_TYPE = LAST\n", "",
                  "bad.aem:15: missing QUATERNION_TYPE in the segment's metadata"},
        Malformed{"bad direction", "= A2B", "= B2B",
                  "bad.aem:10: ATTITUDE_DIR B2B is not A2B or B2A"},
        Malformed{"three numbers", "0 0 0.0499792 0.9987503", "0 0.0499792 0.9987503",
                  "bad.aem:19: a quaternion data line needs 4 numbers after the epoch, it has 3"},
        Malformed{"bad number", "0.0499792 0.9987503", "0.0499792 0,9987503",
                  "bad.aem:19: bad number '0,9987503'"},
        Malformed{"not a unit quaternion", "0 0 0 1\n", "0 0 0 0.5\n",
                  "bad.aem:18: the quaternion's norm 0.500000 is not 1"},
        Malformed{"zero quaternion", "0 0 0 1\n", "0 0 0 0\n",
                  "bad.aem:18: the quaternion's norm 0.000000 is not 1"},
        Malformed{"unsorted epochs", "T00:00:20 0 0", "T00:00:05 0 0",
                  "bad.aem:20: epoch 2027-01-01T00:00:05 is not after the previous data line's"},
        Malformed{"empty file", "*", "", "bad.aem: empty file: no CCSDS_AEM_VERS header"},
        Malformed{"missing header", "CCSDS_AEM_VERS = 1.0\n", "",
                  "bad.aem:1: expected CCSDS_AEM_VERS first: this is not an attitude ephemeris "
                  "message"},
        Malformed{"orbit file", "CCSDS_AEM_VERS = 1.0", "CCSDS_OEM_VERS = 2.0",
                  "bad.aem:1: expected CCSDS_AEM_VERS first: this is not an attitude ephemeris "
                  "message"},
        Malformed{"unknown key", "CENTER_NAME", "CENTRE_NAME",
                  "bad.aem:7: unknown key CENTRE_NAME"},
        Malformed{"unknown method", "QUATERNION_TYPE = LAST\n",
                  "QUATERNION_TYPE = LAST\nINTERPOLATION_METHOD = SQUAD\n",
                  "bad.aem:16: INTERPOLATION_METHOD SQUAD is not supported (LINEAR, LAGRANGE, "
                  "HERMITE are)"},
        Malformed{"empty data block",
                  "DATA_START\n2027-01-01T00:00:00 0 0 0 1\n"
                  "2027-01-01T00:00:10 0 0 0.0499792 0.9987503\n"
                  "2027-01-01T00:00:20 0 0 0.0998334 0.9950042\n",
                  "DATA_START\n", "bad.aem:17: the data block has no lines"},
        Malformed{"text after DATA_STOP", "DATA_STOP\n", "DATA_STOP\nMORE = 1\n",
                  "bad.aem:22: expected META_START after DATA_STOP"}));

}  // namespace
}  // namespace orvex
