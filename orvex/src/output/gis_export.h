#pragma once
// GIS export: ESRI shapefile sets (shapelib) of ground tracks, places and access segments in
// WGS-84 geographic coordinates. The engine turns its scenario into this plain data.
//
// Each writer makes the set <base>.shp, .shx, .dbf, .prj (WGS-84 geographic) and .cpg (the
// attribute text's code page, UTF-8). Geometries carry the altitude in km as Z (PolyLineZ,
// PointZ). <base> may end in .shp (any letter case), which is taken off. The set is complete
// or absent: its files are written under temporary names in the target folder, read back,
// and renamed into place at the end; on failure the temporaries are removed and InputError
// says why.
//
// Attribute texts are cut to their field widths (whole UTF-8 characters): names 80 bytes,
// classes and times 40 bytes. Bounds: at most 5,000,000 features and 40,000,000 vertices in
// one set; |altitude| and durations below 1e11.
#include <array>
#include <string>
#include <vector>

namespace orvex {

// A ground track: latitude, longitude (degrees), altitude (km) in time order; drawn as a
// polyline split into parts where it crosses the antimeridian. A track of fewer than two
// points is written as a null shape so its attributes stay.
struct GisTrack {
    std::string name;
    std::vector<std::array<double, 3>> lla;
    std::string start_text, stop_text;
};

struct GisPoint {
    std::string name, object_class;
    double lat_deg = 0, lon_deg = 0, alt_km = 0;
};

// An access interval drawn as a line from one object's place to the other's (the shorter
// way round in longitude, split at the antimeridian).
struct GisSegment {
    std::string from, to;
    std::string start_text, stop_text;
    double duration_s = 0;
    std::array<double, 3> from_lla{}, to_lla{};
};

// Attributes NAME, START, STOP.
void WriteTrackShapes(const std::string& base, const std::vector<GisTrack>& tracks);
// Attributes NAME, CLASS, ALT_KM.
void WritePointShapes(const std::string& base, const std::vector<GisPoint>& points);
// Attributes FROM, TO, START, STOP, DURATION (seconds).
void WriteSegmentShapes(const std::string& base, const std::vector<GisSegment>& segments);

// The .prj text written with every set.
extern const char* const kWgs84PrjText;

}  // namespace orvex
