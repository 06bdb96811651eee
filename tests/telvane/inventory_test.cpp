// The instance listing, object paths by class and name, class listings, name listings and the
// sensor query against the application double.
#include "telvane/inventory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "collection_items.h"
#include "fixture.h"
#include "reply_text.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::Collection;
using automation::Variant;
using orvexsim::Lines;
using testing::Folded;
using testing::kDuplicateKey;
using testing::Keyed;
using testing::KeyedTexts;
using testing::kNoElement;
using testing::Strings;
using testing::Texts;

// The lookups and class listings below send this command too, so one scripted answer serves them
// all.
constexpr char kListCommand[] = "AllInstanceNames /";
constexpr char kRejected[] = "No scenario";

// The common start of the paths. It holds none of the class words searched for, so a match can
// only come from the part a test adds.
const std::string P = "/Application/Orvex/Scenario/Sc";

// Puts one blank between paths and none at either end, so each extra blank in a listing is one
// that a test added itself.
std::string Join(const Strings& paths) {
    std::string joined;
    for (const std::string& path : paths) joined += (joined.empty() ? "" : " ") + path;
    return joined;
}

// One object of each class, sensors on a ship, an aircraft and two satellites.
const Strings kPaths = {
    P + "/Ship/S1",
    P + "/Ship/S1/Sensor/Sen1",
    P + "/Aircraft/A1",
    P + "/Aircraft/A1/Sensor/Sen1",
    P + "/Satellite/Sat1",
    P + "/Satellite/Sat1/Sensor/Near",
    P + "/Satellite/Sat10/Sensor/Far",
    P + "/Missile/M1",
    P + "/Missile/M1/Sensor/Seeker",
    P + "/LaunchVehicle/LV1",
    P + "/Target/T1",
    P + "/AreaTarget/Zone",
    P + "/Facility/F1",
    P + "/Ship/S2",
};
// Must stay below P and the path list, as these constants are initialised in the order they are
// defined. Sat1 and Sat10 are there because one name contains the other, and two sensors share the
// name Sen1 to show which of them is found first.
const std::string kListing = Join(kPaths);

using Inventory = testing::BoundConnect;

// Supplies the readable test names. gtest accepts only letters, digits and underscores here, and
// each name may occur only once in a suite.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

// --- AllInstanceNames

TEST_F(Inventory, AllInstanceNamesTrimsBlanksAndAppendsTrimmedPiecesBehindTheCallersItems) {
    // The answer has two elements and only the first is used. The double blank between the paths
    // is there to produce an empty piece.
    script->Answer(kListCommand, {"  " + P + "/Ship/S1  " + P + "/Ship/S2\r\n  ", "ignored"});
    auto c = std::make_shared<Collection>();
    c->Add(Variant("earlier"));
    std::string serr;
    // Only blanks are cut from the ends of the returned text, so the line break stays in it. The
    // pieces put into the collection are trimmed one by one, and the last path loses its line
    // break there. The empty piece is kept as an item.
    EXPECT_EQ(connect->AllInstanceNames(serr, c), P + "/Ship/S1  " + P + "/Ship/S2\r\n");
    EXPECT_EQ(Texts(c), (Strings{"earlier", P + "/Ship/S1", "", P + "/Ship/S2"}));
    // The pieces are added without a key, so a repeated path would not be refused here, unlike in
    // the class listings further down.
    EXPECT_EQ(KeyedTexts(c)[1].first, "(none)");
    EXPECT_EQ(serr, "");
    EXPECT_EQ(Commands(), Strings{kListCommand});
}

// The collection is optional; leaving it out changes neither the command nor the returned text.
TEST_F(Inventory, AllInstanceNamesWithoutCollectionOnlyReturnsTheListing) {
    script->Answer(kListCommand, {kListing});
    std::string serr;
    EXPECT_EQ(connect->AllInstanceNames(serr), kListing);
}

