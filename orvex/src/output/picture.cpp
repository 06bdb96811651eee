// World map pictures with cairo: see picture.h.
#include "output/picture.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "automation/replacing_file.h"
#include "base/angles.h"
#include "base/types.h"
#include "xmldom/xmldom.h"

namespace orvex {
namespace {

constexpr int kMinPictureSide = 16;
// The largest picture, 8192 x 8192 at cairo's 4 bytes a pixel, takes 256 MiB of pixel memory.
constexpr int kMaxPictureSide = 8192;
constexpr double kMaxLineWidth = 100;
constexpr std::size_t kMaxTextBytes = 4096;
// 16,777,216 bytes, counting comment lines and line ends too.
constexpr std::uintmax_t kMaxCoastlineBytes = 16u << 20;
constexpr std::size_t kMaxCoastlineLine = 256;
constexpr std::size_t kMaxCoastlinePoints = 2'000'000;

constexpr Rgb kOcean{0.035, 0.075, 0.15};
constexpr Rgb kGraticule{0.22, 0.30, 0.42};
constexpr Rgb kEquator{0.32, 0.42, 0.56};
constexpr Rgb kCoast{0.62, 0.68, 0.58};

// Takes channels of 0..255 and gives the 0..1 range that cairo and CheckColor use, so 255 becomes
// exactly 1.
constexpr Rgb Rgb255(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

// One deleter serves both handle types: overload resolution picks the matching cairo call from the
// pointer type.
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoContext = std::unique_ptr<cairo_t, CairoDeleter>;
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values, so bytes above 0x7f must go through unsigned
    // char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size test must come first, because the unsigned subtraction would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Longitude into −180..180 (180 itself becomes −180).
double NormalizedLon(double lon_deg) {
    double lon = std::fmod(lon_deg + 180.0, 360.0);
    // fmod keeps the sign of its first argument, so western overruns need lifting: −190 gives −10,
    // then 350, then 170. Going east, 190 gives 10 and then −170.
    if (lon < 0) lon += 360.0;
    return lon - 180.0;
}

// Text cairo accepts: valid UTF-8 (each invalid byte becomes '?'), no control characters
// (they become spaces; XML cannot hold most of them either).
std::string CleanText(const std::string& text) {
    std::string out;
    // Enough for the whole result: every step adds at most as many bytes as it consumes.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            // A zero byte becomes a space as well, so the c_str() calls that draw the result see
            // the whole text.
            out.push_back(c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t length = 0;
        uint32_t code = 0;
        // The lead byte tells the sequence length and gives the top bits of the code point. A
        // stray continuation byte, or one from 0xf8 up, matches no case and leaves length 0, which
        // counts as invalid.
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            code = c & 0x1fu;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            code = c & 0x0fu;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            code = c & 0x07u;
        }
        // The length is tested before the continuation bytes are read, so a sequence cut off by
        // the end of the text is never read past it.
        bool valid = length != 0 && i + length <= n;
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80) valid = false;
            code = (code << 6) | (bytes[i + k] & 0x3fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by sequence length. The bytes e2 82 ac decode to 0x20ac, at least
        // 0x800, and pass; c0 80 decodes to 0, below 0x80, and is refused as overlong.
        if (valid &&
            (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)))
            valid = false;
        if (!valid) {
            out.push_back('?');
            // Only the one byte is skipped and decoding resumes at the next, so good text after a
            // broken lead byte survives: c3 followed by 'A' gives "?A".
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

// Any finite longitude passes, since NormalizedLon wraps it later. Latitude is not wrapped
// anywhere and must be within ±90 for MapPixel to stay inside the picture height.
void CheckPoint(MapPoint p, const std::string& what) {
    if (!std::isfinite(p.lat_deg) || !std::isfinite(p.lon_deg))
        throw InputError(what + ": a coordinate is not a number");
    if (std::abs(p.lat_deg) > 90)
        throw InputError(what + ": latitude " + std::to_string(p.lat_deg) +
                         " is beyond ±90 degrees");
}

void CheckColor(Rgb c, const std::string& what) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too;
    // CheckWidth and the annotation size test use the same form.
    for (double v : {c.r, c.g, c.b})
        if (!(v >= 0 && v <= 1)) throw InputError(what + ": colour channels must be 0..1");
}

void CheckWidth(double width, const std::string& what) {
    if (!(width > 0 && width <= kMaxLineWidth))
        throw InputError(what + ": line width must be more than 0 and at most 100 pixels");
}

void CheckText(const std::string& text, const std::string& what) {
    if (text.size() > kMaxTextBytes) throw InputError(what + ": text longer than 4096 bytes");
}

// Throws InputError at the first bad value, naming the item by its position counted from 1. The
// drawing functions below do not check these values again, so this must run before DrawScene.
void CheckScene(const MapScene& scene) {
    if (scene.width < kMinPictureSide || scene.width > kMaxPictureSide ||
        scene.height < kMinPictureSide || scene.height > kMaxPictureSide)
        throw InputError("picture size " + std::to_string(scene.width) + " x " +
                         std::to_string(scene.height) + " is outside 16..8192 pixels");
    CheckText(scene.title, "title");
    CheckText(scene.time_text, "time text");
    for (std::size_t i = 0; i < scene.tracks.size(); ++i) {
        const MapTrack& track = scene.tracks[i];
        const std::string what = "track " + std::to_string(i + 1) + " '" + track.name + "'";
        CheckColor(track.color, what);
        CheckWidth(track.width, what);
        for (const MapPoint& p : track.points) CheckPoint(p, what);
    }
    for (std::size_t i = 0; i < scene.markers.size(); ++i) {
        const MapMarker& marker = scene.markers[i];
        const std::string what = "marker " + std::to_string(i + 1) + " '" + marker.label + "'";
        CheckPoint(marker.at, what);
        CheckColor(marker.color, what);
        CheckText(marker.label, what);
    }
    for (std::size_t i = 0; i < scene.lines.size(); ++i) {
        const std::string what = "line " + std::to_string(i + 1);
        CheckPoint(scene.lines[i].from, what);
        CheckPoint(scene.lines[i].to, what);
        CheckColor(scene.lines[i].color, what);
        CheckWidth(scene.lines[i].width, what);
    }
    for (std::size_t i = 0; i < scene.annotations.size(); ++i) {
        const MapAnnotation& note = scene.annotations[i];
        const std::string what = "annotation " + std::to_string(i + 1);
        // The position is a fraction of the picture size. It need only be finite: values outside
        // 0..1 are accepted and start the text off the picture.
        if (!std::isfinite(note.x) || !std::isfinite(note.y))
            throw InputError(what + ": position is not a number");
        if (!(note.size >= 1 && note.size <= 500))
            throw InputError(what + ": text size must be 1..500 pixels");
        CheckColor(note.color, what);
        CheckText(note.text, what);
    }
}

// Strokes latitude/longitude polylines, breaking them where they cross the antimeridian: the
// crossing latitude is interpolated and the line ends on one map edge and goes on from the
// other.
class MapPen {
  public:
    // The pen only adds to cairo's current path; the caller sets colour and width and calls
    // cairo_stroke. It keeps a reference to the scene, which must outlive it.
    MapPen(cairo_t* cr, const MapScene& scene) : cr_(cr), scene_(scene) {}

    // Call before each separate polyline; otherwise the next point would be joined to the end of
    // the previous one.
    void Begin() { has_last_ = false; }
    void To(MapPoint p) {
        const double lon = NormalizedLon(p.lon_deg);
        if (!has_last_) {
            Move(p.lat_deg, lon);
        } else {
            const double step = lon - last_lon_;
            // A step of more than 180° means that the shorter way round crosses the antimeridian.
            // A step of exactly 180° is drawn straight across the map.
            if (std::abs(step) > 180) {
                // From latitude 10, longitude 170 to latitude 20, longitude −170 the step is −340,
                // so unwrapped is 190 and edge 180. Then t = 10 / 20 = 0.5 and the crossing
                // latitude is 15: the line ends there at the east edge and restarts at the west
                // edge.
                const double unwrapped = step > 0 ? lon - 360 : lon + 360;
                const double edge = step > 0 ? -180.0 : 180.0;
                const double t = (edge - last_lon_) / (unwrapped - last_lon_);
                const double lat = last_lat_ + t * (p.lat_deg - last_lat_);
                Line(lat, edge);
                Move(lat, -edge);
            }
            Line(p.lat_deg, lon);
        }
        has_last_ = true;
        last_lat_ = p.lat_deg;
        // The normalized longitude is kept, not the caller's value, so the next step is a
        // difference between two values in the same range.
        last_lon_ = lon;
    }

  private:
    void Move(double lat, double lon) {
        const auto [x, y] = MapPixel(scene_, {lat, lon});
        // A lone end exactly on ±180 reads as −180 in MapPixel: keep the east edge east.
        cairo_move_to(cr_, lon >= 180 ? scene_.width : x, y);
    }
    void Line(double lat, double lon) {
        const auto [x, y] = MapPixel(scene_, {lat, lon});
        cairo_line_to(cr_, lon >= 180 ? scene_.width : x, y);
    }

    cairo_t* cr_;
    const MapScene& scene_;
    bool has_last_ = false;
    double last_lat_ = 0, last_lon_ = 0;
};

// A direction from the centre of a sphere: x points to latitude 0, longitude 0, and z to the north
// pole.
struct Unit {
    double x, y, z;
};
Unit UnitOf(MapPoint p) {
    const double lat = Radians(p.lat_deg), lon = Radians(p.lon_deg);
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}
// Uses only ratios of the components, so the vector need not have length 1.
MapPoint PointOf(Unit u) {
    return {Degrees(std::atan2(u.z, std::hypot(u.x, u.y))), Degrees(std::atan2(u.y, u.x))};
}

// Samples the great circle from `a` to `b` about every half degree. For antipodal ends, where
// the circle is not defined by them, it goes through the point 90° from `a` toward the north
// (or, from a pole, toward longitude 0).
std::vector<MapPoint> GreatCirclePoints(MapPoint a, MapPoint b) {
    const Unit ua = UnitOf(a), ub = UnitOf(b);
    // Rounding can push the product of two equal or opposite directions slightly past ±1, where
    // acos would return NaN.
    const double dot = std::clamp(ua.x * ub.x + ua.y * ub.y + ua.z * ub.z, -1.0, 1.0);
    const double angle = std::acos(dot);
    std::vector<MapPoint> points;
    // Spherical interpolation between two directions that are `arc` radians apart. With
    // include_first false the start point is left out, so two arcs can be joined without doubling
    // the shared point.
    auto sample = [&points](Unit from, Unit to, double arc, bool include_first) {
        // An arc of 10.2° gives ceil(20.4) = 21 steps. A zero arc still gets one step, so both
        // ends are always present.
        const int steps = std::max(1, static_cast<int>(std::ceil(Degrees(arc) * 2)));
        const double s = std::sin(arc);
        for (int i = include_first ? 0 : 1; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            double wa = 1 - t, wb = t;
            // For nearly equal ends the sine weights would divide by about zero; the plain linear
            // weights are then just as good.
            if (s > 1e-12) {
                wa = std::sin((1 - t) * arc) / s;
                wb = std::sin(t * arc) / s;
            }
            points.push_back(PointOf(
                {wa * from.x + wb * to.x, wa * from.y + wb * to.y, wa * from.z + wb * to.z}));
        }
    };
    // The sine is near zero both for equal and for opposite ends; angle > 1 singles out the
    // opposite ones. Equal ends take the ordinary branch.
    if (std::sin(angle) < 1e-9 && angle > 1) {
        // The point 90° along the meridian of `a` toward the north pole.
        Unit mid{-ua.z * std::cos(Radians(a.lon_deg)), -ua.z * std::sin(Radians(a.lon_deg)),
                 std::hypot(ua.x, ua.y)};
        // At a pole there is no single meridian to follow, so the middle point is fixed at
        // latitude 0, longitude 0.
        if (std::hypot(ua.x, ua.y) < 1e-12) mid = {1, 0, 0};
        sample(ua, mid, kPi / 2, true);
        sample(mid, ub, kPi / 2, false);
    } else {
        sample(ua, ub, angle, true);
    }
    // Puts back the exact ends. This removes rounding and, at a pole, keeps the given longitude
    // instead of whatever atan2 makes of it.
    points.front() = a;
    points.back() = b;
    return points;
}

void SetColor(cairo_t* cr, Rgb c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Lines every 30 degrees. The ±180 meridians and the poles are left out because they fall on the
// picture's edges.
void DrawGraticule(cairo_t* cr, const MapScene& scene, double scale) {
    cairo_set_line_width(cr, 0.8 * scale);
    SetColor(cr, kGraticule);
    for (int lon = -150; lon <= 150; lon += 30) {
        const double x = MapPixel(scene, {0, static_cast<double>(lon)}).first;
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, scene.height);
    }
    for (int lat = -60; lat <= 60; lat += 30) {
        if (lat == 0) continue;
        const double y = MapPixel(scene, {static_cast<double>(lat), 0}).second;
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, scene.width, y);
    }
    // Stroking also empties the path, so the equator that follows gets its own colour without
    // redrawing the grid.
    cairo_stroke(cr);
    SetColor(cr, kEquator);
    const double y = MapPixel(scene, {0, 0}).second;
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, scene.width, y);
    cairo_stroke(cr);
}

void DrawCoastlines(cairo_t* cr, const MapScene& scene, double scale) {
    if (scene.coastline_file.empty()) return;
    std::vector<std::vector<MapPoint>> coast;
    try {
        // The result is assigned only when the whole file has been read, so a file with one bad
        // line draws no coast at all rather than part of one.
        coast = ReadCoastlineFile(scene.coastline_file);
    } catch (const InputError&) {
        return;  // missing or damaged: the graticule alone
    }
    cairo_set_line_width(cr, 1.0 * scale);
    SetColor(cr, kCoast);
    MapPen pen(cr, scene);
    for (const auto& segment : coast) {
        pen.Begin();
        for (const MapPoint& p : segment) pen.To(p);
    }
    cairo_stroke(cr);
}

// Sizes follow `scale`: the basic radius is 4.5 pixels in a 720-pixel-high picture. The label uses
// the font face that DrawScene selected beforehand.
void DrawMarker(cairo_t* cr, const MapScene& scene, const MapMarker& marker, double scale) {
    const auto [x, y] = MapPixel(scene, marker.at);
    const double r = 4.5 * scale;
    cairo_new_path(cr);  // no line from where the last label ended
    SetColor(cr, marker.color);
    cairo_set_line_width(cr, 1.5 * scale);
    switch (marker.kind) {
        case MarkerKind::Satellite:
            cairo_rectangle(cr, x - r * 0.6, y - r * 0.6, r * 1.2, r * 1.2);
            cairo_fill(cr);
            cairo_move_to(cr, x - r * 1.6, y);
            cairo_line_to(cr, x + r * 1.6, y);
            cairo_stroke(cr);
            break;
        case MarkerKind::Facility:
            cairo_move_to(cr, x, y - r);
            cairo_line_to(cr, x + r, y + r * 0.8);
            cairo_line_to(cr, x - r, y + r * 0.8);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        case MarkerKind::Target:
            // cairo_arc draws a line from the current point if there is one. The path is empty
            // here, and the strokes below empty it again before the centre dot.
            cairo_arc(cr, x, y, r * 0.8, 0, 2 * kPi);
            cairo_stroke(cr);
            cairo_move_to(cr, x - r * 1.3, y);
            cairo_line_to(cr, x + r * 1.3, y);
            cairo_move_to(cr, x, y - r * 1.3);
            cairo_line_to(cr, x, y + r * 1.3);
            cairo_stroke(cr);
            cairo_arc(cr, x, y, r * 0.3, 0, 2 * kPi);
            cairo_fill(cr);
            break;
        case MarkerKind::Vehicle:
            cairo_move_to(cr, x, y - r);
            cairo_line_to(cr, x + r, y);
            cairo_line_to(cr, x, y + r);
            cairo_line_to(cr, x - r, y);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        case MarkerKind::Missile:
            cairo_move_to(cr, x, y - r * 1.2);
            cairo_line_to(cr, x + r * 0.7, y + r);
            cairo_line_to(cr, x, y + r * 0.5);
            cairo_line_to(cr, x - r * 0.7, y + r);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        case MarkerKind::Other:
        // Values outside the enumeration also get the plain dot.
        default:
            cairo_arc(cr, x, y, r * 0.7, 0, 2 * kPi);
            cairo_fill(cr);
            break;
    }
    if (marker.show_label && !marker.label.empty()) {
        cairo_set_font_size(cr, 12 * scale);
        // Text is placed by its baseline, so shifting it down by a third of the font size roughly
        // centres it on the marker.
        cairo_move_to(cr, x + r * 1.9, y + 4 * scale);
        cairo_show_text(cr, CleanText(marker.label).c_str());
        cairo_new_path(cr);
    }
}

// Measures all rows first, because the dark box must be painted before the text that lies on it.
void DrawCornerText(cairo_t* cr, const MapScene& scene, double scale) {
    std::vector<std::pair<std::string, double>> rows;  // text, font size
    if (!scene.title.empty()) rows.emplace_back(CleanText(scene.title), 16 * scale);
    if (!scene.time_text.empty()) rows.emplace_back(CleanText(scene.time_text), 12 * scale);
    if (rows.empty()) return;
    const double pad = 6 * scale;
    // At scale 1 with both rows, the height is 6 + 20 + 15 = 41, plus 3 below makes 44; the
    // baselines fall at 22 and 38.
    double box_width = 0, box_height = pad;
    for (const auto& [text, size] : rows) {
        cairo_set_font_size(cr, size);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        // The advance, unlike the inked width, also counts leading and trailing spaces.
        box_width = std::max(box_width, extents.x_advance);
        box_height += size * 1.25;
    }
    cairo_rectangle(cr, 0, 0, box_width + 2 * pad, box_height + pad * 0.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    double y = pad;
    for (const auto& [text, size] : rows) {
        y += size;
        cairo_set_font_size(cr, size);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, pad, y);
        cairo_show_text(cr, text.c_str());
        y += size * 0.25;
    }
}

// Later items cover earlier ones, so the order of calls decides what stays visible: the corner
// text lies over everything.
void DrawScene(cairo_t* cr, const MapScene& scene) {
    // 1080 pixels high gives 1.5; 256 would give 0.36 and is raised to 0.5. Track and line widths
    // and annotation sizes are taken in pixels as given, without this factor.
    const double scale = std::clamp(scene.height / 720.0, 0.5, 4.0);
    SetColor(cr, kOcean);
    cairo_paint(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    DrawCoastlines(cr, scene, scale);
    DrawGraticule(cr, scene, scale);

    MapPen pen(cr, scene);
    for (const MapTrack& track : scene.tracks) {
        if (track.points.size() < 2) continue;
        pen.Begin();
        for (const MapPoint& p : track.points) pen.To(p);
        SetColor(cr, track.color);
        cairo_set_line_width(cr, track.width);
        // Each track is stroked on its own because a path has one colour and one width; the stroke
        // leaves an empty path for the next.
        cairo_stroke(cr);
    }
    for (const MapLine& line : scene.lines) {
        pen.Begin();
        // The sampled points follow the curve of the great circle on the flat map, and the pen
        // splits it where it crosses the antimeridian.
        for (const MapPoint& p : GreatCirclePoints(line.from, line.to)) pen.To(p);
        SetColor(cr, line.color);
        cairo_set_line_width(cr, line.width);
        cairo_stroke(cr);
    }
    // Stays in force for all text drawn after it, so it must precede the markers, notes and corner
    // text.
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (const MapMarker& marker : scene.markers) DrawMarker(cr, scene, marker, scale);
    for (const MapAnnotation& note : scene.annotations) {
        if (note.text.empty()) continue;
        SetColor(cr, note.color);
        cairo_set_font_size(cr, note.size);
        cairo_move_to(cr, note.x * scene.width, note.y * scene.height);
        cairo_show_text(cr, CleanText(note.text).c_str());
    }
    DrawCornerText(cr, scene, scale);
}

// cairo calls this many times with successive pieces; `closure` is the string that collects them,
// so it must live as long as the surface may still write.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

[[noreturn]] void CannotWrite(const std::string& file, const std::string& reason) {
    throw InputError(file + ": cannot be written (" + reason + ")");
}

// The texts of the scene, as SVG <title> and <desc> elements placed first in the document.
std::string SvgTextElements(const MapScene& scene) {
    std::string desc;
    auto add = [&desc](const std::string& text) {
        if (text.empty()) return;
        // Cleaning also turns line breaks into spaces, so each text takes exactly one line of the
        // description. Escaping comes last so that its output goes into the document unchanged.
        desc += xmldom::EscapeText(CleanText(text));
        desc += '\n';
    };
    add(scene.time_text);
    for (const MapAnnotation& note : scene.annotations) add(note.text);
    for (const MapMarker& marker : scene.markers)
        if (marker.show_label) add(marker.label);
    std::string out = "\n<title>" + xmldom::EscapeText(CleanText(scene.title)) + "</title>\n";
    if (!desc.empty()) out += "<desc>\n" + desc + "</desc>\n";
    return out;
}

// A cairo object keeps its first error and ignores further drawing, so one check after a series of
// calls is enough.
void CheckCairo(cairo_status_t status, const std::string& file) {
    if (status != CAIRO_STATUS_SUCCESS) CannotWrite(file, cairo_status_to_string(status));
}

// Writes `content` beside `file` and renames it over `file` (base/files.h).
void WriteFileWhole(const std::string& file, const std::string& content) {
    try {
        automation::WriteFileReplacing(file, content);
    } catch (const std::system_error& e) {
        // Turns the system error into the InputError callers expect, with the file name; other
        // exceptions pass through.
        CannotWrite(file, e.code().message());
    }
}

}  // namespace

Rgb LineColorRgb(int index) {
    switch (index) {
        case 1:
            return Rgb255(0, 255, 0);
        case 2:
            return Rgb255(135, 206, 250);
        case 3:
            return Rgb255(200, 160, 255);
        case 4:
            return Rgb255(255, 255, 0);
        case 5:
            return Rgb255(0, 0, 255);
        case 6:
            return Rgb255(255, 0, 0);
        case 7:
            return Rgb255(255, 255, 255);
        case 8:
            return Rgb255(200, 235, 255);
        case 9:
            return Rgb255(175, 200, 230);
        case 11:
            return Rgb255(128, 128, 0);
        case 15:
            return Rgb255(255, 175, 200);
        case 20:
            return Rgb255(100, 30, 130);
        case 21:
            return Rgb255(255, 190, 40);
        case 24:
            return Rgb255(128, 128, 128);
        case 26:
            return Rgb255(255, 255, 170);
        default:
            // Cyan, for every index without a case of its own, negative ones included.
            return Rgb255(0, 255, 255);
    }
}

// Both axes are linear, with the origin at the top left and y growing downward. In a 720 x 360
// picture, latitude 45, longitude 90 lands at x = 270 / 360 * 720 = 540, y = 45 / 180 * 360 = 90.
// Longitude 180 comes out at x = 0, which MapPen corrects for line ends.
std::pair<double, double> MapPixel(const MapScene& scene, MapPoint point) {
    const double lon = NormalizedLon(point.lon_deg);
    return {(lon + 180.0) / 360.0 * scene.width, (90.0 - point.lat_deg) / 180.0 * scene.height};
}

// Expects one "longitude latitude" pair a line. Blank lines separate segments, and lines starting
// with '#' are skipped without ending one. Any malformed line or exceeded limit throws, and
// nothing is returned.
std::vector<std::vector<MapPoint>> ReadCoastlineFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(file + ": cannot be read");
    std::vector<std::vector<MapPoint>> segments;
    std::vector<MapPoint> segment;
    auto end_segment = [&] {
        // A single point cannot form a line and is dropped. The clear afterwards makes the
        // moved-from vector usable again.
        if (segment.size() >= 2) segments.push_back(std::move(segment));
        segment.clear();
    };
    std::size_t points = 0;
    std::uintmax_t bytes = 0;
    std::string line;
    for (std::size_t number = 1;; ++number) {
        line.clear();
        // Read one bounded line by hand: getline would take a line of any length.
        bool got = false;
        for (int c; (c = in.get()) != EOF;) {
            got = true;
            if (++bytes > kMaxCoastlineBytes) throw InputError(file + ": larger than 16 MiB");
            if (c == '\n') break;
            if (line.size() >= kMaxCoastlineLine)
                throw InputError(file + ":" + std::to_string(number) +
                                 ": line longer than 256 characters");
            line.push_back(static_cast<char>(c));
        }
        // Nothing was read, not even a line end, so the input is over. A blank line still counts
        // as read, and so does a last line without a line end.
        if (!got) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            end_segment();
            continue;
        }
        if (line[first] == '#') continue;
        const char* cursor = line.c_str();
        char* end = nullptr;
        const double lon = std::strtod(cursor, &end);
        // strtod leaves `end` at its start when it finds no number. "12.5,50" therefore fails at
        // the latitude, because the comma is not skipped.
        const bool lon_ok = end != cursor;
        cursor = end;
        const double lat = std::strtod(cursor, &end);
        const bool lat_ok = end != cursor;
        while (*end == ' ' || *end == '\t') ++end;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        if (!lon_ok || !lat_ok || *end != '\0')
            throw InputError(where + "expected 'longitude latitude'");
        // strtod accepts "nan" and "inf", hence the finite test. Longitudes up to ±540 are allowed
        // so that a segment may run on past 180; MapPen wraps them.
        if (!std::isfinite(lon) || !std::isfinite(lat) || std::abs(lat) > 90 || std::abs(lon) > 540)
            throw InputError(where + "coordinates out of range");
        if (++points > kMaxCoastlinePoints) throw InputError(where + "more than 2,000,000 points");
        // The file gives longitude first, while MapPoint holds latitude first.
        segment.push_back({lat, lon});
    }
    // get() returns EOF for a read failure as well as at the end, so a failure must be told apart
    // here or a cut-off coast would pass as complete.
    if (in.bad()) throw InputError(file + ": cannot be read");
    end_segment();
    return segments;
}

