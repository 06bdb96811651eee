#pragma once
// Scenario pictures: an equirectangular world map with ground tracks, markers, great-circle
// lines and text, written as PNG or SVG with cairo. The engine turns its scenario into this
// plain data; nothing here knows the scenario model.
#include <string>
#include <utility>
#include <vector>

namespace orvex {

// A colour, each channel 0..1.
struct Rgb {
    double r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour numbers the command layer uses for graphics, as RGB (0..255 here, /255 in Rgb):
//   1 green (0,255,0)          2 light blue (135,206,250)   3 light purple (200,160,255)
//   4 yellow (255,255,0)       5 blue (0,0,255)             6 red (255,0,0)
//   7 white (255,255,255)      8 light light blue (200,235,255)
//   9 pale blue (175,200,230)  11 olive green (128,128,0)   15 pink (255,175,200)
//   20 dark purple (100,30,130) 21 nacho (255,190,40)       24 gray (128,128,128)
//   26 light yellow (255,255,170)
// Any other number: cyan (0,255,255), which none of the numbers above uses, so an unknown
// number stays visible on the dark map and recognisable as such.
Rgb LineColorRgb(int index);

struct MapPoint {
    double lat_deg = 0, lon_deg = 0;
};

// A ground track or route line, drawn as a polyline in latitude/longitude (split where it
// crosses the antimeridian).
struct MapTrack {
    std::string name;
    std::vector<MapPoint> points;
    Rgb color;
    double width = 1.5;  // pixels, 0 < width <= 100
};

enum class MarkerKind { Satellite, Facility, Target, Vehicle, Missile, Other };

// A symbol by kind (satellite: square with panels, facility: triangle, target: ringed cross
// with a dot, vehicle: diamond, missile: arrow head, other: dot), its label to the right.
struct MapMarker {
    std::string label;
    MapPoint at;
    Rgb color;
    MarkerKind kind = MarkerKind::Other;
    bool show_label = true;
};

// A line between two places along the great circle (e.g. an access line).
struct MapLine {
    MapPoint from, to;
    Rgb color;
    double width = 1.5;  // pixels, 0 < width <= 100
};

// Text placed on the picture; x, y are fractions 0..1 of the picture from its top left (the
// text's baseline starts there).
struct MapAnnotation {
    std::string text;
    double x = 0, y = 0;
    Rgb color;
    double size = 14;  // pixels, 1..500
};

// The coastline set read by default: the world outline shipped by Debian's gnuplot-doc,
// plain text "lon lat" per line, a blank line between segments.
inline constexpr const char* kDefaultCoastlineFile = "/usr/share/doc/gnuplot/examples/world.dat";

struct MapScene {
    int width = 1440, height = 720;  // pixels, each 16..8192
    std::string title;               // top left corner
    std::string time_text;           // under the title
    std::vector<MapTrack> tracks;
    std::vector<MapMarker> markers;
    std::vector<MapLine> lines;
    std::vector<MapAnnotation> annotations;
    // Coastlines drawn under everything else; empty: none. A file that is missing or cannot
    // be read leaves the map with its graticule alone.
    std::string coastline_file = kDefaultCoastlineFile;
};

// Draws the scene into a PNG or SVG file by the file's extension (".png", ".svg", any letter
// case). The file is complete when this returns: it is written under a temporary name beside
// the target and renamed over it. In SVG, where cairo writes text as glyph outlines, the
// title, time text, annotations and labels are also written as text in a <title> and a
// <desc> element at the start of the document.
// Throws InputError for another extension, a size outside 16..8192, a coordinate that is not
// a number or a latitude beyond ±90, a width or text size out of range, and
// "<file>: cannot be written (<reason>)" when the file cannot be made (nothing is left).
void RenderMap(const MapScene& scene, const std::string& file);

// The pixel position (x right, y down, in pixels from the top left corner) of a place on the
// scene's picture: longitude −180..180 left to right, latitude 90..−90 top to bottom.
std::pair<double, double> MapPixel(const MapScene& scene, MapPoint point);

// Reads a coastline file of "lon lat" lines (degrees; '#' starts a comment line; a blank line
// ends a segment). Bounded: at most 16 MiB, lines of at most 256 characters, 2,000,000 points.
// Throws InputError "<file>:<line>: ..." for anything else.
std::vector<std::vector<MapPoint>> ReadCoastlineFile(const std::string& file);

}  // namespace orvex
