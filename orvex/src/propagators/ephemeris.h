#pragma once
// Orbit ephemerides read from CCSDS Orbit Ephemeris Messages in key-value form (versions 1.0,
// 2.0 and 3.0), interpolated as each segment asks; and the key-value reading the orbit and
// attitude readers share.
//
// What the reader takes:
// - Earth-centred segments only (CENTER_NAME EARTH).
// - REF_FRAME EME2000, GCRF, ICRF (answered as GCRF; EME2000 is turned into GCRF by the
//   IAU 2006 frame bias), ITRF and its realisations ITRF-93 … ITRF2020 (answered as ITRF), TEME.
//   All segments of a file must answer in the same engine frame and be of the same object.
// - TIME_SYSTEM UTC, TAI, TT or GPS; epochs are turned into UTC with ERFA's leap-second table.
// - INTERPOLATION LAGRANGE, HERMITE or LINEAR with INTERPOLATION_DEGREE (at most 32). When the
//   method is absent the segment is read as Lagrange; when the degree is absent it is 7. A
//   degree higher than the segment's points allow is lowered to what they allow. Lagrange
//   interpolates the position and the velocity columns each; Hermite fits the positions and
//   velocities together and its derivative gives the velocity. Accelerations are read and not
//   used; covariance blocks are checked for their end and skipped.
// - A segment answers between its USEABLE_START_TIME and USEABLE_STOP_TIME when given, else
//   between START_TIME and STOP_TIME, in either case no further than its data reach. Where
//   segments overlap the later one in the file answers.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/types.h"

namespace orvex {

class OrbitEphemeris {
  public:
    // One segment: its data, sorted strictly by time, already in the engine frame and UTC.
    struct Segment {
        std::vector<UtcSeconds> epochs;
        std::vector<State> states;
        UtcSeconds start = 0, stop = 0;  // the span the segment answers in
        enum class Method { Lagrange, Hermite } method = Method::Lagrange;
        int degree = 7;  // after lowering to what the points allow
    };

    OrbitEphemeris(std::string object_name, Frame frame, std::vector<Segment> segments);

    // The state at t, in OutputFrame(); throws InputError when no segment covers t.
    FramedState StateAt(UtcSeconds t) const;

    UtcSeconds Start() const { return start_; }
    UtcSeconds Stop() const { return stop_; }
    const std::string& ObjectName() const { return object_name_; }
    Frame OutputFrame() const { return frame_; }
    const std::vector<Segment>& Segments() const { return segments_; }

  private:
    std::string object_name_;
    Frame frame_;
    std::vector<Segment> segments_;
    UtcSeconds start_ = 0, stop_ = 0;
};

// Reads an orbit ephemeris file; every fault is an InputError "<path>:<line>: <what>".
OrbitEphemeris ReadOemFile(const std::string& path);
// The same over a text in memory; messages name it name_for_messages.
OrbitEphemeris ReadOemText(std::string_view text, std::string_view name_for_messages);

// Key-value reading shared by the orbit and attitude ephemeris readers.
namespace ccsds {

inline constexpr size_t kMaxFileBytes = size_t{256} << 20;
inline constexpr size_t kMaxLineLength = 8192;
inline constexpr size_t kMaxLines = 8'000'000;
inline constexpr size_t kMaxSegments = 10'000;
inline constexpr int kMaxDegree = 32;

enum class TimeSystem { Utc, Tai, Tt, Gps };

// One significant line of a message: trimmed, never empty.
struct Line {
    size_t number = 0;
    std::string_view text;
};

// The significant lines of a text (blank lines dropped, CR LF taken as LF, surrounding white
// space trimmed); refuses texts and lines beyond the bounds above.
std::vector<Line> SignificantLines(std::string_view text, std::string_view name);

// "KEY = value" (value trimmed, maybe empty); nullopt when the line has no '=' after a key.
struct KeyValue {
    std::string_view key, value;
};
std::optional<KeyValue> SplitKeyValue(std::string_view line);
bool IsComment(std::string_view line);

// An epoch "YYYY-MM-DDThh:mm:ss[.d…][Z]" or "YYYY-DDDThh:mm:ss[.d…][Z]" as seconds of its own
// time scale counted like UtcSeconds; nullopt when it is not one.
std::optional<double> ParseEpoch(std::string_view text);
std::optional<TimeSystem> ParseTimeSystem(std::string_view text);
// Seconds of the time scale to UTC seconds.
UtcSeconds ToUtc(double seconds, TimeSystem system);

// A whole decimal number (optional sign, exponent), finite; nullopt otherwise.
std::optional<double> ParseNumber(std::string_view text);
// White-space separated fields of a line.
std::vector<std::string_view> Fields(std::string_view line);

// Upper-case copy, for values compared without regard to case.
std::string Upper(std::string_view text);
// "1 Jan 2027 00:00:00.00"
std::string FormatUtc(UtcSeconds t);

// "A to B, C to D" of spans, in time order, at most five of them named.
std::string DescribeSpans(std::vector<std::pair<UtcSeconds, UtcSeconds>> spans);

// Where a message's faults are reported.
struct Place {
    std::string_view name;
    [[noreturn]] void Fail(size_t line, const std::string& what) const;
};

// A message's header: its version line first (version_key, one of `versions`; `message` is
// "an orbit" or "an attitude" for the messages), then CREATION_DATE and ORIGINATOR, both
// required, and the optional keys given, up to the first META_START.
struct Header {
    double version;
    size_t meta_start;  // the index of the first META_START line
};
Header ReadHeader(const std::vector<Line>& lines, const Place& place, std::string_view version_key,
                  std::initializer_list<double> versions, std::string_view message,
                  std::initializer_list<std::string_view> optional_keys);

// The frame bias: a vector's components in EME2000 from its components in GCRF.
Vec3 BiasGcrfToEme2000(Vec3 v);
Vec3 BiasEme2000ToGcrf(Vec3 v);

// Interpolation windows: the first of `count` consecutive points of `epochs` centred on t.
size_t WindowStart(const std::vector<UtcSeconds>& epochs, UtcSeconds t, size_t count);
// The Lagrange weights of the points epochs[first … first + count) at t.
void LagrangeWeights(const UtcSeconds* epochs, size_t count, UtcSeconds t, double* weights);

}  // namespace ccsds
}  // namespace orvex
