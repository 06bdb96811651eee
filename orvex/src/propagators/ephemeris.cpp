/*
 * Turns the text of an orbit ephemeris message into segments of timed states and interpolates a
 * state from them at a requested time. ReadOemText walks the lines; for each segment a
 * SegmentReader checks the metadata, takes the data lines and hands over the result, in that
 * order, because the frame and time system settled by the metadata decide how a data line is
 * converted. The degree is lowered to fit the sample count while reading, and the interpolation
 * relies on it. StateAt then picks a segment, moves the time onto the scale of its epochs and
 * evaluates a Lagrange or Hermite polynomial.
 */
#include "propagators/ephemeris.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "propagators/ccsds.h"

namespace orvex {

// ---------------------------------------------------------------------------------------------
// The orbit ephemeris

namespace {

using ccsds::Line;
using ccsds::Place;

// Uses degree + 1 samples, so the segment must hold at least that many; SegmentReader::Finish
// lowers the degree to guarantee it. Position and velocity share one set of weights but are
// interpolated independently, so the velocity is not the derivative of the interpolated position.
State LagrangeState(const OrbitEphemeris::Segment& s, UtcSeconds t) {
    const size_t count = static_cast<size_t>(s.degree) + 1;
    const size_t first = ccsds::WindowStart(s.epochs, t, count);
    double weights[ccsds::kMaxDegree + 1];
    ccsds::LagrangeWeights(s.epochs.data() + first, count, t, weights);
    State out;
    for (size_t i = 0; i < count; ++i) {
        out.position += weights[i] * s.states[first + i].position;
        out.velocity += weights[i] * s.states[first + i].velocity;
    }
    return out;
}

// The Hermite polynomial through positions and velocities of `points` samples (Newton form
// over doubled nodes); its value and derivative at t.
State HermiteState(const OrbitEphemeris::Segment& s, UtcSeconds t) {
    // Each sample supplies two conditions, a position and a velocity, so n samples fix a
    // polynomial of degree 2n - 1. Degree 7 gives (7 + 2) / 2 = 4 samples; an even degree such as
    // 6 also gives 4 and is in effect rounded up to 7.
    const size_t points = std::min(s.epochs.size(), std::max<size_t>(2, (s.degree + 2) / 2));
    const size_t first = ccsds::WindowStart(s.epochs, t, points);
    const size_t nodes = 2 * points;
    constexpr size_t kMaxNodes = 2 * (ccsds::kMaxDegree + 2);
    double z[kMaxNodes];
    double c[3][kMaxNodes];
    const UtcSeconds t0 = s.epochs[first];
    for (size_t k = 0; k < points; ++k) {
        const State& st = s.states[first + k];
        // Each epoch is entered twice, which is what lets the velocity act as a divided
        // difference. Times are taken relative to the first sample so that the products below work
        // with small numbers.
        z[2 * k] = z[2 * k + 1] = s.epochs[first + k] - t0;
        const double p[3] = {st.position.x, st.position.y, st.position.z};
        for (int axis = 0; axis < 3; ++axis) c[axis][2 * k] = c[axis][2 * k + 1] = p[axis];
    }
    for (int axis = 0; axis < 3; ++axis) {
        double* q = c[axis];
        // First divided differences, from the top index down so that q[i - 1] still holds a
        // position when q[i] is formed. Odd entries pair a node with its own double, where the
        // quotient would be 0 / 0, so the sample's velocity takes its place.
        for (size_t i = nodes - 1; i >= 1; --i) {
            if (i % 2 == 1) {
                const Vec3 v = s.states[first + i / 2].velocity;
                q[i] = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
            } else {
                q[i] = (q[i] - q[i - 1]) / (z[i] - z[i - 1]);
            }
        }
        // Higher differences, again downwards and in place. From j = 2 on, z[i] and z[i - j]
        // belong to different samples, so strictly increasing epochs keep the divisor above zero.
        for (size_t j = 2; j < nodes; ++j) {
            for (size_t i = nodes - 1; i >= j; --i) q[i] = (q[i] - q[i - 1]) / (z[i] - z[i - j]);
        }
    }
    const double x = t - t0;
    double value[3], slope[3];
    for (int axis = 0; axis < 3; ++axis) {
        double p = c[axis][nodes - 1], dp = 0;
        // Horner's scheme for value and derivative together: dp must be updated before p, because
        // it needs the value of p from the previous step.
        for (size_t k = nodes - 1; k-- > 0;) {
            dp = dp * (x - z[k]) + p;
            p = p * (x - z[k]) + c[axis][k];
        }
        value[axis] = p;
        slope[axis] = dp;
    }
    return {{value[0], value[1], value[2]}, {slope[0], slope[1], slope[2]}};
}

constexpr std::string_view kMetaKeys[] = {
    "OBJECT_NAME",       "OBJECT_ID",   "CENTER_NAME",   "REF_FRAME",
    "REF_FRAME_EPOCH",   "TIME_SYSTEM", "START_TIME",    "USEABLE_START_TIME",
    "USEABLE_STOP_TIME", "STOP_TIME",   "INTERPOLATION", "INTERPOLATION_DEGREE"};
constexpr ccsds::MetadataRules kMetadataRules{kMetaKeys, false};

// Collects one segment. Close must run before the first AddData, which reads the frame flag and
// times it sets, and Finish runs once at the end because it moves the segment out.
struct SegmentReader {
    explicit SegmentReader(ccsds::Metadata metadata) : meta(std::move(metadata)) {}

