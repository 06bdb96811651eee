/*
 * Turns the text of a key-value ephemeris message into checked values and supplies the arithmetic
 * for answering from them. SignificantLines cuts the text, ReadHeader runs to the first
 * META_START, a Metadata object reads one block and moves the shared line index to its end, and
 * ReadSegmentTimes takes the declared span from it. NextDataEpoch then dates the data lines in
 * turn, building up a LeapClock that AnsweredSpan needs at the end. Lines, keys and values are
 * views into the caller's text, which must outlive them. The small parsers return nullopt so that
 * their callers can report the fault with its line through Place::Fail.
 */
#include "propagators/ccsds.h"

#include <erfa.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "time/time_text.h"

namespace orvex::ccsds {
namespace {

// '\r' counts as white space, so trimming also drops the CR of a CR LF line end. '\n' is left out
// because SignificantLines splits on it before trimming.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<Line> SignificantLines(std::string_view text, std::string_view name) {
    const Place place{name};
    if (text.size() > kMaxFileBytes) place.Fail(0, "the file is larger than 256 MiB");
    std::vector<Line> lines;
    size_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // Blank lines are counted though they are not kept, so the numbers in messages match those
        // of the file.
        ++number;
        if (number > kMaxLines) place.Fail(number, "the file has more than 8,000,000 lines");
        // The length is measured before trimming, so padding and a CR count towards the limit.
        // Checking before the line is stored keeps the later parsers to bounded input.
        if (end - start > kMaxLineLength)
            place.Fail(number, "the line is longer than 8192 characters");
        const std::string_view line = Trim(text.substr(start, end - start));
        if (!line.empty()) lines.push_back({number, line});
        // When the last line has no newline, end is text.size() and start moves one past it, which
        // ends the loop. A text ending in a newline gives no extra empty line.
        start = end + 1;
    }
    return lines;
}

Header ReadHeader(const std::vector<Line>& lines, const Place& place, std::string_view version_key,
                  std::initializer_list<double> versions, std::string_view message,
                  std::initializer_list<std::string_view> optional_keys) {
    const std::string key(version_key);
    if (lines.empty()) place.Fail(0, "empty file: no " + key + " header");
    const auto kv = SplitKeyValue(lines[0].text);
    if (!kv || kv->key != version_key) {
        place.Fail(lines[0].number, "expected " + key + " first: this is not " +
                                        std::string(message) + " ephemeris message");
    }
    // A version that is not a number leaves this empty and is then refused like an unsupported
    // one. The comparison is between numbers, not texts, so "2.00" matches 2.0.
    const auto version = ParseNumber(kv->value);
    std::string known;
    bool supported = false;
    for (double v : versions) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", v);
        known += (known.empty() ? "" : ", ") + std::string(text);
        supported = supported || (version && *version == v);
    }
    if (!supported) {
        place.Fail(lines[0].number,
                   key + " " + std::string(kv->value) + " is not supported (" + known + " are)");
    }
    bool creation = false, originator = false;
    size_t i = 1;
    // Starts after the version line, which is already checked, and stops on META_START without
    // consuming it, because the Metadata constructor expects its index to point there.
    for (; i < lines.size() && lines[i].text != "META_START"; ++i) {
        const Line& line = lines[i];
        if (IsComment(line.text)) continue;
        const auto h = SplitKeyValue(line.text);
        if (!h) place.Fail(line.number, "expected KEY = value in the header");
        if (h->key == "CREATION_DATE") {
            if (!ParseEpoch(h->value)) {
                place.Fail(line.number,
                           "CREATION_DATE '" + std::string(h->value) + "' is not a time");
            }
            creation = true;
        } else if (h->key == "ORIGINATOR") {
            originator = true;
        } else if (std::find(optional_keys.begin(), optional_keys.end(), h->key) ==
                   optional_keys.end()) {
            place.Fail(line.number, "unknown key " + std::string(h->key) + " in the header");
        }
    }
    // A missing key has no line of its own, so it is reported at META_START, or at the last line
    // when there is none. lines is not empty here, so back() is valid.
    const size_t at = i < lines.size() ? lines[i].number : lines.back().number;
    if (!creation) place.Fail(at, "missing CREATION_DATE in the header");
    if (!originator) place.Fail(at, "missing ORIGINATOR in the header");
    if (i == lines.size()) place.Fail(at, "no META_START: the file has no segments");
    return {*version, i};
}

