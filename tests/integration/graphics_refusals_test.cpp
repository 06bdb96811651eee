// The graphics and 3-D view commands the engine refuses: each says what was wrong and leaves
// the scenario as it was, and a scenario file with a bad graphics value is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "graphics_fixture.h"

namespace {

using integration::GraphicsThroughConnect;
using ::testing::HasSubstr;

// Each refusal says what was wrong, and the scenario is exactly as before.
TEST_F(GraphicsThroughConnect, RefusalsSayWhyAndChangeNothing) {
    // Gives the facility a vector V1, so the later rows about vectors meet an object that already
    // has one. It must succeed, and it comes before the snapshot so that V1 belongs to the
    // expected state.
    ASSERT_TRUE(
        Send("VO */Facility/Base SetVectorAxes Add CrdnDef \"Type Vector Name V1 ToObjectPath "
             "*/Aircraft/Jet\""));
    // The text every row is measured against. Anything a refused command leaves behind, such as a
    // vector V2 or an annotation a1, would make the final save differ from it.
    const std::string before = Saved();
    // Each row pairs a command with a fragment of the refusal it must give. Some rows are valid up
    // to their last value: "Basic Color 6 LineWidth 40" must not leave colour 6 behind when the
    // width is refused. The two rows on UTF-8 hold a continuation byte without a lead byte (\x88)
    // and an overlong form of "/" (\xC0\xAF), neither of which is valid UTF-8.
    const struct {
        const char* command;
        const char* says;
    } rows[] = {
        {"Graphics */Satellite/STATION-1 Basic Glow On",
         "Graphics: argument 3 (basic attribute): 'Glow' is not one of Show, Color, LineWidth"},
        {"Graphics */Satellite/STATION-1 Sparkle On",
         "Graphics: argument 2 (attribute): 'Sparkle' is not one of"},
        {"Graphics */Satellite/STATION-1 Basic Color 99",
         "argument 4 (colour): '99' is not a colour (a number 1 green"},
        {"Graphics */Satellite/STATION-1 Basic Color 0", "'0' is not a colour"},
        {"Graphics */Satellite/STATION-1 Basic Color mauve", "'mauve' is not a colour"},
        {"Graphics */Satellite/STATION-1 Basic LineWidth 11",
         "argument 4 (line width): 11 is outside 1 to 10"},
        {"Graphics */Satellite/STATION-1 Basic LineWidth 0.5", "0.5 is outside 1 to 10"},
        {"Graphics */Satellite/STATION-1 Basic LineWidth wide", "'wide' is not a number"},
        {"Graphics */Satellite/STATION-1 Basic LineStyle 9", "'9' is not a line style"},
        {"Graphics */Satellite/STATION-1 Basic Show Maybe",
         "'Maybe' is not one of On, Off, True, False"},
        {"Graphics */Satellite/STATION-1 Basic Color 6 LineWidth 40", "40 is outside 1 to 10"},
        {"Graphics */Satellite/Nope Basic Color 6", "Graphics: no object */Satellite/Nope"},
        {"Graphics */Satellite/STATION-1 SetAttrType Fancy",
         "(attribute set): 'Fancy' is not one of Basic"},
        {"Graphics */Satellite/STATION-1 AccessIntervals ObjectPath Facility/Nope",
         "no object Facility/Nope"},
        {"Graphics */Satellite/STATION-1 AccessIntervals ObjectPath Satellite/STATION-1",
         "with itself"},
        {"Graphics */Satellite/STATION-1 AccessIntervals Edit DuringAccess show On Color 6",
         "has no object for access intervals yet"},
        {"Graphics */Satellite/STATION-1 Show On extra", "unexpected argument 4 'extra'"},
        {"VO */Aircraft/Jet Model On", "a model needs its file"},
        {"VO */Aircraft/Jet ScaleModel 0", "0 is not above 0"},
        {"VO */Aircraft/Jet ScaleModel -2", "-2 is not above 0"},
        {"VO */Aircraft/Jet EphemDropLines Show On Interval 60 Linewidth 12",
         "12 is outside 1 to 10"},
        {"VO */Aircraft/Jet Hologram On", "(3-D attribute): 'Hologram' is not one of"},
        {"VO */Aircraft/Jet View Top", "'*/Aircraft/Jet' is not the scenario Scenario1"},
        {"VO * Model On \"x.glb\"", "VO: no object * in the scenario"},
        {"VO * View Zoom Distance -5", "-5 is not above 0"},
        {"VO * View Sideways", "(view): 'Sideways' is not one of Top, North, Zoom, FromTo"},
        {"VO * View FromTo FromRegName \"Latitude, Longitude, Altitude\" FromCallData \"Lat 95 Lon "
         "0 Alt 1\" "
         "ToRegName \"Orvex Object\" ToName \"Aircraft/Jet\"",
         "latitude): 95 is outside -90 to 90"},
        {"VO * View FromTo FromRegName \"Orvex Object\" FromName \"Ship/Nope\" ToRegName \"Orvex "
         "Object\" "
         "ToName \"Aircraft/Jet\"",
         "no object Ship/Nope"},
        {"VO */Facility/Base DynDataText Access \"Access\" Ship/Nope Show On",
         "no object Ship/Nope"},
        {"VO */Facility/Base SetVectorAxes Add CrdnDef \"Type Vector Name V2\"",
         "ToObjectPath is missing"},
        {"VO */Facility/Base SetVectorAxes Add CrdnDef \"Type Vector Name V2 ToObjectPath "
         "*/Aircraft/Jet\" Color 50",
         "'50' is not a colour"},
        {"VO */Facility/Base SetVectorAxes Add CrdnDef \"Type Vector Name V2 ToObjectPath "
         "*/Aircraft/Jet\" MagUnit "
         "furlong",
         "'furlong' is not one of km"},
        {"VO */Facility/Base SetVectorAxes Modify CrdnDef \"Type Vector Name V9\" Magnitude 3",
         "has no vector V9"},
        {"VO */Facility/Base SetVectorAxes Delete CrdnDef \"Vector V1\"",
         "does not start with Type Vector Name"},
        {"VO */Facility/Base VectorAxes Modify \"*/Satellite/STATION-1\" Vector To Show On",
         "has no vector to Satellite/STATION-1"},
        {"VO * Annotation Add a1 Text String \"Hi\" Color 77", "'77' is not a colour"},
        {"VO * Annotation Add a1 Text String \"Hi\" Position 9000 0 0",
         "9000 is outside 0 to 8192"},
        {"VO * Annotation Add a1 Text String \"Hi\" Interval Add 1 \"1 Jan 2027 01:00:00.00\" "
         "\"1 Jan 2027 00:00:00.00\"",
         "not after the interval's start"},
        {"VO * Annotation Add a1 Text String Position 1 2 0", "(text): missing"},
        {"VO * Annotation Delete nothing Text", "no annotation nothing"},
        {"VO * Annotation Add a1 Text String \"Bad \x88 text\"",
         "VO: the command is not UTF-8 text"},
        {"VO */Aircraft/Jet Model On \"jet\xC0\xAF.glb\"", "VO: the command is not UTF-8 text"},
        {"VO * SnapFrame ToFile \"picture.bmp\"", "VO: "},
        {"BatchGraphics * Sometimes", "(batch mode): 'Sometimes' is not one of On, Off"},
        {"SoftVtr3D */ Play On",
         "(setting): 'Play' is not one of Record, File, FrameRate, FrameSize"},
        {"GIS * Export \"x.shp\" Circle \"*\"",
         "(shape type): 'Circle' is not one of Point, Polyline, Arc"},
        {"GIS * Export \"x.shp\" Point \"*/Satellite/Nope\"", "no object */Satellite/Nope"},
        {"GIS * Pattern \"x\" \"*\"", "a pattern needs its sensor"},
        {"GIS * Pattern \"x\" \"*/Facility/Base\"", "Facility Base is not a sensor"},
        {"GIS * Export \"x.shp\" Polyline \"*/Facility/Base\"", "there is no ground track"},
        {"GIS * Export \"x.shp\" Arc \"*\"", "keeps no access"},
    };
    // The rows run in order against one application with no reset in between, so a command that
    // did change something would also be seen by the rows after it. A new row must therefore be
    // refused given the fixture's objects and V1 alone.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        // Refusal() returns "accepted" when the engine takes the command, and that contains none
        // of the fragments, so a row that is wrongly accepted fails here. The check is not fatal
        // and the remaining rows still run; the trace names the command.
        EXPECT_THAT(Refusal(row.command), HasSubstr(row.says));
    }
    // One comparison covers all the rows: a failure says that some command changed the scenario,
    // but not which one.
    EXPECT_EQ(Saved(), before);
    // The commands give relative paths, so a file would land in the working directory and not in
    // the scratch folder, where TearDown would remove it. A file of this name already lying there
    // fails the check as well.
    EXPECT_FALSE(std::filesystem::exists("x.shp"));
    // The row for this picture asks for no more than the "VO: " prefix, so this line is what shows
    // that nothing was written.
    EXPECT_FALSE(std::filesystem::exists("picture.bmp"));
}

