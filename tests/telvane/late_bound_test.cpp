// Every public member of Connect and OrvexXML called by name through the late-bound
// interface, arguments by reference: what a member writes into an argument reaches the
// caller's variant. One row per call; add rows for further groups to the tables below.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "automation/automation.h"
#include "fixture.h"
#include "orvexsim/application_double.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::CallKind;
using automation::Variant;
using orvexsim::Script;

using Args = std::vector<Variant>;

// One entry drives one call: Check runs arrange, builds the arguments, invokes the member, then
// compares the result, the listed arguments and the commands with this entry. The tables fill the
// fields by position and leave off trailing ones, so a field inserted in the middle would shift
// the values of the existing rows.
struct Row {
    // Rows may share a name to cover several outcomes of one member, as the three Animate rows do.
    // The spelling matters even though the call ignores case, because CoverEveryRegisteredMember
    // compares these names exactly with the registered ones.
    std::string member;
    // ScenarioName is the one member called with other kinds, once as PropertyPut and once as
    // PropertyGet. After a put, Check also reads the property back.
    CallKind kind = CallKind::Method;
    // The arguments, made on the fixture's script (some rows hand over objects).
    std::function<Args(const std::shared_ptr<Script>&)> args;
    // The tables write an empty variant and an empty text as different expectations: GetTime
    // expects the first, GetScenarioName the second. A boolean here also makes Check test the
    // numeric form of the result.
    Variant result;                                        // expected result
    // Only the indexes listed here are checked; an argument left out may change unnoticed. List an
    // index with its original value to require that it stays as it was: the failing NewObject row
    // holds {2, "old"} for the path that must not be written, next to {3, ...} for the error text.
    // Indexes count from zero.
    std::vector<std::pair<std::size_t, Variant>> written;  // argument index -> value after
    // The complete sequence, not a selection: an extra, missing or reordered command fails the
    // row. An empty list means the call must send nothing, as for Animate with 16. A rejected
    // command is listed too, since the script records it before the failure comes back.
    std::vector<std::string> commands;                     // sent, in order
    // Sets up replies or rejections before the call. The default does nothing but must be there,
    // because Check calls arrange for every row and calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(const std::shared_ptr<Script>&)> arrange =
        [](const std::shared_ptr<Script>&) {};
};

// Makes the args function for rows whose arguments are plain values and need no script. The list
// is captured by value and copied out on every call, so what a member writes into its arguments
// never reaches the row itself. Given({}) stands for a call without arguments.
auto Given(Args args) {
    return [args](const std::shared_ptr<Script>&) { return args; };
}
// Wraps an object for use in an argument list. Taking an ObjectRef lets callers pass a shared_ptr
// to a concrete double or to a collection; it is converted here, before it becomes a variant.
Variant Object(automation::ObjectRef object) {
    return Variant(std::move(object));
}

// The description the script gives for a rejected command. Rows repeat it in the expected error
// text, alone or with what the member adds around it: SetTimePeriod puts "error setting scenario
// time period. " before it, while LoadScenario puts a space and the file name after it.
constexpr char kRejected[] = "Unknown object";