// Splits at the first '=', so a value may hold more of them: "A = b=c" gives key "A" and value
// "b=c". A key with a space or punctuation inside is refused, which keeps free text containing '='
// from passing as a key line.
std::optional<KeyValue> SplitKeyValue(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    for (char c : key) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
        if (!ok) return std::nullopt;
    }
    return KeyValue{key, Trim(line.substr(eq + 1))};
}

// The word must end the line or be followed by white space, so a key such as COMMENTS is not taken
// for a comment. substr shortens itself on lines shorter than the word.
bool IsComment(std::string_view line) {
    constexpr std::string_view kWord = "COMMENT";
    return line.substr(0, kWord.size()) == kWord &&
           (line.size() == kWord.size() || IsSpace(line[kWord.size()]));
}

// Epochs: day of year allowed, a leap second allowed, any four-digit year.
constexpr IsoDateRules kEpochRules{
    .day_of_year = true, .two_digit_clock = true, .last_second = 60, .date_text_years = false};

// The calendar fields are read under kEpochRules, while the seconds stay text until from_chars
// turns them into a double with their fraction. Both error tests matter: from_chars succeeds on a
// valid beginning, so the end pointer shows whether the whole field was used.
std::optional<double> ParseEpoch(std::string_view text) {
    IsoDateFields f;
    if (!ReadIsoDateFields(text, kEpochRules, f).empty()) return std::nullopt;
    double seconds = 0;
    const auto [end, ec] =
        std::from_chars(f.seconds.data(), f.seconds.data() + f.seconds.size(), seconds);
    if (ec != std::errc() || end != f.seconds.data() + f.seconds.size()) return std::nullopt;
    return UtcFromCalendar(f.year, f.month, f.day, static_cast<int>(f.hour),
                           static_cast<int>(f.minute), seconds);
}

std::optional<TimeSystem> ParseTimeSystem(std::string_view text) {
    const std::string upper = Upper(text);
    if (upper == "UTC") return TimeSystem::Utc;
    if (upper == "TAI") return TimeSystem::Tai;
    if (upper == "TT") return TimeSystem::Tt;
    if (upper == "GPS") return TimeSystem::Gps;
    return std::nullopt;
}

// The fixed offsets of TT and GPS time from TAI, s.
constexpr double kTtMinusTai = 32.184;
constexpr double kTaiMinusGps = 19.0;

// The other scales go through TAI, from which UTC is found with the leap seconds. For example, 100
// s of TT is 67.816 s of TAI, and 100 s of GPS time is 119 s of TAI.
UtcSeconds ToUtc(double seconds, TimeSystem system) {
    double tai = seconds;
    switch (system) {
        case TimeSystem::Utc:
            return seconds;
        case TimeSystem::Tai:
            break;
        case TimeSystem::Tt:
            tai = seconds - kTtMinusTai;
            break;
        case TimeSystem::Gps:
            tai = seconds + kTaiMinusGps;
            break;
    }
    double tai1 = 0, tai2 = 0;
    // Used here on a TAI count, to split it into the two-part Julian date that UtcFromTai takes.
    UtcToJulian(tai, tai1, tai2);
    return UtcFromTai(tai1, tai2, 9).value_or(seconds);
}

