/*
 * Reads attitude files in the CCSDS AEM text format and answers the rotation from reference frame
 * to body at a given time, with the quaternion arithmetic this needs. ReadAemText walks the lines
 * segment by segment; a SegmentReader takes the metadata in Close, then the samples through
 * AddData, and hands over the segment in Finish. Samples are brought to one convention while being
 * read: unit length, reference to body, GCRF in place of EME2000. At can therefore interpolate
 * without knowing how the file wrote them.
 */
#include "propagators/attitude.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "base/files.h"
#include "propagators/ccsds.h"

namespace orvex {

// A zero quaternion would give NaN, so AddData checks the norm and At the size of its sum before
// calling this.
Quaternion Normalised(const Quaternion& q) {
    const double n = std::sqrt(Dot(q, q));
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// With the convention of Rotate, the product turns by a first and then by b: Rotate(Multiply(a,
// b), v) equals Rotate(b, Rotate(a, v)) for unit quaternions. Swapping the arguments changes the
// result.
Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The axis may have any length, as s divides it out. A quarter turn about z gives w = z = 0.7071.
Quaternion FromAxisAngle(Vec3 axis, double angle) {
    const double n = Norm(axis);
    // Written this way round so that a NaN length is caught along with a zero one.
    if (!(n > 0)) return {};
    const double s = std::sin(angle / 2) / n;
    return {std::cos(angle / 2), s * axis.x, s * axis.y, s * axis.z};
}

// The absolute value of w makes q and -q count as the same rotation, so the result lies in 0 to
// pi. atan2 keeps small angles accurate, where an arc cosine near 1 would lose digits.
double AngleBetween(const Quaternion& a, const Quaternion& b) {
    const Quaternion d = Multiply(Conjugate(a), b);
    return 2 * std::atan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), std::fabs(d.w));
}

// Gives the components of a fixed v in the turned frame, rather than turning v itself: with a
// quarter turn about z, (1, 0, 0) becomes (0, -1, 0). Needs a unit q.
Vec3 Rotate(const Quaternion& q, Vec3 v) {
    const Vec3 r{q.x, q.y, q.z};
    const Vec3 rv = Cross(r, v);
    return v - 2 * q.w * rv + 2 * Cross(r, rv);
}

// The inverse of Rotate. Conjugating q flips r, which changes the sign of the term holding r once
// and leaves the term holding it twice.
Vec3 RotateBack(const Quaternion& q, Vec3 v) {
    const Vec3 r{q.x, q.y, q.z};
    const Vec3 rv = Cross(r, v);
    return v + 2 * q.w * rv + 2 * Cross(r, rv);
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b_in, double f) {
    Quaternion b = b_in;
    // q and -q are the same rotation; taking the nearer one goes the short way round. It also
    // keeps the angle below within a quarter turn, so its sine vanishes only when the two
    // coincide.
    if (Dot(a, b) < 0) b = {-b.w, -b.x, -b.y, -b.z};
    // Their angle as unit vectors of four dimensions (half the rotation angle between them),
    // well conditioned at both ends.
    const Quaternion diff{b.w - a.w, b.x - a.x, b.y - a.y, b.z - a.z};
    const Quaternion sum{b.w + a.w, b.x + a.x, b.y + a.y, b.z + a.z};
    const double angle = 2 * std::atan2(std::sqrt(Dot(diff, diff)), std::sqrt(Dot(sum, sum)));
    double wa = 1 - f, wb = f;
    // Nearly equal ends would divide by almost zero, so they keep the linear weights. For
    // rotations a quarter turn apart the angle is 45 degrees, and f = 0.5 gives each end 0.3827 /
    // 0.7071 = 0.5412.
    if (angle > 1e-12) {
        const double s = std::sin(angle);
        wa = std::sin((1 - f) * angle) / s;
        wb = std::sin(f * angle) / s;
    }
    return Normalised(
        {wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z});
}

// ---------------------------------------------------------------------------------------------
// The attitude ephemeris