// The calls on Connect, built anew each time this is called: the call test runs them, and the
// coverage test only reads their names. Arguments are typed with care, since members convert what
// they are handed. TLEFileLoad, for example, gets int16_t{-1} and int16_t{1} for two of its flags
// and sends PROPOn and MERGEOn, so a nonzero number counts as true there, while Variant(false)
// gives PROPOff and MERGEOff.
std::vector<Row> ConnectRows() {
    // Expected from members that return no value, such as ViewTop, and from ShowNamesAndPath when
    // it fails.
    const Variant empty;
    // Several rows pin how numbers are written into a command. SetPositionLLA rounds to two
    // decimals and drops trailing zeros: 12.3456 becomes 12.35, 10.0 becomes 10, and 0.125,
    // exactly halfway, becomes 0.12. SetPositionFacilityTarget does not round that way and writes
    // 0.00001 as 1E-05. The application reads these texts, so a change of formatting changes what
    // it is told.
    return {
        // binding and channel
        {"TEST", CallKind::Method, Given({}), empty, {}, {}},
        {"LoadOrvex",
         CallKind::Method,
         Given({}),
         empty,
         {},
         {},
         [](const std::shared_ptr<Script>& s) { orvexsim::ReplaceApplicationWithDouble(s); }},
        {"ExecuteCommand",
         CallKind::Method,
         Given({"VO * View Top"}),
         Variant(true),
         {},
         {"VO * View Top"}},
        {"ScenarioName", CallKind::PropertyPut, Given({"Mission 1"}), empty, {}, {}},
        {"ScenarioName", CallKind::PropertyGet, Given({}), "", {}, {}},
        {"SetOrvexRef",
         CallKind::Method,
         [](const std::shared_ptr<Script>& s) {
             // The application double has to be built on the row's own script, the one Check reads
             // the commands from. That is why this row has its own lambda: a Given list ignores
             // the script.
             return Args{Object(std::make_shared<orvexsim::ApplicationDouble>(s)), ""};
         },
         empty,
         {{1, ""}},
         {}},
        {"SetOrvexRef",
         CallKind::Method,
         Given({"no object", "old"}),
         empty,
         {{1, "OrvexConn:Type mismatch"}},
         {}},
        {"LoadControl",
         CallKind::Method,
         [](const std::shared_ptr<Script>& s) {
             // The failure is scripted while the arguments are being made, which is early enough
             // because Check invokes the member only afterwards. The call still returns true
             // although reading CommandObject failed; the failure shows only in the error text, as
             // "OrvexConn:" followed by the description.
             s->FailMember("CommandObject", "no environment");
             return Args{Object(std::make_shared<orvexsim::ApplicationDouble>(s)), ""};
         },
         Variant(true),
         {{1, "OrvexConn:no environment"}},
         {}},
        {"LoadXControl",
         CallKind::Method,
         Given({"no object", ""}),
         Variant(false),
         {{0, "no object"}, {1, "LoadXControl ERRORType mismatch"}},
         {}},
        {"LoadXControl",
         CallKind::Method,
         [](const std::shared_ptr<Script>& s) {
             // A command object is handed over directly here, the same way SetUp binds one. The
             // error text must still read "as passed" afterwards, so a successful LoadXControl
             // does not clear it.
             return Args{Object(std::make_shared<orvexsim::CommandDouble>(s)), "as passed"};
         },
         Variant(true),
         {{1, "as passed"}},
         {}},
        // scenario and time
        {"GetScenPath",
         CallKind::Method,
         Given({}),
         "/s/One.sc",
         {},
         {"GetScenPath */"},
         [](const std::shared_ptr<Script>& s) { s->Answer("GetScenPath */", {"/s/One.sc"}); }},
        {"GetEpoch",
         CallKind::Method,
         Given({""}),
         "1 Jul 1999",
         {{0, ""}},
         {"GetEpoch *"},
         [](const std::shared_ptr<Script>& s) { s->Answer("GetEpoch *", {"1 Jul 1999"}); }},
        {"GetEpoch",
         CallKind::Method,
         Given({"old"}),
         "",
         {{0, kRejected}},
         {"GetEpoch *"},
         [](const std::shared_ptr<Script>& s) { s->Reject("GetEpoch *", kRejected); }},
        {"GetScenarioName", CallKind::Method, Given({}), "", {}, {}},
        {"GetTimePeriod",
         CallKind::Method,
         Given({"", "", "", "*/Ship/S1"}),
         Variant(true),
         {{0, "a"}, {1, "b"}, {2, ""}},
         {"GetTimePeriod */Ship/S1"},
         [](const std::shared_ptr<Script>& s) {
             // The reply is split at the comma and each part is trimmed: " a , b " puts "a" into
             // argument 0 and "b" into argument 1. The next row covers rejection, where both keep
             // their old values "s" and "t" and only the error text changes.
             s->Answer("GetTimePeriod */Ship/S1", {" a , b "});
         }},
        {"GetTimePeriod",
         CallKind::Method,
         Given({"s", "t", ""}),
         Variant(false),
         {{0, "s"}, {1, "t"}, {2, kRejected}},
         {"GetTimePeriod Scenario/"},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"GetDefaultDir",
         CallKind::Method,
         Given({}),
         "/d/",
         {},
         {"GetDefaultDir /"},
         [](const std::shared_ptr<Script>& s) { s->Answer("GetDefaultDir /", {"/d/"}); }},
        {"GetDescription",
         CallKind::Method,
         Given({"S", int32_t{1}, ""}),
         "long",
         {},
         {"GetDescription S Long"},
         [](const std::shared_ptr<Script>& s) { s->Answer("GetDescription S Long", {"long"}); }},
        {"SetDescription",
         CallKind::Method,
         Given({"S", int16_t{2}, "d", ""}),
         "",
         {{3, ""}},
         {"SetDescription S Short d"}},
        {"LoadScenario",
         CallKind::Method,
         Given({"/x.sc", ""}),
         Variant(false),
         {{1, std::string(kRejected) + " /x.sc"}},
         {"Load / Scenario /x.sc"},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"GetTime", CallKind::Method, Given({}), empty, {}, {}},
        {"ConvertDate",
         CallKind::Method,
         Given({"UTCG", "EpSec", "d", ""}),
         "0",
         {},
         {"ConvertDate * UTCG EpSec \"d\""},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"0"}); }},
        {"GetAnimTime",
         CallKind::Method,
         Given({}),
         "t",
         {},
         {"GetAnimTime *"},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"t"}); }},
        {"SetTimePeriod",
         CallKind::Method,
         Given({"a", "b", ""}),
         Variant(false),
         {{2, std::string("error setting scenario time period. ") + kRejected}},
         {"SetTimePeriod */ \"a\" \"b\""},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"SetEpoch",
         CallKind::Method,
         Given({"a", ""}),
         Variant(true),
         {{1, ""}},
         {"SetEpoch */ \"a\""}},
        {"ConvertDateToUTCG",
         CallKind::Method,
         Given({automation::MakeDate(2004, 3, 5, 7, 8, 9)}),
         "5 Mar 2004 07:08:09.00",
         {},
         {}},
        {"ConvertUTCGtoDate",
         CallKind::Method,
         Given({"1 Jul 1999 10:20", "old"}),
         automation::Date{},
         {{1, "Subscript out of range"}},
         {}},
        {"ConvertUTCGtoDate",
         CallKind::Method,
         Given({"5 Mar 2004 07:08:09", ""}),
         automation::MakeDate(2004, 3, 5, 7, 8, 9),
         {{1, ""}},
         {}},
        {"AnimateValues",
         CallKind::Method,
         Given({"a", "b", "60", 0.5, ""}),
         Variant(true),
         {{4, ""}},
         {"Animate Scenario/* SetValues \"a\" 60 0.5 \"b\""}},
        {"Animate",
         CallKind::Method,
         Given({int32_t{14}}),
         Variant(true),
         {},
         {"Animate Scenario/* Start Loop"}},
        {"Animate",
         CallKind::Method,
         Given({int32_t{9}, "d"}),
         Variant(true),
         {},
         {"Animate Scenario/* SetTime \"d\""}},
        {"Animate", CallKind::Method, Given({int32_t{16}}), Variant(false), {}, {}},
        // creating and configuring objects
        {"NewObject",
         CallKind::Method,
         Given({"Sat1", int32_t{13}, "", ""}),
         Variant(true),
         {{2, "*/Satellite/Sat1"}, {3, ""}},
         {"New / */Satellite Sat1"}},
        {"NewObject",
         CallKind::Method,
         Given({"X", int32_t{1}, "old", ""}),
         Variant(false),
         {{2, "old"}, {3, "Invalid procedure call or argument"}},
         {}},
        {"LoadObject",
         CallKind::Method,
         Given({int32_t{14}, "n.sn", "kept"}),
         Variant(true),
         {{2, "kept"}},
         {"Load / */Sensor n.sn"}},
        {"AddWayPoint",
         CallKind::Method,
         Given({int32_t{3}, "*/Aircraft/A1", "1", "2", "3", ""}),
         Variant(true),
         {{5, ""}},
         {"Addwaypoint */Aircraft/A1 DetVelFromTime 1 2 3 \"\""}},
        {"MissileSet",
         CallKind::Method,
         Given({"M", "t", int16_t{60}, int32_t{1}, "1", "2", "3", int32_t{2}, "4", int32_t{3}, "5",
                "6", "7", ""}),
         Variant(true),
         {{13, ""}},
         {"Missile M TRAJECTORY \"t\" 60 LnLatGEOD 1 2 3 DeltaV 4 LaunchAzEl 5 6 7"}},
        {"SetPositionLLA",
         CallKind::Method,
         Given({"A", "t", 12.3456, 10.0, 0.125, 1.0, 2.0, 3.0, ""}),
         Variant(true),
         {},
         {"Setposition A \"t\" 12.35 10 0.12"}},
        {"SetPositionFacilityTarget",
         CallKind::Method,
         Given({"F", 0.00001, 1.0, 2.0, ""}),
         Variant(true),
         {},
         {"Setposition F Geodetic 1E-05 1 2"}},
        {"SetAttitude",
         CallKind::Method,
         Given({"S", "a.a", ""}),
         Variant(true),
         {},
         {"SetAttitude S File \"a.a\" SaveLocally"}},
        {"SetState",
         CallKind::Method,
         Given({"S", "e.e", ""}),
         Variant(true),
         {},
         {"SetState S File \"e.e\" SaveLocally"}},
        {"SetStateGreatArc",
         CallKind::Method,
         Given({"A", "g.ga", ""}),
         Variant(true),
         {},
         {"SetStateGreatArc A \"g.ga\""}},
        {"TLEFileLoad",
         CallKind::Method,
         Given({"f", int16_t{-1}, 60.0, "a", "b", Variant(false), int16_t{1}, "", "7"}),
         Variant(true),
         {},
         {"TLEFileLoad */ \"f\" 7 PROPOn 60 a b CNOff NewConstellation MERGEOn "}},
        {"TLEFileLoad",
         CallKind::Method,
         Given({"f", Variant(false), 1.0, "a", "b", Variant(false), Variant(false), "old"}),
         Variant(false),
         {{7, kRejected}},
         {"TLEFileLoad */ \"f\"  PROPOff 1 a b CNOff NewConstellation MERGEOff "},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"SensorPoint",
         CallKind::Method,
         Given({"N", 45.0, -10.0, ""}),
         Variant(true),
         {},
         {"Point N Fixed AzEl 45 -10"}},
        {"SensorDefine",
         CallKind::Method,
         Given({"N", int32_t{1}, "", 30.0}),
         Variant(true),
         {},
         {"Define N Conical 30 0 0 0"}},
        {"SetConstraint",
         CallKind::Method,
         Given({"F", "Elev", Variant(true), 0.0, 90.0, ""}),
         Variant(true),
         {},
         {"SetConstraint F Elev Min 0 Max 90"}},
        {"SetPlugInConstraint",
         CallKind::Method,
         Given({"F", "x", Variant(true), 1.0, 5.0}),
         empty,
         {},
         {"SetConstraint F Range Max 5"}},
        {"Chains",
         CallKind::Method,
         Given({"C1", "S", int32_t{1}, Variant(false), ""}),
         Variant(true),
         {},
         {"Chains */Chain/C1 Add S", "Chains */Chain/C1 Compute"}},
        {"Constellations",
         CallKind::Method,
         Given({"K", "S", Variant(false), "old"}),
         Variant(false),
         {{3, kRejected}},
         {"Chains */Constellation/K Remove S"},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        // access-interval graphics
        {"SetAttrType",
         CallKind::Method,
         Given({int32_t{5}, "S", ""}),
         Variant(false),
         {{2, "Invalid procedure call or argument"}},
         {}},
        {"AccessIntervalsObjects",
         CallKind::Method,
         Given({Variant(true), "old"}),
         Variant(false),
         {{1, "old"}},
         {"Graphics  AccessIntervals Clear"}},
        {"AccessIntervalsDisplay",
         CallKind::Method,
         Given({"S", Variant(true), Variant(false), "", int32_t{6}, 2.0}),
         Variant(true),
         {},
         {"Graphics S AccessIntervals Edit DuringNoAccess show On Color 6 LineWidth 2"}},
        {"AccessIntervalsRouteColor",
         CallKind::Method,
         Given({"S", int32_t{1}, int32_t{1}, "", int32_t{24}}),
         Variant(true),
         {},
         {"Graphics S AccessIntervals Edit DuringAccess show On Color 24"}},
        {"AccessIntervalsRouteWidth",
         CallKind::Method,
         Given({"S", Variant(false), Variant(true), "", 1.5}),
         Variant(true),
         {},
         {"Graphics S AccessIntervals Edit DuringAccess show Off LineWidth 1.5"}},
        {"AccessIntervalsRouteDisplay",
         CallKind::Method,
         Given({"S", Variant(true), Variant(false), ""}),
         Variant(true),
         {},
         {"Graphics S AccessIntervals Edit DuringAccess show On",
          "Graphics S AccessIntervals Edit DuringNoAccess show Off"}},
        // 2-D graphics, 3-D view, vectors, annotations, GIS
        {"BatchGraphics",
         CallKind::Method,
         Given({int32_t{7}}),
         Variant(true),
         {},
         {"BatchGraphics * Off"}},
        {"GraphicsDisplayObjects",
         CallKind::Method,
         Given({int32_t{15}, Variant(true), ""}),
         Variant(true),
         {{2, ""}},
         {"ShowNames * Class Ship", "Graphics S1 Basic Show On", "Graphics S2 Basic Show On"},
         [](const std::shared_ptr<Script>& s) { s->Answer("ShowNames * Class Ship", {"S1 S2"}); }},
        {"GraphicsDisplayObject",
         CallKind::Method,
         Given({"S", int32_t{1}, ""}),
         empty,
         {},
         {"Graphics S Show Off", "Graphics S Basic Show Off"}},
        {"VehicleGraphics",
         CallKind::Method,
         Given({"S", int32_t{1}, 2.0, ""}),
         Variant(true),
         {},
         {"Graphics S Basic LineWidth 2"}},
        {"Model",
         CallKind::Method,
         Given({"S", Variant(false), "m.mdl", ""}),
         Variant(true),
         {},
         {"VO S Model Off \"m.mdl\""}},
        {"VOModel",
         CallKind::Method,
         Given({"Satellite/S", "m.mdl", Variant(true), ""}),
         Variant(true),
         {},
         {"VO Satellite/S Model On \"m.mdl\""}},
        {"ScaleModel",
         CallKind::Method,
         Given({"S", 1.5f, ""}),
         Variant(true),
         {},
         {"VO S ScaleModel 1.5"}},
        {"EphemDropLines",
         CallKind::Method,
         Given({"S", Variant(true), 60.0, 2.0, ""}),
         Variant(true),
         {},
         {"VO S EphemDropLines Show On Interval 60 Linewidth 2"}},
        {"SoftVtr3DRecord",
         CallKind::Method,
         Given({Variant(true), ""}),
         Variant(true),
         {},
         {"SoftVtr3D */ Record On"}},
        {"SnapFrame",
         CallKind::Method,
         Given({"f.bmp", "old"}),
         Variant(false),
         {{1, kRejected}},
         {"VO */ SnapFrame ToFile \"f.bmp\""},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"ViewTop", CallKind::Method, Given({}), empty, {}, {"VO * View Top"}},
        {"ViewNorth", CallKind::Method, Given({}), empty, {}, {"VO * View North"}},
        {"ViewZoom", CallKind::Method, Given({2.5}), empty, {}, {"VO * View Zoom Distance 2.5"}},
        {"ViewLatLonAlt",
         CallKind::Method,
         Given({"A1", 1.0, 2.0, 3.0}),
         empty,
         {{0, "Aircraft/A1"}},
         {"VO * View FromTo FromRegName \"Latitude, Longitude, Altitude\" FromCallData \"Lat 1 "
          "Lon 2 Alt 3\" ToRegName \"Orvex Object\" ToName \"Aircraft/A1\""}},
        {"ViewObject",
         CallKind::Method,
         Given({"Satellite/S"}),
         empty,
         {},
         {"VO * View FromTo FromRegName \"Orvex Object\" FromName \"Satellite/S\" ToRegName "
          "\"Orvex Object\" ToName \"Satellite/S\""}},
        {"DynDataText",
         CallKind::Method,
         Given({"Satellite/S", "Facility/F", "Access", Variant(true), "red", 1.0f, 2.0f, ""}),
         empty,
         {{7, ""}},
         {"VO */Satellite/S DynDataText Access \"Access\" Facility/F Show On Position Left 15 "
          "Bottom 100"}},
        {"CreateVector",
         CallKind::Method,
         Given({"S", "F", "V", Variant(false), int32_t{4}, 2.0, "km", ""}),
         Variant(true),
         {},
         {"VO S SetVectorAxes Add CrdnDef \"Type Vector Name V ToObjectPath F\" Show Off "
          "ShowName On Color 4 ShowMagnitude On MagUnit km ShowRaDec On IntervalType "
          "DuringAccess"}},
        {"ModifyVector",
         CallKind::Method,
         Given({"S", "F", Variant(true), ""}),
         Variant(true),
         {},
         {"VO S VectorAxes Modify \"F\" Vector To Show On"}},
        {"SetVectorDirMagColor",
         CallKind::Method,
         Given({"S", "V", 45.0, 3.0, int32_t{6}}),
         Variant(true),
         {},
         {"VO S SetVectorAxes Modify CrdnDef \"Type Vector Name V\" Magnitude 3"}},
        {"DeleteVector",
         CallKind::Method,
         Given({"S", "V", ""}),
         Variant(true),
         {},
         {"VO S SetVectorAxes Delete CrdnDef \"Type Vector Name V\""}},
        {"ObjectLine",
         CallKind::Method,
         Given({"a", "b", Variant(true), "red", int16_t{2}, "as passed"}),
         Variant(true),
         {{5, "as passed"}},
         {}},
        {"VOAnnotation",
         CallKind::Method,
         Given({12.5}),
         Variant(true),
         {},
         {"VO * Annotation Add annotation9 Text String \"12.5\" Coord pixel Position 50 100 0 "
          "Color yellow VertPixelOrigin bottom"}},
        {"VOAnnotationInterval",
         CallKind::Method,
         Given({"T", "a1", "f", "t"}),
         Variant(true),
         {},
         {"VO * Annotation Add a1 Text String T Position 50 20 0 Interval Add 1 f t"}},
        {"VOAnnotationDelete",
         CallKind::Method,
         Given({"annotation9"}),
         Variant(true),
         {},
         {"VO * Annotation Delete annotation9 Text"}},
        {"GISPatternExport",
         CallKind::Method,
         Given({"p.shp", "C:\\d", "N", ""}),
         Variant(false),
         {{3, std::string("GISPatternExport Error ") + kRejected}},
         {"GIS * Pattern \"C:\\d\\p.shp\" \"N\""},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"GISExport",
         CallKind::Method,
         Given({"out", "C:\\d", int32_t{2}, "N", ""}),
         Variant(true),
         {{0, "out.shp"}, {4, ""}},
         {"GIS * Export \"C:\\d\\out.shp\" Polyline \"N\""}},
        // inventory, positions and reports whose results are values (collections have their
        // own late-bound tests)
        {"AllInstanceNames",
         CallKind::Method,
         Given({""}),
         "/S/Ship/S1 /S/Aircraft/A1",
         {{0, ""}},
         {"AllInstanceNames /"},
         [](const std::shared_ptr<Script>& s) {
             // The reply has a space at each end, and the expected result has none: the list is
             // trimmed on the outside while the space between the two paths stays.
             s->Answer("AllInstanceNames /", {" /S/Ship/S1 /S/Aircraft/A1 "});
         }},
        {"GetObjectPathShip",
         CallKind::Method,
         Given({"s1", ""}),
         "/S/Ship/S1",
         {{1, ""}},
         {"AllInstanceNames /"},
         [](const std::shared_ptr<Script>& s) {
             // The name is given as s1 and still finds S1, so this lookup ignores letter case. The
             // second path also contains /S/Ship/S1 but belongs to a sensor on the ship; the
             // result must be the path of the ship itself.
             s->DefaultReply({"/S/Ship/S1 /S/Ship/S1/Sensor/X"});
         }},
        {"GetObjectPathAircraft",
         CallKind::Method,
         Given({"A1", "old"}),
         "",
         {{1, "old"}},
         {"AllInstanceNames /"},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"/S/Aircraft/A1"}); }},
        {"GetObjectPathSatellite",
         CallKind::Method,
         Given({"Sat1", ""}),
         "",
         {{1, kRejected}},
         {"AllInstanceNames /"},
         [](const std::shared_ptr<Script>& s) { s->RejectPattern(".*", kRejected); }},
        {"GetObjectPathSensor",
         CallKind::Method,
         Given({"Sat1", "X", ""}),
         "/S/Satellite/Sat10/Sensor/X",
         {{2, ""}},
         {"AllInstanceNames /"},
         [](const std::shared_ptr<Script>& s) {
             s->DefaultReply({"/S/Satellite/Sat10/Sensor/X"});
         }},
        {"GetObjectPathMissile",
         CallKind::Method,
         Given({"M1", ""}),
         "/S/Missile/M1",
         {},
         {"AllInstanceNames /"},
         [](const std::shared_ptr<Script>& s) {
             // The sensor's path comes first on purpose of the check: a lookup that took the first
             // path containing M1 would return the sensor, while the expected result is the
             // missile's own path, listed second.
             s->DefaultReply({"/S/Missile/M1/Sensor/X /S/Missile/M1"});
         }},
        {"GetObjectPathLaunchVehicle",
         CallKind::Method,
         Given({"LV1", ""}),
         "/S/LaunchVehicle/LV1",
         {},
         {"AllInstanceNames /"},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"/S/LaunchVehicle/LV1"}); }},
        {"GetObjectPathTarget",
         CallKind::Method,
         Given({"T1", ""}),
         "",
         {{1, ""}},
         {"AllInstanceNames /"},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"/S/AreaTarget/T1"}); }},
        {"ShowNamesAndPath",
         CallKind::Method,
         Given({int32_t{15}, ""}),
         [] {
             // The expected table for a single ship. The name goes into At(1, 0) and the full path
             // into At(2, 0), so the first index selects name or path and the second would select
             // the object. The cells with first index 0 and those with second index 1 keep their
             // initial value. The lambda is called on the spot because the table has to be filled
             // before it becomes a variant.
             automation::TextTable table(3, 2);
             table.At(1, 0) = "S1";
             table.At(2, 0) = "/S/Ship/S1";
             return Variant(table);
         }(),
         {{1, ""}},
         {"ShowNames * Class Ship"},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"/S/Ship/S1"}); }},
        {"ShowNamesAndPath",
         CallKind::Method,
         Given({int32_t{13}, ""}),
         empty,
         {{1, "Subscript out of range"}},
         {}},
        {"SensorQuery",
         CallKind::Method,
         Given({"*/Ship/S1/Sensor/X", "kept"}),
         "Fixed 0 90",
         {{1, "kept"}},
         {"SensorQuery */Ship/S1/Sensor/X Pointing"},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"Fixed 0 90"}); }},
        {"GetVehicleAltitude",
         CallKind::Method,
         Given({"*/Ship/S1", "", ""}),
         12.5,
         {{2, ""}},
         {"Position */Ship/S1"},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"1 2 12.5 4 5 6"}); }},
        {"GetACInstruments",
         CallKind::Method,
         Given({"*/Aircraft/A1", "t", 0.0, int16_t{0}, 0.0, "7", 0.0, 0.0, ""}),
         empty,
         {{2, 3280.839895}, {3, int16_t{90}}, {4, 250.0}, {5, "7"}, {6, 2.5}, {7, -3.0}, {8, ""}},
         {"GetReport */Aircraft/A1 ACInstruments t t 1"},
         [](const std::shared_ptr<Script>& s) {
             // The values come from the third line, after two heading lines. Counting its fields
             // from zero, field 1 (89.5) is rounded to 90, field 4 gives 250, field 5 (1) is
             // multiplied to 3280.839895, and fields 6 and 7 give 2.5 and -3. Argument 5 keeps its
             // "7", and the fields marked x are not numbers, so reading one of them as a value
             // would show up.
             s->DefaultReply({"h", "u", "x,89.5,x,x,250,1,2.5,-3"});
         }},
        {"GetVelocity",
         CallKind::Method,
         Given({"*/Ship/S1", "t", 1.0, ""}),
         empty,
         {{2, 1.0}, {3, "No Data"}},
         {"GetReport */Ship/S1 VEL t t 1"}},
        {"GetReportString",
         CallKind::Method,
         Given({"p", "LLA Position", Variant(true), "", automation::MakeDate(1999, 7, 1)}),
         "H\r\n L1",
         {{3, ""}},
         {"GetReport p \"LLA Position\" 1 Jul 1999 00:00:00.00 30 Dec 1899 00:00:00.00"},
         [](const std::shared_ptr<Script>& s) {
             // The two lines are joined by a line break and a space, giving "H\r\n L1". The row
             // passes a start date but leaves out the last argument, and the command then carries
             // 30 Dec 1899 00:00:00.00, the zero of automation dates, as its second date.
             s->DefaultReply({"H", "L1"});
         }},
        {"GetReportXML",
         CallKind::Method,
         Given({"p", "R", "as passed"}),
         "<?xml version=\"1.0\"?>\n<R>\n  <Line>H</Line>\n</R>\n",
         {{2, "as passed"}},
         {"GetReport p \"R\""},
         [](const std::shared_ptr<Script>& s) { s->DefaultReply({"H"}); }},
    };
}

