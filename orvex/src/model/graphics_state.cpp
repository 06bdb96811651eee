/*
 * Converts the graphics settings to JSON and back, and maps the text of colours and line styles to
 * their numbers. The small readers Flag, Real, Text, Color and List treat a missing key as a
 * default, but send a present value of the wrong type or range to Bad, which throws. The two
 * FromJson functions fill a local object and return it at the end, so a caller never receives
 * half-read settings. Their defaults repeat the member initialisers of the structs, and their keys
 * those of the ToJson functions, so each pair has to change together.
 */
#include "model/graphics_state.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/number_text.h"

namespace orvex {

namespace {

using nlohmann::json;

// `name` is the word ColorName returns; `other_names` are further spellings that are only read.
// The initializer_list does not own its elements: they last as long as kColors because that table
// is initialised directly at namespace scope.
struct ColorEntry {
    int number;
    std::string_view name;
    std::initializer_list<std::string_view> other_names;
};
// The words must be stored as FoldColorName leaves them: lower case, without spaces, '-' or '_',
// and without a final "line". Otherwise no input could match them. The numbers have gaps, and 0
// must stay unused because the settings take it to mean that no colour of their own is set.
const ColorEntry kColors[] = {
    {1, "green", {}},
    {2, "lightblue", {"ltblue"}},
    {3, "lightpurple", {"ltpurple"}},
    {4, "yellow", {}},
    {5, "blue", {}},
    {6, "red", {}},
    {7, "white", {}},
    {8, "lightlightblue", {"ltltblue"}},
    {9, "paleblue", {}},
    {11, "olivegreen", {"olivegrn", "olive"}},
    {15, "pink", {}},
    {20, "darkpurple", {"dkpurple"}},
    {21, "nacho", {}},
    {24, "gray", {"grey", "lightgray", "ltgray", "lightgrey"}},
    {26, "lightyellow", {"ltyellow"}},
};

// The position in this array is the style's number, so reordering the names changes what a number
// given as text means: "3" is DashDot.
constexpr std::string_view kLineStyles[kLineStyleCount] = {"Solid",   "Dashed",   "Dotted",
                                                           "DashDot", "LongDash", "DashDotDot"};

// "Light Blue", "light-blue", "LtBlueLine" all become "ltblue"/"lightblue".
std::string FoldColorName(std::string_view text) {
    std::string folded;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '_') continue;
        folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // The length test keeps the bare word "line" from becoming empty. "LtBlueLine" is folded to
    // "ltblueline" first and then cut to "ltblue", which the table lists under colour 2.
    if (folded.size() > 4 && folded.ends_with("line")) folded.resize(folded.size() - 4);
    return folded;
}

// Only ASCII letter case is ignored. Unlike colour names, separators count: "dashdot" equals
// "DashDot", but "dash-dot" does not.
bool EqualsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The message contains the whole value as JSON text, so callers with a possibly huge value should
// pass something shorter, as List does.
[[noreturn]] void Bad(std::string_view what, const json& value) {
    throw InputError("graphics: " + std::string(what) + " " + value.dump() + " is not valid");
}

// A key that is present with null is not a missing key: null is no boolean, so it is refused
// rather than replaced by the fallback. The other readers treat null the same way.
bool Flag(const json& j, const char* key, bool fallback) {
    if (!j.contains(key)) return fallback;
    if (!j.at(key).is_boolean()) Bad(key, j.at(key));
    return j.at(key).get<bool>();
}

// Both limits are inclusive, and only a value from the JSON is tested against them, not the
// fallback.
double Real(const json& j, const char* key, double fallback, double low, double high) {
    if (!j.contains(key)) return fallback;
    const json& v = j.at(key);
    if (!v.is_number() || !(v.get<double>() >= low && v.get<double>() <= high)) Bad(key, v);
    return v.get<double>();
}

// `max` counts bytes, not characters.
std::string Text(const json& j, const char* key, std::string fallback,
                 std::size_t max = kMaxGraphicsText) {
    if (!j.contains(key)) return fallback;
    const json& v = j.at(key);
    if (!v.is_string() || v.get<std::string>().size() > max) Bad(key, v);
    return v.get<std::string>();
}

// Only JSON integers are taken, so 6 is red but 6.0 is refused. `zero_allowed` is set for fields
// where 0 means that the colour comes from elsewhere, such as the object's own.
int Color(const json& j, const char* key, int fallback, bool zero_allowed) {
    if (!j.contains(key)) return fallback;
    const json& v = j.at(key);
    if (!v.is_number_integer()) Bad(key, v);
    const int number = v.get<int>();
    if (!(IsColorNumber(number) || (zero_allowed && number == 0))) Bad(key, v);
    return number;
}

// Returns a reference to avoid copying the list, so `j` must outlive its use. The static empty
// array gives a missing key something lasting to refer to.
const json& List(const json& j, const char* key) {
    static const json empty = json::array();
    if (!j.contains(key)) return empty;
    const json& v = j.at(key);
    // An overlong array is reported by its length, which keeps thousands of entries out of the
    // message; a value that is no array is shown itself.
    if (!v.is_array() || v.size() > kMaxGraphicsEntries)
        Bad(key, v.is_array() ? json(v.size()) : v);
    return v;
}

json StyleToJson(const IntervalStyle& s) {
    return {{"show", s.show}, {"color", s.color}, {"line_width", s.line_width}};
}
IntervalStyle StyleFromJson(const json& j) {
    IntervalStyle s;
    s.show = Flag(j, "show", true);
    s.color = Color(j, "color", 0, true);
    s.line_width = Real(j, "line_width", 0, 0, kMaxLineWidth);
    // The width is either 0, for the object's own, or within kMinLineWidth to kMaxLineWidth. Real
    // has to let 0 through, so it also passes 0.5, which is caught here. The key is sure to exist,
    // since a missing one gives 0.
    if (s.line_width != 0 && s.line_width < kMinLineWidth) Bad("line_width", j.at("line_width"));
    return s;
}

}  // namespace

