// World map pictures: pixels read back at chosen places, SVG texts, failures.
#include "output/picture.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "base/types.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Channels run from 0 to 255; -1 marks a pixel that could not be read.
struct Pixel {
    int r, g, b;
};

// The colour of the picture's pixel under a place, read back with cairo.
Pixel PixelAt(const std::string& png, const MapScene& scene, MapPoint p) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << png;
    EXPECT_EQ(cairo_image_surface_get_width(image), scene.width);
    EXPECT_EQ(cairo_image_surface_get_height(image), scene.height);
    const auto [x, y] = MapPixel(scene, p);
    // Rounds down to the pixel that contains the point. A plain cast would turn -0.5 into column
    // 0, while floor gives -1, which the range check below rejects.
    const int column = static_cast<int>(std::floor(x)), row = static_cast<int>(std::floor(y));
    // Cairo requires a flush before a surface's memory is read directly.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    Pixel pixel{-1, -1, -1};
    // The data pointer is null when the image failed to load. A place on the south edge is also
    // left out: latitude -90 gives a row equal to the height, one past the last.
    if (data && column >= 0 && row >= 0 && column < scene.width && row < scene.height) {
        uint32_t word;
        // Rows are a stride apart, which may be more than width × 4. A pixel is one 32-bit word in
        // the machine's byte order with red in bits 16 to 23, so it is copied whole and then
        // shifted, not read byte by byte.
        std::memcpy(&word, data + row * cairo_image_surface_get_stride(image) + column * 4, 4);
        pixel = {static_cast<int>((word >> 16) & 0xff), static_cast<int>((word >> 8) & 0xff),
                 static_cast<int>(word & 0xff)};
    }
    cairo_surface_destroy(image);
    return pixel;
}

// Turns channels from 0..1 into the 0..255 scale of the pixels read back.
Pixel PixelOf(Rgb c) {
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
}

::testing::AssertionResult Near(Pixel got, Pixel want) {
    // Allows 8 steps of 255 per channel, about 3 percent, to leave room for rounding and slight
    // blending at edges.
    if (std::abs(got.r - want.r) <= 8 && std::abs(got.g - want.g) <= 8 &&
        std::abs(got.b - want.b) <= 8)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << got.r << "," << got.g << "," << got.b << "), wanted (" << want.r << ","
           << want.g << "," << want.b << ")";
}

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orvex_picture_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Without this the default coastline, where it is installed, could cross a sampled place
        // and change its colour.
        scene_.coastline_file.clear();  // pixels tested against the plain ocean
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Lists everything in the folder, so a temporary file left behind by a failed write is seen
    // too. Directory order is unspecified, hence the sort.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    MapScene scene_;
};

// Here x = (lon + 180) × 4 and y = (90 - lat) × 4, with longitude first brought into -180 up to
// but not including 180. So 200 becomes -160 and x = 80, -450 becomes -90 and x = 360, and 180
// itself lands on the left edge at x = 0.
TEST(PictureMapPixel, EquirectangularWithLongitudeWrapped) {
    MapScene scene;  // 1440 x 720: 4 pixels a degree
    struct Case {
        MapPoint p;
        double x, y;
    } cases[] = {{{90, -180}, 0, 0},   {{0, 0}, 720, 360},   {{-90, 179.75}, 1439, 720},
                 {{10, 20}, 800, 320}, {{10, 200}, 80, 320}, {{-45, -540 + 90}, 360, 540},
                 {{0, 180}, 0, 360}};
    for (const Case& c : cases) {
        const auto [x, y] = MapPixel(scene, c.p);
        EXPECT_DOUBLE_EQ(x, c.x) << c.p.lat_deg << "," << c.p.lon_deg;
        EXPECT_DOUBLE_EQ(y, c.y) << c.p.lat_deg << "," << c.p.lon_deg;
    }
}

