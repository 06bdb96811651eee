// Graphics tied to access intervals: the exact commands, their order and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_rows.h"

namespace telvane::testing {
namespace {

using automation::Variant;

// Checks the exact command texts of the graphics calls tied to access intervals.
// AccessGraphicsRows pairs a call with the commands it must send, in order, and COMMAND_ROW_TESTS
// takes the table. The BoundConnect tests after it cover what a row does not show: refused
// arguments, a sequence that stops midway, and loosely typed arguments from late binding.
const std::string kSat = "*/Satellite/S1";

// In the Display, RouteColor and RouteWidth rows the first flag picks show On or Off and the
// second picks the interval kind: true, false gives DuringNoAccess show On. RouteDisplay reads its
// flags differently, as the On or Off of access and of no access, and sends one command for each.
// GrayLine and LtGrayLine share color 24.
std::vector<CommandRow> AccessGraphicsRows() {
    // With no object path the command keeps the blanks on both sides of it, so two stand between
    // Graphics and AccessIntervals in the expected text.
    return {
        {"AttrBasic",
         ROW_CALL(c.SetAttrType(SetAttType::Basic, kSat, serr)),
         {"Graphics " + kSat + " SetAttrType Basic"}},
        {"AttrAccessIntervals",
         ROW_CALL(c.SetAttrType(SetAttType::AccessIntervals, kSat, serr)),
         {"Graphics " + kSat + " SetAttrType AccessIntervals"}},
        {"AttrCustomIntervals",
         ROW_CALL(c.SetAttrType(SetAttType::CustomIntervals, kSat, serr)),
         {"Graphics " + kSat + " SetAttrType CustomIntervals"}},
        {"AttrRealTime",
         ROW_CALL(c.SetAttrType(SetAttType::RealTime, kSat, serr)),
         {"Graphics " + kSat + " SetAttrType RealTime"}},

        {"ObjectsClearThenName",
         ROW_CALL(c.AccessIntervalsObjects(true, serr, kSat, "Facility/F1")),
         {"Graphics " + kSat + " AccessIntervals Clear",
          "Graphics " + kSat + " AccessIntervals ObjectPath Facility/F1"}},
        {"ObjectsNameOnly",
         ROW_CALL(c.AccessIntervalsObjects(false, serr, kSat, "Facility/F1")),
         {"Graphics " + kSat + " AccessIntervals ObjectPath Facility/F1"}},
        {"ObjectsNameOnlyNoPaths",
         ROW_CALL(c.AccessIntervalsObjects(false, serr)),
         {"Graphics  AccessIntervals ObjectPath "}},

        {"DisplayNoAccessRed",
         ROW_CALL(c.AccessIntervalsDisplay(kSat, true, false, serr, LineColor::RedLine, 2)),
         {"Graphics " + kSat + " AccessIntervals Edit DuringNoAccess show On Color 6 LineWidth 2"}},
        {"DisplayAccessOffWidth",
         ROW_CALL(c.AccessIntervalsDisplay(kSat, false, true, serr, LineColor::LtYellowLine, 1.5)),
         {"Graphics " + kSat +
          " AccessIntervals Edit DuringAccess show Off Color 26 LineWidth 1.5"}},
        {"RouteColorGray",
         ROW_CALL(c.AccessIntervalsRouteColor(kSat, true, true, serr, LineColor::GrayLine)),
         {"Graphics " + kSat + " AccessIntervals Edit DuringAccess show On Color 24"}},
        {"RouteColorLightGraySameAsGray",
         ROW_CALL(c.AccessIntervalsRouteColor(kSat, false, false, serr, LineColor::LtGrayLine)),
         {"Graphics " + kSat + " AccessIntervals Edit DuringNoAccess show Off Color 24"}},
        {"RouteWidthAccessOn",
         ROW_CALL(c.AccessIntervalsRouteWidth(kSat, true, true, serr, 3)),
         {"Graphics " + kSat + " AccessIntervals Edit DuringAccess show On LineWidth 3"}},
        {"RouteWidthNoAccessOff",
         ROW_CALL(c.AccessIntervalsRouteWidth(kSat, false, false, serr, 0.25)),
         {"Graphics " + kSat + " AccessIntervals Edit DuringNoAccess show Off LineWidth 0.25"}},
        {"RouteDisplayOnOff",
         ROW_CALL(c.AccessIntervalsRouteDisplay(kSat, true, false, serr)),
         {"Graphics " + kSat + " AccessIntervals Edit DuringAccess show On",
          "Graphics " + kSat + " AccessIntervals Edit DuringNoAccess show Off"}},
        {"RouteDisplayOffOn",
         ROW_CALL(c.AccessIntervalsRouteDisplay(kSat, false, true, serr)),
         {"Graphics " + kSat + " AccessIntervals Edit DuringAccess show Off",
          "Graphics " + kSat + " AccessIntervals Edit DuringNoAccess show On"}},
    };
}

COMMAND_ROW_TESTS(AccessGraphicsCommands, AccessGraphicsRows);

using AccessGraphicsTest = BoundConnect;

TEST_F(AccessGraphicsTest, AttributeSetsOutsideTheFourSendNothingAndFail) {
    for (int type : {0, 5, -1}) {
        SCOPED_TRACE(type);
        std::string serr;
        EXPECT_FALSE(connect->SetAttrType(static_cast<SetAttType>(type), kSat, serr));
        EXPECT_EQ(serr, "Invalid procedure call or argument");
    }
    // Nothing clears the recorded calls in between, so this one check covers all three values.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(AccessGraphicsTest, ClearingWithoutAnObjectPathStopsAfterTheClearCommand) {
    std::string serr = kPassedIn;
    // The false result is the only sign of the stop: the clear command has gone out and the error
    // text stays as passed in. Without the clear flag a missing path does not hold the command
    // back, as the row ObjectsNameOnlyNoPaths shows.
    EXPECT_FALSE(connect->AccessIntervalsObjects(true, serr));
    EXPECT_EQ(serr, kPassedIn);
    EXPECT_EQ(Commands(), std::vector<std::string>{"Graphics  AccessIntervals Clear"});

    script->ClearCalls();
    // An empty path stops the call just as a missing one does, even with an object named.
    EXPECT_FALSE(connect->AccessIntervalsObjects(true, serr, "", "Facility/F1"));
    EXPECT_EQ(Commands(), std::vector<std::string>{"Graphics  AccessIntervals Clear"});
}

TEST_F(AccessGraphicsTest, AFailedSecondCommandIsReportedAfterTheFirstWasSent) {
    // Only the second command holds DuringNoAccess, so the first one succeeds. It is not taken
    // back, and the refused command is recorded as well, hence two.
    script->RejectPattern(".*DuringNoAccess.*", "No such object");
    std::string serr;
    EXPECT_FALSE(connect->AccessIntervalsRouteDisplay(kSat, true, true, serr));
    EXPECT_EQ(serr, "No such object");
    EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(AccessGraphicsTest, NonZeroBooleansCountAsTrueThroughLateBinding) {
    Variant serr = "";
    automation::CallMethod(connect, "AccessIntervalsRouteDisplay", kSat, 1, 0, serr);
    // 2 is neither 0 nor 1, and the Clear command it brings shows that the flag is tested against
    // zero.
    automation::CallMethod(connect, "AccessIntervalsObjects", 2, serr, kSat, "F");
    EXPECT_EQ(Commands(), (std::vector<std::string>{
                              "Graphics " + kSat + " AccessIntervals Edit DuringAccess show On",
                              "Graphics " + kSat + " AccessIntervals Edit DuringNoAccess show Off",
                              "Graphics " + kSat + " AccessIntervals Clear",
                              "Graphics " + kSat + " AccessIntervals ObjectPath F"}));
}

}  // namespace
}  // namespace telvane::testing