std::optional<int> ColorFromText(std::string_view text) {
    // Text that reads as a number is decided here and never tried as a name. The whole-number and
    // size tests come before the cast because converting a double that does not fit an int is
    // undefined. "6" gives 6; "6.5", "10" and "0" give nullopt.
    if (const auto number = ReadNumber(text)) {
        if (*number != std::floor(*number) || std::abs(*number) > 1000) return std::nullopt;
        const int n = static_cast<int>(*number);
        return IsColorNumber(n) ? std::optional<int>(n) : std::nullopt;
    }
    const std::string folded = FoldColorName(text);
    for (const ColorEntry& entry : kColors) {
        if (folded == entry.name) return entry.number;
        for (std::string_view other : entry.other_names) {
            if (folded == other) return entry.number;
        }
    }
    return std::nullopt;
}

// Relies on each table entry having a name that is not empty.
bool IsColorNumber(int number) {
    return !ColorName(number).empty();
}

std::string_view ColorName(int number) {
    for (const ColorEntry& entry : kColors) {
        if (entry.number == number) return entry.name;
    }
    return {};
}

// The result is empty for a number outside the table, so callers may pass an unchecked one.
std::string_view LineStyleName(int style) {
    return style >= 0 && style < kLineStyleCount ? kLineStyles[style] : std::string_view();
}

std::optional<int> LineStyleFromText(std::string_view text) {
    if (const auto number = ReadNumber(text)) {
        // The limits are tested on the double, before the cast. "2" gives 2 (Dotted), while "2.5",
        // "-1" and "6" give nullopt.
        if (*number != std::floor(*number) || *number < 0 || *number >= kLineStyleCount)
            return std::nullopt;
        return static_cast<int>(*number);
    }
    for (int i = 0; i < kLineStyleCount; ++i) {
        if (EqualsFolded(text, kLineStyles[i])) return i;
    }
    return std::nullopt;
}

// The switch has no default, so compilers can warn when an enumerator is added without a word.
// Basic leaves the switch and shares the final return, which also covers a value outside the
// enumeration.
std::string_view AttrTypeWord(AttrType type) {
    switch (type) {
        case AttrType::AccessIntervals:
            return "AccessIntervals";
        case AttrType::CustomIntervals:
            return "CustomIntervals";
        case AttrType::RealTime:
            return "RealTime";
        case AttrType::Basic:
            break;
    }
    return "Basic";
}

