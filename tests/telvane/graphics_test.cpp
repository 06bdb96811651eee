// 2-D graphics, the 3-D view and models, vectors, annotations and GIS export: the exact
// commands, their order, the exact -1 tests, the kept dynamic-data-text command, failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_rows.h"

namespace telvane::testing {
namespace {

using automation::Variant;
using Lines = std::vector<std::string>;

// The expected commands are put together from this path, so they show that the methods pass a
// caller's path on as it is, wild card included.
const std::string kSat = "*/Satellite/S1";
const std::string kInvalidCall = "Invalid procedure call or argument";

// GISExport of the file name out into C:\data.
CommandRow::Call ExportOutAs(GISShapeType shape) {
    // The file name is a local of the lambda because GISExport extends it in place. With a shared
    // variable a second call would start from "out.shp". The shape is captured by value since the
    // lambda outlives this function.
    return [shape](Connect& c, std::string& serr) -> Variant {
        std::string file = "out";
        return Variant(c.GISExport(file, "C:\\data", shape, "N1", serr));
    };
}

// Each row holds a test name, the call, the exact commands in order and, where given, how a
// rejected command shows itself, whether the result is empty even on success, and the text put in
// front of the error description.
std::vector<CommandRow> GraphicsRows() {
    // Used for the methods without an error parameter that do not raise either, such as
    // BatchGraphics and VOAnnotation.
    const OnReject silent = OnReject::Silent;
    // The view methods and VOAnnotationInterval have no error parameter and let the failure out as
    // an exception, so their callers need a handler.
    const OnReject raise = OnReject::Raise;
    // The opening quote is left unclosed on purpose. The Add command runs on with ToObjectPath and
    // closes the quote after that path, while Modify and Delete close it right behind the vector's
    // name.
    const std::string vector_def = "\"Type Vector Name V1";
    // The numeric switches are on for -1 alone, so the rows that pass 1 expect Off; the bool
    // parameters have no such rule. Numbers are written in their shortest form: the single 0.1f as
    // 0.1 and 0.00001 as 1E-05. An empty Variant becomes empty text, which leaves a blank at the
    // end of the LineStyle command. CreateVector sends its scale command only when the vector is
    // shown.
    return {
        // 2-D graphics attributes.
        {"BatchOn", ROW_CALL(c.BatchGraphics(OnOff::TurnOn)), {"BatchGraphics * On"}, silent},
        {"BatchOff", ROW_CALL(c.BatchGraphics(OnOff::TurnOff)), {"BatchGraphics * Off"}, silent},
        {"BatchOtherValueOff",
         ROW_CALL(c.BatchGraphics(static_cast<OnOff>(7))),
         {"BatchGraphics * Off"},
         silent},
        {"DisplayObjectTrue",
         ROW_CALL(c.GraphicsDisplayObject(kSat, -1, serr)),
         {"Graphics " + kSat + " Show On", "Graphics " + kSat + " Basic Show On"},
         OnReject::Ignore,
         true},
        {"DisplayObjectOneIsOff",
         ROW_CALL(c.GraphicsDisplayObject(kSat, 1, serr)),
         {"Graphics " + kSat + " Show Off", "Graphics " + kSat + " Basic Show Off"},
         OnReject::Ignore,
         true},
        {"VehicleLineWidthNumber",
         ROW_CALL(c.VehicleGraphics(kSat, VehAtt::LineWidth, Variant(2.0), serr)),
         {"Graphics " + kSat + " Basic LineWidth 2"}},
        {"VehicleColorText",
         ROW_CALL(c.VehicleGraphics(kSat, VehAtt::Color, Variant("red"), serr)),
         {"Graphics " + kSat + " Basic Color red"}},
        {"VehicleLineStyleEmpty",
         ROW_CALL(c.VehicleGraphics(kSat, VehAtt::LineStyle, Variant(), serr)),
         {"Graphics " + kSat + " Basic LineStyle "}},
        {"VehicleShow",
         ROW_CALL(c.VehicleGraphics(kSat, VehAtt::LineShow, Variant("Off"), serr)),
         {"Graphics " + kSat + " Basic Show Off"}},
        {"VehicleRoute",
         ROW_CALL(c.VehicleGraphics(kSat, VehAtt::Route, Variant("On"), serr)),
         {"Graphics " + kSat + " Basic Route On"}},
        {"VehicleGroundTrack",
         ROW_CALL(c.VehicleGraphics(kSat, VehAtt::GroundTrack, Variant(0.5), serr)),
         {"Graphics " + kSat + " Basic GroundTrack 0.5"}},

        // 3-D models, drop lines, recording, snapshots.
        {"ModelOn",
         ROW_CALL(c.Model(kSat, true, "C:\\m\\sat.mdl", serr)),
         {"VO " + kSat + " Model On \"C:\\m\\sat.mdl\""}},
        {"ModelOffStillNamesTheFile",
         ROW_CALL(c.Model(kSat, false, "C:\\m\\sat.mdl", serr)),
         {"VO " + kSat + " Model Off \"C:\\m\\sat.mdl\""}},
        {"VOModel",
         ROW_CALL(c.VOModel("Satellite/S1", "sat.mdl", true, serr)),
         {"VO Satellite/S1 Model On \"sat.mdl\""}},
        {"ScaleModelSingle",
         ROW_CALL(c.ScaleModel(kSat, 0.1f, serr)),
         {"VO " + kSat + " ScaleModel 0.1"}},
        {"DropLinesOn",
         ROW_CALL(c.EphemDropLines(kSat, true, 60, 2, serr)),
         {"VO " + kSat + " EphemDropLines Show On Interval 60 Linewidth 2"}},
        {"DropLinesOff",
         ROW_CALL(c.EphemDropLines(kSat, false, 0.5, 1, serr)),
         {"VO " + kSat + " EphemDropLines Show Off Interval 0.5 Linewidth 1"}},
        {"RecordTrue", ROW_CALL(c.SoftVtr3DRecord(-1, serr)), {"SoftVtr3D */ Record On"}},
        {"RecordOneIsOff", ROW_CALL(c.SoftVtr3DRecord(1, serr)), {"SoftVtr3D */ Record Off"}},
        {"RecordFalse", ROW_CALL(c.SoftVtr3DRecord(0, serr)), {"SoftVtr3D */ Record Off"}},
        {"SnapFrame",
         ROW_CALL(c.SnapFrame("C:\\s\\frame.bmp", serr)),
         {"VO */ SnapFrame ToFile \"C:\\s\\frame.bmp\""}},
        {"DynDataTextFirstCall",
         ROW_CALL(c.DynDataText("Satellite/S1", "Facility/F1", "Access", true, "red", 1, 2, serr)),
         {"VO */Satellite/S1 DynDataText Access \"Access\" Facility/F1 Show On Position Left 15 "
          "Bottom 100"},
         OnReject::Describe,
         true},

        // Views: failures raised, the result always empty.
        {"ViewTop", ROW_CALL(c.ViewTop()), {"VO * View Top"}, raise, true},
        {"ViewNorth", ROW_CALL(c.ViewNorth()), {"VO * View North"}, raise, true},
        {"ViewZoom",
         ROW_CALL(c.ViewZoom(1500.5f)),
         {"VO * View Zoom Distance 1500.5"},
         raise,
         true},
        {"ViewObject",
         ROW_CALL(c.ViewObject("Satellite/S1")),
         {"VO * View FromTo FromRegName \"Orvex Object\" FromName \"Satellite/S1\" ToRegName "
          "\"Orvex Object\" ToName \"Satellite/S1\""},
         raise,
         true},

        // Vectors.
        {"CreateVectorShown",
         ROW_CALL(c.CreateVector(kSat, "*/Facility/F1", "V1", true, LineColor::YellowLine, 2.5,
                                 "km", serr)),
         {"VO " + kSat + " SetVectorAxes Add CrdnDef " + vector_def +
              " ToObjectPath */Facility/F1\" Show On ShowName On Color 4 ShowMagnitude On "
              "MagUnit km ShowRaDec On IntervalType DuringAccess",
          "VO " + kSat + " SetVectorAxes Data FixVectorAxesScaleToModel On Scale 2.5"}},
        {"CreateVectorHidden",
         ROW_CALL(c.CreateVector(kSat, "*/Facility/F1", "V1", false, LineColor::LtGrayLine, 2.5,
                                 "m", serr)),
         {"VO " + kSat + " SetVectorAxes Add CrdnDef " + vector_def +
          " ToObjectPath */Facility/F1\" Show Off ShowName On Color 24 ShowMagnitude On "
          "MagUnit m ShowRaDec On IntervalType DuringAccess"}},
        {"ModifyVector",
         ROW_CALL(c.ModifyVector(kSat, "*/Facility/F1", true, serr)),
         {"VO " + kSat + " VectorAxes Modify \"*/Facility/F1\" Vector To Show On"}},
        {"SetVectorMagnitude",
         ROW_CALL(c.SetVectorDirMagColor(kSat, "V1", 45, 0.00001, LineColor::RedLine)),
         {"VO " + kSat + " SetVectorAxes Modify CrdnDef " + vector_def + "\" Magnitude 1E-05"},
         silent},
        {"DeleteVector",
         ROW_CALL(c.DeleteVector(kSat, "V1", serr)),
         {"VO " + kSat + " SetVectorAxes Delete CrdnDef " + vector_def + "\""}},
        {"ObjectLineDoesNothing",
         ROW_CALL(c.ObjectLine("a", "b", true, "red", 2, serr)),
         {},
         OnReject::Ignore},

        // Annotations and GIS export.
        {"AnnotationNumber",
         ROW_CALL(c.VOAnnotation(Variant(12.5))),
         {"VO * Annotation Add annotation9 Text String \"12.5\" Coord pixel Position 50 100 0 "
          "Color yellow VertPixelOrigin bottom"},
         silent},
        {"AnnotationText",
         ROW_CALL(c.VOAnnotation(Variant("Docked"))),
         {"VO * Annotation Add annotation9 Text String \"Docked\" Coord pixel Position 50 100 0 "
          "Color yellow VertPixelOrigin bottom"},
         silent},
        {"AnnotationInterval",
         ROW_CALL(c.VOAnnotationInterval("\"Burn\"", "a1", "1 Jul 1999 00:00:00.00",
                                         "1 Jul 1999 00:10:00.00")),
         {"VO * Annotation Add a1 Text String \"Burn\" Position 50 20 0 Interval Add 1 1 Jul "
          "1999 00:00:00.00 1 Jul 1999 00:10:00.00"},
         raise},
        {"AnnotationDelete",
         ROW_CALL(c.VOAnnotationDelete("annotation9")),
         {"VO * Annotation Delete annotation9 Text"},
         silent},
        {"GISPattern",
         ROW_CALL(c.GISPatternExport("pat.shp", "C:\\data", kSat + "/Sensor/N1", serr)),
         {"GIS * Pattern \"C:\\data\\pat.shp\" \"" + kSat + "/Sensor/N1\""},
         OnReject::Describe,
         false,
         "GISPatternExport Error "},
        {"GISExportArc",
         ExportOutAs(GISShapeType::Arc),
         {"GIS * Export \"C:\\data\\out.shp\" Arc \"N1\""},
         OnReject::Describe,
         false,
         "GISExport Error "},
        {"GISExportPoint",
         ExportOutAs(GISShapeType::Point),
         {"GIS * Export \"C:\\data\\out.shp\" Point \"N1\""},
         OnReject::Describe,
         false,
         "GISExport Error "},
    };
}

// The row function is handed over by name, so a new command needs only a new row. Behaviour that
// depends on earlier calls or on a changed argument does not fit a row and is tested below.
COMMAND_ROW_TESTS(GraphicsCommands, GraphicsRows);

using GraphicsTest = BoundConnect;

// The values 0 and 7 lie directly outside the six attributes that the rows above send, and the
// casts are needed because no enumerator has them. The attribute is checked before a command is
// sent, so the log is still empty after both passes.
TEST_F(GraphicsTest, VehicleAttributesOutsideTheSixSendNothingAndFail) {
    for (int attribute : {0, 7}) {
        SCOPED_TRACE(attribute);
        // Declared inside the loop so that the text of the first pass cannot satisfy the check of
        // the second.
        std::string serr;
        EXPECT_FALSE(
            connect->VehicleGraphics(kSat, static_cast<VehAtt>(attribute), Variant("On"), serr));
        EXPECT_EQ(serr, kInvalidCall);
    }
    EXPECT_TRUE(Commands().empty());
}

// Null differs from an empty Variant, which is sent as empty text. Null has no text form, so the
// conversion fails before a command exists. VOAnnotation has no error parameter, and its false
// result is all the caller gets.
TEST_F(GraphicsTest, AValueWithoutTextFailsBeforeSending) {
    std::string serr;
    EXPECT_FALSE(connect->VehicleGraphics(kSat, VehAtt::Color, Variant::Null(), serr));
    EXPECT_EQ(serr, "Invalid use of Null");
    EXPECT_FALSE(connect->VOAnnotation(Variant::Null()));
    EXPECT_TRUE(Commands().empty());
}

// GraphicsDisplayObject gives no sign of a rejected command: the result is empty and serr is left
// alone either way. A caller that must know whether the object is shown cannot learn it from this
// call.
TEST_F(GraphicsTest, DisplayObjectSendsTheSecondCommandWhenTheFirstFails) {
    // The rejection is for this exact text, so the second command, which has the word Basic in it,
    // is still accepted.
    script->Reject("Graphics " + kSat + " Show On", "Unknown object");
    std::string serr = kPassedIn;
    EXPECT_TRUE(connect->GraphicsDisplayObject(kSat, -1, serr).IsEmpty());
    EXPECT_EQ(serr, kPassedIn);
    EXPECT_EQ(Commands(),
              (Lines{"Graphics " + kSat + " Show On", "Graphics " + kSat + " Basic Show On"}));
}

// The names come from a fresh listing in each call and are used in the order of the listing,
// unsorted. The double blank and the line break at the end must not produce a command with an
// empty name.
TEST_F(GraphicsTest, DisplayObjectsShowsEachListedNameInOrder) {
    script->Answer("ShowNames * Class Ship", {"Ship3 Ship1  Ship2\r\n"});
    std::string serr = kPassedIn;
    EXPECT_TRUE(connect->GraphicsDisplayObjects(ObjectType::Ship, -1, serr));
    // The value 1 switches the objects off here too, as only -1 counts as on.
    EXPECT_TRUE(connect->GraphicsDisplayObjects(ObjectType::Ship, 1, serr));
    EXPECT_EQ(serr, kPassedIn);
    EXPECT_EQ(Commands(),
              (Lines{"ShowNames * Class Ship", "Graphics Ship3 Basic Show On",
                     "Graphics Ship1 Basic Show On", "Graphics Ship2 Basic Show On",
                     "ShowNames * Class Ship", "Graphics Ship3 Basic Show Off",
                     "Graphics Ship1 Basic Show Off", "Graphics Ship2 Basic Show Off"}));
}

// No objects of the class is a success and not an error, so a caller cannot tell from the result
// whether anything was switched.
TEST_F(GraphicsTest, DisplayObjectsOfAnEmptyListingSendsNothingMore) {
    script->Answer("ShowNames * Class Target", {""});
    std::string serr = kPassedIn;
    EXPECT_TRUE(connect->GraphicsDisplayObjects(ObjectType::Target, -1, serr));
    EXPECT_EQ(serr, kPassedIn);
    EXPECT_EQ(Commands(), (Lines{"ShowNames * Class Target"}));
}

// Two kinds of listing failure are covered: one the application reports, and one raised for a
// class that has no listing command. Neither may be followed by a Graphics command.
TEST_F(GraphicsTest, DisplayObjectsFailsWhenTheListingFails) {
    script->Reject("ShowNames * Class Ship", "No scenario");
    std::string serr;
    EXPECT_FALSE(connect->GraphicsDisplayObjects(ObjectType::Ship, -1, serr));
    EXPECT_EQ(serr, "No scenario");
    EXPECT_EQ(Commands(), (Lines{"ShowNames * Class Ship"}));

    script->ClearCalls();  // a class the listing does not take
    serr = kPassedIn;
    EXPECT_FALSE(connect->GraphicsDisplayObjects(ObjectType::Satellite, -1, serr));
    // Asks only that serr was rewritten and leaves the wording open. The text passed in serves as
    // the marker for an untouched serr.
    EXPECT_NE(serr, kPassedIn);
    EXPECT_TRUE(Commands().empty());
}

// Nothing is rolled back: M1 stays switched off, M2 is the command that failed, and M3 never gets
// one. After a failure the class can therefore be left half switched.
TEST_F(GraphicsTest, DisplayObjectsStopsAtTheFirstRejectedName) {
    script->Answer("ShowNames * Class Missile", {"M1 M2 M3"});
    script->Reject("Graphics M2 Basic Show Off", "Unknown object");
    std::string serr;
    EXPECT_FALSE(connect->GraphicsDisplayObjects(ObjectType::Missile, 0, serr));
    EXPECT_EQ(serr, "Unknown object");
    EXPECT_EQ(Commands(), (Lines{"ShowNames * Class Missile", "Graphics M1 Basic Show Off",
                                 "Graphics M2 Basic Show Off"}));
}

// Called by name, true arrives as -1, the automation value of True, and so switches recording on,
// whereas the number 1 stays 1 and switches it off. Model takes a bool, where conversion turns 1
// into true.
TEST_F(GraphicsTest, OnlyTheExactTrueValueSwitchesOnThroughLateBinding) {
    // A Variant and not a string, since the call by name takes its arguments as Variants and has
    // to be able to write this one back.
    Variant serr = "";
    automation::CallMethod(connect, "SoftVtr3DRecord", true, serr);
    automation::CallMethod(connect, "SoftVtr3DRecord", 1, serr);
    automation::CallMethod(connect, "Model", kSat, 1, "m", serr);  // any non-zero value
    EXPECT_EQ(Commands(), (Lines{"SoftVtr3D */ Record On", "SoftVtr3D */ Record Off",
                                 "VO " + kSat + " Model On \"m\""}));
}

// The class prefix is added on each call without a look at what is already there. A caller that
// keeps one variable for several calls collects prefixes, so it should pass a fresh copy of the
// name each time.
TEST_F(GraphicsTest, ViewLatLonAltRewritesTheTargetInPlace) {
    std::string target = "A1";
    EXPECT_TRUE(connect->ViewLatLonAlt(target, 28.5, -80.25, 0.00001).IsEmpty());
    EXPECT_EQ(target, "Aircraft/A1");
    connect->ViewLatLonAlt(target, 0, 0, 100);
    EXPECT_EQ(target, "Aircraft/Aircraft/A1");
    EXPECT_EQ(Commands(),
              (Lines{"VO * View FromTo FromRegName \"Latitude, Longitude, Altitude\" FromCallData "
                     "\"Lat 28.5 Lon -80.25 Alt 1E-05\" ToRegName \"Orvex Object\" ToName "
                     "\"Aircraft/A1\"",
                     "VO * View FromTo FromRegName \"Latitude, Longitude, Altitude\" FromCallData "
                     "\"Lat 0 Lon 0 Alt 100\" ToRegName \"Orvex Object\" ToName "
                     "\"Aircraft/Aircraft/A1\""}));
}

// The prefix is written before the command is sent, so an exception does not give the caller its
// old text back. Repeating the call with the same variable after a failure would name
// Aircraft/Aircraft/A1.
TEST_F(GraphicsTest, ViewLatLonAltHasRewrittenTheTargetWhenItRaises) {
    // The text is a pattern, so the star of the command is escaped while the one at the end
    // matches the rest.
    script->RejectPattern("VO \\* View.*", "No 3-D window");
    std::string target = "A1";
    EXPECT_THROW(connect->ViewLatLonAlt(target, 1, 2, 3), automation::Error);
    EXPECT_EQ(target, "Aircraft/A1");
    // called by name, the caller's own variable is rewritten as well
    Variant by_name = "A2";
    try {
        // The changed argument has to be written back to the caller's Variant even though the
        // method raises.
        automation::CallMethod(connect, "ViewLatLonAlt", by_name, 1, 2, 3);
        ADD_FAILURE() << "not raised";
    } catch (const automation::Error& error) {
        EXPECT_EQ(error.Description(), "No 3-D window");
    }
    EXPECT_EQ(by_name, Variant("Aircraft/A2"));
}

// Both prefixes stop behind "Show " so that a test can add either ending. The command that removes
// an earlier text is a bare "Off", while a call that hides its own text sends "Off" followed by
// the position, which lets the tests tell the two apart.
const std::string kShowA = "VO */Satellite/S1 DynDataText Access \"Access\" Facility/F1 Show ";
const std::string kShowB = "VO */Satellite/S2 DynDataText Access \"Range\" Facility/F2 Show ";

// Connect remembers how to switch off the text of the last successful call and sends that command
// first in the next one. The first call has nothing to remove and sends one command.
TEST_F(GraphicsTest, DynDataTextTurnsOffThePreviousCallsText) {
    std::string serr = kPassedIn;
    EXPECT_TRUE(
        connect->DynDataText("Satellite/S1", "Facility/F1", "Access", true, "red", 1, 2, serr)
            .IsEmpty());
    EXPECT_EQ(Commands(), (Lines{kShowA + "On Position Left 15 Bottom 100"}));

    script->ClearCalls();  // other colour and position: the same commands
    connect->DynDataText("Satellite/S2", "Facility/F2", "Range", true, "blue", 300, 400, serr);
    EXPECT_EQ(Commands(), (Lines{kShowA + "Off", kShowB + "On Position Left 15 Bottom 100"}));

    script->ClearCalls();  // hiding still sends the previous off command first
    // The first Off belongs to the call before, the second is this call's own. Both name the same
    // text here because the objects did not change.
    connect->DynDataText("Satellite/S2", "Facility/F2", "Range", false, "", 0, 0, serr);
    EXPECT_EQ(Commands(), (Lines{kShowB + "Off", kShowB + "Off Position Left 15 Bottom 100"}));
    EXPECT_EQ(serr, kPassedIn);
}

// The kept off command is replaced only after the whole call has succeeded. If it were replaced
// earlier, a failure would lose the only record of the text still on the screen, and no later call
// would remove it.
TEST_F(GraphicsTest, DynDataTextKeepsTheOldOffCommandWhenACommandFails) {
    std::string serr;
    connect->DynDataText("Satellite/S1", "Facility/F1", "Access", true, "", 0, 0, serr);

    script->Reject(kShowA + "Off", "Busy");  // the previous text's off command fails
    script->ClearCalls();
    EXPECT_TRUE(connect->DynDataText("Satellite/S2", "Facility/F2", "Range", true, "", 0, 0, serr)
                    .IsEmpty());
    EXPECT_EQ(serr, "Busy");
    EXPECT_EQ(Commands(), (Lines{kShowA + "Off"}));  // the show command was not sent

    // Takes the scripted rejection away and leaves Connect as it is, so the next call has to send
    // the same off command for Satellite/S1 again and can then go on to its own text.
    script->Reset();
    serr.clear();
    connect->DynDataText("Satellite/S2", "Facility/F2", "Range", true, "", 0, 0, serr);
    EXPECT_EQ(Commands(), (Lines{kShowA + "Off", kShowB + "On Position Left 15 Bottom 100"}));
    EXPECT_EQ(serr, "");

    script->Reject(kShowB + "On Position Left 15 Bottom 100", "Bad report");
    script->ClearCalls();  // a failed show command keeps the off command of before as well
    connect->DynDataText("Satellite/S2", "Facility/F2", "Range", true, "", 0, 0, serr);
    // The call goes ahead although serr still holds "Bad report" from the one before, and it
    // succeeds without clearing it. The text checked next is therefore the older call's error.
    connect->DynDataText("Satellite/S1", "Facility/F1", "Access", false, "", 0, 0, serr);
    EXPECT_EQ(serr, "Bad report");
    EXPECT_EQ(Commands(), (Lines{kShowB + "Off", kShowB + "On Position Left 15 Bottom 100",
                                 kShowB + "Off", kShowA + "Off Position Left 15 Bottom 100"}));
}

// An unbound Connect has no application to send to, so success here shows that ObjectLine does not
// even ask for one.
TEST_F(GraphicsTest, ObjectLineSucceedsUnbound) {
    Connect unbound;
    std::string serr = kPassedIn;
    EXPECT_TRUE(unbound.ObjectLine("a", "b", true, "red", 2, serr));
    EXPECT_EQ(serr, kPassedIn);
}

// The vector is added by the first command and scaled by the second. When the second is refused
// the result is false, but no delete command follows, so V1 still exists and a caller that wants
// it gone must call DeleteVector.
TEST_F(GraphicsTest, CreateVectorKeepsTheVectorWhenScalingFails) {
    script->RejectPattern(".*FixVectorAxesScaleToModel.*", "Scale refused");
    std::string serr;
    EXPECT_FALSE(connect->CreateVector(kSat, "F", "V1", true, LineColor::GreenLine, 1, "km", serr));
    EXPECT_EQ(serr, "Scale refused");
    EXPECT_EQ(Commands().size(), 2u);
}

// The extension is added on each call without a check for one already there, so "out" becomes
// "out.shp" and then "out.shp.shp". It is written before sending, which is why the rejected third
// call extends the name too.
TEST_F(GraphicsTest, GISExportExtendsTheFileNameInPlaceEvenWhenItFails) {
    std::string file = "out";
    std::string serr = kPassedIn;
    EXPECT_TRUE(connect->GISExport(file, "C:\\data", GISShapeType::Polyline, "*/N1", serr));
    EXPECT_EQ(file, "out.shp");
    // A shape outside the enumeration is no failure: the command goes out without a shape word.
    EXPECT_TRUE(connect->GISExport(file, "C:\\data", static_cast<GISShapeType>(0), "*/N1", serr));
    EXPECT_EQ(file, "out.shp.shp");
    EXPECT_EQ(serr, kPassedIn);
    EXPECT_EQ(Commands(), (Lines{"GIS * Export \"C:\\data\\out.shp\" Polyline \"*/N1\"",
                                 "GIS * Export \"C:\\data\\out.shp.shp\"\"*/N1\""}));

    script->RejectPattern("GIS.*", "Cannot write");
    EXPECT_FALSE(connect->GISExport(file, "C:\\data", GISShapeType::Point, "*/N1", serr));
    EXPECT_EQ(file, "out.shp.shp.shp");
    // The description gets the method's name in front and replaces what serr held before, rather
    // than being added to it.
    EXPECT_EQ(serr, "GISExport Error Cannot write");
}

// VOAnnotation gives its text a fixed name that the caller cannot choose, so the caller has to
// know "annotation9" to remove it again. The number 3 is written as plain text without decimals.
TEST_F(GraphicsTest, AnnotationDeleteRemovesTheFixedAnnotation) {
    EXPECT_TRUE(connect->VOAnnotation(Variant(int16_t{3})));
    EXPECT_TRUE(connect->VOAnnotationDelete("annotation9"));
    EXPECT_EQ(Commands(), (Lines{"VO * Annotation Add annotation9 Text String \"3\" Coord pixel "
                                 "Position 50 100 0 Color yellow VertPixelOrigin bottom",
                                 "VO * Annotation Delete annotation9 Text"}));
}

}  // namespace
}  // namespace telvane::testing