// A scenario file whose graphics hold a value out of range is refused with the file's name.
TEST_F(GraphicsThroughConnect, AFileWithABadGraphicsValueIsRefused) {
    // Puts a known colour into the saved text, so that there is a value to spoil below.
    ASSERT_TRUE(Send("Graphics */Satellite/STATION-1 Basic Color 6"));
    std::string text = Saved();
    // Matches the text as the engine writes it, with one space after the colon; a change in that
    // layout has to be followed here.
    const std::string good = "\"color\": 6";
    // Fatal on purpose: with no match, replace() would be called at npos and throw
    // std::out_of_range.
    ASSERT_NE(text.find(good), std::string::npos);
    // Changes the first match alone, which has to be the satellite's for the refusal to name
    // objects[0]. The text remains well-formed JSON, so it is the value 66 that is refused and not
    // the syntax.
    text.replace(text.find(good), good.size(), "\"color\": 66");
    const std::string file = (dir / "bad.json").string();
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before Load reads it.
    std::ofstream(file) << text;
    // The expected text leads from the file to the object's index and then to the attribute and
    // its value, enough to find the bad entry in a long file.
    EXPECT_THAT(Refusal("Load / Scenario \"" + file + "\""),
                HasSubstr(file + ": objects[0]: graphics: color 66 is not valid"));
}

}  // namespace