// An empty answer counts as success and gives no piece at all, whereas an empty piece between two
// paths is added as an item.
TEST_F(Inventory, AllInstanceNamesOfAnEmptyScenarioAddsNothing) {
    script->Answer(kListCommand, {""});
    auto c = std::make_shared<Collection>();
    std::string serr;
    EXPECT_EQ(connect->AllInstanceNames(serr, c), "");
    EXPECT_EQ(c->Count(), 0);
}

// The command can be refused, or accepted with an answer that has no elements. The second is a
// failure as well, since the listing is read from the first element.
TEST_F(Inventory, AllInstanceNamesFailuresGoIntoSerr) {
    struct Case {
        std::function<void(orvexsim::Script&)> arrange;
        std::string description;
    };
    for (const Case& k :
         {Case{[](orvexsim::Script& s) { s.Reject(kListCommand, kRejected); }, kRejected},
          Case{[](orvexsim::Script& s) { s.Answer(kListCommand, {}); }, kNoElement}}) {
        // gtest runs SetUp once for each test and not for each pass, so it is called by hand to
        // keep the scripted reply of one case out of the next.
        SetUp();
        k.arrange(*script);
        auto c = std::make_shared<Collection>();
        c->Add(Variant("kept"));
        // The old text must be replaced by the new error, and the item already in the collection
        // has to survive the failure.
        std::string serr = "old";
        EXPECT_EQ(connect->AllInstanceNames(serr, c), "");
        EXPECT_EQ(serr, k.description);
        EXPECT_EQ(Texts(c), Strings{"kept"});
    }
}

// --- lookups by name

using Lookup = std::function<std::string(Connect&, std::string& serr)>;

// The name also becomes part of the test's name and therefore has to be unique and free of blanks.
// An empty expected text means that no object was found.
struct LookupCase {
    const char* name;
    std::string listing;
    Lookup call;
    std::string expected;
};

// gtest finds this function by argument lookup and prints the case by its name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class Lookups : public testing::BoundConnect, public ::testing::WithParamInterface<LookupCase> {};

// An object that is not found gives an empty path and no error, so a caller has to look at the
// result as well as at serr. Each lookup fetches the listing again with a single command and keeps
// nothing between calls.
TEST_P(Lookups, FindThePathOfTheNamedObject) {
    const LookupCase& c = GetParam();
    script->Answer(kListCommand, {c.listing});
    std::string serr;
    EXPECT_EQ(c.call(*connect, serr), c.expected);
    EXPECT_EQ(serr, "");
    EXPECT_EQ(Commands(), Strings{kListCommand});
}

// The name is captured by value because the lambda is stored in the case table and runs long after
// this function has returned. The comparison ignores case but not a blank at the end, and
// "S1/Sensor/Sen1" finds nothing although that path is listed.
Lookup Ship(std::string n) {
    return [n](Connect& c, std::string& e) { return c.GetObjectPathShip(n, e); };
}
// The whole rest of the path behind the first class word is compared, so "A1/Sensor/Sen1" finds
// the attached sensor, which the ship lookup does not do. A line break behind the last path is
// trimmed before the comparison.
Lookup Aircraft(std::string n) {
    return [n](Connect& c, std::string& e) { return c.GetObjectPathAircraft(n, e); };
}
// Like the aircraft lookup, it still finds the last path of a listing that ends in a line break.
Lookup Satellite(std::string n) {
    return [n](Connect& c, std::string& e) { return c.GetObjectPathSatellite(n, e); };
}
// The parent only has to occur somewhere in the path before the sensor's class word. "Sat1"
// therefore also matches Sat10 and finds its sensor Far, and an empty parent matches every path.
// With several hits the first one listed wins, so Sen1 without a parent is the one on ship S1.
Lookup Sensor(std::string parent, std::string n) {
    return [parent, n](Connect& c, std::string& e) { return c.GetObjectPathSensor(parent, n, e); };
}
// Attached sensors are not found by this lookup, and a line break behind the last path counts as
// part of the name, so that missile is missed.
Lookup Missile(std::string n) {
    return [n](Connect& c, std::string& e) { return c.GetObjectPathMissile(n, e); };
}
// Here, too, a line break at the end of the listing hides the last object.
Lookup LaunchVehicle(std::string n) {
    return [n](Connect& c, std::string& e) { return c.GetObjectPathLaunchVehicle(n, e); };
}
// The class word must be a whole part of the path: Zone lies under AreaTarget and is no hit,
// although that word ends in Target.
Lookup Target(std::string n) {
    return [n](Connect& c, std::string& e) { return c.GetObjectPathTarget(n, e); };
}

