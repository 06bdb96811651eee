// The classes as a late-bound client sees them: creation by name, member names, arguments
// written back, events to a late-bound sink.
#include <gtest/gtest.h>

#include "fixture.h"
#include "moorix/moorixlib.h"

namespace {

using automation::CallMethod;
using automation::CreateObject;
using automation::Error;
using automation::GetProperty;
using automation::ObjectRef;
using automation::PutProperty;
using automation::Variant;
using moorix_test::ReadFile;

// The expected public face of one class. The names are compared as an ordered list, so a member
// added to a class has to appear here at the same place as in its table.
struct ClassMembers {
    const char* prog_id;
    const char* class_name;
    std::vector<std::string> members;
};

// colWaypoint lists its enumerator under two names, NewEnum and _NewEnum, and both count as
// members.
TEST(LateBound, EachClassIsCreatedByNameWithItsPublicMembers) {
    const ClassMembers classes[] = {
        {"MoorixLib.Moorix",
         "Moorix",
         {"ArticulationFile", "ArticulationFilePath", "TraceFile",       "TraceFilePath",
          "FTFile",           "FTFilePath",           "EngineType",      "PulseEngineNewtons",
          "FuzzyEvalFreq",    "Plus_X_eng_index",     "Neg_X_eng_index", "Plus_Y_eng_index",
          "Neg_Y_eng_index",  "Plus_Z_eng_index",     "Neg_Z_eng_index", "EpochSecond",
          "GetCurDir",        "TraceWriteline",       "LoadFuzzySystem", "CloseFuzzy",
          "FuzzyZEngine",     "FuzzyYEngine",         "FuzzyXEngine"}},
        {"MoorixLib.ArticulateFile",
         "ArticulateFile",
         {"ArticulationFilePath", "Initialize", "MakeArticulation", "CloseFile"}},
        {"MoorixLib.TraceFile",
         "TraceFile",
         {"TraceFilePath", "Initialize", "Writeline", "CloseFile"}},
        {"MoorixLib.Waypoint",
         "Waypoint",
         {"Position", "Xoffset", "Yoffset", "Zoffset", "TimeOnStation", "StandOffRange", "Load",
          "ID", "T"}},
        {"MoorixLib.colWaypoint",
         "colWaypoint",
         {"Add", "LastWayPoint", "FirstWayPoint", "NextWayPoint", "NewEnum", "_NewEnum",
          "LoadXMLWaypoints"}},
    };
    for (const ClassMembers& c : classes) {
        ObjectRef object = CreateObject(c.prog_id);
        ASSERT_TRUE(object) << c.prog_id;
        EXPECT_EQ(object->ClassName(), c.class_name);
        ASSERT_NE(object->Members(), nullptr);
        EXPECT_EQ(object->Members()->Names(), c.members) << c.prog_id;
    }
}

class LateBoundMoorix : public moorix_test::StandinTest {};

TEST_F(LateBoundMoorix, AStepThroughMemberNames) {
    ObjectRef m = CreateObject("MoorixLib.Moorix");
    // A flag may come as a number: the int16 -1 counts as true, and the trace line expected at the
    // end depends on it.
    PutProperty(m, "TraceFile", Variant(int16_t{-1}));
    PutProperty(m, "TraceFilePath", Variant(dir_.File("t.csv")));
    PutProperty(m, "EngineType", Variant(1));
    Variant path("docking.fcl"), serr("");
    EXPECT_EQ(CallMethod(m, "LoadFuzzySystem", path, serr), Variant(true));
    standin::QueueOutput(6, {0.25, 0.5});
    standin::QueueOutput(7, {0.75});
    // The epoch arrives as text and appears as 3.5 in the trace. It must be set before the engine
    // calls, since it makes the evaluation due.
    PutProperty(m, "EpochSecond", Variant("3.5"));
    Variant x("123.456"), z(2), zv(-0.25), zi, yd(-1), yv(0), yi;
    EXPECT_EQ(CallMethod(m, "FuzzyZEngine", x, z, zv, zi, serr), Variant(0.25));
    EXPECT_EQ(x, Variant(123.5));
    EXPECT_EQ(z, Variant(2.0));
    EXPECT_EQ(zi, Variant(moorix::kZPos));
    // Member names are matched without regard to case. The x passed here is the variable Z has
    // already rounded to 123.5, and the later X call gets it as its distance.
    EXPECT_EQ(CallMethod(m, "fuzzyyengine", x, yd, yv, yi, serr), Variant(0.5));
    EXPECT_EQ(yi, Variant(moorix::kYNeg));
    Variant xv(-1), xi;
    EXPECT_EQ(CallMethod(m, "FuzzyXEngine", xv, x, xi, serr), Variant(0.75));
    EXPECT_EQ(xi, Variant(moorix::kXNeg));
    // A velocity that is not a number gives 0 and a prefix in serr; because X catches the error
    // itself, the late-bound caller sees no exception.
    Variant bad("soon");
    EXPECT_EQ(CallMethod(m, "FuzzyXEngine", bad, x, xi, serr), Variant(0.0));
    EXPECT_EQ(serr, Variant("Error - "));
    CallMethod(m, "CloseFuzzy");
    // One data line for the whole step, and none for the failed X call. XDot is the closing rate,
    // 1 for a velocity of -1, while ZDot is the velocity itself, -0.25. The thrusts are signed by
    // engine: X and Y chose the negative ones, so 0.75 and 0.5 appear as -0.75 and -0.5.
    EXPECT_EQ(ReadFile(dir_.File("t.csv")),
              moorix_test::CrLf({"Fuzzy Docking",
                                 "T,X,XDot,Xeng,XThrust,Y,YDot,YEng,YThrust,Z,ZDot,ZEng,Zthrust",
                                 "3.5,123.5,1,1,-0.75,-1,0,6,-0.5,2,-0.25,3,0.25"}));
    EXPECT_EQ(GetProperty(m, "GetCurDir"), Variant(std::filesystem::current_path().string()));
}

// Three kinds of failure: 40000 does not fit the int16 frequency, the path has no writer because
// no flag was set, and EpochSecond has no getter. The Null velocity is a conversion error, which Z
// passes on.
TEST_F(LateBoundMoorix, FailuresReachTheCallerAsAutomationErrors) {
    ObjectRef m = CreateObject("MoorixLib.Moorix");
    EXPECT_THROW(PutProperty(m, "FuzzyEvalFreq", Variant(40000)), Error);
    EXPECT_THROW(PutProperty(m, "ArticulationFilePath", Variant("a.txt")), Error);
    EXPECT_THROW(GetProperty(m, "EpochSecond"), Error);  // write-only
    Variant x(1), d(1), v(Variant::Null()), i, serr;
    EXPECT_THROW(CallMethod(m, "FuzzyZEngine", x, d, v, i, serr), Error);
}

// Used by itself, the writer opens the file with the SPREADSHEET line and a blank one, without the
// engine lines the controller adds. The call with one argument fails before it writes, so the file
// ends after the first articulation.
TEST(LateBoundWriters, ArticulateFileThroughMemberNames) {
    moorix_test::ScratchDir dir;
    ObjectRef f = CreateObject("MoorixLib.ArticulateFile");
    PutProperty(f, "ArticulationFilePath", Variant(dir.File("a.txt")));
    CallMethod(f, "MakeArticulation", Variant("12.5"), Variant(0), Variant("X_pos"), Variant(0),
               Variant(0), Variant(0), Variant(0), Variant(0), Variant("Size"), Variant(0),
               Variant(0.5));
    EXPECT_THROW(CallMethod(f, "MakeArticulation", Variant(1)), Error);  // arguments missing
    CallMethod(f, "CloseFile");
    EXPECT_EQ(ReadFile(dir.File("a.txt")),
              "SPREADSHEET\r\n\r\nARTICULATION\t12.5\t0\t0\t0\t0\t0\t0\tX_pos\tSize\t0\t0.5\r\n");
}

// A late-bound sink: the events arrive as calls of its methods of the same names.
class Sink : public automation::Object {
  public:
    void OnStation() { events.push_back("OnStation"); }
    void TimeComplete() { events.push_back("TimeComplete"); }
    const automation::MemberTableBase* Members() const override {
        static const auto table = automation::MemberTable<Sink>()
                                      .Method("OnStation", &Sink::OnStation)
                                      .Method("TimeComplete", &Sink::TimeComplete);
        return &table;
    }
    std::vector<std::string> events;
};

TEST(LateBoundWaypoints, LoadWalkAndEvents) {
    moorix_test::ScratchDir dir;
    const std::string path = dir.File("w.xml");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // LoadXMLWaypoints opens it.
    std::ofstream(path) << "<R Starttime=\"0\"><Waypoint><X>2</X><Y>0</Y><Z>0</Z>"
                           "<StandOffRange>1</StandOffRange><OnStationTime>1</OnStationTime>"
                           "</Waypoint></R>";
    ObjectRef list = CreateObject("MoorixLib.colWaypoint");
    Variant file(path), serr("");
    EXPECT_EQ(CallMethod(list, "LoadXMLWaypoints", file, serr), Variant(true));
    ObjectRef wp = CallMethod(list, "FirstWayPoint").ToObject();
    // The list holds a single waypoint, so the first one is also the last.
    EXPECT_EQ(GetProperty(list, "LastWayPoint"), Variant(true));
    EXPECT_EQ(GetProperty(wp, "Xoffset"), Variant(-2.0));
    auto sink = std::make_shared<Sink>();
    // Advise is not among the late-bound members, so the object is cast to its C++ class to attach
    // the sink. This must come before the Position call, or the sink would miss OnStation.
    std::dynamic_pointer_cast<moorix::Waypoint>(wp)->Advise(sink);
    CallMethod(wp, "Position", Variant(0), Variant("0.2"), Variant(-0.5));
    CallMethod(wp, "T", Variant());
    EXPECT_EQ(sink->events, (std::vector<std::string>{"OnStation", "TimeComplete"}));
    // The enumerator is taken before Add, so its Count covers the one waypoint that came from the
    // file.
    ObjectRef items = CallMethod(list, "NewEnum").ToObject();
    EXPECT_EQ(GetProperty(items, "Count"), Variant(1));
    ObjectRef added = CallMethod(list, "Add", Variant("k")).ToObject();
    EXPECT_EQ(added->ClassName(), "Waypoint");
}

}  // namespace