TEST(PictureColors, NumbersGiveDistinctColoursAndUnknownOnesAFallback) {
    const int documented[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 15, 20, 21, 24, 26};
    for (int a : documented) {
        for (int b : documented) {
            if (a != b) {
                EXPECT_FALSE(LineColorRgb(a) == LineColorRgb(b)) << a << " and " << b;
            }
        }
        // Number 0 has no colour of its own and stands for the fallback, so a documented number
        // must not look like an unknown one.
        EXPECT_FALSE(LineColorRgb(a) == LineColorRgb(0)) << a << " equals the fallback";
    }
    EXPECT_EQ(LineColorRgb(6), (Rgb{1, 0, 0}));
    EXPECT_EQ(LineColorRgb(1), (Rgb{0, 1, 0}));
    // A negative number and one past the list must both reach the same fallback.
    EXPECT_EQ(LineColorRgb(-3), LineColorRgb(99));
}

TEST_F(PictureTest, TracksLinesAndMarkersColourTheirPixels) {
    scene_.tracks.push_back({"along 10N", {{10, 0}, {10, 20}, {10, 40}}, LineColorRgb(1), 3});
    // The great circle between two places at 45N, 120 degrees apart, tops out at atan(2) = 63.43N
    // midway; a straight line on the map would stay at 45N.
    scene_.lines.push_back({{45, -50}, {45, 70}, LineColorRgb(6), 4});
    const MarkerKind kinds[] = {MarkerKind::Satellite, MarkerKind::Facility, MarkerKind::Target,
                                MarkerKind::Vehicle,   MarkerKind::Missile,  MarkerKind::Other};
    for (int i = 0; i < 6; ++i)
        scene_.markers.push_back(
            {"M" + std::to_string(i), {-30, -150 + 40.0 * i}, LineColorRgb(4), kinds[i]});
    const std::string file = Path("map.png");
    RenderMap(scene_, file);

    EXPECT_TRUE(Near(PixelAt(file, scene_, {10, 20}), PixelOf(LineColorRgb(1))));
    // Lies between the points at 20E and 40E, so it has the track's colour only if the points are
    // joined.
    EXPECT_TRUE(Near(PixelAt(file, scene_, {10, 33.3}), PixelOf(LineColorRgb(1))));
    EXPECT_TRUE(Near(PixelAt(file, scene_, {std::atan(2.0) * 180 / std::numbers::pi, 10}),
                     (Pixel{255, 0, 0})));
    // A place away from everything drawn, used as the background colour to compare with.
    const Pixel ocean = PixelAt(file, scene_, {-75, 100});
    EXPECT_TRUE(Near(PixelAt(file, scene_, {45, 10}), ocean))
        << "the line went straight across the map";
    // Whatever its shape, a marker must cover its own position with its colour.
    for (const MapMarker& marker : scene_.markers)
        EXPECT_TRUE(Near(PixelAt(file, scene_, marker.at), PixelOf(LineColorRgb(4))))
            << marker.label;
    // Keeps the marker checks meaningful: if the ocean were this colour they would pass with
    // nothing drawn.
    EXPECT_FALSE(Near(ocean, PixelOf(LineColorRgb(4))));
}

// Cairo keeps a current point after showing text, and an arc added to a path that has one is
// joined to it by a straight line. The test looks for such a line between the first label and the
// second marker.
TEST_F(PictureTest, NothingJoinsALabelToTheNextMarker) {
    scene_.markers.push_back({"Alpha", {-10, 60}, LineColorRgb(6), MarkerKind::Facility});
    scene_.markers.push_back({"Bravo", {-10, 100}, LineColorRgb(6), MarkerKind::Target});
    const std::string file = Path("labels.png");
    RenderMap(scene_, file);
    const Pixel ocean = PixelAt(file, scene_, {-75, 100});
    // At 4 pixels a degree these latitudes are the neighbouring rows 400 to 403, so a thin line at
    // the height of the label's text is caught as well as one at the marker's.
    for (double lat : {-10.0, -10.25, -10.5, -10.75})
        EXPECT_TRUE(Near(PixelAt(file, scene_, {lat, 85}), ocean)) << lat;
}