// The listing with a line break after its last path, as the application may send it.
std::string EndingIn(const std::string& last) {
    // The line break sticks to the last path, as only blanks separate the pieces. Whether that
    // object is found depends on whether the lookup trims.
    return kListing + " " + last + "\r\n";
}

// The cases fix the differences between the lookups as well as the common rules: case is ignored,
// empty pieces are skipped, and the first match in the listing is returned with the spelling it
// has there. In "/Aircraft/X/Aircraft/A1" the name is everything behind the first class word, so
// "A1" fails and "x/aircraft/a1" matches.
INSTANTIATE_TEST_SUITE_P(
    Inventory, Lookups,
    ::testing::Values(
        LookupCase{"Ship", kListing, Ship("S1"), P + "/Ship/S1"},
        LookupCase{"ShipOtherCase", kListing, Ship("s1"), P + "/Ship/S1"},
        LookupCase{"ShipTrailingBlankInName", kListing, Ship("S1 "), ""},
        LookupCase{"ShipAttachedSensorName", kListing, Ship("S1/Sensor/Sen1"), ""},
        LookupCase{"ShipNone", kListing, Ship("S9"), ""},
        LookupCase{"Aircraft", kListing, Aircraft("A1"), P + "/Aircraft/A1"},
        LookupCase{"AircraftAttachedSensorName", kListing, Aircraft("A1/Sensor/Sen1"),
                   P + "/Aircraft/A1/Sensor/Sen1"},
        LookupCase{"AircraftNameEndingInSlash", kListing, Aircraft("A1/"), ""},
        LookupCase{"Satellite", kListing, Satellite("SAT1"), P + "/Satellite/Sat1"},
        LookupCase{"SensorOfParent", kListing, Sensor("Sat1", "near"),
                   P + "/Satellite/Sat1/Sensor/Near"},
        LookupCase{"SensorParentByContainment", kListing, Sensor("Sat1", "Far"),
                   P + "/Satellite/Sat10/Sensor/Far"},
        LookupCase{"SensorOtherParent", kListing, Sensor("S1", "Near"), ""},
        LookupCase{"SensorParentOnlyBehindClassWord", kListing, Sensor("Near", "Near"), ""},
        LookupCase{"OnlyTheFirstClassWordCounts", P + "/Aircraft/X/Aircraft/A1", Aircraft("A1"),
                   ""},
        LookupCase{"TailAfterTheFirstClassWord", P + "/Aircraft/X/Aircraft/A1",
                   Aircraft("x/aircraft/a1"), P + "/Aircraft/X/Aircraft/A1"},
        LookupCase{"SensorEmptyParent", kListing, Sensor("", "Seeker"),
                   P + "/Missile/M1/Sensor/Seeker"},
        LookupCase{"SensorFirstOfSameName", kListing, Sensor("", "Sen1"),
                   P + "/Ship/S1/Sensor/Sen1"},
        LookupCase{"SensorNameWithSlash", kListing, Sensor("", "Sen1/x"), ""},
        LookupCase{"Missile", kListing, Missile("m1"), P + "/Missile/M1"},
        LookupCase{"MissileAttachedSensorName", kListing, Missile("M1/Sensor/Seeker"), ""},
        LookupCase{"LaunchVehicle", kListing, LaunchVehicle("LV1"), P + "/LaunchVehicle/LV1"},
        LookupCase{"Target", kListing, Target("T1"), P + "/Target/T1"},
        LookupCase{"TargetIsNoAreaTarget", kListing, Target("Zone"), ""},
        LookupCase{"FirstOfNamesDifferingInCase", Join({P + "/Ship/Dup", P + "/Ship/DUP"}),
                   Ship("dup"), P + "/Ship/Dup"},
        LookupCase{"EmptyPieceSkipped", P + "/Ship/X  " + P + "/Ship/Y", Ship("Y"), P + "/Ship/Y"},
        LookupCase{"LastAircraftWithLineBreakTrimmed", EndingIn(P + "/Aircraft/Last"),
                   Aircraft("Last"), P + "/Aircraft/Last"},
        LookupCase{"LastSatelliteWithLineBreakTrimmed", EndingIn(P + "/Satellite/Last"),
                   Satellite("Last"), P + "/Satellite/Last"},
        LookupCase{"LastSensorWithLineBreakTrimmed", EndingIn(P + "/Ship/S1/Sensor/Last"),
                   Sensor("S1", "Last"), P + "/Ship/S1/Sensor/Last"},
        LookupCase{"LastShipWithLineBreakNotFound", EndingIn(P + "/Ship/Last"), Ship("Last"), ""},
        LookupCase{"LastMissileWithLineBreakNotFound", EndingIn(P + "/Missile/Last"),
                   Missile("Last"), ""},
        LookupCase{"LastLaunchVehicleWithLineBreakNotFound", EndingIn(P + "/LaunchVehicle/Last"),
                   LaunchVehicle("Last"), ""},
        LookupCase{"LastTargetWithLineBreakNotFound", EndingIn(P + "/Target/Last"), Target("Last"),
                   ""}),
    CaseName<LookupCase>);