AttitudeEphemeris::AttitudeEphemeris(std::string object_name, std::string reference_frame,
                                     std::optional<Frame> engine_frame, std::string body_frame,
                                     std::vector<Segment> segments)
    : object_name_(std::move(object_name)),
      reference_frame_(std::move(reference_frame)),
      engine_frame_(engine_frame),
      body_frame_(std::move(body_frame)),
      segments_(std::move(segments)) {
    if (segments_.empty()) throw InputError("an attitude ephemeris needs at least one segment");
    for (const auto& s : segments_) {
        // At looks up positions in epochs and uses them in rotations, so the two lists must match
        // in length.
        if (s.epochs.empty() || s.epochs.size() != s.rotations.size()) {
            throw InputError("an attitude segment needs as many rotations as epochs, at least one");
        }
    }
    std::tie(start_, stop_) = ccsds::OverallSpan(segments_);
}

Quaternion AttitudeEphemeris::At(UtcSeconds utc) const {
    // Searched from the back, so where two segments cover the same instant the later one in the
    // list answers.
    for (auto s = segments_.rbegin(); s != segments_.rend(); ++s) {
        // Written as a negation so that a NaN time matches no segment and ends in the error below.
        if (!(utc >= s->start && utc <= s->stop)) continue;
        // The span is tested in UTC, but the samples are interpolated on the segment's own clock,
        // rebuilt from the base and flag that Finish saved.
        const UtcSeconds t = ccsds::LeapClock{s->leap_base, 0, s->counts_leaps}.At(utc);
        const size_t n = s->epochs.size();
        // A single sample holds for the whole span; the windows below need at least two.
        if (n == 1) return s->rotations.front();
        if (s->method == Segment::Method::Slerp) {
            const size_t i = ccsds::WindowStart(s->epochs, t, 2);
            // For epochs 0 and 60 and t = 15, f is 0.25.
            const double f = (t - s->epochs[i]) / (s->epochs[i + 1] - s->epochs[i]);
            return Slerp(s->rotations[i], s->rotations[i + 1], f);
        }
        // A polynomial of degree d needs d + 1 samples. The degree must stay below the number of
        // epochs, which Finish sees to, and within kMaxDegree for the weights array.
        const size_t count = static_cast<size_t>(s->degree) + 1;
        const size_t first = ccsds::WindowStart(s->epochs, t, count);
        double weights[ccsds::kMaxDegree + 1];
        ccsds::LagrangeWeights(s->epochs.data() + first, count, t, weights);
        // The four components are interpolated separately, which works only if neighbouring
        // samples have matching signs (see AlignSigns). The sum is not of unit length, hence the
        // normalising at the end.
        Quaternion sum{0, 0, 0, 0};
        for (size_t k = 0; k < count; ++k) {
            const Quaternion& q = s->rotations[first + k];
            sum.w += weights[k] * q.w;
            sum.x += weights[k] * q.x;
            sum.y += weights[k] * q.y;
            sum.z += weights[k] * q.z;
        }
        // Samples a quarter turn apart or more may cancel; then the nearest sample answers.
        if (!(Dot(sum, sum) > 1e-12)) {
            return s->rotations[t - s->epochs[first] < s->epochs[first + count - 1] - t
                                    ? first
                                    : first + count - 1];
        }
        return Normalised(sum);
    }
    throw InputError("no attitude at " + ccsds::FormatUtc(utc) + ": the file covers " +
                     ccsds::DescribeSpans(ccsds::SpansOf(segments_)));
}

