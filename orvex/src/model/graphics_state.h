#pragma once
// The graphics settings the scenario keeps: each object's 2-D attributes, its access-interval
// graphics, its 3-D model, drop lines, vectors and data texts; the scenario's view,
// annotations and batch and recording switches. The Graphics, VO, BatchGraphics and
// SoftVtr3D commands check and store them; the scenario file saves them; snapshots and GIS
// export draw on them. What a world map cannot show (models, drop lines, vectors, data texts,
// the view, batch mode, recording) is stored and saved only.
//
// Ranges: colours are the command layer's colour numbers (1 green, 2 light blue, 3 light
// purple, 4 yellow, 5 blue, 6 red, 7 white, 8 light light blue, 9 pale blue, 11 olive green,
// 15 pink, 20 dark purple, 21 nacho, 24 gray, 26 light yellow) or those names (letter case
// ignored; "grey" and "lightblue"-style spellings too). Line widths 1..10 (a map draws
// 1.5 pixels per unit). Line styles 0..5 or Solid, Dashed, Dotted, DashDot, LongDash,
// DashDotDot (stored; the map draws solid lines).
#include <array>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/types.h"

namespace orvex {

inline constexpr double kMinLineWidth = 1, kMaxLineWidth = 10;
inline constexpr int kLineStyleCount = 6;
inline constexpr std::size_t kMaxGraphicsText = 4096;      // file names, annotation texts
inline constexpr std::size_t kMaxGraphicsEntries = 10000;  // per list: vectors, annotations, …

// The colour of a colour number or name; nullopt for anything else.
std::optional<int> ColorFromText(std::string_view text);
bool IsColorNumber(int number);
std::string_view ColorName(int number);  // "red" for 6; empty for a number not in the table
std::string_view LineStyleName(int style);
std::optional<int> LineStyleFromText(std::string_view text);

enum class AttrType { Basic, AccessIntervals, CustomIntervals, RealTime };
std::string_view AttrTypeWord(AttrType type);

// How an object is drawn during (or outside) the access intervals of one other object.
// 0 colour or width: the object's own.
struct IntervalStyle {
    bool show = true;
    int color = 0;
    double line_width = 0;
    friend bool operator==(const IntervalStyle&, const IntervalStyle&) = default;
};
struct AccessIntervalGraphics {
    IntervalStyle during_access, during_no_access;
    friend bool operator==(const AccessIntervalGraphics&, const AccessIntervalGraphics&) = default;
};

// A vector drawn from the object to another one (SetVectorAxes Add CrdnDef).
struct VectorGraphics {
    std::string name;
    std::string to;  // the key of the object it points to
    bool show = true, show_name = true, show_magnitude = false, show_ra_dec = false;
    int color = 7;
    std::string magnitude_unit = "km";
    std::string interval_type = "Always";  // Always, DuringAccess, DuringNoAccess
    std::optional<double> magnitude;
    friend bool operator==(const VectorGraphics&, const VectorGraphics&) = default;
};

// An access data text shown in the 3-D view (DynDataText Access "<report>" <to>).
struct DataTextGraphics {
    std::string report;
    std::string to;  // the key of the other object
    bool show = true;
    std::string horizontal = "Left", vertical = "Bottom";
    double x = 15, y = 100;  // pixels from those edges
    friend bool operator==(const DataTextGraphics&, const DataTextGraphics&) = default;
};

struct ObjectGraphics {
    bool show = true;        // Graphics <obj> Show
    bool basic_show = true;  // Graphics <obj> Basic Show
    int color = 0;           // 0: the default colour of the object's class
    double line_width = 1;
    int line_style = 0;
    bool route = true, ground_track = true;
    AttrType attr_type = AttrType::Basic;
    // AccessIntervals ObjectPath <other>: keyed by the other object's key.
    std::map<std::string, AccessIntervalGraphics> access_intervals;
    // 3-D only.
    bool model_on = false;
    std::string model_file;
    double model_scale = 1;
    bool drop_lines = false;
    double drop_line_interval_s = 60, drop_line_width = 1;
    std::vector<VectorGraphics> vectors;
    bool vectors_scale_to_model = false;
    double vector_scale = 1;
    std::vector<DataTextGraphics> data_texts;
    friend bool operator==(const ObjectGraphics&, const ObjectGraphics&) = default;
};

// The 3-D view: its orientation (Top or North), zoom distance and the places it looks from
// and to (FromTo). Stored only.
struct ViewGraphics {
    std::string orientation;  // empty, "Top" or "North"
    std::optional<double> zoom_km;
    std::string from_object, to_object;             // keys; from_object empty when from_lla is used
    std::optional<std::array<double, 3>> from_lla;  // latitude, longitude (deg), altitude (km)
    friend bool operator==(const ViewGraphics&, const ViewGraphics&) = default;
};

struct AnnotationInterval {
    UtcSeconds start = 0, stop = 0;
    friend bool operator==(const AnnotationInterval&, const AnnotationInterval&) = default;
};

// VO * Annotation Add <id> Text String "<text>" …: text at a place on the picture, in pixels
// (or per cent of the picture) from its left edge and its top (or bottom) edge.
struct AnnotationGraphics {
    std::string id, text;
    bool percent = false;
    double x = 50, y = 50, z = 0;
    bool from_bottom = false;
    int color = 7;
    std::vector<AnnotationInterval> intervals;  // empty: always shown
    friend bool operator==(const AnnotationGraphics&, const AnnotationGraphics&) = default;
};

// Bounds on the 3-D view's frames and their rate, as video files take them.
inline constexpr int kMinFrameSide = 16;
inline constexpr int kMaxFrameWidth = 7680;
inline constexpr int kMaxFrameHeight = 4320;
inline constexpr double kMaxFrameRate = 240;
inline constexpr double kDefaultFrameRate = 30;
inline constexpr int kDefaultFrameWidth = 1280, kDefaultFrameHeight = 720;

struct SceneGraphics {
    ViewGraphics view;
    std::vector<AnnotationGraphics> annotations;  // in the order added
    bool batch = false;                           // BatchGraphics * On|Off
    bool recording = false;  // SoftVtr3D */ Record On|Off: whether a recording is open
    // SoftVtr3D */ File, FrameRate, FrameSize: the recording's file (empty: "<scenario
    // name>.webm" in the default folder), frames a second, and the size of the 3-D view's
    // frames (even, as video files need, within VideoRecorder's bounds).
    std::string video_file;
    double frame_rate = kDefaultFrameRate;
    int frame_width = kDefaultFrameWidth, frame_height = kDefaultFrameHeight;
    friend bool operator==(const SceneGraphics&, const SceneGraphics&) = default;
};

// Even sides within the bounds above.
bool IsFrameSize(std::int64_t width, std::int64_t height);

// The scenario file's form of the settings; reading checks every value as the commands do
// and throws InputError naming the one that is wrong.
nlohmann::json ObjectGraphicsToJson(const ObjectGraphics& graphics);
ObjectGraphics ObjectGraphicsFromJson(const nlohmann::json& j);
nlohmann::json SceneGraphicsToJson(const SceneGraphics& graphics);
SceneGraphics SceneGraphicsFromJson(const nlohmann::json& j);

}  // namespace orvex