json ObjectGraphicsToJson(const ObjectGraphics& g) {
    // Starting from an explicit object, and from explicit arrays below, makes empty collections
    // save as {} and []. A default json value would save as null, which the reader refuses.
    json access = json::object();
    for (const auto& [key, a] : g.access_intervals) {
        access[key] = {{"during_access", StyleToJson(a.during_access)},
                       {"during_no_access", StyleToJson(a.during_no_access)}};
    }
    json vectors = json::array();
    for (const VectorGraphics& v : g.vectors) {
        json entry{{"name", v.name},
                   {"to", v.to},
                   {"show", v.show},
                   {"show_name", v.show_name},
                   {"show_magnitude", v.show_magnitude},
                   {"show_ra_dec", v.show_ra_dec},
                   {"color", v.color},
                   {"magnitude_unit", v.magnitude_unit},
                   {"interval_type", v.interval_type}};
        // Written only when set, so that an absent magnitude reads back as absent and not as 0.
        if (v.magnitude) entry["magnitude"] = *v.magnitude;
        vectors.push_back(entry);
    }
    json texts = json::array();
    for (const DataTextGraphics& t : g.data_texts) {
        texts.push_back({{"report", t.report},
                         {"to", t.to},
                         {"show", t.show},
                         {"horizontal", t.horizontal},
                         {"vertical", t.vertical},
                         {"x", t.x},
                         {"y", t.y}});
    }
    return {{"show", g.show},
            {"basic_show", g.basic_show},
            {"color", g.color},
            {"line_width", g.line_width},
            {"line_style", LineStyleName(g.line_style)},
            {"route", g.route},
            {"ground_track", g.ground_track},
            {"attr_type", AttrTypeWord(g.attr_type)},
            {"access_intervals", access},
            {"model_on", g.model_on},
            {"model_file", g.model_file},
            {"model_scale", g.model_scale},
            {"drop_lines", g.drop_lines},
            {"drop_line_interval_s", g.drop_line_interval_s},
            {"drop_line_width", g.drop_line_width},
            {"vectors", vectors},
            {"vectors_scale_to_model", g.vectors_scale_to_model},
            {"vector_scale", g.vector_scale},
            {"data_texts", texts}};
}

ObjectGraphics ObjectGraphicsFromJson(const json& j) {
    if (!j.is_object()) Bad("graphics", j);
    ObjectGraphics g;
    g.show = Flag(j, "show", true);
    g.basic_show = Flag(j, "basic_show", true);
    g.color = Color(j, "color", 0, true);
    g.line_width = Real(j, "line_width", 1, kMinLineWidth, kMaxLineWidth);
    // The style must be a JSON string, as the writer saves it. LineStyleFromText also reads
    // digits, so the string "2" passes where the number 2 does not.
    if (j.contains("line_style")) {
        const auto style = j.at("line_style").is_string()
                               ? LineStyleFromText(j.at("line_style").get<std::string>())
                               : std::nullopt;
        if (!style) Bad("line_style", j.at("line_style"));
        g.line_style = *style;
    }
    g.route = Flag(j, "route", true);
    g.ground_track = Flag(j, "ground_track", true);
    const std::string type = Text(j, "attr_type", "Basic");
    bool known = false;
    // The word must match exactly, letter case included. A new AttrType has to be added to this
    // list as well as to AttrTypeWord, or its saved word would be refused on loading.
    for (AttrType t : {AttrType::Basic, AttrType::AccessIntervals, AttrType::CustomIntervals,
                       AttrType::RealTime}) {
        if (type == AttrTypeWord(t)) {
            g.attr_type = t;
            known = true;
        }
    }
    // Reached only with the key present, because the fallback "Basic" is always found; `at`
    // therefore finds it.
    if (!known) Bad("attr_type", j.at("attr_type"));
    if (j.contains("access_intervals")) {
        const json& access = j.at("access_intervals");
        if (!access.is_object() || access.size() > kMaxGraphicsEntries)
            Bad("access_intervals", access);
        for (const auto& [key, a] : access.items()) {
            // Tested first because value() on anything but an object throws the JSON library's own
            // error instead of InputError. A missing style becomes an empty object, which
            // StyleFromJson turns into the defaults.
            if (!a.is_object()) Bad("access_intervals", a);
            g.access_intervals[key] = {StyleFromJson(a.value("during_access", json::object())),
                                       StyleFromJson(a.value("during_no_access", json::object()))};
        }
    }
    g.model_on = Flag(j, "model_on", false);
    g.model_file = Text(j, "model_file", "");
    g.model_scale = Real(j, "model_scale", 1, 1e-9, 1e6);
    g.drop_lines = Flag(j, "drop_lines", false);
    g.drop_line_interval_s = Real(j, "drop_line_interval_s", 60, 1e-6, 1e9);
    g.drop_line_width = Real(j, "drop_line_width", 1, kMinLineWidth, kMaxLineWidth);
    for (const json& v : List(j, "vectors")) {
        VectorGraphics vector;
        vector.name = Text(v, "name", "", 256);
        vector.to = Text(v, "to", "");
        // An entry that is not an object also ends here: contains() is false for it, so the name
        // keeps its empty fallback.
        if (vector.name.empty()) Bad("vector name", v);
        vector.show = Flag(v, "show", true);
        vector.show_name = Flag(v, "show_name", true);
        vector.show_magnitude = Flag(v, "show_magnitude", false);
        vector.show_ra_dec = Flag(v, "show_ra_dec", false);
        // Zero is not allowed here, as a vector has no other colour to fall back on; it starts as
        // 7, white.
        vector.color = Color(v, "color", 7, false);
        vector.magnitude_unit = Text(v, "magnitude_unit", "km", 64);
        vector.interval_type = Text(v, "interval_type", "Always", 64);
        // The fallback is never used, since the key exists; without the key the optional stays
        // empty.
        if (v.contains("magnitude")) vector.magnitude = Real(v, "magnitude", 0, 0, 1e12);
        g.vectors.push_back(std::move(vector));
    }
    g.vectors_scale_to_model = Flag(j, "vectors_scale_to_model", false);
    g.vector_scale = Real(j, "vector_scale", 1, 1e-9, 1e6);
    for (const json& t : List(j, "data_texts")) {
        DataTextGraphics text;
        text.report = Text(t, "report", "", 256);
        text.to = Text(t, "to", "");
        text.show = Flag(t, "show", true);
        text.horizontal = Text(t, "horizontal", "Left", 16);
        text.vertical = Text(t, "vertical", "Bottom", 16);
        if ((text.horizontal != "Left" && text.horizontal != "Right") ||
            (text.vertical != "Bottom" && text.vertical != "Top")) {
            Bad("data text position", t);
        }
        text.x = Real(t, "x", 15, 0, 8192);
        text.y = Real(t, "y", 100, 0, 8192);
        g.data_texts.push_back(std::move(text));
    }
    return g;
}