    ccsds::Metadata meta;
    std::string object_name;
    Frame frame = Frame::Gcrf;
    bool from_eme2000 = false;
    ccsds::SegmentTimes times;
    OrbitEphemeris::Segment segment;
    double last_epoch = 0;   // in the file's time scale (UTC: on the clock)
    ccsds::LeapClock clock;  // of the segment being read

    // Checks the metadata at META_STOP and sets up the segment.
    void Close() {
        const Place& place = meta.Where();
        object_name = std::string(meta.Required("OBJECT_NAME").value);
        meta.Required("OBJECT_ID");
        const auto& center = meta.Required("CENTER_NAME");
        if (ccsds::Upper(center.value) != "EARTH") {
            place.Fail(center.line,
                       "CENTER_NAME " + std::string(center.value) +
                           " is not supported: only Earth-centred ephemerides are read");
        }
        const auto& ref = meta.Required("REF_FRAME");
        const std::string frame_name = ccsds::Upper(ref.value);
        if (frame_name == "EME2000") {
            frame = Frame::Gcrf;
            // The output frame is the same as for GCRF, so this flag is what remains to tell
            // AddData that the vectors still need the frame bias.
            from_eme2000 = true;
        } else if (frame_name == "GCRF" || frame_name == "ICRF") {
            frame = Frame::Gcrf;
        } else if (ccsds::IsItrfName(frame_name)) {
            frame = Frame::Itrf;
        } else if (frame_name == "TEME") {
            frame = Frame::Teme;
        } else {
            place.Fail(ref.line, "REF_FRAME " + std::string(ref.value) +
                                     " is not supported (EME2000, GCRF, ICRF, ITRF, TEME are)");
        }
        if (const auto* e = meta.Optional("REF_FRAME_EPOCH")) meta.Epoch(*e, "REF_FRAME_EPOCH");
        times = ccsds::ReadSegmentTimes(meta);

        std::string method = "LAGRANGE";
        const auto* method_entry = meta.Optional("INTERPOLATION");
        // With no INTERPOLATION entry the default matches the first branch, so the failing branch
        // below can rely on method_entry not being null.
        if (method_entry) method = ccsds::Upper(method_entry->value);
        if (method == "LAGRANGE") {
            segment.method = OrbitEphemeris::Segment::Method::Lagrange;
        } else if (method == "HERMITE") {
            segment.method = OrbitEphemeris::Segment::Method::Hermite;
        } else if (method == "LINEAR") {
            segment.method = OrbitEphemeris::Segment::Method::Lagrange;
        } else {
            place.Fail(method_entry->line, "INTERPOLATION " + std::string(method_entry->value) +
                                               " is not supported (LAGRANGE, HERMITE, LINEAR are)");
        }
        segment.degree = 7;
        if (const auto* e = meta.Optional("INTERPOLATION_DEGREE")) {
            segment.degree = ccsds::ReadDegree(meta, *e);
        }
        // Linear interpolation is handled as a Lagrange polynomial of degree 1, over two samples.
        // This comes after the declared degree has been read, so it overrides whatever
        // INTERPOLATION_DEGREE said.
        if (method == "LINEAR") segment.degree = 1;
    }