// The calls on the XML object. None of them may send a command, so every commands list is empty.
// For the save and load members the rows check just that: the call succeeds by name, returns
// nothing and sends nothing.
std::vector<Row> OrvexXMLRows() {
    const Variant empty;
    // Builds a new one-line collection on each call, so no two calls share an object. The third
    // argument holds a recognizable text because a successful report must leave the error argument
    // alone.
    auto report = [](const std::shared_ptr<Script>&) {
        auto lines = std::make_shared<automation::Collection>();
        lines->Add(Variant("L1"));
        return Args{"Position", Object(lines), "as passed"};
    };
    return {
        {"CreateXMLReport",
         CallKind::Method,
         report,
         "<?xml version=\"1.0\"?>\n<Position>\n  <Line>L1</Line>\n</Position>\n",
         {{2, "as passed"}},
         {}},
        {"CreateXMLReport",
         CallKind::Method,
         [](const std::shared_ptr<Script>&) {
             // "A B" cannot be an element name because of the space, so the result is an empty
             // text even though the collection is valid. The row lists no written argument; the
             // error text has a test of its own below, which compares only its beginning.
             return Args{"A B", Object(std::make_shared<automation::Collection>()), ""};
         },
         "",
         {},
         {}},
        {"SaveShipsXML", CallKind::Method, Given({"ships.xml"}), empty, {}, {}},
        {"LoadShipsXML", CallKind::Method, Given({"ships.xml", int16_t{-1}}), empty, {}, {}},
        {"SaveMissilesXML", CallKind::Method, Given({"missiles.xml"}), empty, {}, {}},
        {"LoadMissilesXML",
         CallKind::Method,
         Given({"missiles.xml", Variant(false)}),
         empty,
         {},
         {}},
    };
}

