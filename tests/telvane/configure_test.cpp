// Creating and loading objects, routes, trajectories, states, sensors, constraints and
// groupings: the exact commands, failures, the message box of the sensor operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_rows.h"

namespace telvane::testing {
namespace {

using automation::Variant;

// The description expected when a class, method or sensor type has no command of its own.
// Depending on the operation it turns up in serr, in a raised error or in a message box, so the
// tests compare all three against this one text.
const std::string kInvalidCall = "Invalid procedure call or argument";
// Used both as the argument of the sensor calls and, by concatenation, inside the expected
// commands, so the two can't drift apart.
const std::string kSensor = "*/Satellite/S1/Sensor/N1";

// Each row is run three times by the table tests: with the commands accepted, with all of them
// rejected, and on an unbound Connect. The listed commands are those of a successful call; after a
// rejection only the first is expected. ChainAddCompute, for example, lists three commands, but
// its rejection run expects just the Add. Row names become test names, so they must be unique and
// hold only letters, digits and underscores.
std::vector<CommandRow> ConfigureRows() {
    // For the LoadObject rows: the rejection must leave the call as an automation::Error while
    // serr keeps the text it was passed. Rows that name no policy get OnReject::Describe, which
    // expects false and the bare description in serr.
    const OnReject raise = OnReject::Raise;
    // Commands are compared character by character, so blanks count. An omitted argument still
    // leaves its separator: WayPointTimeFromVelAccOmitted ends in two blanks, one for each empty
    // value after the 0. MissileSet trims the end only: an empty trajectory word leaves two blanks
    // in "3  4", while an empty impact word with three empty arguments vanishes after "TOF 4". The
    // fields after the commands are positional, so a row that expects a message box has to spell
    // out the policy, the empty-result flag and the prefix before it.
    return {
        // Loading objects: one class word each, failures raised.
        {"LoadAircraft",
         ROW_CALL(c.LoadObject(ObjectType::Aircraft, "C:\\m\\a1.ac", serr)),
         {"Load / */Aircraft C:\\m\\a1.ac"},
         raise},
        {"LoadGroundFacility",
         ROW_CALL(c.LoadObject(ObjectType::GroundFacility, "f1.f", serr)),
         {"Load / */GroundFacility f1.f"},
         raise},
        {"LoadGroundVehicle",
         ROW_CALL(c.LoadObject(ObjectType::GroundVehicle, "g.gv", serr)),
         {"Load / */GroundVehicle g.gv"},
         raise},
        {"LoadLaunchVehicle",
         ROW_CALL(c.LoadObject(ObjectType::LaunchVehicle, "l.lv", serr)),
         {"Load / */LaunchVehicle l.lv"},
         raise},
        {"LoadMissile",
         ROW_CALL(c.LoadObject(ObjectType::Missile, "m.mi", serr)),
         {"Load / */Missile m.mi"},
         raise},
        {"LoadSatellite",
         ROW_CALL(c.LoadObject(ObjectType::Satellite, "s.sa", serr)),
         {"Load / */Satellite s.sa"},
         raise},
        {"LoadSensor",
         ROW_CALL(c.LoadObject(ObjectType::Sensor, "n.sn", serr)),
         {"Load / */Sensor n.sn"},
         raise},

        // Waypoints: each method names its own arguments; omitted ones are empty.
        {"WayPointTimeFromVelAcc",
         ROW_CALL(c.AddWayPoint(WayPointOp::DetTimeFromVelAcc, "*/Aircraft/A1", "10.5", "-20",
                                "3000", serr, "1 Jul 1999 00:00:00.00", "250", "2")),
         {"Addwaypoint */Aircraft/A1 DetTimeFromVelAcc 10.5 -20 3000 250 2"}},
        {"WayPointTimeFromVelAccOmitted",
         ROW_CALL(c.AddWayPoint(WayPointOp::DetTimeFromVelAcc, "*/Ship/S1", "1", "2", "0", serr)),
         {"Addwaypoint */Ship/S1 DetTimeFromVelAcc 1 2 0  "}},
        {"WayPointTimeAccFromVel",
         ROW_CALL(c.AddWayPoint(WayPointOp::DetTimeAccFromVel, "*/Aircraft/A1", "10.5", "-20",
                                "3000", serr, "ignored", "250", "ignored")),
         {"Addwaypoint */Aircraft/A1 DetTimeAccFromVel 10.5 -20 3000 250"}},
        {"WayPointVelFromTime",
         ROW_CALL(c.AddWayPoint(WayPointOp::DetVelFromTime, "*/Aircraft/A1", "10.5", "-20", "3000",
                                serr, "1 Jul 1999 01:00:00.00", "ignored", "ignored")),
         {"Addwaypoint */Aircraft/A1 DetVelFromTime 10.5 -20 3000 \"1 Jul 1999 01:00:00.00\""}},
        {"WayPointVelFromTimeOmitted",
         ROW_CALL(c.AddWayPoint(WayPointOp::DetVelFromTime, "*/Aircraft/A1", "1", "2", "3", serr)),
         {"Addwaypoint */Aircraft/A1 DetVelFromTime 1 2 3 \"\""}},

        // Missile trajectories: the option words, empty words and arguments, the trim.
        {"MissileAllWords",
         ROW_CALL(c.MissileSet("*/Missile/M1", "1 Jul 1999 00:00:00.00", 60,
                               LaunchOption::LnLatGEOC, "28.5", "-80.6", "0", TrajOption::TOF,
                               "1800", ImpactOption::ImLatGEOD, "40", "-100", "0", serr)),
         {"Missile */Missile/M1 TRAJECTORY \"1 Jul 1999 00:00:00.00\" 60 LnLatGEOC 28.5 -80.6 0 "
          "TOF 1800 ImLatGEOD 40 -100 0"}},
        {"MissileDeltaVWord",
         ROW_CALL(c.MissileSet("M", "t", -5, LaunchOption::LnLatGEOD, "1", "2", "3",
                               TrajOption::DelataV, "4", ImpactOption::ImLatGEOC, "5", "6", "7",
                               serr)),
         {"Missile M TRAJECTORY \"t\" -5 LnLatGEOD 1 2 3 DeltaV 4 ImLatGEOC 5 6 7"}},
        {"MissileUnknownLaunchOption",
         ROW_CALL(c.MissileSet("M", "t", 1, static_cast<LaunchOption>(7), "1", "2", "3",
                               TrajOption::ApogeeAlt, "4", ImpactOption::LaunchAzEl, "5", "6", "7",
                               serr)),
         {"Missile M TRAJECTORY \"t\" 1 LnLatGEOD 1 2 3 ApogeeAlt 4 LaunchAzEl 5 6 7"}},
        {"MissileEmptyTrajWordKeepsBlanks",
         ROW_CALL(c.MissileSet("M", "t", 1, LaunchOption::LnLatGEOD, "1", "2", "3",
                               static_cast<TrajOption>(0), "4", ImpactOption::ImLatGEOD, "5", "6",
                               "", serr)),
         {"Missile M TRAJECTORY \"t\" 1 LnLatGEOD 1 2 3  4 ImLatGEOD 5 6"}},
        {"MissileTrailingBlanksTrimmed",
         ROW_CALL(c.MissileSet("M", "t", 1, LaunchOption::LnLatGEOD, "1", "2", "3", TrajOption::TOF,
                               "4", static_cast<ImpactOption>(9), "", "", "", serr)),
         {"Missile M TRAJECTORY \"t\" 1 LnLatGEOD 1 2 3 TOF 4"}},

        // Positions: LLA rounded to two decimals, halves to even; the rates are not sent.
        {"PositionLLARounded",
         ROW_CALL(c.SetPositionLLA("*/Aircraft/A1", "1 Jul 1999 00:00:00.00", 12.3456, 10,
                                   1234.5678, 1, 2, 3, serr)),
         {"Setposition */Aircraft/A1 \"1 Jul 1999 00:00:00.00\" 12.35 10 1234.57"}},
        {"PositionLLAHalvesToEven",
         ROW_CALL(c.SetPositionLLA("A", "t", 0.125, -0.375, 0.025, 0, 0, 0, serr)),
         {"Setposition A \"t\" 0.12 -0.38 0.02"}},
        // halfway as written, whatever the binary value: 1.015 and 2.675 both lie a shade
        // below the half in binary, and 100 times the first stays below it, the second not
        {"PositionLLADecimalHalves",
         ROW_CALL(c.SetPositionLLA("A", "t", 1.015, 2.675, 12.345, 0, 0, 0, serr)),
         {"Setposition A \"t\" 1.02 2.68 12.34"}},
        {"PositionLLASmallAndLarge",
         ROW_CALL(c.SetPositionLLA("A", "t", 0.006, -0.004, 123456789012.345, 0, 0, 0, serr)),
         {"Setposition A \"t\" 0.01 0 123456789012.34"}},
        {"PositionFacilityTarget",
         ROW_CALL(c.SetPositionFacilityTarget("*/Facility/F1", 0.00001, -75.123456, 90, serr)),
         {"Setposition */Facility/F1 Geodetic 1E-05 -75.123456 90"}},
        {"Attitude",
         ROW_CALL(c.SetAttitude("*/Satellite/S1", "C:\\a\\s1.a", serr)),
         {"SetAttitude */Satellite/S1 File \"C:\\a\\s1.a\" SaveLocally"}},
        {"State",
         ROW_CALL(c.SetState("*/Satellite/S1", "C:\\e\\s1.e", serr)),
         {"SetState */Satellite/S1 File \"C:\\e\\s1.e\" SaveLocally"}},
        {"StateGreatArc",
         ROW_CALL(c.SetStateGreatArc("*/Aircraft/A1", "C:\\g\\a1.ga", serr)),
         {"SetStateGreatArc */Aircraft/A1 \"C:\\g\\a1.ga\""}},

        // Two-line element sets: the words of the three switches, the catalogue number.
        {"TLEAllOn",
         ROW_CALL(c.TLEFileLoad("C:\\t\\sats.tle", true, 60, "1 Jul 1999 00:00:00.00",
                                "2 Jul 1999 00:00:00.00", true, true, serr, "25544")),
         {"TLEFileLoad */ \"C:\\t\\sats.tle\" 25544 PROPOn 60 1 Jul 1999 00:00:00.00 2 Jul 1999 "
          "00:00:00.00 CNOn NewConstellation MERGEOn "}},
        {"TLEAllOffNoCatalogueNumber",
         ROW_CALL(c.TLEFileLoad("sats.tle", false, 0.5, "a", "b", false, false, serr)),
         {"TLEFileLoad */ \"sats.tle\"  PROPOff 0.5 a b CNOff NewConstellation MERGEOff "}},

        // Sensors: a failure is shown in a message box first.
        {"SensorPoint",
         ROW_CALL(c.SensorPoint(kSensor, 45, -12.5, serr)),
         {"Point " + kSensor + " Fixed AzEl 45 -12.5"},
         OnReject::Describe,
         false,
         "",
         true},
        {"SensorDefineConicalOnlyA",
         ROW_CALL(c.SensorDefine(kSensor, SensorType::Conical, serr, 30)),
         {"Define " + kSensor + " Conical 30 0 0 0"},
         OnReject::Describe,
         false,
         "",
         true},
        {"SensorDefineConicalEIgnored",
         ROW_CALL(c.SensorDefine(kSensor, SensorType::Conical, serr, 30, 1.5, 2, 0.25, 99)),
         {"Define " + kSensor + " Conical 30 1.5 2 0.25"},
         OnReject::Describe,
         false,
         "",
         true},

        // Constraints: ConstraintOn, the plug-in name and minimum are not sent.
        {"Constraint",
         ROW_CALL(c.SetConstraint("*/Facility/F1", "ElevationAngle", false, 0, 90, serr)),
         {"SetConstraint */Facility/F1 ElevationAngle Min 0 Max 90"}},
        {"PlugInConstraint",
         ROW_CALL(c.SetPlugInConstraint("*/Facility/F1", "Whatever", true, 5, 1000.5)),
         {"SetConstraint */Facility/F1 Range Max 1000.5"},
         OnReject::Silent,
         true},

        // Chains and constellations.
        {"ChainAddCompute",
         ROW_CALL(c.Chains("C1", "*/Satellite/S1", true, true, serr)),
         {"Chains */Chain/C1 Add */Satellite/S1", "Chains */Chain/C1 Compute",
          "Chains */Chain/C1 Compute"}},
        {"ChainAdd",
         ROW_CALL(c.Chains("C1", "*/Satellite/S1", true, false, serr)),
         {"Chains */Chain/C1 Add */Satellite/S1", "Chains */Chain/C1 Compute"}},
        {"ChainRemoveCompute",
         ROW_CALL(c.Chains("C1", "*/Satellite/S1", false, true, serr)),
         {"Chains */Chain/C1 Remove */Satellite/S1", "Chains */Chain/C1 Compute"}},
        {"ChainRemove",
         ROW_CALL(c.Chains("C1", "*/Satellite/S1", false, false, serr)),
         {"Chains */Chain/C1 Remove */Satellite/S1"}},
        {"ConstellationAddNoScenarioName",
         ROW_CALL(c.Constellations("Con1", "*/Satellite/S1", true, serr)),
         {"Chains Scenario//Constellation/Con1 Add */Satellite/S1"}},
        {"ConstellationAdd",
         [](Connect& c, std::string& serr) -> Variant {
             // Set inside the call because each of the three table tests brings its own Connect,
             // the unbound one included. Setting the name sends nothing, as the row expects a
             // single command; the name only fills the path, which without it reads
             // "Scenario//Constellation/Con1".
             c.SetScenarioName("Scen1");
             return Variant(c.Constellations("Con1", "*/Satellite/S1", true, serr));
         },
         {"Chains Scenario/Scen1/Constellation/Con1 Add */Satellite/S1"}},
        {"ConstellationRemove",
         [](Connect& c, std::string& serr) -> Variant {
             c.SetScenarioName("Scen1");
             return Variant(c.Constellations("Con1", "*/Satellite/S1", false, serr));
         },
         {"Chains */Constellation/Con1 Remove */Satellite/S1"}},
    };
}

// Defines the fixture class and its three tests and runs them over the rows, giving names such as
// Rows/ConfigureCommands.SendsTheExactCommands/LoadAircraft. A new row needs no further
// registration.
COMMAND_ROW_TESTS(ConfigureCommands, ConfigureRows);

using ConfigureTest = BoundConnect;

// Only Aircraft, GroundFacility and Satellite write the new object's path to objpath; the other
// six types must leave the caller's text alone. The class word isn't always the one LoadObject
// sends: GroundFacility is "Facility" here but "GroundFacility" when loading.
TEST_F(ConfigureTest, NewObjectSendsItsClassWordAndHandsBackThreePaths) {
    struct Case {
        ObjectType type;
        std::string command;
        std::string objpath;  // after the call
    };
    const std::vector<Case> cases = {
        {ObjectType::Aircraft, "New / */Aircraft A1", "*/Aircraft/A1"},
        {ObjectType::GroundFacility, "New / */Facility A1", "*/Facility/A1"},
        {ObjectType::Satellite, "New / */Satellite A1", "*/Satellite/A1"},
        {ObjectType::GroundVehicle, "New / */GroundVehicle A1", "old"},
        {ObjectType::LaunchVehicle, "New / */LaunchVehicle A1", "old"},
        {ObjectType::Missile, "New / */Missile A1", "old"},
        {ObjectType::Sensor, "New / */Sensor A1", "old"},
        {ObjectType::Ship, "New / */Ship A1", "old"},
        {ObjectType::Target, "New / */Target A1", "old"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        // The script gathers commands over the whole test, so without this the second case would
        // also see the first one's command.
        script->ClearCalls();
        // A non-empty start value tells an untouched path from one that was cleared.
        std::string objpath = "old";
        std::string serr = kPassedIn;
        EXPECT_TRUE(connect->NewObject("A1", test.type, objpath, serr));
        EXPECT_EQ(Commands(), std::vector<std::string>{test.command});
        EXPECT_EQ(objpath, test.objpath);
        EXPECT_EQ(serr, kPassedIn);
    }
}

// The path is written before the command's outcome is known, so a filled objpath doesn't prove
// that the object was created; callers have to look at the result.
TEST_F(ConfigureTest, NewObjectKeepsThePathItWroteWhenTheCommandFails) {
    script->Reject("New / */Satellite Sat1", "Name in use");
    std::string objpath;
    std::string serr;
    EXPECT_FALSE(connect->NewObject("Sat1", ObjectType::Satellite, objpath, serr));
    EXPECT_EQ(objpath, "*/Satellite/Sat1");
    EXPECT_EQ(serr, "Name in use");
}

// The two operations report the same failure differently: NewObject returns false and describes it
// in serr, LoadObject raises it and leaves serr alone.
TEST_F(ConfigureTest, ClassesWithoutACommandSendNothingAndFail) {
    for (int type : {0, 1, 3, 4, 5, 6, 7, 12, 16, 18}) {
        SCOPED_TRACE(type);
        std::string objpath = "old";
        std::string serr;
        EXPECT_FALSE(connect->NewObject("X", static_cast<ObjectType>(type), objpath, serr));
        EXPECT_EQ(serr, kInvalidCall);
        // Unlike after a rejected command, the path stays as it was: the class is refused before
        // anything is written.
        EXPECT_EQ(objpath, "old");
    }
    // Not the same list as above, because the operations differ in the classes they accept: 4 to 7
    // are checked for NewObject only, 15 and 17 for LoadObject only.
    for (int type : {0, 1, 3, 12, 15, 16, 17, 18}) {
        SCOPED_TRACE(type);
        std::string serr = kPassedIn;
        try {
            connect->LoadObject(static_cast<ObjectType>(type), "x", serr);
            // Reached only if the call returns normally. It is a non-fatal failure, so the
            // remaining types are still tried.
            ADD_FAILURE() << "not raised";
        } catch (const automation::Error& error) {
            EXPECT_EQ(error.Description(), kInvalidCall);
        }
        EXPECT_EQ(serr, kPassedIn);
    }
    // The calls are never cleared in this test, so this one check covers both loops.
    EXPECT_TRUE(Commands().empty());
}

// AddWayPoint refuses a method it doesn't know, whereas MissileSet still sends its command: the
// rows above show launch option 7 going out as LnLatGEOD and trajectory option 0 as an empty word.
TEST_F(ConfigureTest, WayPointMethodsOutsideTheThreeSendNothingAndFail) {
    for (int method : {0, 4, -1}) {
        SCOPED_TRACE(method);
        std::string error;
        EXPECT_FALSE(
            connect->AddWayPoint(static_cast<WayPointOp>(method), "A", "1", "2", "3", error));
        EXPECT_EQ(error, kInvalidCall);
    }
    EXPECT_TRUE(Commands().empty());
}

// Conical is the one type the rows define successfully. The types here fail before any command is
// sent, yet take the same route as a rejected command: message box first, then serr.
TEST_F(ConfigureTest, SensorDefineOfOtherTypesShowsTheFailureAndSendsNothing) {
    for (SensorType type : {SensorType::HalfPower, SensorType::Custom, SensorType::Rectangular,
                            SensorType::SAR, static_cast<SensorType>(0)}) {
        SCOPED_TRACE(static_cast<int>(type));
        std::string serr = kPassedIn;
        // Made anew for each type, so the count starts at zero, and declared after serr, so the
        // handler that reads serr is removed before the string is destroyed.
        MessageBoxRecorder boxes(&serr);
        EXPECT_FALSE(connect->SensorDefine(kSensor, type, serr, 10, 20));
        EXPECT_EQ(serr, kInvalidCall);
        // Fatal, because the lines below index the first entry.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, kInvalidCall);
        EXPECT_EQ(boxes.shown[0].title, "Telvane");
        EXPECT_EQ(boxes.shown[0].serr_then, kPassedIn);
    }
    EXPECT_TRUE(Commands().empty());
}

// The table can only reject the first command; this covers a failure midway. With both flags true
// a successful call sends Add, Compute, Compute. Here the first Compute fails, so the second isn't
// sent, and the Add isn't undone by a Remove.
TEST_F(ConfigureTest, ChainsStopAtTheFirstFailedCommandKeepingWhatWasSent) {
    script->Reject("Chains */Chain/C1 Compute", "Compute failed");
    std::string serr;
    EXPECT_FALSE(connect->Chains("C1", "*/Satellite/S1", true, true, serr));
    EXPECT_EQ(serr, "Compute failed");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"Chains */Chain/C1 Add */Satellite/S1",
                                                    "Chains */Chain/C1 Compute"}));
}

// Late-bound callers may pass numbers where the methods take booleans. The values 1, 2, -1 and 7
// must all act as true and 0 as false.
TEST_F(ConfigureTest, NonZeroBooleansCountAsTrueThroughLateBinding) {
    Variant serr = "";
    // Add is 1 and compute is 0, which gives the same two commands as the ChainAdd row.
    automation::CallMethod(connect, "Chains", "C1", "S", 1, 0, serr);
    // The 2, the 16-bit -1 and the 7 are the switches and yield PROPOn, CNOn and MERGEOn; the 1
    // between them is an ordinary number and is sent as such. The catalogue number is left out,
    // hence the two blanks after the file name.
    automation::CallMethod(connect, "TLEFileLoad", "f", 2, 1, "a", "b", int16_t{-1}, 7, serr);
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{
                  "Chains */Chain/C1 Add S", "Chains */Chain/C1 Compute",
                  "TLEFileLoad */ \"f\"  PROPOn 1 a b CNOn NewConstellation MERGEOn "}));
}

}  // namespace
}  // namespace telvane::testing
