// The graphics and 3-D view operations of Telvane end to end on the engine: what each one
// stores, that it survives saving and loading, and the refusals with their descriptions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "automation/automation.h"
#include "orvex/application.h"
#include "telvane/connect.h"

namespace {

using automation::Variant;
using nlohmann::json;
using telvane::Connect;
using telvane::LineColor;
using telvane::ObjectType;
using ::testing::HasSubstr;

// Drives the engine through the typed Connect wrapper and through raw command text, then judges
// the outcome by the JSON it saves. Before each test the fixture builds a scenario with a
// satellite, an aircraft and a facility. Saved writes the scenario out and returns its text,
// GraphicsIn picks one object's graphics from that text, and Refusal turns a rejected command into
// its description. The tests rely on comparing saved texts: equal after loading into a second
// application, and unchanged after a long run of refused commands.
constexpr char kStation[] =
    "STATION-1\n"
    "1 90001U 27001A   27001.00000000  .00012000  00000-0  21000-3 0  9999\n"
    "2 90001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1007\n";

// The wrapper is attached to app, so a command sent straight to app by Refusal and a save made
// through connect act on the same scenario. That holds until a test points connect at another
// wrapper.
class GraphicsThroughConnect : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come first, since the calls that follow need an application to work on.
        connect->SetOrvexRef(Variant(app), serr);
        ASSERT_EQ(serr, "");
        dir =
            std::filesystem::temp_directory_path() /
            ("orvex-graphics-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        const std::string tle = (dir / "station.tle").string();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before TLEFileLoad reads it.
        std::ofstream(tle) << kStation;
        ASSERT_TRUE(connect->TLEFileLoad(tle, true, 60, "", "", false, false, serr)) << serr;
        std::string path;
        // NewObject reports the new object's path through its path argument. The two waypoint
        // calls use it, and the facility's creation then overwrites it.
        ASSERT_TRUE(connect->NewObject("Jet", ObjectType::Aircraft, path, serr)) << serr;
        ASSERT_TRUE(connect->AddWayPoint(telvane::WayPointOp::DetTimeAccFromVel, path, "40", "-105",
                                         "10", serr, "", "0.25"));
        ASSERT_TRUE(connect->AddWayPoint(telvane::WayPointOp::DetTimeAccFromVel, path, "41", "-105",
                                         "10", serr, "", "0.25"));
        ASSERT_TRUE(connect->NewObject("Base", ObjectType::GroundFacility, path, serr)) << serr;
        ASSERT_TRUE(connect->SetPositionFacilityTarget(path, 40, -105, 1.6, serr)) << serr;
        ASSERT_EQ(serr, "");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    bool Send(const std::string& command) { return connect->ExecuteCommand(command); }
    // Writes to the same state.json on each call, so a test that needs an earlier state must keep
    // the returned text.
    std::string Saved() {
        const std::string file = (dir / "state.json").string();
        EXPECT_TRUE(Send("Save / * \"" + file + "\""));
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The saved graphics of an object (by key), or of the scenario (empty key).
    static json GraphicsIn(const std::string& saved, const std::string& key) {
        const json j = json::parse(saved);
        if (key.empty()) return j.at("graphics");
        for (const json& o : j.at("objects")) {
            // Builds the key from class and name, as in Facility/Base, with the parent and a slash
            // in front only when the object has a parent.
            const std::string own = (o.at("parent").get<std::string>().empty()
                                         ? ""
                                         : o.at("parent").get<std::string>() + "/") +
                                    o.at("class").get<std::string>() + "/" +
                                    o.at("name").get<std::string>();
            if (own == key) return o.at("graphics");
        }
        // The failure is recorded here, but the null value returned next makes a caller's at()
        // throw, so the test stops there instead of checking the wrong object.
        ADD_FAILURE() << "no object " << key;
        return {};
    }
    // Talks to the command object directly because the exception carries the full description. A
    // command that goes through yields the word accepted, which matches none of the expected
    // messages.
    std::string Refusal(const std::string& command) {
        try {
            automation::CallMethod(automation::GetProperty(app, "CommandObject").ToObject(),
                                   "ExecuteCommand", command);
            return "accepted";
        } catch (const automation::Error& e) {
            return e.Description();
        }
    }

    automation::ObjectRef app = automation::CreateObject("Orvex.Application");
    std::shared_ptr<Connect> connect = std::make_shared<Connect>();
    std::filesystem::path dir;
    // Receives the wrapper's error text. Tests expect it to be empty after a run of successful
    // calls.
    std::string serr;
};

TEST_F(GraphicsThroughConnect, EveryOperationIsStoredAndSurvivesSaveAndLoad) {
    const std::string sat = "*/Satellite/STATION-1", jet = "*/Aircraft/Jet",
                      base = "*/Facility/Base";
    using telvane::VehAtt;
    EXPECT_TRUE(connect->VehicleGraphics(sat, VehAtt::Color,
                                         Variant(static_cast<int32_t>(LineColor::RedLine)), serr));
    EXPECT_TRUE(connect->VehicleGraphics(sat, VehAtt::LineWidth, Variant(3), serr));
    EXPECT_TRUE(connect->VehicleGraphics(sat, VehAtt::LineStyle, Variant("Dashed"), serr));
    // Switches can be given as a boolean or as a word: false here and Off for the route below are
    // both saved as JSON false.
    EXPECT_TRUE(connect->VehicleGraphics(sat, VehAtt::GroundTrack, Variant(false), serr));
    EXPECT_TRUE(connect->VehicleGraphics(jet, VehAtt::Route, Variant("Off"), serr));
    EXPECT_TRUE(connect->VehicleGraphics(jet, VehAtt::LineShow, Variant(true), serr));
    connect->GraphicsDisplayObject(base, 0, serr);  // 0 is not the automation true: Off
    EXPECT_TRUE(connect->Model(jet, true, "/models/jet.glb", serr));
    // The model is given a file but turned off, and the checks below expect the file name to be
    // kept while model_on is false.
    EXPECT_TRUE(connect->VOModel("*/Satellite/STATION-1", "/models/station.glb", false, serr));
    // 2.5 is exact in binary floating point, so widening the float to double leaves it equal to
    // the 2.5 expected in the file.
    EXPECT_TRUE(connect->ScaleModel(jet, 2.5f, serr));
    EXPECT_TRUE(connect->EphemDropLines(sat, true, 120, 2, serr));
    EXPECT_TRUE(connect->SoftVtr3DRecord(automation::kTrue, serr));
    EXPECT_TRUE(connect->BatchGraphics(telvane::OnOff::TurnOn));
    // The view calls add up instead of replacing each other: orientation, zoom distance and
    // viewing position are all expected in the one saved view.
    connect->ViewTop();
    connect->ViewZoom(5000);
    // A bare name is enough here; the saved view holds the full key Aircraft/Jet.
    std::string to = "Jet";
    connect->ViewLatLonAlt(to, 40, -105, 12);
    connect->DynDataText("Facility/Base", "Satellite/STATION-1", "Access", true, "", 0, 0, serr);
    connect->DynDataText("Facility/Base", "Aircraft/Jet", "Access", true, "", 0, 0, serr);
    EXPECT_TRUE(
        connect->CreateVector(base, sat, "ToStation", true, LineColor::YellowLine, 2, "km", serr));
    // The scale belongs to the object and not to the vector, so the 1 given here stays in
    // vector_scale even after ToJet is deleted.
    EXPECT_TRUE(
        connect->CreateVector(base, jet, "ToJet", true, LineColor::GreenLine, 1, "km", serr));
    // This call finds the vector by the object it points to, whereas the next one finds it by its
    // own name.
    EXPECT_TRUE(connect->ModifyVector(base, sat, false, serr));
    EXPECT_TRUE(connect->SetVectorDirMagColor(base, "ToStation", 0, 1500, LineColor::RedLine));
    EXPECT_TRUE(connect->DeleteVector(base, "ToJet", serr));
    // No name is passed for this annotation, so the saved entry is expected to carry a generated
    // id.
    EXPECT_TRUE(connect->VOAnnotation(Variant("Pass over Base")));
    // The stop time is accepted with or without quotation marks of its own: bare here, quoted in
    // the next call.
    EXPECT_TRUE(connect->VOAnnotationInterval("Overhead now", "pass1", "\"1 Jan 2027 00:10:00.00\"",
                                              "1 Jan 2027 00:20:00.00"));
    EXPECT_TRUE(connect->VOAnnotationInterval("Gone", "gone", "\"1 Jan 2027 00:10:00.00\"",
                                              "\"1 Jan 2027 00:20:00.00\""));
    // Three annotations were added, so removing this one leaves the two that are checked below.
    EXPECT_TRUE(connect->VOAnnotationDelete("gone"));
    EXPECT_TRUE(connect->SetAttrType(telvane::SetAttType::AccessIntervals, sat, serr));
    // Chooses the object whose access intervals the following calls edit. Without it such an edit
    // is refused, as the refusal table shows.
    EXPECT_TRUE(connect->AccessIntervalsObjects(true, serr, sat, "Facility/Base"));
    EXPECT_TRUE(connect->AccessIntervalsDisplay(sat, true, true, serr, LineColor::WhiteLine, 4));
    // The white line of width 4 set just before ends up under during_access, as colour 7. The gray
    // set here, saved as 24, and the width 2 set next go under during_no_access.
    EXPECT_TRUE(connect->AccessIntervalsRouteColor(sat, true, false, serr, LineColor::GrayLine));
    EXPECT_TRUE(connect->AccessIntervalsRouteWidth(sat, true, false, serr, 2));
    EXPECT_TRUE(connect->AccessIntervalsRouteDisplay(sat, true, false, serr));
    ASSERT_EQ(serr, "");

    // Kept for the byte-for-byte comparison after the reload as well as for the checks that
    // follow.
    const std::string saved = Saved();
    const json s = GraphicsIn(saved, "Satellite/STATION-1");
    EXPECT_EQ(s.at("color"), 6);
    EXPECT_EQ(s.at("line_width"), 3);
    EXPECT_EQ(s.at("line_style"), "Dashed");
    EXPECT_EQ(s.at("ground_track"), false);
    EXPECT_EQ(s.at("model_on"), false);
    EXPECT_EQ(s.at("model_file"), "/models/station.glb");
    EXPECT_EQ(s.at("drop_lines"), true);
    EXPECT_EQ(s.at("drop_line_interval_s"), 120);
    EXPECT_EQ(s.at("attr_type"), "AccessIntervals");
    // Both sides are parsed values, so key order and spacing do not matter, but a missing or
    // additional key would fail.
    EXPECT_EQ(
        s.at("access_intervals"),
        json::parse(
            R"({"Facility/Base": {"during_access": {"show": true, "color": 7, "line_width": 4},
                                                 "during_no_access": {"show": false, "color": 24, "line_width": 2}}})"));
    const json j = GraphicsIn(saved, "Aircraft/Jet");
    EXPECT_EQ(j.at("route"), false);
    EXPECT_EQ(j.at("basic_show"), true);
    EXPECT_EQ(j.at("model_on"), true);
    EXPECT_EQ(j.at("model_scale"), 2.5);
    const json b = GraphicsIn(saved, "Facility/Base");
    EXPECT_EQ(b.at("show"), false);
    EXPECT_EQ(b.at("basic_show"), false);
    ASSERT_EQ(b.at("vectors").size(), 1u);
    EXPECT_EQ(b.at("vectors")[0].at("name"), "ToStation");
    EXPECT_EQ(b.at("vectors")[0].at("to"), "Satellite/STATION-1");
    EXPECT_EQ(b.at("vectors")[0].at("show"), false);
    EXPECT_EQ(b.at("vectors")[0].at("magnitude"), 1500);
    EXPECT_EQ(b.at("vectors")[0].at("color"), 4);
    EXPECT_EQ(b.at("vector_scale"), 1);  // the last CreateVector's scale
    // the second data text turned the first one off
    ASSERT_EQ(b.at("data_texts").size(), 2u);
    EXPECT_EQ(b.at("data_texts")[0].at("show"), false);
    EXPECT_EQ(b.at("data_texts")[1].at("to"), "Aircraft/Jet");
    EXPECT_EQ(b.at("data_texts")[1].at("show"), true);
    const json scene = GraphicsIn(saved, "");
    EXPECT_EQ(scene.at("batch"), true);
    EXPECT_EQ(scene.at("recording"), true);
    // The whole view is compared, so a stray key such as from_object would show up as a failure.
    EXPECT_EQ(scene.at("view"), json::parse(R"({"orientation": "Top", "zoom_km": 5000,
                                                 "from_lla": [40, -105, 12], "to_object": "Aircraft/Jet"})"));
    ASSERT_EQ(scene.at("annotations").size(), 2u);
    EXPECT_EQ(scene.at("annotations")[0].at("id"), "annotation9");
    EXPECT_EQ(scene.at("annotations")[0].at("text"), "Pass over Base");
    EXPECT_EQ(scene.at("annotations")[0].at("color"), 4);  // yellow
    EXPECT_EQ(scene.at("annotations")[0].at("from_bottom"), true);
    EXPECT_EQ(scene.at("annotations")[1].at("text"), "Overhead now");
    EXPECT_EQ(scene.at("annotations")[1].at("intervals").size(), 1u);

    // Loaded into another application, the scenario saves to the same text.
    const auto other = std::make_shared<Connect>();
    // The second wrapper starts its own application instead of attaching to app, so a setting that
    // the file fails to hold cannot be supplied by the first scenario.
    other->LoadOrvex();
    ASSERT_TRUE(other->LoadScenario((dir / "state.json").string(), serr)) << serr;
    // From here on Saved and the later calls act on the loaded scenario, while app still holds the
    // first one. Saving overwrites state.json, which has already been loaded by then.
    connect = other;
    // Comparing the full text also covers settings that have no check of their own above.
    EXPECT_EQ(Saved(), saved);

    // Off again, and the view looking from one object to another.
    EXPECT_TRUE(connect->BatchGraphics(telvane::OnOff::TurnOff));
    // Looking from an object takes the place of looking from a position, so from_lla has to
    // disappear when from_object is set.
    connect->ViewObject("Satellite/STATION-1");
    const json after = GraphicsIn(Saved(), "");
    EXPECT_EQ(after.at("batch"), false);
    EXPECT_EQ(after.at("view").at("from_object"), "Satellite/STATION-1");
    EXPECT_FALSE(after.at("view").contains("from_lla"));
}

TEST_F(GraphicsThroughConnect, DisplayObjectsSwitchesAWholeClass) {
    // The number is an automation boolean, so 0 means off. The satellite is checked as well, to
    // show that the switch stays within the class it names.
    EXPECT_TRUE(connect->GraphicsDisplayObjects(ObjectType::Aircraft, 0, serr)) << serr;
    EXPECT_EQ(GraphicsIn(Saved(), "Aircraft/Jet").at("basic_show"), false);
    EXPECT_EQ(GraphicsIn(Saved(), "Satellite/STATION-1").at("basic_show"), true);
    EXPECT_TRUE(connect->GraphicsDisplayObjects(ObjectType::Aircraft, automation::kTrue, serr))
        << serr;
    EXPECT_EQ(GraphicsIn(Saved(), "Aircraft/Jet").at("basic_show"), true);
}

// Each refusal says what was wrong, and the scenario is exactly as before.
TEST_F(GraphicsThroughConnect, RefusalsSayWhyAndChangeNothing) {
    // Gives the facility one vector before the snapshot, so the rows about an unknown vector V9 or
    // an unmatched destination are tested on an object that does have a vector.
    ASSERT_TRUE(
        Send("VO */Facility/Base SetVectorAxes Add CrdnDef \"Type Vector Name V1 ToObjectPath "
             "*/Aircraft/Jet\""));
    // Taken after the setup command, so V1 is part of the state that has to survive.
    const std::string before = Saved();
    // Arguments are numbered after the command word: in the first row the path is 1, Basic is 2
    // and Glow is 3. Ranges are probed just outside their ends, such as widths 0.5 and 11 for 1 to
    // 10. The row with Color 6 LineWidth 40 pairs a valid setting with a bad one, so the colour
    // must not be kept either. The rows with \x88 and \xC0\xAF hold bytes that are not well-formed
    // UTF-8: a lone continuation byte and an overlong sequence.
    const struct {
        const char* command;
        // Only a part of the description, so a row can pin the reason without repeating the full
        // list of choices.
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
        {"SoftVtr3D */ Play On", "expected Record"},
        {"GIS * Export \"x.shp\" Circle \"*\"",
         "(shape type): 'Circle' is not one of Point, Polyline, Arc"},
        {"GIS * Export \"x.shp\" Point \"*/Satellite/Nope\"", "no object */Satellite/Nope"},
        {"GIS * Pattern \"x\" \"*\"", "a pattern needs its sensor"},
        {"GIS * Pattern \"x\" \"*/Facility/Base\"", "Facility Base is not a sensor"},
        {"GIS * Export \"x.shp\" Polyline \"*/Facility/Base\"", "there is no ground track"},
        {"GIS * Export \"x.shp\" Arc \"*\"", "keeps no access"},
    };
    for (const auto& row : rows) {
        // Adds the command to a failure message, since the assertion below sits on one line for
        // the whole table.
        SCOPED_TRACE(row.command);
        EXPECT_THAT(Refusal(row.command), HasSubstr(row.says));
    }
    // One comparison after the loop covers the whole table, because a change left by an earlier
    // refusal would still be in the saved text.
    EXPECT_EQ(Saved(), before);
    // Relative file names resolve against the working directory and not the test's folder, so a
    // refused export has to be looked for here.
    EXPECT_FALSE(std::filesystem::exists("x.shp"));
    EXPECT_FALSE(std::filesystem::exists("picture.bmp"));
}

// A scenario file whose graphics hold a value out of range is refused with the file's name.
TEST_F(GraphicsThroughConnect, AFileWithABadGraphicsValueIsRefused) {
    // Gives the saved text a known colour entry to corrupt.
    ASSERT_TRUE(Send("Graphics */Satellite/STATION-1 Basic Color 6"));
    std::string text = Saved();
    // The spacing has to match the way the engine lays out its JSON, because this is a plain text
    // search.
    const std::string good = "\"color\": 6";
    // Stops the test if the entry is absent; replacing at npos would throw out_of_range instead of
    // giving a clear failure.
    ASSERT_NE(text.find(good), std::string::npos);
    // Changes only the number, so the file stays well-formed JSON and the refusal must come from
    // checking the value, not from parsing.
    text.replace(text.find(good), good.size(), "\"color\": 66");
    const std::string file = (dir / "bad.json").string();
    // Closed at the end of the statement, so the load below reads the complete text.
    std::ofstream(file) << text;
    // The description has to start the complaint with the file's path, then say which graphics
    // value was wrong.
    EXPECT_THAT(Refusal("Load / Scenario \"" + file + "\""),
                HasSubstr(file + ": graphics: color 66 is not valid"));
}

}  // namespace