// Calls the row's member on target and checks result, written arguments and commands.
void Check(const Row& row, const automation::ObjectRef& target,
           const std::shared_ptr<Script>& script) {
    // A whole table runs inside one test, so without this a failure would not say which member it
    // came from. Rows of the same member share the trace; the compared values tell them apart.
    SCOPED_TRACE(row.member);
    // Runs before the arguments are made, so the script already has its replies when args creates
    // objects on it or adds a failure of its own.
    row.arrange(script);
    // A copy owned by this call and deliberately not const: Invoke passes the elements by
    // reference, and the values the member leaves in them are checked below.
    Args args = row.args(script);
    // Drops what has been recorded so far, by binding or by an earlier row on the same script, so
    // that the comparison at the end sees this call alone. It has to come after arrange and args
    // and directly before the call.
    script->ClearCalls();
    // An error raised by the member is not caught here. It would end the whole test and skip the
    // remaining rows, so members that raise need a test of their own, like the one for omitted
    // arguments.
    const Variant result = automation::Invoke(target, row.member, row.kind, args);
    EXPECT_EQ(result, row.result) << result.ToText();
    // Get returns null unless the expected result holds a boolean, so other rows skip this block.
    // It guards the number a client sees: a true that converted to 1 could still compare equal
    // above but would fail here.
    if (const automation::BoolValue* flag = row.result.Get<automation::BoolValue>()) {
        // booleans in the automation convention: true is -1
        EXPECT_EQ(result.ToInt16(), flag->bits != 0 ? -1 : 0);
    }
    // Looks at the arguments after the call, in the same vector that was passed in. Examples are
    // GISExport, which turns its name "out" into "out.shp", and ViewLatLonAlt, which turns "A1"
    // into "Aircraft/A1".
    for (const auto& [index, value] : row.written) {
        // Stops before indexing past the end when a row names an argument it does not pass.
        // ASSERT_LT returns from Check only, so the rest of this row is skipped and the loop in
        // the test goes on with the next row.
        ASSERT_LT(index, args.size());
        EXPECT_EQ(args[index], value) << "argument " << index << ": " << args[index].ToText();
    }
    // Compared before the property is read back below, so that the extra read cannot add to the
    // list.
    EXPECT_EQ(script->Commands(), row.commands);
    // A put returns nothing to compare, so the effect is checked by reading the property again
    // through the same late-bound interface. The value put is the last argument: for ScenarioName,
    // "Mission 1" must come back.
    if (row.kind == CallKind::PropertyPut) {
        EXPECT_EQ(automation::GetProperty(target, row.member), args.back());
    }
}

