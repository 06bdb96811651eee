// Shapefile sets read back with shapelib and with GDAL's ogrinfo.
#include "output/gis_export.h"

#include <gtest/gtest.h>
#include <shapefil.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/types.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

// The type starts at -1 because SHPT_NULL is 0, so a shape that was never read cannot pass for a
// null one.
struct ReadShape {
    int type = -1;
    std::vector<std::vector<std::array<double, 3>>> parts;  // lon, lat, alt
};
struct ReadSet {
    int type = -1;
    std::vector<ReadShape> shapes;
    std::vector<std::string> fields;
    std::vector<std::vector<std::string>> rows;
};

// Failures to open use EXPECT and an early return, since ASSERT needs a function returning void.
// The caller then gets a set that is empty, or one with shapes but no rows, and its own size
// checks report it.
ReadSet ReadBack(const std::string& base) {
    ReadSet set;
    SHPHandle shp = SHPOpen((base + ".shp").c_str(), "rb");
    EXPECT_NE(shp, nullptr) << base;
    if (!shp) return set;
    int count = 0;
    SHPGetInfo(shp, &count, &set.type, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        SHPObject* object = SHPReadObject(shp, i);
        ReadShape shape;
        shape.type = object->nSHPType;
        // Shapelib gives a point shape a vertex but no parts. The second half of the condition
        // lets such a shape through once, as a single part. A null shape has neither, so its parts
        // stay empty.
        for (int p = 0;
             p < object->nParts || (p == 0 && object->nVertices > 0 && object->nParts == 0); ++p) {
            // A part runs from its own start to the start of the next one, and the last part runs
            // to the vertex count. With 5 vertices and starts 0 and 2, the parts are vertices 0 to
            // 1 and 2 to 4. Without parts the range is the whole vertex list.
            const int first = object->nParts ? object->panPartStart[p] : 0;
            const int end =
                p + 1 < object->nParts ? object->panPartStart[p + 1] : object->nVertices;
            std::vector<std::array<double, 3>> part;
            for (int v = first; v < end; ++v)
                part.push_back({object->padfX[v], object->padfY[v], object->padfZ[v]});
            shape.parts.push_back(part);
        }
        set.shapes.push_back(shape);
        SHPDestroyObject(object);
    }
    SHPClose(shp);
    DBFHandle dbf = DBFOpen((base + ".dbf").c_str(), "rb");
    EXPECT_NE(dbf, nullptr) << base;
    if (!dbf) return set;
    for (int f = 0; f < DBFGetFieldCount(dbf); ++f) {
        // A field name takes up to 11 characters, and shapelib adds a terminating zero, hence 12
        // bytes.
        char name[12] = {};
        DBFGetFieldInfo(dbf, f, name, nullptr, nullptr);
        set.fields.push_back(name);
    }
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        std::vector<std::string> row;
        // Shapelib returns a pointer into a buffer of its own that a later read overwrites, so
        // each value must be copied into a std::string before the next call.
        for (int f = 0; f < DBFGetFieldCount(dbf); ++f)
            row.push_back(DBFReadStringAttribute(dbf, r, f));
        set.rows.push_back(row);
    }
    DBFClose(dbf);
    return set;
}

// Takes longitude before latitude, the x, y order of the file. The points given to the writers are
// latitude first, so the same vertex appears with its first two numbers swapped.
void ExpectVertex(const std::array<double, 3>& got, double lon, double lat, double alt) {
    EXPECT_NEAR(got[0], lon, 1e-9);
    EXPECT_NEAR(got[1], lat, 1e-9);
    EXPECT_NEAR(got[2], alt, 1e-9);
}

// Gives each test a folder of its own. The process id and test name keep parallel runs apart, and
// SetUp clears the folder first in case an earlier process with the same id ended before TearDown.
class GisExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orvex_gis_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Base(const std::string& name) const { return (dir_ / name).string(); }
    // Sorted because directory_iterator promises no order. The list includes whatever is in the
    // folder, so a stray file makes a comparison fail too.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The extensions stand in alphabetical order so that the list equals the sorted one from
    // Entries.
    static std::vector<std::string> SetFiles(const std::string& name) {
        return {name + ".cpg", name + ".dbf", name + ".prj", name + ".shp", name + ".shx"};
    }

    fs::path dir_;
};

