#pragma once
// The CCSDS key-value message form the orbit (OEM) and attitude (AEM) ephemeris readers share:
// significant lines, "KEY = value" lines, the header, each segment's metadata block with its
// time system and span, the data lines' epochs, and the interpolation both answer with. Every
// fault is an InputError "<name>:<line>: <what>".
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/types.h"

namespace orvex::ccsds {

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

// How a message's metadata blocks are read: the keys they may hold, and whether an optional
// key given without a value is refused.
struct MetadataRules {
    std::span<const std::string_view> keys;
    bool optional_needs_value = false;
};

// One segment's metadata block: its keys, each with its value and line.
class Metadata {
  public:
    struct Entry {
        std::string_view value;
        size_t line = 0;
    };

    // Reads the block whose META_START is lines[i], the file's segments_read + 1st segment;
    // leaves i on its META_STOP. Refuses unknown keys, a key given twice, a block without its
    // META_STOP and more than kMaxSegments segments.
    Metadata(const std::vector<Line>& lines, size_t& i, const Place& place,
             const MetadataRules& rules, size_t segments_read);

    // The key as given (maybe without a value), or null.
    const Entry* Find(std::string_view key) const;
    // The same, refusing an empty value when the rules say so.
    const Entry* Optional(std::string_view key) const;
    // The key with a value; refuses a missing key (at META_STOP) or an empty value.
    const Entry& Required(std::string_view key) const;
    // The entry's epoch in the file's time scale; refuses a value that is not one.
    double Epoch(const Entry& e, std::string_view key) const;

    const Place& Where() const { return place_; }
    size_t MetaLine() const { return meta_line_; }
    size_t StopLine() const { return stop_line_; }

  private:
    const Place& place_;
    MetadataRules rules_;
    size_t meta_line_ = 0, stop_line_ = 0;
    std::map<std::string_view, Entry> keys_;
};

// A segment's time system and the span it declares (in that time system): START_TIME to
// STOP_TIME, narrowed to USEABLE_START_TIME … USEABLE_STOP_TIME when given.
struct SegmentTimes {
    TimeSystem system = TimeSystem::Utc;
    double start = 0, stop = 0;
};
SegmentTimes ReadSegmentTimes(const Metadata& meta);

// OBJECT_NAME of a later segment must be the first segment's (`subject`: "ephemeris" or
// "attitude", for the message).
void CheckSameObject(const Metadata& meta, const std::string& name, const std::string& first,
                     std::string_view subject);
// INTERPOLATION_DEGREE: a whole number from 1 to kMaxDegree.
int ReadDegree(const Metadata& meta, const Metadata::Entry& e);
// ITRF and its realisations, by their upper-case names.
bool IsItrfName(std::string_view upper_name);

// The clock of a segment's epochs. A UTC file's epochs count the leap seconds they pass
// (23:59:60 comes after 23:59:59 and before the next day's 00:00:00), so a segment holding a
// leap second runs on UTC plus the leap seconds since its first epoch.
struct LeapClock {
    int base = 0;         // TAI - UTC on the day of the first epoch
    int last = 0;         // the same on the day of the last epoch read
    bool counts = false;  // the epochs passed a leap second: query times go through At
    UtcSeconds At(UtcSeconds t) const;  // a UTC instant on this clock
};

// The time of a data line's epoch (fields[0], `epoch` in the file's time scale) on the
// segment's clock: UTC, leap seconds counted for a UTC file. It must come after the previous
// line's `last_epoch` in the file's scale and, for other scales, in UTC (`epochs`, those read
// so far); `last_epoch` and `clock` move on to it.
UtcSeconds NextDataEpoch(const Place& place, const Line& line, std::string_view field, double epoch,
                         TimeSystem system, double& last_epoch,
                         const std::vector<UtcSeconds>& epochs, LeapClock& clock);

// The span a segment answers in: its declared span no further than its data reach (epochs,
// sorted, not empty, on `clock`); refuses data all outside the declared span.
std::pair<UtcSeconds, UtcSeconds> AnsweredSpan(const Metadata& meta, const SegmentTimes& times,
                                               const std::vector<UtcSeconds>& epochs,
                                               const LeapClock& clock);

// The spans segments (anything with start and stop) answer in, and their first start and last
// stop.
template <class Segment>
std::vector<std::pair<UtcSeconds, UtcSeconds>> SpansOf(const std::vector<Segment>& segments) {
    std::vector<std::pair<UtcSeconds, UtcSeconds>> spans;
    for (const auto& s : segments) spans.emplace_back(s.start, s.stop);
    return spans;
}
template <class Segment>
std::pair<UtcSeconds, UtcSeconds> OverallSpan(const std::vector<Segment>& segments) {
    std::pair<UtcSeconds, UtcSeconds> span{segments.front().start, segments.front().stop};
    for (const auto& s : segments) {
        span.first = std::min(span.first, s.start);
        span.second = std::max(span.second, s.stop);
    }
    return span;
}

// The frame bias: a vector's components in EME2000 from its components in GCRF.
Vec3 BiasGcrfToEme2000(Vec3 v);
Vec3 BiasEme2000ToGcrf(Vec3 v);

// Interpolation windows: the first of `count` consecutive points of `epochs` centred on t.
size_t WindowStart(const std::vector<UtcSeconds>& epochs, UtcSeconds t, size_t count);
// The Lagrange weights of the points epochs[first … first + count) at t.
void LagrangeWeights(const UtcSeconds* epochs, size_t count, UtcSeconds t, double* weights);

}  // namespace orvex::ccsds