// Takes 64-bit sides so that a caller can test a number before narrowing it to int. 1280 by 720
// passes, 1281 by 720 fails as odd, and 4320 by 7680 fails because the height limit is lower than
// the width limit.
bool IsFrameSize(std::int64_t width, std::int64_t height) {
    return width >= kMinFrameSide && width <= kMaxFrameWidth && height >= kMinFrameSide &&
           height <= kMaxFrameHeight && width % 2 == 0 && height % 2 == 0;
}

json SceneGraphicsToJson(const SceneGraphics& g) {
    // Members that are empty or unset are left out, and the reader gives them back as empty or
    // unset.
    json view = json::object();
    if (!g.view.orientation.empty()) view["orientation"] = g.view.orientation;
    if (g.view.zoom_km) view["zoom_km"] = *g.view.zoom_km;
    if (!g.view.from_object.empty()) view["from_object"] = g.view.from_object;
    if (g.view.from_lla) view["from_lla"] = *g.view.from_lla;
    if (!g.view.to_object.empty()) view["to_object"] = g.view.to_object;
    json annotations = json::array();
    for (const AnnotationGraphics& a : g.annotations) {
        json intervals = json::array();
        for (const AnnotationInterval& i : a.intervals) intervals.push_back({i.start, i.stop});
        annotations.push_back({{"id", a.id},
                               {"text", a.text},
                               {"percent", a.percent},
                               {"position", {a.x, a.y, a.z}},
                               {"from_bottom", a.from_bottom},
                               {"color", a.color},
                               {"intervals", intervals}});
    }
    return {{"view", view},
            {"annotations", annotations},
            {"batch", g.batch},
            {"recording", g.recording},
            {"video_file", g.video_file},
            {"frame_rate", g.frame_rate},
            {"frame_size", {g.frame_width, g.frame_height}}};
}