// The two ends are 20 or 40 degrees apart across longitude 180 but lie at opposite sides of the
// map. Joined directly, they would draw a streak over nearly its whole width.
TEST_F(PictureTest, LinesCrossingTheAntimeridianAreSplitThere) {
    struct Case {
        const char* name;
        bool great_circle;
        MapPoint from, to;
        double lat_mid_map;  // the row where an unsplit line would cross the middle of the map
    } cases[] = {{"track eastward", false, {-20, 170}, {-20, -170}, -20},
                 {"track westward", false, {35, -165}, {35, 175}, 35},
                 {"great circle", true, {10, 160}, {10, -160}, 10.4}};
    for (const Case& c : cases) {
        // Each case starts from a copy, so lines from earlier cases are not in the picture.
        MapScene scene = scene_;
        if (c.great_circle) {
            scene.lines.push_back({c.from, c.to, LineColorRgb(4), 4});
        } else {
            scene.tracks.push_back({c.name, {c.from, c.to}, LineColorRgb(4), 4});
        }
        const std::string file = Path("split.png");
        RenderMap(scene, file);
        const Pixel yellow = PixelOf(LineColorRgb(4));
        const Pixel ocean = PixelAt(file, scene, {-75, 100});
        // Two places well inside the map, where only an unsplit line would pass.
        EXPECT_TRUE(Near(PixelAt(file, scene, {c.lat_mid_map, 15}), ocean)) << c.name;
        EXPECT_TRUE(Near(PixelAt(file, scene, {c.lat_mid_map, -100}), ocean)) << c.name;
        // Both ends still drawn, up to the map's edges.
        EXPECT_TRUE(Near(PixelAt(file, scene, c.from), yellow)) << c.name;
        EXPECT_TRUE(Near(PixelAt(file, scene, c.to), yellow)) << c.name;
        // A great circle is farthest north midway, here at longitude 180: atan(tan 10° / cos 20°)
        // is about 10.63 degrees. A track between two points of equal latitude stays on that
        // latitude.
        const double lat_edge = c.great_circle ? std::atan(std::tan(10 * std::numbers::pi / 180) /
                                                           std::cos(20 * std::numbers::pi / 180)) *
                                                     180 / std::numbers::pi
                                               : c.from.lat_deg;
        // Longitudes 179.9 and -179.9 fall in the last and first pixel columns, so both halves
        // must reach the very edge.
        EXPECT_TRUE(Near(PixelAt(file, scene, {lat_edge, 179.9}), yellow)) << c.name;
        EXPECT_TRUE(Near(PixelAt(file, scene, {lat_edge, -179.9}), yellow)) << c.name;
    }
}

