// The inventory, report and access members that return collections, called by name through
// the late-bound interface: the collection handed back, the arguments written, the commands.
// Members with value results have their rows in the shared late-bound table.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "collection_items.h"
#include "fixture.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::Variant;
using orvexsim::Script;
using testing::Keyed;
using testing::KeyedTexts;

// One late-bound call together with everything it must leave behind. The test passes args by
// reference and lets the member write into it, so a row is used up by its call and has to be built
// afresh for the next one.
struct CollectionRow {
    std::string member;
    std::vector<Variant> args;
    // Sensor "A" in the listing is expected as key "/s/ship/s1/sensor/a" with item "A": the key is
    // the path in lower case, the item keeps its letters.
    Keyed items;                                           // key (folded) or "(none)", item
    // Only the positions listed here are compared; an empty list leaves the arguments unchecked.
    std::vector<std::pair<std::size_t, Variant>> written;  // argument index -> value after
    std::vector<std::string> commands;
    std::function<void(Script&)> arrange;
};

// Each literal but the last ends in a space, because adjacent literals are joined and the paths
// are split at spaces. The sensor lies under the ship, so AllShips has to leave out a path that
// also contains "/Ship/".
constexpr char kListing[] =
    "/S/Ship/S1 /S/Ship/S1/Sensor/A /S/Missile/M1 /S/LaunchVehicle/L1 "
    "/S/AreaTarget/Z /S/Facility/F1 /S/Target/T1";

void Listing(Script& s) {
    s.Answer("AllInstanceNames /", {kListing});
}

// Some rows pin down failures. AllMissiles gets a non-empty error text, "old", and answers with a
// single "Error" item even though the listing itself succeeds. Position gets three numbers, so
// lat, lon and alt are in the collection before "Subscript out of range" is written.
std::vector<CollectionRow> Rows() {
    const auto none = [](Script&) {};
    return {
        {"AllShips", {""}, {{"/s/ship/s1", "S1"}}, {{0, ""}}, {"AllInstanceNames /"}, Listing},
        {"AllMissiles",
         {"old"},
         {{"error loading all ships", "Error"}},
         {{0, "old"}},
         {"AllInstanceNames /"},
         Listing},
        {"AllLaunchVehicles",
         {""},
         {{"/s/launchvehicle/l1", "L1"}},
         {},
         {"AllInstanceNames /"},
         Listing},
        {"AllSensors", {""}, {{"/s/ship/s1/sensor/a", "A"}}, {}, {"AllInstanceNames /"}, Listing},
        {"AllTargetAreas", {""}, {{"/s/areatarget/z", "Z"}}, {}, {"AllInstanceNames /"}, Listing},
        {"AllFacilities", {""}, {{"/s/facility/f1", "F1"}}, {}, {"AllInstanceNames /"}, Listing},
        {"AllTargets", {""}, {{"/s/target/t1", "T1"}}, {}, {"AllInstanceNames /"}, Listing},
        {"GetChildSensors",
         {"s1", ""},
         {{"/s/ship/s1/sensor/a", "A"}},
         {{1, ""}},
         {"AllInstanceNames /"},
         Listing},
        {"ShowNames",
         {int32_t{2}, ""},
         {{"a1", "A1"}},
         {{1, ""}},
         {"ShowNames * Class Aircraft"},
         [](Script& s) { s.Answer("ShowNames * Class Aircraft", {"A1\r\n"}); }},
        {"Position",
         {"*/Ship/S1", ""},
         {{"lat", "1"}, {"lon", "2"}, {"alt", "3"}},
         {{1, "Subscript out of range"}},
         {"Position */Ship/S1"},
         [](Script& s) { s.DefaultReply({"1 2 3"}); }},
        {"GetReport",
         {"p", "r", int16_t{0}, "", automation::MakeDate(2000, 1, 2),
          automation::MakeDate(2000, 1, 3)},
         {{"(none)", "L1"}},
         {{3, ""}},
         {"GetReport p \"r\" 2 Jan 2000 00:00:00.00 3 Jan 2000 00:00:00.00"},
         [](Script& s) {
             // The first reply line is a heading and yields no item; "L1" is added without a key.
             s.DefaultReply({"H", "L1"});
         }},
        {"GetMoCapReport",
         {"p", "m", Variant(true), ""},
         {{"(none)", "1500,2000,250,a,b,c"}},
         {},
         {"GetReport p m"},
         [](Script& s) {
             // The first three fields are multiplied by 1000 and the others pass unchanged: 1.5, 2
             // and 0.25 become 1500, 2000 and 250.
             s.DefaultReply({"H", "1.5,2,0.25,a,b,c"});
         }},
        {"Access",
         {"a", "b", int16_t{-1}, int16_t{0}, int16_t{1}, ""},
         {{"(none)", "e1"}, {"(none)", "e0"}},
         {{5, ""}},
         {"Access a b On Off On"},
         [](Script& s) {
             // The lines come back last first, so "e0", "e1" gives e1 before e0. The flags -1, 0
             // and 1 are sent as On, Off and On: any non-zero number counts as true.
             s.DefaultReply({"e0", "e1"});
         }},
        {"AccessScenario",
         {"a", "b", ""},
         {{"a1", "1.00"}, {"a2", "2.00"}},
         {},
         {"Access a b TimePeriod Scenario"},
         [](Script& s) { s.DefaultReply({"1 1.00 2.00"}); }},
        {"AccessTimePeriod",
         {"a", "b", "t1", "t2", Variant(false), ""},
         {},
         {{5, ""}},
         {"Access a b TimePeriod t1 t2"},
         [](Script& s) { s.DefaultReply({"/Application/Orvexb NoAccesses"}); }},
        {"AllAccesses",
         {Variant(true), "old"},
         {},
         {{1, "Rejected"}},
         {"AllAccess / ElimDups"},
         [](Script& s) { s.RejectPattern(".*", "Rejected"); }},
        {"AllAccesses", {Variant(false), ""}, {}, {}, {"AllAccess /"}, none},
    };
}