// Inside namespace telvane, testing names telvane::testing, where the fixture lives, and not the
// GoogleTest namespace. The fixture binds connect to script before each test body starts.
class LateBound : public testing::BoundConnect {
  protected:
    // The LoadOrvex row registers an application double that the fixture does not hold, so
    // replacing script and connect does not remove it. Without this step it would stay registered
    // for the tests that run later in the same process. Within the row loop it remains in place
    // until the test ends.
    void TearDown() override { orvexsim::UnregisterApplicationDouble(); }
};

// Runs the complete table in one test. The rows are independent of each other: none may rely on
// what an earlier row set on Connect, because the object is replaced each time.
TEST_F(LateBound, EveryConnectMemberByName) {
    for (const Row& row : ConnectRows()) {
        // GoogleTest has already called SetUp once; calling it again assigns a new script and a
        // new Connect, and the old ones are released by their shared pointers. This matters
        // because many rows reject every command with the pattern ".*", which would otherwise
        // spoil the rows after them. It is also why ScenarioName reads as empty right after the
        // row that set it.
        SetUp();  // a freshly bound object and script for each row
        Check(row, connect, script);
    }
}

// Creates a new object by its registered name for each row, so the registration is exercised as
// well. The script is the fixture's and is shared by all rows, which works because none of them
// scripts a reply; it serves to show that no command was sent.
TEST_F(LateBound, EveryOrvexXMLMemberByName) {
    for (const Row& row : OrvexXMLRows()) {
        Check(row, automation::CreateObject("Telvane.OrvexXML"), script);
    }
}