TEST_F(GisExportTest, TracksArePolylinesZSplitAtTheAntimeridian) {
    const std::string long_name =
        std::string(79, 'a') + "\xc3\xa9";  // the é would end past 80 bytes
    WriteTrackShapes(Base("tracks"), {{"Sat1",
                                       {{10, 170, 400}, {12, -170, 410}, {14, -150, 420}},
                                       "1 Jul 2024 12:00",
                                       "1 Jul 2024 13:00"},
                                      {long_name, {{0, 0, 0}}, "", ""},
                                      {"Westward", {{-5, -175, 1}, {-5, 535, 3}}, "a", "b"}});
    EXPECT_EQ(Entries(), SetFiles("tracks"));
    const ReadSet set = ReadBack(Base("tracks"));
    EXPECT_EQ(set.type, SHPT_ARCZ);
    ASSERT_EQ(set.shapes.size(), 3u);

    const ReadShape& sat = set.shapes[0];
    ASSERT_EQ(sat.parts.size(), 2u);
    ASSERT_EQ(sat.parts[0].size(), 2u);
    ExpectVertex(sat.parts[0][0], 170, 10, 400);
    // From 170 to -170 is 20 degrees eastward, and 180 is 10 of them along. The fraction 0.5 gives
    // latitude 10 + 0.5 * 2 = 11 and altitude 400 + 0.5 * 10 = 405.
    ExpectVertex(sat.parts[0][1], 180, 11, 405);  // the crossing, halfway
    // The crossing is repeated as the first vertex here with the other sign, so both pieces reach
    // the edge of the map. With the two remaining points that makes three.
    ASSERT_EQ(sat.parts[1].size(), 3u);
    ExpectVertex(sat.parts[1][0], -180, 11, 405);
    ExpectVertex(sat.parts[1][1], -170, 12, 410);
    ExpectVertex(sat.parts[1][2], -150, 14, 420);

    EXPECT_EQ(set.shapes[1].type, SHPT_NULL);  // one point: no line, attributes kept
    const ReadShape& west = set.shapes[2];     // 535 is 175 east: 10 degrees westward across
    ASSERT_EQ(west.parts.size(), 2u);
    // Going west, the line leaves at -180 and comes back at 180, the reverse of Sat1. The edge is
    // 5 of the 10 degrees along, so the altitude is midway between 1 and 3.
    ExpectVertex(west.parts[0][1], -180, -5, 2);
    ExpectVertex(west.parts[1][0], 180, -5, 2);
    ExpectVertex(west.parts[1][1], 175, -5, 3);

    EXPECT_EQ(set.fields, (std::vector<std::string>{"NAME", "START", "STOP"}));
    ASSERT_EQ(set.rows.size(), 3u);
    EXPECT_EQ(set.rows[0],
              (std::vector<std::string>{"Sat1", "1 Jul 2024 12:00", "1 Jul 2024 13:00"}));
    // A plain cut at 80 bytes would keep the first half of the two-byte é and leave invalid UTF-8,
    // so the whole character has to go.
    EXPECT_EQ(set.rows[1][0], std::string(79, 'a'));
}

TEST_F(GisExportTest, PointsArePointsZWithClassAndAltitude) {
    WritePointShapes(Base("places.SHP"), {{"Wallops", "Facility", 37.94, -75.47, 0.012},
                                          {"Sat1", "Satellite", -20, 190, 35786.123}});
    EXPECT_EQ(Entries(), SetFiles("places"));  // the .shp given was taken off
    const ReadSet set = ReadBack(Base("places"));
    EXPECT_EQ(set.type, SHPT_POINTZ);
    ASSERT_EQ(set.shapes.size(), 2u);
    ExpectVertex(set.shapes[0].parts.at(0).at(0), -75.47, 37.94, 0.012);
    // Longitude 190 is brought into range as 190 - 360 = -170.
    ExpectVertex(set.shapes[1].parts.at(0).at(0), -170, -20, 35786.123);
    EXPECT_EQ(set.fields, (std::vector<std::string>{"NAME", "CLASS", "ALT_KM"}));
    EXPECT_EQ(set.rows[1][0], "Sat1");
    EXPECT_EQ(set.rows[1][1], "Satellite");
    EXPECT_NEAR(std::stod(set.rows[1][2]), 35786.123, 1e-9);
}

