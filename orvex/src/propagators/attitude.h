#pragma once
// Attitude ephemerides read from CCSDS Attitude Ephemeris Messages in key-value form
// (versions 1.0 and 2.0), quaternions only, and the quaternion helpers the engine turns
// vectors with.
//
// Conventions. A Quaternion q = (w; x, y, z), w the scalar, is the rotation from a reference
// frame to a body frame: Rotate(q, v) gives the body components of the vector whose reference
// components are v, that is v_body = A(q) v_ref with the attitude matrix
//   A(q) = (w^2 - |r|^2) I + 2 r r^T - 2 w [r x],  r = (x, y, z),
// so q = (cos(a/2); sin(a/2) u) says the body axes are the reference axes turned by a about u.
// This is how the message's quaternions rotate frame A into frame B.
//
// What the reader takes:
// - ATTITUDE_TYPE QUATERNION only; QUATERNION_TYPE FIRST or LAST says where the scalar is
//   (version 2.0 files without it have it last); ATTITUDE_DIR A2B or B2A (version 2.0 files
//   without it are A2B).
// - The reference frame is REF_FRAME_A, unless REF_FRAME_A is a spacecraft body frame
//   (SC_BODY…) and REF_FRAME_B is not: then B is the reference. At() always answers the
//   rotation from the reference frame to the body frame. EME2000, GCRF and ICRF references are
//   answered as GCRF (EME2000 through the IAU 2006 frame bias), ITRF and its realisations as
//   ITRF, TEME as TEME; any other reference (a local orbital frame, say) is kept by its name.
// - INTERPOLATION_METHOD LINEAR: spherical linear interpolation between the two samples
//   around t. LAGRANGE of INTERPOLATION_DEGREE (at most 32, lowered to what the segment's
//   points allow): the quaternion components interpolated each, then normalised. HERMITE: the
//   file carries no rates, so it is read as Lagrange of the same degree. When the method is
//   absent the segment is read as LINEAR; when the degree is absent it is 7.
// - Samples are normalised (their norm must be within 1% of 1) and their signs made
//   continuous, within each segment and from one segment to the next in the file.
// - Spans, segments and errors as for the orbit ephemeris (ephemeris.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace orvex {

struct Quaternion {
    double w = 1, x = 0, y = 0, z = 0;
};

inline Quaternion Conjugate(const Quaternion& q) {
    return {q.w, -q.x, -q.y, -q.z};
}
inline double Dot(const Quaternion& a, const Quaternion& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
Quaternion Normalised(const Quaternion& q);
// The Hamilton product a b. With the convention above, A(Multiply(a, b)) = A(b) A(a): the
// rotation a from frame 1 to 2 followed by b from 2 to 3 is Multiply(a, b) from 1 to 3.
Quaternion Multiply(const Quaternion& a, const Quaternion& b);
// The rotation turning the axes by `angle` (rad) about `axis` (need not be a unit vector).
Quaternion FromAxisAngle(Vec3 axis, double angle);
// The angle (rad, 0 … pi) of the rotation from a to b.
double AngleBetween(const Quaternion& a, const Quaternion& b);
// Reference frame components to body components, and back.
Vec3 Rotate(const Quaternion& q, Vec3 v);
Vec3 RotateBack(const Quaternion& q, Vec3 v);
// Spherical linear interpolation, f from 0 (a) to 1 (b), along the shorter way.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, double f);

class AttitudeEphemeris {
  public:
    struct Segment {
        std::vector<UtcSeconds> epochs;
        std::vector<Quaternion> rotations;  // reference to body, normalised, sign-continuous
        UtcSeconds start = 0, stop = 0;     // the span the segment answers in
        enum class Method { Slerp, Lagrange } method = Method::Slerp;
        int degree = 1;  // Lagrange's, after lowering to what the points allow
        // Epochs that passed a leap second (a UTC file) count it: they run ahead of UTC by
        // the leap seconds since the first, and query times are moved alike.
        bool counts_leaps = false;
        int leap_base = 0;  // TAI - UTC on the first epoch's day
    };

    AttitudeEphemeris(std::string object_name, std::string reference_frame,
                      std::optional<Frame> engine_frame, std::string body_frame,
                      std::vector<Segment> segments);

    // The rotation from ReferenceFrame() to the body frame at t, normalised; throws
    // InputError when no segment covers t.
    Quaternion At(UtcSeconds t) const;

    UtcSeconds Start() const { return start_; }
    UtcSeconds Stop() const { return stop_; }
    const std::string& ObjectName() const { return object_name_; }
    // "GCRF", "ITRF", "TEME", or the file's name of another reference frame.
    const std::string& ReferenceFrame() const { return reference_frame_; }
    // The engine frame the reference is, when it is one.
    std::optional<Frame> EngineFrame() const { return engine_frame_; }
    const std::string& BodyFrame() const { return body_frame_; }
    const std::vector<Segment>& Segments() const { return segments_; }

  private:
    std::string object_name_, reference_frame_;
    std::optional<Frame> engine_frame_;
    std::string body_frame_;
    std::vector<Segment> segments_;
    UtcSeconds start_ = 0, stop_ = 0;
};

// Reads an attitude ephemeris file; every fault is an InputError "<path>:<line>: <what>".
AttitudeEphemeris ReadAemFile(const std::string& path);
AttitudeEphemeris ReadAemText(std::string_view text, std::string_view name_for_messages);

}  // namespace orvex