// The lookups judge the listing by serr alone and not by the text they got. A caller that does
// several lookups with one error string must clear it after a failure, or each later one comes
// back empty.
TEST_F(Inventory, LookupsTakeAFailedOrAlreadyFailedListingAsTheirFailure) {
    for (const Lookup& lookup : {Ship("S1"), Aircraft("A1"), Satellite("Sat1"), Sensor("", "Near"),
                                 Missile("M1"), LaunchVehicle("LV1"), Target("T1")}) {
        SetUp();
        script->Reject(kListCommand, kRejected);
        std::string serr;
        EXPECT_EQ(lookup(*connect, serr), "");
        EXPECT_EQ(serr, kRejected);

        // A non-empty error text on entry: the listing is fetched and not scanned.
        script->Answer(kListCommand, {kListing});
        serr = "left over";
        EXPECT_EQ(lookup(*connect, serr), "");
        EXPECT_EQ(serr, "left over");
        // Two entries show that the second lookup did send its command, although the result was
        // then not used.
        EXPECT_EQ(Commands(), (Strings{kListCommand, kListCommand}));
    }
}

// A listing of more pieces than a 16-bit counter holds is read to its end.
TEST_F(Inventory, ListingsOfMoreThan32767PiecesAreScannedToTheEnd) {
    // The ships are numbered from 0 to 39999, so the last one lies beyond the 32767 a signed
    // 16-bit counter can reach. The names all differ, which lets AllShips take every one as a key.
    Strings paths;
    for (int i = 0; i < 40000; ++i) paths.push_back(P + "/Ship/S" + std::to_string(i));
    script->Answer(kListCommand, {Join(paths)});
    std::string serr;
    EXPECT_EQ(connect->GetObjectPathShip("S39999", serr), P + "/Ship/S39999");
    EXPECT_EQ(connect->AllShips(serr)->Count(), 40000);
    EXPECT_EQ(serr, "");
}

// --- class listings