// Complements the LoadControl row in the table, where reading the command object fails. Here
// nothing fails, so the error text must stay empty and the object must still be in the caller's
// variant.
TEST_F(LateBound, LoadControlHandsTheObjectBackIntoTheCallersVariant) {
    Variant app(automation::ObjectRef(std::make_shared<orvexsim::ApplicationDouble>(script)));
    // A copy taken before the call, because app is passed by reference and may be written to;
    // comparing app with itself afterwards would prove nothing.
    const Variant given = app;
    Variant serr("");
    // Both variants are named variables, not temporaries, so that what the member writes can be
    // inspected after the call.
    EXPECT_EQ(automation::CallMethod(connect, "LoadControl", app, serr), Variant(true));
    EXPECT_EQ(app, given);
    EXPECT_EQ(serr, Variant(""));
}

// Covers the part of the "A B" row that the table leaves open. The result is not looked at here,
// since the row already expects an empty text.
TEST_F(LateBound, CreateXMLReportWritesTheModelsFailureIntoTheCallersVariant) {
    Variant name("A B"), serr("");
    Variant lines(automation::ObjectRef(std::make_shared<automation::Collection>()));
    automation::CallMethod(automation::CreateObject("Telvane.OrvexXML"), "CreateXMLReport", name,
                           lines, serr);
    // rfind with position 0 can match only at the very start, so this tests for a prefix: it gives
    // 0 if the text begins that way and npos otherwise. Whatever follows the quoted name is left
    // unchecked.
    EXPECT_EQ(serr.ToText().rfind("Invalid XML element name 'A B'", 0), 0u) << serr.ToText();
}