    // Parses an epoch and its numbers, converts them to UTC and the engine frame, and appends to
    // both vectors together so that they stay the same length.
    void AddData(const Line& line) {
        const Place& place = meta.Where();
        const auto fields = ccsds::Fields(line.text);
        const auto epoch = ccsds::ParseEpoch(fields[0]);
        if (!epoch) {
            // A line that reads as a key and value is reported as misplaced metadata, a more
            // useful message than a bad epoch.
            if (const auto kv = ccsds::SplitKeyValue(line.text)) {
                place.Fail(line.number, "unexpected " + std::string(kv->key) +
                                            " among the data lines (is a META_START missing?)");
            }
            place.Fail(line.number, "bad epoch '" + std::string(fields[0]) + "' in a data line");
        }
        const size_t numbers = fields.size() - 1;
        if (numbers != 6 && numbers != 9) {
            place.Fail(line.number,
                       (numbers < 6 ? "truncated data line: " : "overlong data line: ") +
                           std::to_string(numbers) + " numbers after the epoch, 6 or 9 expected");
        }
        double v[6];
        // Accelerations, when present, are parsed too, so a malformed one is still an error, but
        // their values are dropped.
        for (size_t i = 0; i < 9 && i < numbers; ++i) {
            const auto x = ccsds::ParseNumber(fields[i + 1]);
            if (!x) place.Fail(line.number, "bad number '" + std::string(fields[i + 1]) + "'");
            if (i < 6) v[i] = *x;
        }
        // The epochs stored so far, the previous epoch and the segment's clock go along, since the
        // new epoch is judged and converted in the light of those before it.
        const UtcSeconds utc = ccsds::NextDataEpoch(place, line, fields[0], *epoch, times.system,
                                                    last_epoch, segment.epochs, clock);
        State st{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
        if (from_eme2000) {
            // The bias is a constant rotation, so the velocity turns by the same matrix with no
            // extra term.
            st.position = ccsds::BiasEme2000ToGcrf(st.position);
            st.velocity = ccsds::BiasEme2000ToGcrf(st.velocity);
        }
        segment.epochs.push_back(utc);
        segment.states.push_back(st);
    }

    // The segment's span and degree once its data are all read.
    OrbitEphemeris::Segment Finish() {
        // Checked before the span is worked out, which needs at least one epoch.
        if (segment.epochs.empty()) {
            meta.Where().Fail(meta.MetaLine(), "the segment begun here has no data lines");
        }
        std::tie(segment.start, segment.stop) =
            ccsds::AnsweredSpan(meta, times, segment.epochs, clock);
        segment.counts_leaps = clock.counts;
        segment.leap_base = clock.base;
        // Capped before the cast so that a huge sample count cannot overflow an int. With 3
        // samples and degree 7, Lagrange drops to 2 and Hermite to 5, since velocities double the
        // conditions.
        const int points = static_cast<int>(std::min<size_t>(segment.epochs.size(), 64));
        if (segment.method == OrbitEphemeris::Segment::Method::Lagrange) {
            segment.degree = std::min(segment.degree, points - 1);
        } else {
            segment.degree = std::min(segment.degree, 2 * points - 1);
        }
        // A member is not moved implicitly on return; without std::move both vectors would be
        // copied.
        return std::move(segment);
    }
};

}  // namespace

OrbitEphemeris::OrbitEphemeris(std::string object_name, Frame frame, std::vector<Segment> segments)
    : object_name_(std::move(object_name)), frame_(frame), segments_(std::move(segments)) {
    if (segments_.empty()) throw InputError("an orbit ephemeris needs at least one segment");
    for (const auto& s : segments_) {
        // StateAt indexes states by positions found in epochs, so the two lengths have to agree.
        if (s.epochs.empty() || s.epochs.size() != s.states.size()) {
            throw InputError("an ephemeris segment needs as many states as epochs, at least one");
        }
    }
    std::tie(start_, stop_) = ccsds::OverallSpan(segments_);
}

FramedState OrbitEphemeris::StateAt(UtcSeconds t) const {
    // Searching from the back makes the later segment win where spans overlap. The negated test
    // also skips a NaN time, which then ends in the error below.
    for (auto s = segments_.rbegin(); s != segments_.rend(); ++s) {
        if (!(t >= s->start && t <= s->stop)) continue;
        // One sample leaves nothing to interpolate between, so its state is returned as it stands.
        if (s->epochs.size() == 1) return {s->states.front(), frame_};
        // The epochs of a leap-counting segment run ahead of UTC after a leap second, so the query
        // is shifted the same way. The span test above uses the unshifted time.
        const UtcSeconds at = ccsds::LeapClock{s->leap_base, 0, s->counts_leaps}.At(t);
        const State state =
            s->method == Segment::Method::Hermite ? HermiteState(*s, at) : LagrangeState(*s, at);
        return {state, frame_};
    }
    throw InputError("no ephemeris at " + ccsds::FormatUtc(t) + ": the file covers " +
                     ccsds::DescribeSpans(ccsds::SpansOf(segments_)));
}

OrbitEphemeris ReadOemFile(const std::string& path) {
    const std::string text = ReadWholeFile(path, ccsds::kMaxFileBytes);
    return ReadOemText(text, path);
}

OrbitEphemeris ReadOemText(std::string_view text, std::string_view name_for_messages) {
    const Place place{name_for_messages};
    const std::vector<Line> lines = ccsds::SignificantLines(text, name_for_messages);

    size_t i = ccsds::ReadHeader(lines, place, "CCSDS_OEM_VERS", {1.0, 2.0, 3.0}, "an orbit",
                                 {"MESSAGE_ID", "CLASSIFICATION"})
                   .meta_start;

    // The segments.
    std::vector<OrbitEphemeris::Segment> segments;
    std::string object_name;
    Frame frame = Frame::Gcrf;
    std::string frame_text;
    while (i < lines.size()) {
        // The number of segments read so far is passed along with the metadata position, and the
        // reader lives for one segment, so no frame flag or clock carries over to the next.
        SegmentReader reader(ccsds::Metadata(lines, i, place, kMetadataRules, segments.size()));
        reader.Close();
        const auto& ref = reader.meta.Required("REF_FRAME");
        // The first segment sets the object and frame that later ones must match. Engine frames
        // are compared, not names, so an EME2000 segment may follow a GCRF one.
        if (segments.empty()) {
            object_name = reader.object_name;
            frame = reader.frame;
            frame_text = std::string(ref.value);
        } else {
            ccsds::CheckSameObject(reader.meta, reader.object_name, object_name, "ephemeris");
            if (reader.frame != frame) {
                place.Fail(ref.line, "REF_FRAME " + std::string(ref.value) +
                                         " differs from the first segment's " + frame_text +
                                         ": a file answers in one frame");
            }
        }
        ++i;

        // Data lines, then perhaps a covariance block, until the next META_START.
        bool covariance_done = false;
        // Stops on the next META_START without consuming it, so the outer loop starts the
        // following segment there.
        for (; i < lines.size() && lines[i].text != "META_START"; ++i) {
            const Line& line = lines[i];
            if (ccsds::IsComment(line.text)) continue;
            if (line.text == "COVARIANCE_START") {
                if (covariance_done) place.Fail(line.number, "a second covariance block");
                const size_t cov_line = line.number;
                // Skips the block's contents unread. Meeting a META_START first means the end
                // marker is absent, and going on would swallow the next segment.
                for (++i; i < lines.size() && lines[i].text != "COVARIANCE_STOP"; ++i) {
                    if (lines[i].text == "META_START") {
                        place.Fail(lines[i].number, "missing COVARIANCE_STOP before this line");
                    }
                }
                if (i == lines.size()) {
                    place.Fail(cov_line,
                               "missing COVARIANCE_STOP for the COVARIANCE_START of "
                               "this line");
                }
                covariance_done = true;
                // i rests on COVARIANCE_STOP here, and the loop's own increment steps past it.
                continue;
            }
            if (covariance_done) {
                place.Fail(line.number, "a data line after the covariance block");
            }
            reader.AddData(line);
        }
        segments.push_back(reader.Finish());
    }
    return OrbitEphemeris(object_name, frame, std::move(segments));
}

}  // namespace orvex