namespace {

using ccsds::Line;
using ccsds::Place;

constexpr std::string_view kMetaKeys[] = {
    "OBJECT_NAME",          "OBJECT_ID",           "CENTER_NAME", "REF_FRAME_A",
    "REF_FRAME_B",          "ATTITUDE_DIR",        "TIME_SYSTEM", "START_TIME",
    "USEABLE_START_TIME",   "USEABLE_STOP_TIME",   "STOP_TIME",   "ATTITUDE_TYPE",
    "QUATERNION_TYPE",      "EULER_ROT_SEQ",       "RATE_FRAME",  "ANGVEL_FRAME",
    "INTERPOLATION_METHOD", "INTERPOLATION_DEGREE"};

constexpr ccsds::MetadataRules kMetadataRules{kMetaKeys, true};

// Expects a name in upper case and matches only at its start: SC_BODY_1 is a body frame,
// MY_SC_BODY is not.
bool IsBodyFrame(const std::string& upper_name) {
    return upper_name.rfind("SC_BODY", 0) == 0;
}

// The engine's name and frame of a reference frame; nullopt frame for others.
std::pair<std::string, std::optional<Frame>> EngineReference(const std::string& upper_name) {
    // EME2000 is reported as GCRF although the two differ by the frame bias; AddData makes up for
    // it by rotating the samples.
    if (upper_name == "EME2000" || upper_name == "GCRF" || upper_name == "ICRF") {
        return {"GCRF", Frame::Gcrf};
    }
    if (upper_name == "TEME") return {"TEME", Frame::Teme};
    if (ccsds::IsItrfName(upper_name)) return {"ITRF", Frame::Itrf};
    // Unknown frames keep their own name, so the file can still be read without an engine frame.
    return {upper_name, std::nullopt};
}

// The rotation from GCRF to EME2000 (the frame bias), as a quaternion.
Quaternion GcrfToEme2000() {
    // Columns of the bias matrix; it is near the identity, so w is far from 0.
    const Vec3 c0 = ccsds::BiasGcrfToEme2000({1, 0, 0});
    const Vec3 c1 = ccsds::BiasGcrfToEme2000({0, 1, 0});
    const Vec3 c2 = ccsds::BiasGcrfToEme2000({0, 0, 1});
    // m[i][j] = row i, column j.
    const double m01 = c1.x, m02 = c2.x, m10 = c0.y, m12 = c2.y, m20 = c0.z, m21 = c1.z;
    // The trace of a rotation matrix is 4w² - 1, which gives w; the differences of mirrored
    // elements then give x, y and z, with signs that fit Rotate.
    const double w = std::sqrt(1 + c0.x + c1.y + c2.z) / 2;
    return Normalised({w, (m12 - m21) / (4 * w), (m20 - m02) / (4 * w), (m01 - m10) / (4 * w)});
}

// Collects one segment. Close must run before AddData, which relies on the flags and time system
// it sets, and Finish comes last and only once.
struct SegmentReader {
    SegmentReader(ccsds::Metadata metadata, double file_version)
        : meta(std::move(metadata)), version(file_version) {}

    ccsds::Metadata meta;
    double version;
    std::string object_name, reference, body;
    std::optional<Frame> engine_frame;
    bool from_eme2000 = false;
    bool conjugate = false;  // the file's quaternion is body to reference
    bool scalar_first = false;
    ccsds::SegmentTimes times;
    AttitudeEphemeris::Segment segment;
    double last_epoch = 0;
    ccsds::LeapClock clock;  // of the segment being read

