// Pictures and shapefiles of a scenario, made through the engine's commands: what the
// picture shows where, at which time and in which colours; what the GIS files hold.
#include "output/snapshot.h"

#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "application/engine.h"
#include "automation/error.h"
#include "earth/frames.h"
#include "engine_test_support.h"
#include "model/scenario.h"
#include "motion/motion.h"
#include "time/time_text.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The epoch is day 1.0 of 2027, the same instant as kStart, so offsets from kStart in the tests
// are also times since the epoch.
constexpr char kStation[] =
    "STATION-1\n"
    "1 90001U 27001A   27001.00000000  .00012000  00000-0  21000-3 0  9999\n"
    "2 90001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1007\n";

constexpr UtcSeconds kStart = UtcFromCalendar(2027, 1, 1);

struct Pixel {
    // Real channels run from 0 to 255, so -1 marks a pixel that could not be read.
    int r = -1, g = -1, b = -1;
};

// The pixels of a PNG picture, read back with cairo.
class Png {
  public:
    // On a failed read cairo still returns a surface, one with an error status and no data. The
    // test records the failure and goes on, and At then returns empty pixels.
    explicit Png(const std::string& file)
        : image_(cairo_image_surface_create_from_png(file.c_str())) {
        EXPECT_EQ(cairo_surface_status(image_), CAIRO_STATUS_SUCCESS) << file;
        // cairo asks for a flush before the pixel memory is read directly.
        cairo_surface_flush(image_);
    }
    ~Png() { cairo_surface_destroy(image_); }
    // The destructor gives up the surface, so a copy would release it a second time.
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    Pixel At(int column, int row) const {
        const unsigned char* data = cairo_image_surface_get_data(image_);
        if (!data || column < 0 || row < 0 || column >= cairo_image_surface_get_width(image_) ||
            row >= cairo_image_surface_get_height(image_)) {
            return {};
        }
        uint32_t word;
        // Rows are stride bytes apart, which may be more than four times the width. The pixel is
        // copied as one native 32-bit word with red in bits 16 to 23, so 0x00ff8000 reads as 255,
        // 128, 0 whatever the byte order.
        std::memcpy(&word, data + row * cairo_image_surface_get_stride(image_) + column * 4, 4);
        return {static_cast<int>((word >> 16) & 0xff), static_cast<int>((word >> 8) & 0xff),
                static_cast<int>(word & 0xff)};
    }
    // Whether a pixel within `radius` of the place's pixel has the colour (within 30 a channel).
    bool ColourNear(MapPoint place, Rgb colour, int radius = 1) const {
        // The place is turned into a pixel with a default MapScene, so this fits pictures drawn at
        // the default size.
        const auto [x, y] = MapPixel(MapScene{}, place);
        // Radius 0 looks at one pixel, 1 at a square of three by three.
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                const Pixel p =
                    At(static_cast<int>(std::floor(x)) + dx, static_cast<int>(std::floor(y)) + dy);
                // Rgb channels run from 0 to 1. Pure red is thus met by r of at least 225 with g
                // and b of at most 30, which leaves room for softened edges.
                if (std::abs(p.r - colour.r * 255) <= 30 && std::abs(p.g - colour.g * 255) <= 30 &&
                    std::abs(p.b - colour.b * 255) <= 30) {
                    return true;
                }
            }
        }
        return false;
    }

  private:
    cairo_surface_t* image_;
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Snapshot : public ::testing::Test {
  protected:
    // Builds the same small scenario for each test: a satellite and a ground facility, each
    // carrying one sensor. The seed and the test's name in the folder keep tests apart.
    void SetUp() override {
        dir =
            fs::temp_directory_path() /
            ("orvex-snapshot-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "in");
        std::ofstream(dir / "in" / "station.tle") << kStation;
        Run("TLEFileLoad */ \"" + (dir / "in" / "station.tle").string() +
            "\" PROPOn 60 CNOff NewConstellation MERGEOff");
        Run("New / */Facility Base");
        Run("Setposition */Facility/Base Geodetic 40 -105 1.6");
        Run("New / */Satellite/STATION-1/Sensor Cam");
        Run("Define */Satellite/STATION-1/Sensor/Cam Conical 30");
        // An elevation of -90 points the camera straight down, which the cone checks rely on.
        Run("Point */Satellite/STATION-1/Sensor/Cam Fixed AzEl 0 -90");
        Run("New / */Facility/Base/Sensor Dish");
        Run("SetConstraint */Facility/Base/Sensor/Dish Range Max 500");
        // Only results go into this folder. The element set is in "in", so the tests on refused
        // output can compare the whole listing.
        fs::create_directories(dir / "out");
    }
    void TearDown() override { fs::remove_all(dir); }

    // FAIL leaves only this function, so after a refused command the test goes on and may report
    // further failures that follow from the first.
    void Run(const std::string& command) {
        try {
            engine.Execute(command);
        } catch (const automation::Error& e) {
            FAIL() << command << ": " << e.Description();
        }
    }
    std::string Refusal(const std::string& command) { return RefusalOf(engine, command); }
    const Scenario& S() { return engine.TheScenario(); }
    const SceneObject& Object(const std::string& key) { return *S().Require("*/" + key); }
    // Takes the place from the engine's own motion model. Comparisons with it test the drawing and
    // the exports, not the orbit.
    MapPoint PlaceOf(const std::string& key, UtcSeconds t) {
        const Geodetic g = PositionOf(S(), Object(key), t).lla;
        return {g.lat_deg, g.lon_deg};
    }
    // The ending of the name matters: the tests read .png results as pixels and .svg results as
    // text.
    std::string Snap(const std::string& name) {
        const std::string file = (dir / "out" / name).string();
        Run("Map */ SnapFrame ToFile \"" + file + "\"");
        return file;
    }
    // A kept access from the facility to the satellite, open 00:10 to 00:20.
    void KeepAccess(bool line_graphics = true) {
        AccessRecord r;
        r.from = "Facility/Base";
        r.to = "Satellite/STATION-1";
        r.line_graphics = line_graphics;
        r.computed_from = S().start;
        r.computed_to = S().stop;
        // The second interval is 02:00 to 02:05, so there are two passes of 600 s and 300 s.
        r.intervals = {{kStart + 600, kStart + 1200}, {kStart + 7200, kStart + 7500}};
        // Put straight into the scenario, so the intervals are round numbers and do not depend on
        // any access computation.
        engine.TheScenario().accesses.push_back(r);
    }

    // Googletest makes a new fixture object for each test, so commands given in one do not carry
    // over to another.
    Engine engine;
    fs::path dir;
};

TEST_F(Snapshot, TheTrackRunsThroughItsPixelsInTheColourItsCommandSet) {
    Run("Graphics */Satellite/STATION-1 Basic Color 6 LineWidth 2");
    // 00:40, 03:00 and 17:02, spread over the day to cover different revolutions. None is the
    // scenario's start, where the satellite's marker would stand.
    const std::vector<UtcSeconds> times = {kStart + 40 * 60, kStart + 3 * 3600,
                                           kStart + 17 * 3600 + 120};
    {
        const Png red(Snap("red.png"));
        for (UtcSeconds t : times)
            EXPECT_TRUE(red.ColourNear(PlaceOf("Satellite/STATION-1", t), LineColorRgb(6))) << t;
        // Fixes colour 6 as pure red. Without this, a wrong entry in the colour table would go
        // unseen, since the picture and the check both use it.
        EXPECT_EQ(LineColorRgb(6), (Rgb{1, 0, 0}));
    }
    Run("Graphics */Satellite/STATION-1 Basic Color green");
    {
        const Png green(Snap("green.png"));
        for (UtcSeconds t : times) {
            EXPECT_TRUE(green.ColourNear(PlaceOf("Satellite/STATION-1", t), LineColorRgb(1))) << t;
            // The same places must have lost the red, which shows that the new colour replaced the
            // old track and was not drawn beside it.
            EXPECT_FALSE(green.ColourNear(PlaceOf("Satellite/STATION-1", t), LineColorRgb(6))) << t;
        }
    }
    // With the track off, its colour has to be gone from the places it ran through.
    Run("Graphics */Satellite/STATION-1 Basic GroundTrack Off");
    const Png none(Snap("none.png"));
    for (UtcSeconds t : times)
        EXPECT_FALSE(none.ColourNear(PlaceOf("Satellite/STATION-1", t), LineColorRgb(1))) << t;
}

TEST_F(Snapshot, TheMarkerStandsWhereTheSatelliteIsAtTheAnimationTime) {
    // With the track off, the marker is the only thing of the satellite left to show red.
    Run("Graphics */Satellite/STATION-1 Basic Color 6 GroundTrack Off");
    Run("Animate * SetTime \"1 Jan 2027 03:00:00.00\"");
    const UtcSeconds now = kStart + 3 * 3600;
    // The scene is checked first and the picture after it, so a failure tells a wrongly placed
    // marker from a wrongly drawn one.
    const MapScene scene = SceneAt(S(), now);
    const auto marker = std::find_if(scene.markers.begin(), scene.markers.end(),
                                     [](const MapMarker& m) { return m.label == "STATION-1"; });
    ASSERT_NE(marker, scene.markers.end());
    EXPECT_NEAR(marker->at.lat_deg, PlaceOf("Satellite/STATION-1", now).lat_deg, 1e-9);
    EXPECT_NEAR(marker->at.lon_deg, PlaceOf("Satellite/STATION-1", now).lon_deg, 1e-9);
    EXPECT_EQ(marker->kind, MarkerKind::Satellite);
    EXPECT_THAT(scene.time_text, HasSubstr("1 Jan 2027 03:00:00.00"));
    const Png picture(Snap("now.png"));
    // Radius 0: the very pixel of the satellite's place must have its colour.
    EXPECT_TRUE(picture.ColourNear(PlaceOf("Satellite/STATION-1", now), LineColorRgb(6), 0));
    // The place 25 minutes on, more than a quarter of a revolution away, must be free of red even
    // within two pixels.
    EXPECT_FALSE(
        picture.ColourNear(PlaceOf("Satellite/STATION-1", now + 25 * 60), LineColorRgb(6), 2));
    EXPECT_TRUE(picture.ColourNear(PlaceOf("Facility/Base", now),
                                   LineColorRgb(DefaultColor(ObjectClass::Facility)), 0));
}

TEST_F(Snapshot, AnnotationsShowInTheSvgWhileTheirIntervalHolds) {
    Run("VO * Annotation Add a1 Text String \"Hello orbit\" Coord Pixel Position 50 100 0 Color "
        "yellow "
        "VertPixelOrigin bottom");
    Run("VO * Annotation Add a2 Text String Later pass Position 50 20 0 Interval Add 1 \"1 Jan "
        "2027 05:00:00.00\" "
        "\"1 Jan 2027 06:00:00.00\"");
    // Taken before the animation time is moved into 05:00 to 06:00, so only the annotation without
    // an interval may show.
    std::string svg = ReadAll(Snap("early.svg"));
    EXPECT_THAT(svg, HasSubstr("Hello orbit"));
    EXPECT_THAT(svg, ::testing::Not(HasSubstr("Later pass")));
    Run("Animate * SetTime \"1 Jan 2027 05:30:00.00\"");
    svg = ReadAll(Snap("during.svg"));
    EXPECT_THAT(svg, HasSubstr("Hello orbit"));
    EXPECT_THAT(svg, HasSubstr("Later pass"));
    Run("VO * Annotation Delete a1 Text");
    svg = ReadAll(Snap("deleted.svg"));
    EXPECT_THAT(svg, ::testing::Not(HasSubstr("Hello orbit")));
    // 100 pixels up from the bottom of a 720-pixel picture
    const MapScene scene = SceneAt(S(), kStart);
    // The first annotation has been deleted and the second is outside its interval at the start,
    // so nothing is left.
    EXPECT_TRUE(scene.annotations.empty());
    const MapScene later = SceneAt(S(), kStart + 5.5 * 3600);
    ASSERT_EQ(later.annotations.size(), 1u);
    // Pixel positions become fractions of the picture's height: 20 / 720 is about 0.0278.
    EXPECT_NEAR(later.annotations[0].y, 20.0 / 720, 1e-12);
}

TEST_F(Snapshot, HiddenObjectsAreLeftOut) {
    Run("Graphics */Satellite/STATION-1 Show Off");
    MapScene scene = SceneAt(S(), kStart);
    for (const MapTrack& t : scene.tracks) EXPECT_NE(t.name, "STATION-1");
    // One marker, although the facility has a sensor: sensors get no marker of their own.
    ASSERT_EQ(scene.markers.size(), 1u);
    EXPECT_EQ(scene.markers[0].label, "Base");
    Run("Graphics */Satellite/STATION-1 Show On");
    Run("Graphics */Facility/Base Basic Show Off");
    scene = SceneAt(S(), kStart);
    ASSERT_EQ(scene.markers.size(), 1u);
    EXPECT_EQ(scene.markers[0].label, "STATION-1");
    // Only the satellite has a ground track, so showing it again brings back exactly one.
    EXPECT_EQ(scene.tracks.size(), 1u);
}

TEST_F(Snapshot, AccessLinesShowWhileAnIntervalHoldsInTheirAccessColours) {
    KeepAccess();
    // Builds a new scene on each call, so the checks see the effect of the commands given since
    // the last one.
    const auto line_at = [&](UtcSeconds t) { return SceneAt(S(), t).lines; };
    // 900 s is 00:15, inside the first interval; 300 s and 1500 s are five minutes before it opens
    // and five minutes after it closes.
    ASSERT_EQ(line_at(kStart + 900).size(), 1u);
    EXPECT_TRUE(line_at(kStart + 300).empty());
    EXPECT_TRUE(line_at(kStart + 1500).empty());
    const MapLine line = line_at(kStart + 900).front();
    // The line runs from the record's "from" object to its "to" object, here from the facility to
    // the satellite.
    EXPECT_NEAR(line.from.lat_deg, 40, 1e-9);
    EXPECT_NEAR(line.to.lat_deg, PlaceOf("Satellite/STATION-1", kStart + 900).lat_deg, 1e-9);
    // Without an access style the line takes the default colour of the facility's class, since the
    // facility is the "from" object.
    EXPECT_EQ(line.color, LineColorRgb(DefaultColor(ObjectClass::Facility)));
    Run("Graphics */Facility/Base AccessIntervals ObjectPath Satellite/STATION-1");
    Run("Graphics */Facility/Base AccessIntervals Edit DuringAccess show On Color 6 LineWidth 4");
    EXPECT_EQ(line_at(kStart + 900).front().color, LineColorRgb(6));
    // A commanded width of 4 is drawn as 6, a factor of 1.5; the track test has 3 drawn as 4.5.
    EXPECT_EQ(line_at(kStart + 900).front().width, 6);
    Run("Graphics */Facility/Base AccessIntervals Edit DuringAccess show Off");
    EXPECT_TRUE(line_at(kStart + 900).empty());
    Run("Graphics */Facility/Base AccessIntervals Clear");
    // Clearing the styles also takes away the "show Off", so the line comes back.
    EXPECT_EQ(line_at(kStart + 900).size(), 1u);
    Run("Graphics */Satellite/STATION-1 Show Off");
    // A line needs both its ends visible.
    EXPECT_TRUE(line_at(kStart + 900).empty());
    // The first record has to go before the next is added, or its line would still be drawn and
    // hide the effect of line_graphics being off.
    engine.TheScenario().accesses.clear();
    Run("Graphics */Satellite/STATION-1 Show On");
    KeepAccess(false);
    EXPECT_TRUE(line_at(kStart + 900).empty());
}

TEST_F(Snapshot, UnderAccessIntervalsTheTrackTakesTheStyleOfEachPart) {
    KeepAccess();
    Run("Graphics */Satellite/STATION-1 SetAttrType AccessIntervals");
    Run("Graphics */Satellite/STATION-1 AccessIntervals ObjectPath Facility/Base");
    Run("Graphics */Satellite/STATION-1 AccessIntervals Edit DuringAccess show On Color 6 "
        "LineWidth 3");
    Run("Graphics */Satellite/STATION-1 AccessIntervals Edit DuringNoAccess show On Color 5");
    // The two access intervals cut the day's track into five parts, of which numbers 1 and 3 are
    // the accesses.
    std::vector<MapTrack> tracks = SceneAt(S(), kStart).tracks;
    ASSERT_EQ(tracks.size(), 5u);  // outside, inside, outside, inside, outside
    EXPECT_EQ(tracks[1].color, LineColorRgb(6));
    EXPECT_EQ(tracks[1].width, 4.5);
    EXPECT_EQ(tracks[1].points.size(), 12u);  // the joint at 00:09, then 00:10 to 00:20
    EXPECT_EQ(tracks[0].color, LineColorRgb(5));
    // Neighbouring parts share their joint, so the coloured track has no gaps.
    EXPECT_EQ(tracks[2].points.front().lat_deg, tracks[1].points.back().lat_deg);
    // Index 1 is the access's opening at 00:10, because index 0 is the joint taken over from the
    // part before.
    EXPECT_NEAR(tracks[1].points[1].lat_deg, PlaceOf("Satellite/STATION-1", kStart + 600).lat_deg,
                1e-9);
    Run("Graphics */Satellite/STATION-1 AccessIntervals Edit DuringNoAccess show Off");
    tracks = SceneAt(S(), kStart).tracks;
    // With the parts outside access hidden, only the two accesses remain.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].color, LineColorRgb(6));
    Run("Graphics */Satellite/STATION-1 SetAttrType Basic");
    // Going back to Basic drops the division, and the day is one track again.
    EXPECT_EQ(SceneAt(S(), kStart).tracks.size(), 1u);
}

TEST_F(Snapshot, APictureThatCannotBeWrittenIsRefusedAndLeavesNothing) {
    // A folder with the picture's name blocks the write at its last step, while the missing folder
    // further down blocks it at the start.
    fs::create_directories(dir / "out" / "taken.png");
    EXPECT_THAT(Refusal("Map * SnapFrame ToFile \"" + (dir / "out" / "taken.png").string() + "\""),
                HasSubstr("Map: "));
    EXPECT_THAT(
        Refusal("Map * SnapFrame ToFile \"" + (dir / "out" / "no" / "such.png").string() + "\""),
        HasSubstr("cannot be written"));
    // The folder's full listing would show a half-written or temporary file under whatever name.
    EXPECT_EQ(Listing(dir / "out"), std::vector<std::string>{"taken.png"});
    EXPECT_TRUE(fs::is_empty(dir / "out" / "taken.png"));
}

// --- Shapefiles ---

struct ShapeSet {
    // Both stay -1 if the file does not open, which no real shapefile gives.
    int count = -1, type = -1;
    std::vector<int> parts;
    std::vector<std::vector<std::array<double, 3>>> vertices;  // lon, lat, alt per feature
    std::vector<std::map<std::string, std::string>> attributes;
};

// Takes the path without its ending, from which the library finds the .shp and .dbf files. A
// missing one is recorded as a failure and what has been read so far is returned, so callers
// should assert the count before indexing.
ShapeSet ReadShapes(const fs::path& base) {
    ShapeSet set;
    SHPHandle shp = SHPOpen(base.string().c_str(), "rb");
    if (!shp) {
        ADD_FAILURE() << "no shapefile " << base;
        return set;
    }
    SHPGetInfo(shp, &set.count, &set.type, nullptr, nullptr);
    for (int i = 0; i < set.count; ++i) {
        SHPObject* o = SHPReadObject(shp, i);
        std::vector<std::array<double, 3>> points;
        // Coordinates are copied out before the object is destroyed, as the arrays belong to it.
        for (int k = 0; k < o->nVertices; ++k)
            points.push_back({o->padfX[k], o->padfY[k], o->padfZ[k]});
        set.vertices.push_back(points);
        set.parts.push_back(o->nParts);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    DBFHandle dbf = DBFOpen(base.string().c_str(), "rb");
    if (!dbf) {
        ADD_FAILURE() << "no attributes " << base;
        return set;
    }
    for (int i = 0; i < DBFGetRecordCount(dbf); ++i) {
        std::map<std::string, std::string> record;
        for (int f = 0; f < DBFGetFieldCount(dbf); ++f) {
            // Room for a field name of 11 characters and its terminating zero.
            char name[12] = {};
            DBFGetFieldInfo(dbf, f, name, nullptr, nullptr);
            // The library returns a pointer to a buffer it uses again, so the text is copied into
            // the map at once.
            record[name] = DBFReadStringAttribute(dbf, i, f);
        }
        set.attributes.push_back(record);
    }
    DBFClose(dbf);
    return set;
}

TEST_F(Snapshot, ExportPointWritesEveryPlaceAtTheAnimationTime) {
    Run("Animate * SetTime \"1 Jan 2027 02:00:00.00\"");
    // the folder separator as the command layer writes it
    Run("GIS * Export \"" + (dir / "out").string() + "\\places.shp\" Point \"*\"");
    // Finding the file here also shows that the backslash was taken as a folder separator and not
    // as part of the file's name.
    const ShapeSet set = ReadShapes(dir / "out" / "places");
    ASSERT_EQ(set.count, 4);
    EXPECT_EQ(set.type, SHPT_POINTZ);
    std::vector<std::string> names;
    for (const auto& a : set.attributes) names.push_back(a.at("NAME"));
    EXPECT_THAT(names, ::testing::ElementsAre("Satellite/STATION-1", "Facility/Base",
                                              "Satellite/STATION-1/Sensor/Cam",
                                              "Facility/Base/Sensor/Dish"));
    // Attribute record i describes shape i, so the facility is number 1 in both lists.
    EXPECT_EQ(set.attributes[1].at("CLASS"), "Facility");
    // x is the longitude, y the latitude and z the height in km, so index 1 is the latitude.
    EXPECT_NEAR(set.vertices[1][0][1], 40, 1e-9);
    EXPECT_NEAR(set.vertices[1][0][0], -105, 1e-9);
    EXPECT_NEAR(set.vertices[1][0][2], 1.6, 1e-9);
    const MapPoint sat = PlaceOf("Satellite/STATION-1", kStart + 7200);
    EXPECT_NEAR(set.vertices[0][0][1], sat.lat_deg, 1e-9);
    EXPECT_NEAR(set.vertices[0][0][0], sat.lon_deg, 1e-9);
    EXPECT_TRUE(fs::exists(dir / "out" / "places.prj"));
    // one object: it and what is attached to it
    Run("GIS * Export \"" + (dir / "out" / "base.shp").string() + "\" Point \"*/Facility/Base\"");
    // Two points: the facility and its Dish.
    EXPECT_EQ(ReadShapes(dir / "out" / "base").count, 2);
}

TEST_F(Snapshot, ExportPolylineWritesTheGroundTrackOverThePeriod) {
    Run("GIS * Export \"" + (dir / "out" / "tracks.shp").string() +
        "\" Polyline \"*/Satellite/STATION-1/Sensor/Cam\"");
    const ShapeSet set = ReadShapes(dir / "out" / "tracks");
    ASSERT_EQ(set.count, 1);
    // The request names the sensor, but the track belongs to the satellite that carries it.
    EXPECT_EQ(set.attributes[0].at("NAME"), "Satellite/STATION-1");
    EXPECT_EQ(set.attributes[0].at("START"), "1 Jan 2027 00:00:00.00");
    EXPECT_EQ(set.attributes[0].at("STOP"), "2 Jan 2027 00:00:00.00");
    // every minute of the day, and a vertex each side of every antimeridian crossing
    ASSERT_EQ(set.vertices[0].size(),
              24u * 60 + 1 + 2 * (static_cast<std::size_t>(set.parts[0]) - 1));
    // The track is split where it crosses the antimeridian. An orbit of 15.5 revolutions a day
    // crosses it about 14 or 15 times in a day; with 15 parts the line above expects 1441 + 28 =
    // 1469 vertices.
    EXPECT_GT(set.parts[0], 10);
    for (const int minute : {0, 61, 700, 1440}) {
        const MapPoint at = PlaceOf("Satellite/STATION-1", kStart + minute * 60);
        // Searched for, not indexed, because the vertices added at the antimeridian shift the ones
        // after them. The height need only be within 80 km of 400.
        const bool found =
            std::any_of(set.vertices[0].begin(), set.vertices[0].end(), [&](const auto& v) {
                return std::abs(v[1] - at.lat_deg) < 1e-9 && std::abs(v[0] - at.lon_deg) < 1e-9 &&
                       std::abs(v[2] - 400) < 80;
            });
        EXPECT_TRUE(found) << minute;
    }
}

TEST_F(Snapshot, ExportArcWritesEachAccessIntervalWithItsTimes) {
    KeepAccess();
    Run("GIS * Export \"" + (dir / "out" / "access").string() + "\" Arc \"*/Facility/Base\"");
    const ShapeSet set = ReadShapes(dir / "out" / "access");
    // One feature for each interval of the kept access, in time order.
    ASSERT_EQ(set.count, 2);
    EXPECT_EQ(set.attributes[0].at("FROM"), "Facility/Base");
    EXPECT_EQ(set.attributes[0].at("TO"), "Satellite/STATION-1");
    EXPECT_EQ(set.attributes[0].at("START"), "1 Jan 2027 00:10:00.00");
    EXPECT_EQ(set.attributes[0].at("STOP"), "1 Jan 2027 00:20:00.00");
    EXPECT_DOUBLE_EQ(std::stod(set.attributes[0].at("DURATION")), 600);
    EXPECT_EQ(set.attributes[1].at("START"), "1 Jan 2027 02:00:00.00");
    EXPECT_DOUBLE_EQ(std::stod(set.attributes[1].at("DURATION")), 300);
    // from the facility to the satellite's place in the middle of the interval
    EXPECT_NEAR(set.vertices[0].front()[1], 40, 1e-9);
    // 900 s is halfway between 600 and 1200.
    const MapPoint middle = PlaceOf("Satellite/STATION-1", kStart + 900);
    EXPECT_NEAR(set.vertices[0].back()[1], middle.lat_deg, 1e-9);
    EXPECT_NEAR(set.vertices[0].back()[0], middle.lon_deg, 1e-9);
}

TEST_F(Snapshot, PatternTracesTheConeWhereItMeetsTheGround) {
    Run("Animate * SetTime \"1 Jan 2027 01:00:00.00\"");
    const UtcSeconds now = kStart + 3600;
    Run("GIS * Pattern \"" + (dir / "out").string() +
        "\\cam\" \"*/Satellite/STATION-1/Sensor/Cam\"");
    const ShapeSet set = ReadShapes(dir / "out" / "cam");
    ASSERT_EQ(set.count, 1);
    // 360 / 5 is 72 directions, and the first is repeated at the end.
    ASSERT_EQ(set.vertices[0].size(), 73u);  // every 5 degrees, closed
    const PositionRecord sat = PositionOf(S(), Object("Satellite/STATION-1"), now);
    // The negative division turns the position vector round, so this is the unit vector towards
    // the Earth's centre.
    const Vec3 down = sat.itrf.position / -Norm(sat.itrf.position);  // straight down: elevation -90
    for (const auto& v : set.vertices[0]) {
        EXPECT_NEAR(v[2], 0, 1e-6);
        // The vector from the satellite to a vertex must make the cone's half angle, 30 degrees,
        // with straight down. Together with the zero height, this fixes the point where the cone
        // meets the ground.
        const Vec3 ray = GeodeticToItrf({v[1], v[0], v[2]}) - sat.itrf.position;
        EXPECT_NEAR(std::acos(Dot(ray, down) / Norm(ray)) * 180 / std::numbers::pi, 30, 1e-6);
    }
    EXPECT_EQ(set.vertices[0].front(), set.vertices[0].back());
    // Clock angles 80..100 lie to the right of the direction of flight; the outline closes
    // over the boresight's ground point.
    Run("Define */Satellite/STATION-1/Sensor/Cam Conical 0 30 80 100");
    Run("GIS * Pattern \"" + (dir / "out" / "side").string() +
        "\" \"*/Satellite/STATION-1/Sensor/Cam\"");
    const ShapeSet side = ReadShapes(dir / "out" / "side");
    ASSERT_EQ(side.count, 1);
    // Five edge directions, the ground point under the boresight and the repeated first vertex.
    ASSERT_EQ(side.vertices[0].size(), 7u);  // 80, 85, 90, 95, 100, the boresight, closed
    const Vec3 up = sat.itrf.position / Norm(sat.itrf.position);
    // The ITRF velocity is relative to the turning Earth. Adding the rotation rate crossed with
    // the position gives the inertial velocity, from which the direction of flight is taken.
    const Vec3 inertial =
        sat.itrf.velocity + Cross(Vec3{0, 0, kEarthRotationRate}, sat.itrf.position);
    // Taking away the part along "up" leaves the horizontal direction of flight; crossing its unit
    // vector with "up" then points to the right.
    const Vec3 across = inertial - Dot(inertial, up) * up;
    const Vec3 right = Cross(across / Norm(across), up);
    for (std::size_t k = 0; k < 5; ++k) {
        const auto& v = side.vertices[0][k];
        const Vec3 ray = GeodeticToItrf({v[1], v[0], v[2]}) - sat.itrf.position;
        // Clock angle 90 is due right, and the edges at 80 and 100 are 10 degrees from it. Their
        // share towards the right is sin 30 times cos 10, about 0.492, and the small allowance
        // covers rounding at the two edges.
        EXPECT_GT(Dot(ray, right) / Norm(ray),
                  std::sin(std::numbers::pi / 6) * std::cos(std::numbers::pi / 18) - 1e-9);
    }
    const auto& centre = side.vertices[0][5];
    const Vec3 to_centre = GeodeticToItrf({centre[1], centre[0], centre[2]}) - sat.itrf.position;
    // A cosine of 1 puts this vertex directly below the satellite.
    EXPECT_NEAR(Dot(to_centre, down) / Norm(to_centre), 1, 1e-12);
    // A dish looking up reaches no ground: its cone ends at its Range maximum.
    Run("GIS * Pattern \"" + (dir / "out" / "dish").string() +
        "\" \"*/Facility/Base/Sensor/Dish\"");
    const ShapeSet dish = ReadShapes(dir / "out" / "dish");
    ASSERT_EQ(dish.count, 1);
    // The facility's own position, from which the 500 km of the Range maximum are measured in a
    // straight line.
    const Vec3 base = GeodeticToItrf({40, -105, 1.6});
    for (const auto& v : dish.vertices[0])
        EXPECT_NEAR(Norm(GeodeticToItrf({v[1], v[0], v[2]}) - base), 500, 1e-6);
    // A vertex more than 300 km up shows that the outline hangs in the sky and was not brought
    // down to the ground.
    EXPECT_GT(dish.vertices[0][10][2], 300);
}

TEST_F(Snapshot, AShapefileThatCannotBeWrittenIsRefusedAndLeavesNothing) {
    EXPECT_THAT(
        Refusal("GIS * Export \"" + (dir / "out" / "no" / "x.shp").string() + "\" Point \"*\""),
        HasSubstr("GIS: "));
    // The folder takes the name of the main file only, so the companion files could still be
    // written; the listing below must show none of them.
    fs::create_directories(dir / "out" / "taken.shp");
    EXPECT_THAT(
        Refusal("GIS * Export \"" + (dir / "out" / "taken.shp").string() + "\" Point \"*\""),
        HasSubstr("GIS: "));
    EXPECT_EQ(Listing(dir / "out"), std::vector<std::string>{"taken.shp"});
}

}  // namespace
}  // namespace orvex