TEST_F(GisExportTest, SegmentsGoFromOnePlaceToTheOther) {
    WriteSegmentShapes(Base("access"),
                       {{"Sat1",
                         "Wallops",
                         "1 Jul 2024 12:00:00",
                         "1 Jul 2024 12:09:30",
                         570,
                         {40, -70, 500},
                         {37.9, -75.5, 0}},
                        {"Sat1", "Guam", "2 Jul", "2 Jul", 60.5, {15, 175, 400}, {13.4, -175, 0}}});
    const ReadSet set = ReadBack(Base("access"));
    EXPECT_EQ(set.type, SHPT_ARCZ);
    ASSERT_EQ(set.shapes.size(), 2u);
    ASSERT_EQ(set.shapes[0].parts.size(), 1u);
    ExpectVertex(set.shapes[0].parts[0].at(0), -70, 40, 500);
    ExpectVertex(set.shapes[0].parts[0].at(1), -75.5, 37.9, 0);
    ASSERT_EQ(set.shapes[1].parts.size(), 2u);  // the shorter way, across 180
    // The step from 175 to -175 is 10 degrees and the edge lies halfway, so latitude is (15 +
    // 13.4) / 2 = 14.2 and altitude (400 + 0) / 2 = 200.
    ExpectVertex(set.shapes[1].parts[0].at(1), 180, 14.2, 200);
    EXPECT_EQ(set.fields, (std::vector<std::string>{"FROM", "TO", "START", "STOP", "DURATION"}));
    EXPECT_EQ(set.rows[0][1], "Wallops");
    EXPECT_EQ(set.rows[0][3], "1 Jul 2024 12:09:30");
    EXPECT_NEAR(std::stod(set.rows[1][4]), 60.5, 1e-9);
}

// The output of a command; ok tells whether it ran and exited 0.
std::string CommandOutput(const std::string& command, bool& ok) {
    // Set before popen so that a command that could not be started also counts as failed.
    ok = false;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    // Reads until the end of the output before closing; closing early could break the command's
    // pipe while it is still writing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    // pclose returns the wait status, which is 0 only for a normal exit with code 0. Its error
    // value -1 fails the comparison as well.
    ok = ::pclose(pipe) == 0;
    return out;
}

TEST_F(GisExportTest, GdalReadsEachSetAsWgs84) {
    if (!fs::exists("/usr/bin/ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    WriteTrackShapes(Base("tracks"), {{"T", {{0, 0, 1}, {1, 1, 2}}, "", ""},
                                      {"U", {{0, 170, 1}, {0, -170, 1}}, "", ""}});
    WritePointShapes(
        Base("points"),
        {{"P", "Facility", 1, 2, 3}, {"Q", "Target", 4, 5, 6}, {"R", "Ship", 7, 8, 9}});
    WriteSegmentShapes(Base("segments"), {{"A", "B", "s", "e", 10, {0, 0, 0}, {1, 1, 1}}});
    // The last three strings are searched for in the ogrinfo output. String (80.0) is a field 80
    // bytes wide, the limit the long track name is cut to, and Real (16.3) is 16 wide with 3
    // decimals.
    struct Case {
        const char* name;
        const char* count;
        const char* geometry;
        const char* field;
    } cases[] = {
        {"tracks", "Feature Count: 2", "Geometry: 3D Line String", "NAME: String (80.0)"},
        {"points", "Feature Count: 3", "Geometry: 3D Point", "ALT_KM: Real (16.3)"},
        {"segments", "Feature Count: 1", "Geometry: 3D Line String", "DURATION: Real (16.3)"}};
    for (const Case& c : cases) {
        bool ok = false;
        // The single quotes keep the shell from splitting the path, and 2>&1 brings GDAL's error
        // text into the failure message.
        const std::string out =
            CommandOutput("/usr/bin/ogrinfo -al -so '" + Base(c.name) + ".shp' 2>&1", ok);
        ASSERT_TRUE(ok) << out;
        EXPECT_NE(out.find(c.count), std::string::npos) << out;
        EXPECT_NE(out.find(c.geometry), std::string::npos) << out;
        EXPECT_NE(out.find("GEOGCRS[\"WGS 84\""), std::string::npos) << out;
        EXPECT_NE(out.find(c.field), std::string::npos) << out;
    }
}

