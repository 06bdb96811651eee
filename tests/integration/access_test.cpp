// Telvane's access operations on the engine: intervals over a period and over the scenario,
// the accesses kept and listed, and their report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/element_sets.h"
#include "engine_session.h"

namespace {

using automation::Variant;

// Drives one session through the ways of asking when a facility and a satellite see each other,
// and checks the answers against one another instead of against fixed times. The objects are set
// up first, then the intervals are asked for by period and by scenario, and later the kept
// accesses and the report are held to those same results. The steps share the session's state, so
// their order matters.
class AccessThroughTelvane : public integration::EngineSession {};

TEST_F(AccessThroughTelvane, IntervalsListsAndReports) {
    const std::string file = (dir / "sets.tle").string();
    std::ofstream(file) << test_sets::SetFileText();
    ASSERT_TRUE(
        connect->ExecuteCommand("TLEFileLoad */ \"" + file + "\" PROPOn 60 CNOff Fleet MERGEOff"));
    ASSERT_TRUE(connect->ExecuteCommand("New / */Facility Base"));
    ASSERT_TRUE(connect->ExecuteCommand("Setposition */Facility/Base Geodetic 40 -75 0.1"));

    const auto period = connect->AccessTimePeriod("*/Facility/Base", "*/Satellite/Leo",
                                                  "\"1 Jan 2027 00:00:00.00\"",
                                                  "\"2 Jan 2027 00:00:00.00\"", true, serr);
    ASSERT_EQ(serr, "");
    const auto scenario = connect->AccessScenario("*/Facility/Base", "*/Satellite/Leo", serr);
    ASSERT_EQ(serr, "");
    // More than one entry makes sure that a1 exists and that the comparisons below are not between
    // empty results.
    ASSERT_GT(period->Count(), 1);
    ASSERT_EQ(period->Count() % 2, 0);
    EXPECT_EQ(period->Count(), scenario->Count());
    const std::string first = period->Item(Variant("a1")).ToText();
    EXPECT_THAT(
        first, ::testing::MatchesRegex("1 Jan 2027 [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9]"));
    EXPECT_EQ(first, scenario->Item(Variant("a1")).ToText());
    // A window of one minute holds no access here, and the result is then an empty collection that
    // can still be counted.
    const auto none = connect->AccessTimePeriod("*/Facility/Base", "*/Satellite/Leo",
                                                "\"1 Jan 2027 00:00:00.00\"",
                                                "\"1 Jan 2027 00:01:00.00\"", true, serr);
    EXPECT_EQ(none->Count(), 0);

    const auto kept =
        connect->Access("*/Facility/Base", "*/Satellite/Leo", true, true, false, serr);
    ASSERT_EQ(serr, "");
    // The period result has two entries per interval, the kept one a single entry: 5 intervals
    // would give 10 and 5.
    EXPECT_EQ(kept->Count() * 2, period->Count());
    // The same pair in reverse order counts as a second access in the full list, but merges with
    // the first when the flag is true.
    connect->Access("*/Satellite/Leo", "*/Facility/Base", true, true, true, serr);
    EXPECT_EQ(connect->AllAccesses(false, serr)->Count(), 2);
    const auto once = connect->AllAccesses(true, serr);
    ASSERT_EQ(once->Count(), 1);
    EXPECT_EQ(once->Item(Variant(1)).ToText(),
              "/Scenario/Scenario1/Facility/Base /Scenario/Scenario1/Satellite/Leo");

    const std::string report = connect->GetReportString("*/Facility/Base", "Access", true, serr, {},
                                                        {}, "*/Satellite/Leo");
    ASSERT_EQ(serr, "");
    // Only the header and the start of row 1 are compared, so the stop time and duration may vary.
    EXPECT_THAT(report,
                ::testing::StartsWith(
                    "Access,Start Time (UTCG),Stop Time (UTCG),Duration (sec)\r\n 1," + first));
}

}  // namespace