using Listing = std::function<std::shared_ptr<Collection>(Connect&, std::string& serr)>;

// Both lists are written with the paths in their own spelling; the tests fold the keys before they
// compare.
struct ListingCase {
    const char* name;
    Listing call;
    Keyed expected;    // key (the path), item
    Keyed on_failure;  // the single entry of a failed listing
};

// Keeps gtest from printing the bytes of the stored function and lists when a case fails.
void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

class ClassListings : public testing::BoundConnect,
                      public ::testing::WithParamInterface<ListingCase> {};

// An object attached to another one is no member of its parent's class, so /Ship/S1/Sensor/Sen1
// shows up among the sensors and not among the ships.
TEST_P(ClassListings, ListTheDirectMembersKeyedByPath) {
    const ListingCase& c = GetParam();
    // The last path carries a line break: it stays in the key and, but for sensors, the item.
    script->Answer(kListCommand, {kListing + " " + P + "/Ship/S3/Sensor/Last\r\n"});
    std::string serr;
    // Folded brings the expected keys into the form in which the collection keeps them, since its
    // keys do not depend on case.
    EXPECT_EQ(KeyedTexts(c.call(*connect, serr)), Folded(c.expected));
    EXPECT_EQ(serr, "");
    EXPECT_EQ(Commands(), Strings{kListCommand});
}

// After a failure most class listings hold one made-up entry with a message as its key, while the
// child sensors give an empty collection. A count of 1 is thus no proof of an object, and serr has
// to be checked first.
TEST_P(ClassListings, GiveTheirErrorEntryWhenTheListingFailed) {
    const ListingCase& c = GetParam();
    script->Reject(kListCommand, kRejected);
    std::string serr;
    EXPECT_EQ(KeyedTexts(c.call(*connect, serr)), Folded(c.on_failure));
    EXPECT_EQ(serr, kRejected);

    script->Answer(kListCommand, {kListing});
    // An error text left from an earlier call has the same effect as a failed listing, even though
    // the application answered properly.
    serr = "left over";
    EXPECT_EQ(KeyedTexts(c.call(*connect, serr)), Folded(c.on_failure));
    EXPECT_EQ(serr, "left over");
}

TEST_P(ClassListings, StopAtADuplicateKeyWithTheItemsBeforeIt) {
    const ListingCase& c = GetParam();
    // Every path twice, the second time in capitals: the repeat fails as a duplicate key.
    std::string upper = kListing;
    // The cast to unsigned char is required because toupper is undefined for negative values,
    // which a plain char may have.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    script->Answer(kListCommand, {kListing + " " + upper});
    std::string serr;
    Keyed listed;  // the expected entries of the first half (S3 is not in it)
    for (const auto& entry : Folded(c.expected)) {
        // The search is in small letters because the keys have been folded. Paths under S3 occur
        // only in the listing of the first test, so they are left out of the expected entries.
        if (entry.first.find("/s3/") == std::string::npos) listed.push_back(entry);
    }
    EXPECT_EQ(KeyedTexts(c.call(*connect, serr)), listed);
    // With nothing listed there is also nothing to repeat. This is the case for the child sensors
    // of S3, which end without an error.
    EXPECT_EQ(serr, listed.empty() ? "" : kDuplicateKey);
}

// Wraps a member function so that methods and lambdas fit the same field of the case. The pointer
// is to a member of InventoryOps and is applied to a Connect, so it works only for methods that
// Connect inherits from there.
Listing Method(std::shared_ptr<Collection> (InventoryOps::*op)(std::string&)) {
    return [op](Connect& c, std::string& e) { return (c.*op)(e); };
}