using LateBoundCollections = testing::BoundConnect;

TEST_F(LateBoundCollections, EveryCollectionMemberByName) {
    for (CollectionRow& row : Rows()) {
        SCOPED_TRACE(row.member);
        // Repeated for each row so that replies and recorded commands of one row cannot leak into
        // the next. It must precede arrange, which sets up the new script.
        SetUp();
        row.arrange(*script);
        const Variant result =
            automation::Invoke(connect, row.member, automation::CallKind::Method, row.args);
        const auto items = std::dynamic_pointer_cast<automation::Collection>(result.ToObject());
        // The cast gives null for any other object type; stopping here keeps the null from
        // KeyedTexts, but also ends the test for the remaining rows.
        ASSERT_TRUE(items);
        EXPECT_EQ(KeyedTexts(items), row.items);
        for (const auto& [index, value] : row.written) {
            EXPECT_EQ(row.args[index], value) << "argument " << index;
        }
        EXPECT_EQ(Commands(), row.commands);
    }
}

TEST_F(LateBoundCollections, AllInstanceNamesAppendsToTheCallersCollection) {
    script->Answer("AllInstanceNames /", {"/S/Ship/S1 /S/Ship/S2"});
    auto names = std::make_shared<automation::Collection>();
    // The variant shares ownership of names, so whatever the member appends through c can be read
    // from names afterwards.
    Variant serr(""), c{automation::ObjectRef(names)};
    EXPECT_EQ(automation::CallMethod(connect, "AllInstanceNames", serr, c),
              Variant("/S/Ship/S1 /S/Ship/S2"));
    EXPECT_EQ(testing::Texts(names), (std::vector<std::string>{"/S/Ship/S1", "/S/Ship/S2"}));
}

// Members whose rows stand in the shared late-bound table.
const std::set<std::string> kValueMembers = {"AllInstanceNames",
                                             "GetObjectPathShip",
                                             "GetObjectPathAircraft",
                                             "GetObjectPathSatellite",
                                             "GetObjectPathSensor",
                                             "GetObjectPathMissile",
                                             "GetObjectPathLaunchVehicle",
                                             "GetObjectPathTarget",
                                             "ShowNamesAndPath",
                                             "SensorQuery",
                                             "GetVehicleAltitude",
                                             "GetACInstruments",
                                             "GetVelocity",
                                             "GetReportString",
                                             "GetReportXML"};

TEST(LateBoundCollectionTables, CoverEveryInventoryReportAndAccessMember) {
    // These names count as covered from the start, since their results are plain values and not
    // collections.
    std::set<std::string> covered = kValueMembers;
    for (const CollectionRow& row : Rows()) covered.insert(row.member);
    for (auto add : {&InventoryOps::AddMembers, &ReportOps::AddMembers, &AccessOps::AddMembers}) {
        automation::MemberTable<Connect> table;
        add(table);
        // The check runs one way: a registered member without a row fails here, while a row whose
        // name is not registered fails when it is called.
        for (const std::string& name : table.Names()) EXPECT_TRUE(covered.count(name)) << name;
    }
}

}  // namespace
}  // namespace telvane