    void Close() {
        const Place& place = meta.Where();
        object_name = std::string(meta.Required("OBJECT_NAME").value);
        meta.Required("OBJECT_ID");
        const std::string a = ccsds::Upper(meta.Required("REF_FRAME_A").value);
        const std::string b = ccsds::Upper(meta.Required("REF_FRAME_B").value);
        // Only a body frame in A with none in B swaps the roles. In the other cases A is taken as
        // the reference and B as the body.
        const bool reference_is_b = IsBodyFrame(a) && !IsBodyFrame(b);
        std::tie(reference, engine_frame) = EngineReference(reference_is_b ? b : a);
        // Remembered separately, since EngineReference has already turned the name into GCRF.
        from_eme2000 = (reference_is_b ? b : a) == "EME2000";
        body = reference_is_b ? a : b;

        bool b_to_a = false;
        if (const auto* dir = meta.Optional("ATTITUDE_DIR")) {
            const std::string d = ccsds::Upper(dir->value);
            if (d != "A2B" && d != "B2A") {
                place.Fail(dir->line,
                           "ATTITUDE_DIR " + std::string(dir->value) + " is not A2B or B2A");
            }
            b_to_a = d == "B2A";
        } else if (version < 2.0) {
            meta.Required("ATTITUDE_DIR");
        }
        // The file's quaternion goes A to B (or B to A); At() answers reference to body.
        conjugate = b_to_a != reference_is_b;

        times = ccsds::ReadSegmentTimes(meta);

        const auto& type = meta.Required("ATTITUDE_TYPE");
        if (ccsds::Upper(type.value) != "QUATERNION") {
            place.Fail(type.line, "ATTITUDE_TYPE " + std::string(type.value) +
                                      " is not supported: only QUATERNION is read");
        }
        if (const auto* qt = meta.Optional("QUATERNION_TYPE")) {
            const std::string q = ccsds::Upper(qt->value);
            if (q != "FIRST" && q != "LAST") {
                place.Fail(qt->line,
                           "QUATERNION_TYPE " + std::string(qt->value) + " is not FIRST or LAST");
            }
            // Without the key the scalar is taken to be the last number.
            scalar_first = q == "FIRST";
        } else if (version < 2.0) {
            meta.Required("QUATERNION_TYPE");
        }

        std::string method = "LINEAR";
        const auto* method_entry = meta.Optional("INTERPOLATION_METHOD");
        if (method_entry) method = ccsds::Upper(method_entry->value);
        if (method == "LINEAR") {
            segment.method = AttitudeEphemeris::Segment::Method::Slerp;
        } else if (method == "LAGRANGE" || method == "HERMITE") {
            segment.method = AttitudeEphemeris::Segment::Method::Lagrange;
        } else {
            // method_entry cannot be null here, because without the entry the method is LINEAR.
            place.Fail(method_entry->line, "INTERPOLATION_METHOD " +
                                               std::string(method_entry->value) +
                                               " is not supported (LINEAR, LAGRANGE, HERMITE are)");
        }
        segment.degree = method == "LINEAR" ? 1 : 7;
        if (const auto* e = meta.Optional("INTERPOLATION_DEGREE")) {
            // The degree is read even for LINEAR, but then has no effect.
            const int degree = ccsds::ReadDegree(meta, *e);
            if (method != "LINEAR") segment.degree = degree;
        }
    }

    void AddData(const Line& line) {
        const Place& place = meta.Where();
        const auto fields = ccsds::Fields(line.text);
        const auto epoch = ccsds::ParseEpoch(fields[0]);
        if (!epoch) {
            place.Fail(line.number, "bad epoch '" + std::string(fields[0]) + "' in a data line");
        }
        // Must come before the loop below, which reads fields 1 to 4 unchecked.
        if (fields.size() != 5) {
            place.Fail(line.number,
                       "a quaternion data line needs 4 numbers after the epoch, it has " +
                           std::to_string(fields.size() - 1));
        }
        double v[4];
        for (size_t i = 0; i < 4; ++i) {
            const auto x = ccsds::ParseNumber(fields[i + 1]);
            if (!x) place.Fail(line.number, "bad number '" + std::string(fields[i + 1]) + "'");
            v[i] = *x;
        }
        const UtcSeconds utc = ccsds::NextDataEpoch(place, line, fields[0], *epoch, times.system,
                                                    last_epoch, segment.epochs, clock);
        Quaternion q =
            scalar_first ? Quaternion{v[0], v[1], v[2], v[3]} : Quaternion{v[3], v[0], v[1], v[2]};
        const double norm = std::sqrt(Dot(q, q));
        // Rounding in the file is forgiven: a norm of 1.005 passes and is scaled to 1, while 1.02
        // is refused. The negated test refuses NaN too.
        if (!(std::fabs(norm - 1) <= 0.01)) {
            place.Fail(line.number, "the quaternion's norm " + std::to_string(norm) + " is not 1");
        }
        q = Normalised(q);
        if (conjugate) q = Conjugate(q);
        // Comes after the conjugation, because the bias goes in front of a rotation that already
        // starts at the reference: GCRF to EME2000, then EME2000 to body.
        if (from_eme2000) q = Normalised(Multiply(GcrfToEme2000(), q));
        segment.epochs.push_back(utc);
        segment.rotations.push_back(q);
    }