// GetChildSensors looks for the parent by containment, so "sat1" brings in the sensor on Sat10 as
// well. It leaves the line break in both key and item, whereas AllSensors trims the item and keeps
// the break in the key.
INSTANTIATE_TEST_SUITE_P(
    Inventory, ClassListings,
    ::testing::Values(
        ListingCase{"AllShips",
                    Method(&InventoryOps::AllShips),
                    {{P + "/Ship/S1", "S1"}, {P + "/Ship/S2", "S2"}},
                    {{"Error Loading All Ships", "a"}}},
        ListingCase{"AllMissiles",
                    Method(&InventoryOps::AllMissiles),
                    {{P + "/Missile/M1", "M1"}},
                    {{"Error Loading All Ships", "Error"}}},
        ListingCase{"AllLaunchVehicles",
                    Method(&InventoryOps::AllLaunchVehicles),
                    {{P + "/LaunchVehicle/LV1", "LV1"}},
                    {{"Error Loading All Launch Vehicles", "Error"}}},
        ListingCase{"AllSensors",
                    Method(&InventoryOps::AllSensors),
                    {{P + "/Ship/S1/Sensor/Sen1", "Sen1"},
                     {P + "/Aircraft/A1/Sensor/Sen1", "Sen1"},
                     {P + "/Satellite/Sat1/Sensor/Near", "Near"},
                     {P + "/Satellite/Sat10/Sensor/Far", "Far"},
                     {P + "/Missile/M1/Sensor/Seeker", "Seeker"},
                     {P + "/Ship/S3/Sensor/Last\r\n", "Last"}},
                    {{"Error Loading All Sensors", "Error"}}},
        ListingCase{"AllTargetAreas",
                    Method(&InventoryOps::AllTargetAreas),
                    {{P + "/AreaTarget/Zone", "Zone"}},
                    {{"Error Loading All Area", "a"}}},
        ListingCase{"AllFacilities",
                    Method(&InventoryOps::AllFacilities),
                    {{P + "/Facility/F1", "F1"}},
                    {{"Error Loading Facilities", "a"}}},
        ListingCase{"AllTargets",
                    Method(&InventoryOps::AllTargets),
                    {{P + "/Target/T1", "T1"}},
                    {{"Error Loading Targets", "a"}}},
        ListingCase{"ChildSensorsByContainment",
                    [](Connect& c, std::string& e) { return c.GetChildSensors("sat1", e); },
                    {{P + "/Satellite/Sat1/Sensor/Near", "Near"},
                     {P + "/Satellite/Sat10/Sensor/Far", "Far"}},
                    {}},
        ListingCase{"ChildSensorsUntrimmed",
                    [](Connect& c, std::string& e) { return c.GetChildSensors("S3", e); },
                    {{P + "/Ship/S3/Sensor/Last\r\n", "Last\r\n"}},
                    {}}),
    CaseName<ListingCase>);

// Long listings are sized from their first 64 KiB: one whose only blank there is the first
// character, or that has none, is still listed whole.
TEST_F(Inventory, LongListingsWithoutBlanksInTheirFirstPartAreListedWhole) {
    // At 70000 characters the name alone is longer than 64 KiB, which are 65536, so the second
    // blank of a listing, if it has one, always lies beyond the part used for the estimate.
    const std::string long_name(70000, 'n');
    const std::string sensor = P + "/Ship/" + long_name + "/Sensor/Far";
    for (const std::string& listing :
         {" " + sensor, sensor, " " + sensor + " " + P + "/Ship/S1/Sensor/Near"}) {
        script->Answer(kListCommand, {listing});
        std::string serr;
        const auto sensors = connect->AllSensors(serr);
        EXPECT_EQ(serr, "");
        // An assertion that ends the test, because reading item 1 of an empty collection would
        // fail in its own way. Items count from 1.
        ASSERT_GE(sensors->Count(), 1);
        EXPECT_EQ(sensors->TextAt(1), "Far");
        // The long name consists of small n only, so "Near" is found just in the third listing,
        // which holds two sensors.
        EXPECT_EQ(sensors->Count(), listing.find("Near") == std::string::npos ? 1 : 2);
    }
}