SceneGraphics SceneGraphicsFromJson(const json& j) {
    if (!j.is_object()) Bad("graphics", j);
    SceneGraphics g;
    // value() returns a copy, so `view` does not depend on `j`. A "view" that is present but null
    // is copied as null and refused by the next test.
    const json view = j.value("view", json::object());
    if (!view.is_object()) Bad("view", view);
    g.view.orientation = Text(view, "orientation", "", 16);
    if (!g.view.orientation.empty() && g.view.orientation != "Top" &&
        g.view.orientation != "North") {
        Bad("view orientation", view.at("orientation"));
    }
    // The lower limit is above zero, so a zoom distance of 0 is refused.
    if (view.contains("zoom_km")) g.view.zoom_km = Real(view, "zoom_km", 0, 1e-9, 1e9);
    g.view.from_object = Text(view, "from_object", "");
    g.view.to_object = Text(view, "to_object", "");
    if (view.contains("from_lla")) {
        const json& lla = view.at("from_lla");
        // The order matters: the array and its length are established before an element is
        // indexed, and each element is known to be a number before it is read as one. Latitude may
        // reach 90 and longitude 360 either way; the altitude only has to be finite.
        if (!lla.is_array() || lla.size() != 3 || !lla[0].is_number() || !lla[1].is_number() ||
            !lla[2].is_number() || std::abs(lla[0].get<double>()) > 90 ||
            std::abs(lla[1].get<double>()) > 360 || !std::isfinite(lla[2].get<double>())) {
            Bad("view from_lla", lla);
        }
        g.view.from_lla =
            std::array<double, 3>{lla[0].get<double>(), lla[1].get<double>(), lla[2].get<double>()};
    }
    for (const json& a : List(j, "annotations")) {
        AnnotationGraphics annotation;
        annotation.id = Text(a, "id", "", 256);
        annotation.text = Text(a, "text", "");
        // This must come before the value() call below, which throws the library's error on an
        // entry that is not an object. Such an entry yields an empty id and is refused here.
        if (annotation.id.empty() || annotation.text.empty()) Bad("annotation", a);
        annotation.percent = Flag(a, "percent", false);
        const json position = a.value("position", json::array({50, 50, 0}));
        if (!position.is_array() || position.size() != 3) Bad("annotation position", position);
        // The limit for x and y depends on `percent`, which therefore has to be read first. An x
        // of 120 passes in pixels but is refused as a percentage.
        const double high = annotation.percent ? 100 : 8192;
        for (int k = 0; k < 3; ++k) {
            const json& v = position[static_cast<std::size_t>(k)];
            // The third element, z, may be negative and runs from -1e9 to 1e9; x and y run from 0
            // to `high`.
            const double bound = k == 2 ? 1e9 : high;
            if (!v.is_number() ||
                !(v.get<double>() >= (k == 2 ? -bound : 0) && v.get<double>() <= bound)) {
                Bad("annotation position", position);
            }
        }
        annotation.x = position[0];
        annotation.y = position[1];
        annotation.z = position[2];
        annotation.from_bottom = Flag(a, "from_bottom", false);
        annotation.color = Color(a, "color", 7, false);
        for (const json& i : List(a, "intervals")) {
            // Stop must be later than start, so [100, 100] is refused. Intervals may overlap and
            // come in any order; they are kept as listed.
            if (!i.is_array() || i.size() != 2 || !i[0].is_number() || !i[1].is_number() ||
                !(i[1].get<double>() > i[0].get<double>())) {
                Bad("annotation interval", i);
            }
            annotation.intervals.push_back({i[0].get<double>(), i[1].get<double>()});
        }
        g.annotations.push_back(std::move(annotation));
    }
    g.batch = Flag(j, "batch", false);
    g.recording = Flag(j, "recording", false);
    g.video_file = Text(j, "video_file", "");
    g.frame_rate = Real(j, "frame_rate", kDefaultFrameRate, 0, kMaxFrameRate);
    // Real includes its lower limit, so a rate of 0 has to be refused separately. The default is
    // positive, so the key is present when this fails.
    if (!(g.frame_rate > 0)) Bad("frame_rate", j.at("frame_rate"));
    if (j.contains("frame_size")) {
        const json& size = j.at("frame_size");
        if (!size.is_array() || size.size() != 2 || !size[0].is_number_integer() ||
            !size[1].is_number_integer()) {
            Bad("frame_size", size);
        }
        // The sides are read as 64-bit and narrowed only after IsFrameSize has bounded them. Read
        // as a 32-bit int, 4294968576 (2^32 + 1280) could pass for 1280.
        const auto width = size[0].get<std::int64_t>(), height = size[1].get<std::int64_t>();
        if (!IsFrameSize(width, height)) Bad("frame_size", size);
        g.frame_width = static_cast<int>(width);
        g.frame_height = static_cast<int>(height);
    }
    return g;
}

}  // namespace orvex