TEST_F(PictureTest, SvgCarriesItsTextsAsText) {
    scene_.title = "Scenario Alpha";
    scene_.time_text = "1 Jul 2024 12:00:00.000 UTCG";
    // Holds characters that have a meaning in XML and must be written as entities, or the file
    // would not parse.
    scene_.annotations.push_back({"Access <Sat1 & Site>", 0.5, 0.9, LineColorRgb(7), 18});
    // The label ends in a control byte, a space and a byte that is not valid UTF-8. They come out
    // as a space, a space and a question mark, which is the text looked for below.
    scene_.markers.push_back({"Site\x01 \xff", {40, -75}, LineColorRgb(2), MarkerKind::Facility});
    const std::string file = Path("map.SVG");  // extension letter case ignored
    RenderMap(scene_, file);
    const std::string svg = ReadAll(file);
    ASSERT_EQ(svg.rfind("<?xml", 0), 0u);
    const auto svg_tag = svg.find("<svg");
    ASSERT_NE(svg_tag, std::string::npos);
    const auto title = svg.find("<title>Scenario Alpha</title>");
    ASSERT_NE(title, std::string::npos);
    // The title has to be a child of the svg element, so it must come after the opening tag.
    EXPECT_GT(title, svg_tag);
    EXPECT_NE(svg.find("Access &lt;Sat1 &amp; Site&gt;"), std::string::npos);
    EXPECT_NE(svg.find("1 Jul 2024 12:00:00.000 UTCG"), std::string::npos);
    // Control bytes and broken UTF-8 in a label become harmless characters.
    EXPECT_NE(svg.find("Site  ?"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// Covers two failures, a folder in the way of the file and a missing parent folder. Both must end
// in an InputError and leave the directory as it was.
TEST_F(PictureTest, AFileThatCannotBeWrittenLeavesNothingAndSaysWhy) {
    fs::create_directory(dir_ / "taken.png");  // a folder where the picture should go
    try {
        RenderMap(scene_, Path("taken.png"));
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("taken.png: cannot be written ("), std::string::npos)
            << e.what();
    }
    // Only the folder made above may be there, so a picture first written under a temporary name
    // must have been removed.
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.png"});
    // Missing parent folders are not created on the way.
    EXPECT_THROW(RenderMap(scene_, Path("no/such/folder/map.svg")), InputError);
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.png"});
}

// Each case spoils one thing in a valid scene, often by the smallest step over a limit, such as a
// width of 15 or a height of 8193 against 16..8192.
TEST_F(PictureTest, BadScenesAreRefusedBeforeAnyFile) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(MapScene&);
        std::string file;
        const char* message;
    } cases[] = {
        {"extension", [](MapScene&) {}, "map.jpg", "are .png or .svg"},
        {"narrow", [](MapScene& s) { s.width = 15; }, "map.png", "outside 16..8192"},
        {"tall", [](MapScene& s) { s.height = 8193; }, "map.png", "outside 16..8192"},
        {"nan",
         [](MapScene& s) {
             s.tracks.push_back({"t", {{NAN, 0}, {0, 0}}, {}, 1});
         },
         "map.png", "not a number"},
        {"latitude",
         [](MapScene& s) {
             // Longitude wraps round but latitude does not, so 90.5 is an error and not a place on
             // the far side of the pole.
             s.markers.push_back({"m", {90.5, 0}, {}, MarkerKind::Other});
         },
         "map.svg", "beyond"},
        {"line width",
         [](MapScene& s) {
             s.lines.push_back({{0, 0}, {1, 1}, {}, 0});
         },
         "map.png", "line width"},
        {"colour",
         [](MapScene& s) {
             // Colour channels run from 0 to 1, so a red of 2 is out of range.
             s.lines.push_back({{0, 0}, {1, 1}, {2, 0, 0}, 1});
         },
         "map.png", "colour"},
        {"text size",
         [](MapScene& s) {
             s.annotations.push_back({"a", 0, 0, {}, 0});
         },
         "map.png", "text size"},
        {"text length", [](MapScene& s) { s.title.assign(5000, 'x'); }, "map.png",
         "longer than 4096"},
    };
    for (const Case& c : cases) {
        MapScene scene = scene_;
        c.change(scene);
        try {
            RenderMap(scene, Path(c.file));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // Checked once after all the cases: a file left by any one of them would still be here.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(PictureTest, CoastlinesAreDrawnAndADamagedFileLeavesTheGraticule) {
    {
        // The inner block closes both streams, so the files are complete before a picture is
        // rendered from them.
        std::ofstream coast(Path("coast.dat"));
        // Each line is longitude then latitude, and a blank line ends a segment. This makes a
        // shore along 45S from 100W to 60W, then a single point that forms no line.
        coast << "# a test shore\n-100 -45\n-90 -45\n-80 -45\n-70 -45\n-60 -45\n\n10 10\n";
        std::ofstream damaged(Path("damaged.dat"));
        damaged << "-100 -45\n-90 -45\n-80 east\n";
    }
    scene_.coastline_file = Path("coast.dat");
    RenderMap(scene_, Path("coast.png"));
    const Pixel ocean = PixelAt(Path("coast.png"), scene_, {-75, 100});
    const Pixel shore = PixelAt(Path("coast.png"), scene_, {-45, -85});
    // The sample at 85W lies between two shore points. Asking for 200 more in the summed channels
    // means a clearly brighter line, not a slight tint.
    EXPECT_GT(shore.r + shore.g + shore.b, ocean.r + ocean.g + ocean.b + 200);
    // The graticule is there whatever the coastline: the meridian at 30E.
    const Pixel meridian = PixelAt(Path("coast.png"), scene_, {-75, 30});
    EXPECT_FALSE(Near(meridian, ocean));

    // Neither a malformed nor a missing coastline file may stop the rendering: the shore is absent
    // and the meridian looks as it did before.
    for (const char* file : {"damaged.dat", "missing.dat"}) {
        scene_.coastline_file = Path(file);
        RenderMap(scene_, Path("fallback.png"));
        EXPECT_TRUE(Near(PixelAt(Path("fallback.png"), scene_, {-45, -85}), ocean)) << file;
        EXPECT_TRUE(Near(PixelAt(Path("fallback.png"), scene_, {-75, 30}), meridian)) << file;
    }
}

TEST_F(PictureTest, CoastlineReaderSaysWhatAndWhere) {
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    } cases[] = {{"three numbers", "1 2\n1 2 3\n", ":2: expected 'longitude latitude'"},
                 {"word", "# c\nten 2\n", ":2: expected"},
                 {"latitude", "0 0\n\n\n5 91\n", ":4: coordinates out of range"},
                 {"infinite", "inf 0\n", ":1: coordinates out of range"},
                 {"long line", "1 2\n" + std::string(300, ' ') + "\n", ":2: line longer than 256"}};
    for (const Case& c : cases) {
        {
            // The block closes the file before it is read, and binary mode keeps the line ends
            // exactly as given.
            std::ofstream out(Path("c.dat"), std::ios::binary);
            out << c.content;
        }
        try {
            ReadCoastlineFile(Path("c.dat"));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InputError& e) {
            // Joining the path to the message checks that nothing stands between the file name and
            // the line number.
            EXPECT_NE(std::string(e.what()).find(Path("c.dat") + c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    EXPECT_THROW(ReadCoastlineFile(Path("none.dat")), InputError);

    {
        std::ofstream out(Path("ok.dat"), std::ios::binary);
        // Holds three groups: two points, one point and two points. The single one cannot form a
        // line and is dropped, so two segments remain. A line with only a carriage return must
        // count as blank.
        out << "1 2\r\n3 4\r\n\r\n5 6\r\n\n7 8\n9 10";  // CRLF, a one-point segment, no last
                                                        // newline
    }
    const auto segments = ReadCoastlineFile(Path("ok.dat"));
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].size(), 2u);
    // The line "3 4" is longitude 3 and latitude 4, the reverse of the order in MapPoint.
    EXPECT_DOUBLE_EQ(segments[0][1].lat_deg, 4);
    EXPECT_DOUBLE_EQ(segments[0][1].lon_deg, 3);
    EXPECT_DOUBLE_EQ(segments[1][1].lat_deg, 10);
}

TEST_F(PictureTest, DebianCoastlineSetReadsAndDraws) {
    // The data comes with a separate package, so a machine without it skips the test and does not
    // fail it.
    if (!fs::exists(kDefaultCoastlineFile))
        GTEST_SKIP() << kDefaultCoastlineFile << " not installed (gnuplot-doc)";
    const auto segments = ReadCoastlineFile(kDefaultCoastlineFile);
    std::size_t points = 0;
    for (const auto& s : segments) points += s.size();
    // Loose lower limits, so that another edition of the data still passes while a reader that
    // stops early does not.
    EXPECT_GT(segments.size(), 50u);
    EXPECT_GT(points, 1000u);
    // A fresh scene, because the fixture's own has its coastline file cleared.
    MapScene scene;  // default coastlines
    scene.title = "World";
    RenderMap(scene, Path("world.png"));
    RenderMap(scene, Path("world.svg"));
    EXPECT_GT(fs::file_size(Path("world.png")), 1000u);
}

}  // namespace
}  // namespace orvex