TEST_F(GisExportTest, BadInputIsRefusedAndLeavesNothing) {
    // The writers are plain function pointers, so the lambdas cannot capture the fixture. A base
    // starting with DIR/ is a placeholder that the loop swaps for the test folder.
    struct Case {
        const char* name;
        void (*write)(const std::string&);
        std::string base;
        const char* message;
    } cases[] = {
        {"empty base",
         [](const std::string& b) {
             WritePointShapes(b, {{"P", "F", 1, 2, 3}});
         },
         "", "has no name"},
        {"folder only",
         [](const std::string& b) {
             WritePointShapes(b, {{"P", "F", 1, 2, 3}});
         },
         "DIR/", "has no name"},
        {"no folder",
         [](const std::string& b) {
             WritePointShapes(b, {{"P", "F", 1, 2, 3}});
         },
         "DIR/none/p", "does not exist"},
        {"nan",
         [](const std::string& b) {
             // Latitude is the first number of a point, so the NaN sits there.
             WritePointShapes(b, {{"P", "F", NAN, 2, 3}});
         },
         "DIR/p", "not a number"},
        {"latitude",
         [](const std::string& b) {
             WriteTrackShapes(b, {{"T", {{0, 0, 0}, {91, 0, 0}}, "", ""}});
         },
         "DIR/t", "beyond ±90"},
        {"duration",
         [](const std::string& b) {
             WriteSegmentShapes(b, {{"A", "B", "", "", INFINITY, {0, 0, 0}, {1, 1, 1}}});
         },
         "DIR/s", "duration"},
        {"dbf is a folder",
         [](const std::string& b) {
             // A folder with the .dbf name blocks that one member of the set, which tests a
             // refusal caused by the disk and not by the data.
             fs::create_directory(b + ".dbf");
             WritePointShapes(b, {{"P", "F", 1, 2, 3}});
         },
         "DIR/taken", "taken.dbf is a folder"},
    };
    for (const Case& c : cases) {
        std::string base = c.base;
        // For DIR/ alone the remainder is empty, and appending an empty path leaves a trailing
        // slash: a folder with no file name after it.
        if (base.rfind("DIR/", 0) == 0) base = (dir_ / base.substr(4)).string();
        try {
            c.write(base);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // Only the folder made by the last case itself may remain, so none of the refused writes has
    // left part of a set behind.
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.dbf"});
}

TEST_F(GisExportTest, ASetIsReplacedWhole) {
    WritePointShapes(Base("p"), {{"Old1", "F", 1, 2, 3}, {"Old2", "F", 4, 5, 6}});
    // The second set is shorter on purpose: records surviving from the first would show up as a
    // row count above 1.
    WritePointShapes(Base("p"), {{"New", "T", 7, 8, 9}});
    const ReadSet set = ReadBack(Base("p"));
    ASSERT_EQ(set.rows.size(), 1u);
    EXPECT_EQ(set.rows[0][0], "New");
    EXPECT_EQ(Entries(), SetFiles("p"));
    std::ifstream prj(Base("p") + ".prj");
    std::stringstream text;
    text << prj.rdbuf();
    EXPECT_EQ(text.str(), kWgs84PrjText);
}

}  // namespace
}  // namespace orvex