std::optional<double> ParseNumber(std::string_view text) {
    // std::from_chars does not accept a leading '+', so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    // Only the decimal forms: no "inf", "nan" or hexadecimal.
    for (char c : text) {
        if (!IsDigit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The character test above still lets through texts such as "1.5-2", where from_chars stops
    // early at the second sign; comparing the end pointer refuses them. A value beyond the range
    // of a double, such as 1e999, fails through ec.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string FormatUtc(UtcSeconds t) {
    if (std::isfinite(t) && t >= kEarliestDateText && t < kEndOfDateTexts) return FormatUtcgText(t);
    // Beyond the years date texts are written for (or not a number): plain seconds.
    char text[64];
    std::snprintf(text, sizeof text, "%g s from 1 Jan 2000 12:00:00", t);
    return text;
}

// Takes the spans by value because it sorts them. With seven spans it names the first five and
// ends with " and 2 more spans".
std::string DescribeSpans(std::vector<std::pair<UtcSeconds, UtcSeconds>> spans) {
    std::sort(spans.begin(), spans.end());
    std::string text;
    size_t shown = 0;
    for (const auto& [a, b] : spans) {
        if (shown == 5) {
            text += " and " + std::to_string(spans.size() - shown) + " more spans";
            break;
        }
        if (shown++) text += ", ";
        text += FormatUtc(a) + " to " + FormatUtc(b);
    }
    return text;
}

void Place::Fail(size_t line, const std::string& what) const {
    if (line == 0) throw InputError(std::string(name) + ": " + what);
    throw InputError(std::string(name) + ":" + std::to_string(line) + ": " + what);
}

Metadata::Metadata(const std::vector<Line>& lines, size_t& i, const Place& place,
                   const MetadataRules& rules, size_t segments_read)
    : place_(place), rules_(rules), meta_line_(lines[i].number) {
    // lines[i] is META_START.
    if (segments_read == kMaxSegments) place.Fail(meta_line_, "more than 10,000 segments");
    for (++i;; ++i) {
        if (i == lines.size()) {
            place.Fail(meta_line_, "missing META_STOP for the META_START of this line");
        }
        const Line& line = lines[i];
        if (line.text == "META_STOP") break;
        if (IsComment(line.text)) continue;
        const auto kv = SplitKeyValue(line.text);
        // A line that is not KEY = value is taken as a sign that the block was never closed, hence
        // the message about META_STOP.
        if (!kv) place.Fail(line.number, "missing META_STOP before this line");
        if (std::find(rules.keys.begin(), rules.keys.end(), kv->key) == rules.keys.end()) {
            place.Fail(line.number, "unknown key " + std::string(kv->key));
        }
        if (!keys_.emplace(kv->key, Entry{kv->value, line.number}).second) {
            place.Fail(line.number, std::string(kv->key) + " is given twice");
        }
    }
    stop_line_ = lines[i].number;
}

// The pointer leads into this object's map and is valid as long as the object is. The map is
// filled in the constructor and not changed by the lookups.
const Metadata::Entry* Metadata::Find(std::string_view key) const {
    const auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : &it->second;
}

const Metadata::Entry* Metadata::Optional(std::string_view key) const {
    const Entry* e = Find(key);
    if (rules_.optional_needs_value && e && e->value.empty()) {
        place_.Fail(e->line, std::string(key) + " has no value");
    }
    return e;
}

const Metadata::Entry& Metadata::Required(std::string_view key) const {
    const Entry* e = Find(key);
    if (!e) place_.Fail(stop_line_, "missing " + std::string(key) + " in the segment's metadata");
    if (e->value.empty()) place_.Fail(e->line, std::string(key) + " has no value");
    return *e;
}

double Metadata::Epoch(const Entry& e, std::string_view key) const {
    const auto t = ParseEpoch(e.value);
    if (!t) place_.Fail(e.line, std::string(key) + " '" + std::string(e.value) + "' is not a time");
    return *t;
}

// START_TIME and STOP_TIME are required and must be in order even when usable times replace them.
// Either usable time may be given alone, and the other end then stays as declared, so the order is
// checked again: a span of 0 to 100 with a usable start of 120 is refused.
SegmentTimes ReadSegmentTimes(const Metadata& meta) {
    const Metadata::Entry& ts = meta.Required("TIME_SYSTEM");
    const auto system = ParseTimeSystem(ts.value);
    if (!system) {
        meta.Where().Fail(ts.line, "TIME_SYSTEM " + std::string(ts.value) +
                                       " is not supported (UTC, TAI, TT, GPS are)");
    }
    SegmentTimes times;
    times.system = *system;
    times.start = meta.Epoch(meta.Required("START_TIME"), "START_TIME");
    times.stop = meta.Epoch(meta.Required("STOP_TIME"), "STOP_TIME");
    if (times.stop < times.start) {
        meta.Where().Fail(meta.Find("STOP_TIME")->line, "STOP_TIME is before START_TIME");
    }
    const Metadata::Entry* ustart = meta.Optional("USEABLE_START_TIME");
    const Metadata::Entry* ustop = meta.Optional("USEABLE_STOP_TIME");
    if (ustart) times.start = meta.Epoch(*ustart, "USEABLE_START_TIME");
    if (ustop) times.stop = meta.Epoch(*ustop, "USEABLE_STOP_TIME");
    if (times.stop < times.start) {
        // When USEABLE_STOP_TIME is absent, ustart cannot be null here: with neither key given the
        // times are unchanged and have already passed the first order check.
        meta.Where().Fail(ustop ? ustop->line : ustart->line,
                          "USEABLE_STOP_TIME is before USEABLE_START_TIME");
    }
    return times;
}

// The block must hold OBJECT_NAME, since the result of Find is used without a null test; callers
// should take name from that entry.
void CheckSameObject(const Metadata& meta, const std::string& name, const std::string& first,
                     std::string_view subject) {
    if (name == first) return;
    meta.Where().Fail(meta.Find("OBJECT_NAME")->line,
                      "OBJECT_NAME " + name + " differs from the first segment's " + first +
                          ": a file is read as the " + std::string(subject) + " of one object");
}

// The whole value must be one integer, so "7.0", "+7" and "33" are all refused. A number too large
// for int fails through ec.
int ReadDegree(const Metadata& meta, const Metadata::Entry& e) {
    int degree = 0;
    const auto [end, ec] = std::from_chars(e.value.data(), e.value.data() + e.value.size(), degree);
    if (ec != std::errc() || end != e.value.data() + e.value.size() || degree < 1 ||
        degree > kMaxDegree) {
        meta.Where().Fail(e.line, "INTERPOLATION_DEGREE '" + std::string(e.value) +
                                      "' is not a whole number from 1 to 32");
    }
    return degree;
}

bool IsItrfName(std::string_view upper_name) {
    static constexpr std::string_view kNames[] = {"ITRF",     "ITRF-93",  "ITRF-97",  "ITRF93",
                                                  "ITRF97",   "ITRF2000", "ITRF2005", "ITRF2008",
                                                  "ITRF2014", "ITRF2020", "ITRF-2000"};
    return std::find(std::begin(kNames), std::end(kNames), upper_name) != std::end(kNames);
}

// With a base of 36 and 37 leap seconds in force at t, the result is t + 1, matching how
// NextDataEpoch moved the epochs after the leap. Without a passed leap second the clock is plain
// UTC.
UtcSeconds LeapClock::At(UtcSeconds t) const {
    return counts ? t + (LeapSecondsAt(t) - base) : t;
}

// The caller must append the returned time to epochs before the next call, because an empty epochs
// marks the first line: it sets the clock's base and skips the order test. UTC and the other
// scales take separate paths, and the latter leave the clock untouched.
UtcSeconds NextDataEpoch(const Place& place, const Line& line, std::string_view field, double epoch,
                         TimeSystem system, double& last_epoch,
                         const std::vector<UtcSeconds>& epochs, LeapClock& clock) {
    if (system == TimeSystem::Utc) {
        // TAI - UTC of the day as written: 23:59:60 is the last second of its own day.
        IsoDateFields f;
        ReadIsoDateFields(field, kEpochRules, f);
        const int leaps = LeapSecondsOn(f.year, f.month, f.day);
        if (epochs.empty()) clock.base = leaps;
        // With a base of 36, an epoch on a day with 37 is moved 1 s later. That opens a one-second
        // gap at midnight for 23:59:60, so the epochs still rise strictly.
        const UtcSeconds on_clock = epoch + (leaps - clock.base);
        // Equal epochs are refused as well, since LagrangeWeights divides by their differences.
        if (!epochs.empty() && !(on_clock > last_epoch)) {
            place.Fail(line.number,
                       "epoch " + std::string(field) + " is not after the previous data line's");
        }
        clock.last = leaps;
        // Once set it stays set for the segment, so that queries keep going through LeapClock::At.
        clock.counts = clock.counts || leaps != clock.base;
        last_epoch = on_clock;
        return on_clock;
    }
    if (!epochs.empty() && !(epoch > last_epoch)) {
        place.Fail(line.number,
                   "epoch " + std::string(field) + " is not after the previous data line's");
    }
    const UtcSeconds utc = ToUtc(epoch, system);
    // UTC can repeat a second around a leap, so two epochs that rise in TAI, TT or GPS time may
    // still not rise in UTC. The stored times must, because WindowStart searches them as a sorted
    // list.
    if (!epochs.empty() && !(utc > epochs.back())) {
        place.Fail(line.number, "epoch " + std::string(field) +
                                    " falls in a leap second: it is not after the previous "
                                    "data line's in UTC");
    }
    last_epoch = epoch;
    return utc;
}

std::pair<UtcSeconds, UtcSeconds> AnsweredSpan(const Metadata& meta, const SegmentTimes& times,
                                               const std::vector<UtcSeconds>& epochs,
                                               const LeapClock& clock) {
    const UtcSeconds start = ToUtc(times.start, times.system);
    const UtcSeconds stop = ToUtc(times.stop, times.system);
    const UtcSeconds first = epochs.front();
    // The last epoch may carry counted leap seconds, which are taken off so that it compares with
    // the declared stop in UTC. The first needs no such step, as base belongs to its own day. For
    // the other scales both counts stay equal and nothing is subtracted.
    const UtcSeconds last = epochs.back() - (clock.last - clock.base);  // back to UTC
    const std::pair<UtcSeconds, UtcSeconds> span{std::max(start, first), std::min(stop, last)};
    // A span of a single instant is allowed, such as a segment with one data line inside its
    // declared span.
    if (span.first > span.second) {
        meta.Where().Fail(meta.MetaLine(), "the segment begun here has data from " +
                                               FormatUtc(first) + " to " + FormatUtc(last) +
                                               ", outside its usable span " + FormatUtc(start) +
                                               " to " + FormatUtc(stop));
    }
    return span;
}

namespace {
// The IAU 2006 frame bias matrix: EME2000 components from GCRF components.
struct FrameBias {
    double rb[3][3];
    FrameBias() {
        double rp[3][3], rbp[3][3];
        // eraBp06 also fills the precession and the combined matrix, which are not used here; the
        // bias alone is kept.
        eraBp06(kJ2000Jd, 0.0, rb, rp, rbp);
    }
};
const FrameBias& Bias() {
    // Built on first use and then shared. C++ guarantees that a local static is initialised once
    // even when several threads arrive together.
    static const FrameBias bias;
    return bias;
}
}  // namespace

Vec3 BiasGcrfToEme2000(Vec3 v) {
    const auto& m = Bias().rb;
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Uses the matrix with rows and columns exchanged: the transpose of a rotation is its inverse, so
// this undoes BiasGcrfToEme2000 up to rounding.
Vec3 BiasEme2000ToGcrf(Vec3 v) {
    const auto& m = Bias().rb;
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

// Needs sorted epochs. With 10 points, t between points 4 and 5 and a count of 4, two points are
// wanted up to t, so the window starts at 3 and covers 3 to 6. An odd count puts the extra point
// on the earlier side. When count reaches the number of points the answer is 0, and the caller
// must not read more points than there are.
size_t WindowStart(const std::vector<UtcSeconds>& epochs, UtcSeconds t, size_t count) {
    const size_t n = epochs.size();
    if (count >= n) return 0;
    // The last point at or before t, then as many points before it as after.
    const auto after = std::upper_bound(epochs.begin(), epochs.end(), t);
    const size_t last_before =
        after == epochs.begin() ? 0 : static_cast<size_t>(after - epochs.begin()) - 1;
    const size_t before = (count + 1) / 2;
    // Compared before subtracting because size_t would wrap below zero when t lies near the first
    // point.
    const size_t start = last_before + 1 >= before ? last_before + 1 - before : 0;
    // Near the end the window is pushed back to stay inside the data: with 10 points, a count of 4
    // and t after point 8, the start moves from 7 to 6.
    return std::min(start, n - count);
}

// Each weight is the product that equals 1 at its own epoch and 0 at the others, so a sample is
// returned exactly at its own time. For epochs 0 and 10 and t = 4 the weights are 0.6 and 0.4. The
// epochs must be distinct, and weights must have room for count values.
void LagrangeWeights(const UtcSeconds* epochs, size_t count, UtcSeconds t, double* weights) {
    for (size_t i = 0; i < count; ++i) {
        double w = 1.0;
        for (size_t j = 0; j < count; ++j) {
            if (j != i) w *= (t - epochs[j]) / (epochs[i] - epochs[j]);
        }
        weights[i] = w;
    }
}

}  // namespace orvex::ccsds
