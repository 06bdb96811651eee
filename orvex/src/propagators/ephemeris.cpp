#include "propagators/ephemeris.h"

#include <erfa.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "time/time_text.h"

namespace orvex {
namespace ccsds {
namespace {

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

// The value of `count` digits at text[at…], or -1 when they are not all digits.
int Digits(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeapYear(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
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
        ++number;
        if (number > kMaxLines) place.Fail(number, "the file has more than 8,000,000 lines");
        if (end - start > kMaxLineLength)
            place.Fail(number, "the line is longer than 8192 characters");
        const std::string_view line = Trim(text.substr(start, end - start));
        if (!line.empty()) lines.push_back({number, line});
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
    const size_t at = i < lines.size() ? lines[i].number : lines.back().number;
    if (!creation) place.Fail(at, "missing CREATION_DATE in the header");
    if (!originator) place.Fail(at, "missing ORIGINATOR in the header");
    if (i == lines.size()) place.Fail(at, "no META_START: the file has no segments");
    return {*version, i};
}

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

bool IsComment(std::string_view line) {
    constexpr std::string_view kWord = "COMMENT";
    return line.substr(0, kWord.size()) == kWord &&
           (line.size() == kWord.size() || IsSpace(line[kWord.size()]));
}

std::optional<double> ParseEpoch(std::string_view text) {
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    const int year = Digits(text, 0, 4);
    if (year < 0 || text.size() < 5 || text[4] != '-') return std::nullopt;
    unsigned month = 0, day = 0;
    size_t at = 0;
    if (text.size() > 7 && text[7] == '-') {  // YYYY-MM-DD
        const int m = Digits(text, 5, 2), d = Digits(text, 8, 2);
        if (m < 1 || m > 12 || d < 1) return std::nullopt;
        month = static_cast<unsigned>(m);
        day = static_cast<unsigned>(d);
        const CivilDate back = CivilFromDays(DaysFromCivil(year, month, day));
        if (back.month != month || back.day != day) return std::nullopt;
        at = 10;
    } else {  // YYYY-DDD
        const int doy = Digits(text, 5, 3);
        if (doy < 1 || doy > (IsLeapYear(year) ? 366 : 365)) return std::nullopt;
        const CivilDate date = CivilFromDays(DaysFromCivil(year, 1, 1) + doy - 1);
        month = date.month;
        day = date.day;
        at = 8;
    }
    if (text.size() < at + 9 || (text[at] != 'T' && text[at] != 't') || text[at + 3] != ':' ||
        text[at + 6] != ':') {
        return std::nullopt;
    }
    const int hour = Digits(text, at + 1, 2), minute = Digits(text, at + 4, 2);
    const int whole_seconds = Digits(text, at + 7, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || whole_seconds < 0 ||
        whole_seconds > 60) {
        return std::nullopt;
    }
    const std::string_view seconds_text = text.substr(at + 7);
    if (seconds_text.size() > 2) {
        if (seconds_text[2] != '.' || seconds_text.size() == 3) return std::nullopt;
        for (char c : seconds_text.substr(3)) {
            if (!IsDigit(c)) return std::nullopt;
        }
    }
    double seconds = 0;
    const auto [end, ec] =
        std::from_chars(seconds_text.data(), seconds_text.data() + seconds_text.size(), seconds);
    if (ec != std::errc() || end != seconds_text.data() + seconds_text.size()) return std::nullopt;
    return UtcFromCalendar(year, month, day, hour, minute, seconds);
}

std::optional<TimeSystem> ParseTimeSystem(std::string_view text) {
    const std::string upper = Upper(text);
    if (upper == "UTC") return TimeSystem::Utc;
    if (upper == "TAI") return TimeSystem::Tai;
    if (upper == "TT") return TimeSystem::Tt;
    if (upper == "GPS") return TimeSystem::Gps;
    return std::nullopt;
}

UtcSeconds ToUtc(double seconds, TimeSystem system) {
    double tai = seconds;
    switch (system) {
        case TimeSystem::Utc:
            return seconds;
        case TimeSystem::Tai:
            break;
        case TimeSystem::Tt:
            tai = seconds - 32.184;
            break;
        case TimeSystem::Gps:
            tai = seconds + 19.0;
            break;
    }
    double tai1 = 0, tai2 = 0, utc1 = 0, utc2 = 0;
    UtcToJulian(tai, tai1, tai2);
    // ERFA's UTC dates stretch a leap second's day to 86,401 s; the calendar form below
    // undoes that, and an instant inside a leap second lands on the next day's start.
    if (eraTaiutc(tai1, tai2, &utc1, &utc2) < 0) return seconds;
    int year = 0, month = 0, day = 0;
    int hmsf[4] = {0, 0, 0, 0};
    if (eraD2dtf("UTC", 9, utc1, utc2, &year, &month, &day, hmsf) < 0) return seconds;
    return UtcFromCalendar(year, static_cast<unsigned>(month), static_cast<unsigned>(day), hmsf[0],
                           hmsf[1], hmsf[2] + hmsf[3] * 1e-9);
}

std::optional<double> ParseNumber(std::string_view text) {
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

namespace {
// The IAU 2006 frame bias matrix: EME2000 components from GCRF components.
struct FrameBias {
    double rb[3][3];
    FrameBias() {
        double rp[3][3], rbp[3][3];
        eraBp06(kJ2000Jd, 0.0, rb, rp, rbp);
    }
};
const FrameBias& Bias() {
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

Vec3 BiasEme2000ToGcrf(Vec3 v) {
    const auto& m = Bias().rb;
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

size_t WindowStart(const std::vector<UtcSeconds>& epochs, UtcSeconds t, size_t count) {
    const size_t n = epochs.size();
    if (count >= n) return 0;
    // The last point at or before t, then as many points before it as after.
    const auto after = std::upper_bound(epochs.begin(), epochs.end(), t);
    const size_t last_before =
        after == epochs.begin() ? 0 : static_cast<size_t>(after - epochs.begin()) - 1;
    const size_t before = (count + 1) / 2;
    const size_t start = last_before + 1 >= before ? last_before + 1 - before : 0;
    return std::min(start, n - count);
}

void LagrangeWeights(const UtcSeconds* epochs, size_t count, UtcSeconds t, double* weights) {
    for (size_t i = 0; i < count; ++i) {
        double w = 1.0;
        for (size_t j = 0; j < count; ++j) {
            if (j != i) w *= (t - epochs[j]) / (epochs[i] - epochs[j]);
        }
        weights[i] = w;
    }
}

}  // namespace ccsds

// ---------------------------------------------------------------------------------------------
// The orbit ephemeris

namespace {

using ccsds::Line;
using ccsds::Place;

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
    const size_t points = std::min(s.epochs.size(), std::max<size_t>(2, (s.degree + 2) / 2));
    const size_t first = ccsds::WindowStart(s.epochs, t, points);
    const size_t nodes = 2 * points;
    constexpr size_t kMaxNodes = 2 * (ccsds::kMaxDegree + 2);
    double z[kMaxNodes];
    double c[3][kMaxNodes];
    const UtcSeconds t0 = s.epochs[first];
    for (size_t k = 0; k < points; ++k) {
        const State& st = s.states[first + k];
        z[2 * k] = z[2 * k + 1] = s.epochs[first + k] - t0;
        const double p[3] = {st.position.x, st.position.y, st.position.z};
        for (int axis = 0; axis < 3; ++axis) c[axis][2 * k] = c[axis][2 * k + 1] = p[axis];
    }
    for (int axis = 0; axis < 3; ++axis) {
        double* q = c[axis];
        for (size_t i = nodes - 1; i >= 1; --i) {
            if (i % 2 == 1) {
                const Vec3 v = s.states[first + i / 2].velocity;
                q[i] = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
            } else {
                q[i] = (q[i] - q[i - 1]) / (z[i] - z[i - 1]);
            }
        }
        for (size_t j = 2; j < nodes; ++j) {
            for (size_t i = nodes - 1; i >= j; --i) q[i] = (q[i] - q[i - 1]) / (z[i] - z[i - j]);
        }
    }
    const double x = t - t0;
    double value[3], slope[3];
    for (int axis = 0; axis < 3; ++axis) {
        double p = c[axis][nodes - 1], dp = 0;
        for (size_t k = nodes - 1; k-- > 0;) {
            dp = dp * (x - z[k]) + p;
            p = p * (x - z[k]) + c[axis][k];
        }
        value[axis] = p;
        slope[axis] = dp;
    }
    return {{value[0], value[1], value[2]}, {slope[0], slope[1], slope[2]}};
}

std::string Coverage(const std::vector<OrbitEphemeris::Segment>& segments) {
    std::vector<std::pair<UtcSeconds, UtcSeconds>> spans;
    for (const auto& s : segments) spans.emplace_back(s.start, s.stop);
    return ccsds::DescribeSpans(std::move(spans));
}

// The metadata keys of a segment and the lines they are on.
struct Entry {
    std::string_view value;
    size_t line = 0;
};
using Keys = std::map<std::string_view, Entry>;

const Entry* Find(const Keys& keys, std::string_view key) {
    const auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

bool IsItrfName(const std::string& frame) {
    static constexpr std::string_view kNames[] = {"ITRF",     "ITRF-93",  "ITRF-97",  "ITRF93",
                                                  "ITRF97",   "ITRF2000", "ITRF2005", "ITRF2008",
                                                  "ITRF2014", "ITRF2020", "ITRF-2000"};
    return std::find(std::begin(kNames), std::end(kNames), frame) != std::end(kNames);
}

struct SegmentReader {
    SegmentReader(const Place& where, size_t line) : place(where), meta_line(line) {}

    const Place& place;
    size_t meta_line;
    Keys keys;
    std::string object_name;
    Frame frame = Frame::Gcrf;
    bool from_eme2000 = false;
    ccsds::TimeSystem time_system = ccsds::TimeSystem::Utc;
    std::optional<double> declared_start, declared_stop;
    OrbitEphemeris::Segment segment;
    double last_epoch = 0;  // in the file's time scale

    double Epoch(const Entry& e, std::string_view key) const {
        const auto t = ccsds::ParseEpoch(e.value);
        if (!t)
            place.Fail(e.line, std::string(key) + " '" + std::string(e.value) + "' is not a time");
        return *t;
    }

    const Entry& Required(std::string_view key, size_t stop_line) const {
        const Entry* e = Find(keys, key);
        if (!e) place.Fail(stop_line, "missing " + std::string(key) + " in the segment's metadata");
        if (e->value.empty()) place.Fail(e->line, std::string(key) + " has no value");
        return *e;
    }

    // Checks the metadata at META_STOP and sets up the segment.
    void Close(size_t stop_line) {
        object_name = std::string(Required("OBJECT_NAME", stop_line).value);
        Required("OBJECT_ID", stop_line);
        const Entry& center = Required("CENTER_NAME", stop_line);
        if (ccsds::Upper(center.value) != "EARTH") {
            place.Fail(center.line,
                       "CENTER_NAME " + std::string(center.value) +
                           " is not supported: only Earth-centred ephemerides are read");
        }
        const Entry& ref = Required("REF_FRAME", stop_line);
        const std::string frame_name = ccsds::Upper(ref.value);
        if (frame_name == "EME2000") {
            frame = Frame::Gcrf;
            from_eme2000 = true;
        } else if (frame_name == "GCRF" || frame_name == "ICRF") {
            frame = Frame::Gcrf;
        } else if (IsItrfName(frame_name)) {
            frame = Frame::Itrf;
        } else if (frame_name == "TEME") {
            frame = Frame::Teme;
        } else {
            place.Fail(ref.line, "REF_FRAME " + std::string(ref.value) +
                                     " is not supported (EME2000, GCRF, ICRF, ITRF, TEME are)");
        }
        if (const Entry* e = Find(keys, "REF_FRAME_EPOCH")) Epoch(*e, "REF_FRAME_EPOCH");
        const Entry& ts = Required("TIME_SYSTEM", stop_line);
        const auto system = ccsds::ParseTimeSystem(ts.value);
        if (!system) {
            place.Fail(ts.line, "TIME_SYSTEM " + std::string(ts.value) +
                                    " is not supported (UTC, TAI, TT, GPS are)");
        }
        time_system = *system;
        const double start = Epoch(Required("START_TIME", stop_line), "START_TIME");
        const double stop = Epoch(Required("STOP_TIME", stop_line), "STOP_TIME");
        if (stop < start)
            place.Fail(Find(keys, "STOP_TIME")->line, "STOP_TIME is before START_TIME");
        declared_start = start;
        declared_stop = stop;
        const Entry* ustart = Find(keys, "USEABLE_START_TIME");
        const Entry* ustop = Find(keys, "USEABLE_STOP_TIME");
        if (ustart) declared_start = Epoch(*ustart, "USEABLE_START_TIME");
        if (ustop) declared_stop = Epoch(*ustop, "USEABLE_STOP_TIME");
        if (*declared_stop < *declared_start) {
            place.Fail(ustop ? ustop->line : ustart->line,
                       "USEABLE_STOP_TIME is before USEABLE_START_TIME");
        }

        std::string method = "LAGRANGE";
        if (const Entry* e = Find(keys, "INTERPOLATION")) method = ccsds::Upper(e->value);
        if (method == "LAGRANGE") {
            segment.method = OrbitEphemeris::Segment::Method::Lagrange;
        } else if (method == "HERMITE") {
            segment.method = OrbitEphemeris::Segment::Method::Hermite;
        } else if (method == "LINEAR") {
            segment.method = OrbitEphemeris::Segment::Method::Lagrange;
        } else {
            const Entry* e = Find(keys, "INTERPOLATION");
            place.Fail(e->line, "INTERPOLATION " + std::string(e->value) +
                                    " is not supported (LAGRANGE, HERMITE, LINEAR are)");
        }
        segment.degree = 7;
        if (const Entry* e = Find(keys, "INTERPOLATION_DEGREE")) {
            int degree = 0;
            const auto [end, ec] =
                std::from_chars(e->value.data(), e->value.data() + e->value.size(), degree);
            if (ec != std::errc() || end != e->value.data() + e->value.size() || degree < 1 ||
                degree > ccsds::kMaxDegree) {
                place.Fail(e->line, "INTERPOLATION_DEGREE '" + std::string(e->value) +
                                        "' is not a whole number from 1 to 32");
            }
            segment.degree = degree;
        }
        if (method == "LINEAR") segment.degree = 1;
    }

    void AddData(const Line& line) {
        const auto fields = ccsds::Fields(line.text);
        const auto epoch = ccsds::ParseEpoch(fields[0]);
        if (!epoch) {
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
        for (size_t i = 0; i < 9 && i < numbers; ++i) {
            const auto x = ccsds::ParseNumber(fields[i + 1]);
            if (!x) place.Fail(line.number, "bad number '" + std::string(fields[i + 1]) + "'");
            if (i < 6) v[i] = *x;
        }
        if (!segment.epochs.empty() && !(*epoch > last_epoch)) {
            place.Fail(line.number, "epoch " + std::string(fields[0]) +
                                        " is not after the previous data line's");
        }
        const UtcSeconds utc = ccsds::ToUtc(*epoch, time_system);
        if (!segment.epochs.empty() && !(utc > segment.epochs.back())) {
            place.Fail(line.number, "epoch " + std::string(fields[0]) +
                                        " falls in a leap second: it is not after the previous "
                                        "data line's in UTC");
        }
        last_epoch = *epoch;
        State st{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
        if (from_eme2000) {
            st.position = ccsds::BiasEme2000ToGcrf(st.position);
            st.velocity = ccsds::BiasEme2000ToGcrf(st.velocity);
        }
        segment.epochs.push_back(utc);
        segment.states.push_back(st);
    }

    // The segment's span and degree once its data are all read.
    OrbitEphemeris::Segment Finish() {
        if (segment.epochs.empty())
            place.Fail(meta_line, "the segment begun here has no data lines");
        const UtcSeconds start = ccsds::ToUtc(*declared_start, time_system);
        const UtcSeconds stop = ccsds::ToUtc(*declared_stop, time_system);
        segment.start = std::max(start, segment.epochs.front());
        segment.stop = std::min(stop, segment.epochs.back());
        if (segment.start > segment.stop) {
            place.Fail(meta_line, "the segment begun here has data from " +
                                      ccsds::FormatUtc(segment.epochs.front()) + " to " +
                                      ccsds::FormatUtc(segment.epochs.back()) +
                                      ", outside its usable span " + ccsds::FormatUtc(start) +
                                      " to " + ccsds::FormatUtc(stop));
        }
        const int points = static_cast<int>(std::min<size_t>(segment.epochs.size(), 64));
        if (segment.method == OrbitEphemeris::Segment::Method::Lagrange) {
            segment.degree = std::min(segment.degree, points - 1);
        } else {
            segment.degree = std::min(segment.degree, 2 * points - 1);
        }
        return std::move(segment);
    }
};

constexpr std::string_view kMetaKeys[] = {
    "OBJECT_NAME",       "OBJECT_ID",   "CENTER_NAME",   "REF_FRAME",
    "REF_FRAME_EPOCH",   "TIME_SYSTEM", "START_TIME",    "USEABLE_START_TIME",
    "USEABLE_STOP_TIME", "STOP_TIME",   "INTERPOLATION", "INTERPOLATION_DEGREE"};

bool IsMetaKey(std::string_view key) {
    return std::find(std::begin(kMetaKeys), std::end(kMetaKeys), key) != std::end(kMetaKeys);
}

}  // namespace

OrbitEphemeris::OrbitEphemeris(std::string object_name, Frame frame, std::vector<Segment> segments)
    : object_name_(std::move(object_name)), frame_(frame), segments_(std::move(segments)) {
    if (segments_.empty()) throw InputError("an orbit ephemeris needs at least one segment");
    start_ = segments_.front().start;
    stop_ = segments_.front().stop;
    for (const auto& s : segments_) {
        if (s.epochs.empty() || s.epochs.size() != s.states.size()) {
            throw InputError("an ephemeris segment needs as many states as epochs, at least one");
        }
        start_ = std::min(start_, s.start);
        stop_ = std::max(stop_, s.stop);
    }
}

FramedState OrbitEphemeris::StateAt(UtcSeconds t) const {
    for (auto s = segments_.rbegin(); s != segments_.rend(); ++s) {
        if (!(t >= s->start && t <= s->stop)) continue;
        if (s->epochs.size() == 1) return {s->states.front(), frame_};
        const State state =
            s->method == Segment::Method::Hermite ? HermiteState(*s, t) : LagrangeState(*s, t);
        return {state, frame_};
    }
    throw InputError("no ephemeris at " + ccsds::FormatUtc(t) + ": the file covers " +
                     Coverage(segments_));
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
        // lines[i] is META_START.
        if (segments.size() == ccsds::kMaxSegments) {
            place.Fail(lines[i].number, "more than 10,000 segments");
        }
        SegmentReader reader(place, lines[i].number);
        for (++i;; ++i) {
            if (i == lines.size()) {
                place.Fail(reader.meta_line, "missing META_STOP for the META_START of this line");
            }
            const Line& line = lines[i];
            if (line.text == "META_STOP") break;
            if (ccsds::IsComment(line.text)) continue;
            const auto kv = ccsds::SplitKeyValue(line.text);
            if (!kv || line.text == "META_START") {
                place.Fail(line.number, "missing META_STOP before this line");
            }
            if (!IsMetaKey(kv->key)) place.Fail(line.number, "unknown key " + std::string(kv->key));
            if (!reader.keys.emplace(kv->key, Entry{kv->value, line.number}).second) {
                place.Fail(line.number, std::string(kv->key) + " is given twice");
            }
        }
        reader.Close(lines[i].number);
        if (segments.empty()) {
            object_name = reader.object_name;
            frame = reader.frame;
            frame_text = std::string(Find(reader.keys, "REF_FRAME")->value);
        } else if (reader.object_name != object_name) {
            place.Fail(Find(reader.keys, "OBJECT_NAME")->line,
                       "OBJECT_NAME " + reader.object_name + " differs from the first segment's " +
                           object_name + ": a file is read as the ephemeris of one object");
        } else if (reader.frame != frame) {
            place.Fail(Find(reader.keys, "REF_FRAME")->line,
                       "REF_FRAME " + std::string(Find(reader.keys, "REF_FRAME")->value) +
                           " differs from the first segment's " + frame_text +
                           ": a file answers in one frame");
        }
        ++i;

        // Data lines, then perhaps a covariance block, until the next META_START.
        bool covariance_done = false;
        for (; i < lines.size() && lines[i].text != "META_START"; ++i) {
            const Line& line = lines[i];
            if (ccsds::IsComment(line.text)) continue;
            if (line.text == "COVARIANCE_START") {
                if (covariance_done) place.Fail(line.number, "a second covariance block");
                const size_t cov_line = line.number;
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