// An empty collection with an empty serr means that the class has no objects. A failed listing
// differs in both, as it sets serr and adds its error entry.
TEST_F(Inventory, ClassListingOfAnAbsentClassIsEmpty) {
    script->Answer(kListCommand, {P + "/Ship/S1 " + P + "/Aircraft/A1"});
    std::string serr;
    EXPECT_EQ(connect->AllTargets(serr)->Count(), 0);
    EXPECT_EQ(connect->GetObjectPathTarget("S1", serr), "");
    EXPECT_EQ(serr, "");
}

// --- ShowNames, ShowNamesAndPath, SensorQuery

TEST_F(Inventory, ShowNamesSendsTheClassCommandAndKeysEachCleanedName) {
    // These are the classes ShowNames has a command for, each with the word sent in it.
    const std::vector<std::pair<ObjectType, std::string>> classes = {
        {ObjectType::Aircraft, "Aircraft"},
        {ObjectType::Missile, "Missile"},
        {ObjectType::Sensor, "Sensor"},
        {ObjectType::Ship, "Ship"},
        {ObjectType::Target, "Target"}};
    for (const auto& [type, word] : classes) {
        // Run again for each class so that the log holds just the one command compared below.
        SetUp();
        script->Answer("ShowNames * Class " + word, {" N1  N2\r\n", "ignored"});
        std::string serr;
        // The blanks in front and between the names give no items, and the line break is cut from
        // N2. The keys come out in small letters, which is what makes them independent of case.
        EXPECT_EQ(KeyedTexts(connect->ShowNames(type, serr)), (Keyed{{"n1", "N1"}, {"n2", "N2"}}));
        EXPECT_EQ(serr, "");
        EXPECT_EQ(Commands(), Strings{"ShowNames * Class " + word});
    }
}

TEST_F(Inventory, ShowNamesOfAClassWithoutCommandSendsNothingAndFails) {
    // The value 99 stands for an enumerator that does not exist and has to fail in the same way as
    // a known class without a command.
    for (ObjectType type : {ObjectType::GroundFacility, ObjectType::Satellite,
                            ObjectType::AreaTarget, static_cast<ObjectType>(99)}) {
        std::string serr;
        EXPECT_EQ(connect->ShowNames(type, serr)->Count(), 0);
        EXPECT_EQ(serr, kNoElement);
        serr.clear();
        // GroundFacility is left out because ShowNamesAndPath does have a command for it, unlike
        // ShowNames. Calling it here would send something and break the check for an empty log.
        if (type != ObjectType::GroundFacility) {
            EXPECT_TRUE(connect->ShowNamesAndPath(type, serr).IsEmpty());
            EXPECT_EQ(serr, kNoElement);
        }
    }
    EXPECT_TRUE(Commands().empty());
}

// The third name differs from the first only in case and is therefore a duplicate key. The names
// before it stay in the collection and S3 is never reached, so a non-empty result can still be
// incomplete.
TEST_F(Inventory, ShowNamesStopsAtARepeatedName) {
    script->Answer("ShowNames * Class Ship", {"S1 S2 s1 S3"});
    std::string serr;
    EXPECT_EQ(Texts(connect->ShowNames(ObjectType::Ship, serr)), (Strings{"S1", "S2"}));
    EXPECT_EQ(serr, kDuplicateKey);
}

// On failure ShowNames still returns a collection, an empty one, while ShowNamesAndPath returns an
// empty Variant, which must be tested before it is used as a table.
TEST_F(Inventory, ShowNamesReportsRejectionAndMissingElement) {
    script->Reject("ShowNames * Class Ship", kRejected);
    std::string serr;
    EXPECT_EQ(connect->ShowNames(ObjectType::Ship, serr)->Count(), 0);
    EXPECT_EQ(serr, kRejected);
    script->Answer("ShowNames * Class Missile", {});
    // serr still holds the rejection at this point. The call sends its command all the same and
    // replaces the text with its own error.
    EXPECT_TRUE(connect->ShowNamesAndPath(ObjectType::Missile, serr).IsEmpty());
    EXPECT_EQ(serr, kNoElement);
}