// Other members do accept a shorter list: Animate runs with one argument or two, and
// GetReportString without its last date. GetEpoch has a single argument, and leaving it out must
// raise an error instead of running with a default.
TEST_F(LateBound, RequiredArgumentsMayNotBeOmitted) {
    // Written as try and catch because the description is compared, which EXPECT_THROW alone would
    // not do.
    try {
        automation::CallMethod(connect, "GetEpoch");
        // Without this line the test would pass if the call returned normally, since the check in
        // the handler would never run.
        ADD_FAILURE() << "no error raised";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Description(), "Argument not optional");
    }
}

// The names each group registers, to check that the tables above leave none out.
std::set<std::string> Registered(void (*add)(automation::MemberTable<Connect>&)) {
    // Starts empty, so the names read back come from this one group and nothing else. No Connect
    // object is needed, only the function that fills the table.
    automation::MemberTable<Connect> table;
    add(table);
    // Kept in a variable so that begin and end below belong to the same vector; two separate calls
    // to Names could give iterators into two different ones.
    const std::vector<std::string> names = table.Names();
    return {names.begin(), names.end()};
}

// Reduces a table to the names it calls. Several rows for one member collapse into one entry, and
// the spelling is kept as written, so a row with different letter case counts as another name.
std::set<std::string> Covered(const std::vector<Row>& rows) {
    std::set<std::string> names;
    for (const Row& row : rows) names.insert(row.member);
    return names;
}