// Builds the whole picture in memory and touches the file only in the last step, so a bad scene or
// a cairo error leaves an existing picture as it was.
void RenderMap(const MapScene& scene, const std::string& file) {
    const std::string extension = Lower(file);
    const bool png = EndsWith(extension, ".png");
    const bool svg = EndsWith(extension, ".svg");
    if (!png && !svg) throw InputError(file + ": picture files are .png or .svg");
    CheckScene(scene);

    std::string content;
    if (png) {
        CairoSurface surface(
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, scene.width, scene.height));
        CheckCairo(cairo_surface_status(surface.get()), file);
        {
            // The inner block destroys the context before the surface is flushed and written out.
            CairoContext cr(cairo_create(surface.get()));
            DrawScene(cr.get(), scene);
            CheckCairo(cairo_status(cr.get()), file);
        }
        cairo_surface_flush(surface.get());
        CheckCairo(cairo_surface_write_to_png_stream(surface.get(), AppendToString, &content),
                   file);
    } else {
        CairoSurface surface(cairo_svg_surface_create_for_stream(AppendToString, &content,
                                                                 scene.width, scene.height));
        CheckCairo(cairo_surface_status(surface.get()), file);
        {
            CairoContext cr(cairo_create(surface.get()));
            DrawScene(cr.get(), scene);
            CheckCairo(cairo_status(cr.get()), file);
        }
        // Finishing sends the rest of the document to `content`; before this it may be incomplete,
        // so the search for the tag has to follow. Write errors show in the surface status only
        // afterwards.
        cairo_surface_finish(surface.get());
        CheckCairo(cairo_surface_status(surface.get()), file);
        const auto svg_tag = content.find("<svg");
        // The search starts at "<svg" because an XML declaration before it has a '>' of its own.
        // Inserting right after the opening tag makes the title its first child.
        const auto tag_end =
            svg_tag == std::string::npos ? std::string::npos : content.find('>', svg_tag);
        if (tag_end == std::string::npos) CannotWrite(file, "cairo wrote no <svg> element");
        content.insert(tag_end + 1, SvgTextElements(scene));
    }
    WriteFileWhole(file, content);
}

}  // namespace orvex