// The table column by column, each column row by row.
std::vector<Strings> Columns(const Variant& table) {
    // The first extent counts the columns and the second the rows, and both start at zero, so
    // columns[1] holds the names and columns[2] the paths.
    const automation::TextTable& t = table.ToTextTable();
    std::vector<Strings> columns(t.Extent(0));
    for (std::size_t i = 0; i < t.Extent(0); ++i) {
        for (std::size_t j = 0; j < t.Extent(1); ++j) columns[i].push_back(t.At(i, j));
    }
    return columns;
}

// The outer blanks are cut and the rest gives five pieces, one row each, the empty piece included.
// A name is filled in only for a direct member of the class asked for, so the ship and the
// attached sensor have a path and no name. The first column stays empty.
TEST_F(Inventory, ShowNamesAndPathFillsNameAndPathColumnsByPiece) {
    script->Answer("ShowNames * Class Aircraft",
                   {" " + P + "/Aircraft/A1  " + P + "/Ship/S1 " + P + "/aircraft/A2/Sensor/X " +
                    P + "/Aircraft/A3\r\n "});
    std::string serr;
    const Variant table = connect->ShowNamesAndPath(ObjectType::Aircraft, serr);
    EXPECT_EQ(Columns(table),
              (std::vector<Strings>{{"", "", "", "", ""},
                                    {"A1", "", "", "", "A3"},
                                    {P + "/Aircraft/A1", "", P + "/Ship/S1",
                                     P + "/aircraft/A2/Sensor/X", P + "/Aircraft/A3"}}));
    EXPECT_EQ(serr, "");
}

// One piece would make one row, but the table is never smaller than two, so a blank second row
// does not mean a second object. Code that walks the table has to skip rows without a path.
TEST_F(Inventory, ShowNamesAndPathHasAtLeastTwoRows) {
    script->Answer("ShowNames * Class Target", {P + "/Target/T1 "});
    script->Answer("ShowNames * Class Facility", {P + "/Facility/F1"});
    std::string serr;
    EXPECT_EQ(Columns(connect->ShowNamesAndPath(ObjectType::Target, serr)),
              (std::vector<Strings>{{"", ""}, {"T1", ""}, {P + "/Target/T1", ""}}));
    EXPECT_EQ(Columns(connect->ShowNamesAndPath(ObjectType::GroundFacility, serr)),
              (std::vector<Strings>{{"", ""}, {"F1", ""}, {P + "/Facility/F1", ""}}));
    EXPECT_EQ(serr, "");
    EXPECT_EQ(Commands(), (Strings{"ShowNames * Class Target", "ShowNames * Class Facility"}));
}

// The error parameter is const here, so the method cannot report through it and raises instead.
// The answer keeps its blank and line break, and a caller that compares it has to trim it first.
TEST_F(Inventory, SensorQueryReturnsTheFirstLineUnchangedAndRaisesItsFailures) {
    script->Answer("SensorQuery */Ship/S1/Sensor/Sen1 Pointing", {"Fixed 0 90 \r\n", "x"});
    const std::string serr = "as passed";
    EXPECT_EQ(connect->SensorQuery("*/Ship/S1/Sensor/Sen1", serr), "Fixed 0 90 \r\n");

    script->Reject("SensorQuery x Pointing", kRejected);
    try {
        connect->SensorQuery("x", serr);
        ADD_FAILURE() << "not raised";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Description(), kRejected);
    }
    // An answer without elements raises as well, because there is no first line to return.
    script->Answer("SensorQuery y Pointing", {});
    EXPECT_THROW(connect->SensorQuery("y", serr), automation::Error);
}

}  // namespace
}  // namespace telvane