    AttitudeEphemeris::Segment Finish(size_t data_start_line) {
        if (segment.epochs.empty()) {
            meta.Where().Fail(data_start_line, "the data block has no lines");
        }
        std::tie(segment.start, segment.stop) =
            ccsds::AnsweredSpan(meta, times, segment.epochs, clock);
        segment.counts_leaps = clock.counts;
        segment.leap_base = clock.base;
        // The size is capped before the cast to int. With 5 epochs, a default degree of 7 becomes
        // 4; a single epoch gives 1, which At never uses.
        const int points = static_cast<int>(std::min<size_t>(segment.epochs.size(), 64));
        segment.degree = std::max(1, std::min(segment.degree, points - 1));
        // The explicit move is needed because a returned member would otherwise be copied. It
        // leaves this reader without its samples.
        return std::move(segment);
    }
};

// Makes the signs of the samples continuous, from `previous` on.
void AlignSigns(std::vector<Quaternion>& rotations, const Quaternion* previous) {
    for (Quaternion& q : rotations) {
        // Compares with the neighbour as already corrected, so one flip carries on through the
        // list: after (1, 0, 0, 0), a sample (-1, 0, 0, 0) is negated.
        if (previous && Dot(q, *previous) < 0) q = {-q.w, -q.x, -q.y, -q.z};
        previous = &q;
    }
}

}  // namespace

AttitudeEphemeris ReadAemFile(const std::string& path) {
    const std::string text = ReadWholeFile(path, ccsds::kMaxFileBytes);
    return ReadAemText(text, path);
}

// Errors name the file by name_for_messages only; nothing is opened here.
AttitudeEphemeris ReadAemText(std::string_view text, std::string_view name_for_messages) {
    const Place place{name_for_messages};
    const std::vector<Line> lines = ccsds::SignificantLines(text, name_for_messages);

    const ccsds::Header header = ccsds::ReadHeader(lines, place, "CCSDS_AEM_VERS", {1.0, 2.0},
                                                   "an attitude", {"MESSAGE_ID"});
    const double version = header.version;
    size_t i = header.meta_start;

    std::vector<AttitudeEphemeris::Segment> segments;
    std::string object_name, reference, body;
    std::optional<Frame> engine_frame;
    while (i < lines.size()) {
        if (ccsds::IsComment(lines[i].text)) {
            ++i;
            continue;
        }
        if (lines[i].text != "META_START") {
            place.Fail(lines[i].number, "expected META_START after DATA_STOP");
        }
        SegmentReader reader(ccsds::Metadata(lines, i, place, kMetadataRules, segments.size()),
                             version);
        reader.Close();
        // The first segment sets the names for the whole ephemeris, and later ones are checked
        // against it.
        if (segments.empty()) {
            object_name = reader.object_name;
            reference = reader.reference;
            engine_frame = reader.engine_frame;
            body = reader.body;
        } else {
            ccsds::CheckSameObject(reader.meta, reader.object_name, object_name, "attitude");
            // Compares the engine's names, so segments in EME2000 and GCRF may follow each other:
            // both hold GCRF samples by now.
            if (reader.reference != reference) {
                place.Fail(reader.meta.MetaLine(),
                           "the segment's reference frame " + reader.reference +
                               " differs from the first segment's " + reference);
            }
        }

        // The data block.
        ++i;
        while (i < lines.size() && ccsds::IsComment(lines[i].text)) ++i;
        if (i == lines.size() || lines[i].text != "DATA_START") {
            // At the end of the text there is no current line, so the last one is named. The list
            // cannot be empty inside this loop.
            place.Fail(i < lines.size() ? lines[i].number : lines.back().number,
                       "expected DATA_START after META_STOP");
        }
        const size_t data_line = lines[i].number;
        for (++i;; ++i) {
            // A new META_START inside the data means the end mark was left out; the error points
            // to the DATA_START that lacks it.
            if (i == lines.size() || lines[i].text == "META_START") {
                place.Fail(data_line, "missing DATA_STOP for the DATA_START of this line");
            }
            if (lines[i].text == "DATA_STOP") break;
            if (ccsds::IsComment(lines[i].text)) continue;
            reader.AddData(lines[i]);
        }
        ++i;
        AttitudeEphemeris::Segment segment = reader.Finish(data_line);
        // The last sample of the previous segment starts the comparison, so signs also carry over
        // between segments. The pointer must be used before push_back, which may move the stored
        // segments.
        AlignSigns(segment.rotations,
                   segments.empty() ? nullptr : &segments.back().rotations.back());
        segments.push_back(std::move(segment));
    }
    // If the loop found no segment, the constructor throws for the empty list.
    return AttitudeEphemeris(object_name, reference, engine_frame, body, std::move(segments));
}

}  // namespace orvex