// Names are looked up without regard to letter case, so a call by name cannot tell a
// registration under "ConvertUTCGToDate" from one under "ConvertUTCGtoDate"; the names a
// client lists in its own tables are the exact ones, checked here letter by letter.
TEST(LateBoundTables, RegisterTheExactPublicNames) {
    using Names = std::set<std::string>;
    // Pairs each function that registers members with the full list of names it must add. A member
    // that is added, renamed or moved to another group has to be changed here too. A new group
    // must be entered both here and in the loop of the coverage test below, because neither list
    // is derived from the other.
    const std::vector<std::pair<void (*)(automation::MemberTable<Connect>&), Names>> groups = {
        {&BindingOps::AddMembers,
         {"TEST", "LoadOrvex", "ExecuteCommand", "ScenarioName", "SetOrvexRef", "LoadControl",
          "LoadXControl"}},
        {&ScenarioOps::AddMembers,
         {"GetScenPath", "GetEpoch", "GetScenarioName", "GetTimePeriod", "GetDefaultDir",
          "GetDescription", "SetDescription", "LoadScenario", "GetTime", "ConvertDate",
          "GetAnimTime", "SetTimePeriod", "SetEpoch", "ConvertDateToUTCG", "ConvertUTCGtoDate",
          "AnimateValues", "Animate"}},
        {&ConfigureOps::AddMembers,
         {"NewObject", "LoadObject", "AddWayPoint", "MissileSet", "SetPositionLLA",
          "SetPositionFacilityTarget", "SetAttitude", "SetState", "SetStateGreatArc", "TLEFileLoad",
          "SensorPoint", "SensorDefine", "SetConstraint", "SetPlugInConstraint", "Chains",
          "Constellations"}},
        {&AccessGraphicsOps::AddMembers,
         {"SetAttrType", "AccessIntervalsObjects", "AccessIntervalsDisplay",
          "AccessIntervalsRouteColor", "AccessIntervalsRouteWidth", "AccessIntervalsRouteDisplay"}},
        {&GraphicsOps::AddMembers,
         {"BatchGraphics",
          "GraphicsDisplayObjects",
          "GraphicsDisplayObject",
          "VehicleGraphics",
          "Model",
          "VOModel",
          "ScaleModel",
          "EphemDropLines",
          "SoftVtr3DRecord",
          "SnapFrame",
          "ViewTop",
          "ViewZoom",
          "ViewNorth",
          "ViewLatLonAlt",
          "ViewObject",
          "DynDataText",
          "CreateVector",
          "ModifyVector",
          "SetVectorDirMagColor",
          "DeleteVector",
          "ObjectLine",
          "VOAnnotation",
          "VOAnnotationInterval",
          "VOAnnotationDelete",
          "GISPatternExport",
          "GISExport"}},
    };
    // Comparing whole sets fails on a missing name, an extra one or one that differs only in
    // letter case. Order of registration does not matter.
    for (const auto& [add, names] : groups) EXPECT_EQ(Registered(add), names);

    // The temporary OrvexXML lives until the end of this statement, long enough for the names to
    // be stored in the vector; a pointer to its member table must not be kept beyond that.
    const std::vector<std::string> xml = OrvexXML().Members()->Names();
    EXPECT_EQ(Names(xml.begin(), xml.end()),
              (Names{"CreateXMLReport", "SaveShipsXML", "LoadShipsXML", "SaveMissilesXML",
                     "LoadMissilesXML"}));
}

// Makes a newly registered member fail here until it has at least one row. It shows only that a
// row exists, not that the row covers every outcome.
TEST(LateBoundTables, CoverEveryRegisteredMember) {
    std::set<std::string> connect_members;
    for (auto add : {&BindingOps::AddMembers, &ScenarioOps::AddMembers, &ConfigureOps::AddMembers,
                     &AccessGraphicsOps::AddMembers, &GraphicsOps::AddMembers}) {
        // Stored first for the same reason as in Registered: both iterators passed to insert must
        // come from one set.
        const std::set<std::string> names = Registered(add);
        connect_members.insert(names.begin(), names.end());
    }
    const std::set<std::string> covered = Covered(ConnectRows());
    // Checks one direction, that every registered name has a row, and prints each name that has
    // none. A row with a name that was never registered is not reported here; it comes to light
    // when the call test invokes it.
    for (const std::string& name : connect_members) EXPECT_TRUE(covered.count(name)) << name;

    const std::vector<std::string> xml_names = OrvexXML().Members()->Names();
    // Sets are compared whole here, so this also catches a row whose name is not registered.
    EXPECT_EQ(Covered(OrvexXMLRows()), std::set<std::string>(xml_names.begin(), xml_names.end()));
}

}  // namespace
}  // namespace telvane
