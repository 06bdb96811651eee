// Access computation and listing against the application double: the exact commands, the
// reply elements in reverse, and the interval lists as texts or dates.
#include "telvane/access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/automation.h"
#include "collection_items.h"
#include "fixture.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::Date;
using automation::MakeDate;
using automation::Variant;
using orvexsim::Lines;
using testing::kBadCall;
using testing::Keyed;
using testing::KeyedTexts;
using testing::kNoElement;
using testing::kNotANumber;
using testing::Strings;
using testing::Texts;

// Drives the access calls of Connect against a scripted application: script holds the reply or
// refusal for a command text, the call under test sends that command, and the test compares the
// returned collection, the error text and the recorded commands. Access and AllAccesses list the
// reply elements backwards; AccessScenario and AccessTimePeriod take one reply apart into keyed
// times. Failures come back through serr next to a collection that may be empty or partly filled,
// so the tests look at both.
constexpr char kRejected[] = "Access failed";

const std::string kFrom = "*/Satellite/S1";
const std::string kTo = "*/Facility/F1";
const std::string kScenario = "Access */Satellite/S1 */Facility/F1 TimePeriod Scenario";
const std::string kStart = "1 Jan 2000 00:00:00.00";
const std::string kStop = "2 Jan 2000 00:00:00.00";
const std::string kPeriod =
    "Access */Satellite/S1 */Facility/F1 TimePeriod 1 Jan 2000 00:00:00.00 2 Jan 2000 00:00:00.00";
// An interval reply is a count followed by a start and a stop for each interval, and each time is
// itself four blank-separated words.
const std::string kOneInterval = "1 1 Jan 2000 00:00:00.00 1 Jan 2000 01:00:00.00";

using AccessTest = testing::BoundConnect;

TEST_F(AccessTest, AccessSendsTheThreeSwitchWordsAndListsTheReplyLastFirst) {
    struct Case {
        bool line, anim, stat;
        std::string words;
    };
    for (const Case& c :
         {Case{true, false, true, "On Off On"}, Case{false, true, false, "Off On Off"},
          Case{false, false, false, "Off Off Off"}}) {
        // GoogleTest runs SetUp once per test; the loop calls it again so that Commands() holds
        // only this case's command.
        SetUp();
        const std::string command = "Access " + kFrom + " " + kTo + " " + c.words;
        script->Answer(command, {"e0", "e1", "e2"});
        std::string serr;
        EXPECT_EQ(Texts(connect->Access(kFrom, kTo, c.line, c.anim, c.stat, serr)),
                  (Strings{"e2", "e1", "e0"}));
        EXPECT_EQ(serr, "");
        EXPECT_EQ(Commands(), Strings{command});
    }
}

TEST_F(AccessTest, AccessReportsItsFailureLikeTheOtherAccessOperations) {
    script->RejectPattern("Access .*", kRejected);
    std::string serr;
    EXPECT_EQ(connect->Access(kFrom, kTo, true, true, true, serr)->Count(), 0);
    EXPECT_EQ(serr, kRejected);
}

TEST_F(AccessTest, AllAccessesWithAndWithoutDuplicates) {
    script->Answer("AllAccess / ElimDups", {"a", "b"});
    script->Answer("AllAccess /", {});
    std::string serr = "as passed";
    EXPECT_EQ(Texts(connect->AllAccesses(true, serr)), (Strings{"b", "a"}));
    EXPECT_EQ(connect->AllAccesses(false, serr)->Count(), 0);
    EXPECT_EQ(serr, "as passed");
    EXPECT_EQ(Commands(), (Strings{"AllAccess / ElimDups", "AllAccess /"}));

    // The same command returned an empty reply above and is now refused. Both give an empty list,
    // so only serr tells them apart.
    script->Reject("AllAccess /", kRejected);
    EXPECT_EQ(connect->AllAccesses(false, serr)->Count(), 0);
    EXPECT_EQ(serr, kRejected);
}

// The keys number the times, not the intervals: interval n has its start at a(2n-1) and its stop
// at a(2n).
const Keyed kOneIntervalItems = {{"a1", "1 Jan 2000 00:00:00.00"},
                                 {"a2", "1 Jan 2000 01:00:00.00"}};

TEST_F(AccessTest, IntervalsAreKeyedTimeTextsWithTheApplicationPathsRemoved) {
    const std::string from_path = "/Application/Orvex" + kFrom;
    const std::string to_path = "/Application/Orvex" + kTo;
    // The last reply has a path in the middle of a time, with 00:00 before it and :00.00 after it,
    // so the paths must be cut out of the text before it is split at blanks.
    for (const std::string& reply :
         {kOneInterval, "  " + kOneInterval + "  ",
          from_path + " " + to_path + " " + kOneInterval + " " + to_path,
          "1 1 Jan 2000 00:00" + from_path + ":00.00 1 Jan 2000 01:00:00.00" + to_path}) {
        SCOPED_TRACE(reply);
        SetUp();
        // Only the first reply element is read as the interval list.
        script->Answer(kScenario, {reply, "ignored"});
        script->Answer(kPeriod, {reply});
        std::string serr;
        EXPECT_EQ(KeyedTexts(connect->AccessScenario(kFrom, kTo, serr)), kOneIntervalItems);
        EXPECT_EQ(KeyedTexts(connect->AccessTimePeriod(kFrom, kTo, kStart, kStop, true, serr)),
                  kOneIntervalItems);
        EXPECT_EQ(serr, "");
        EXPECT_EQ(Commands(), (Strings{kScenario, kPeriod}));
    }
}

TEST_F(AccessTest, AccessTimePeriodConvertsTheTimesToDates) {
    script->Answer(kPeriod, {"2 1 Jan 2000 00:00:00.00 1 Jan 2000 01:00:00.00 "
                             "3 Feb 2001 10:20:30.50 3 Feb 2001 11:00:00.00\r\n"});
    std::string serr;
    const auto items = connect->AccessTimePeriod(kFrom, kTo, kStart, kStop, false, serr);
    ASSERT_EQ(items->Count(), 4);
    EXPECT_EQ(items->Item("a1"), Variant(MakeDate(2000, 1, 1)));
    EXPECT_EQ(items->Item("a2"), Variant(MakeDate(2000, 1, 1, 1)));
    // The half second is dropped: 10:20:30.50 compares equal to 10:20:30.
    EXPECT_EQ(items->Item("a3"), Variant(MakeDate(2001, 2, 3, 10, 20, 30)));
    EXPECT_EQ(items->Item("a4"), Variant(MakeDate(2001, 2, 3, 11)));
    EXPECT_EQ(serr, "");
}

TEST_F(AccessTest, ATimeThatDoesNotConvertAddsTheZeroDateAndTheListGoesOn) {
    script->Answer(kPeriod, {"1 1 Foo 2000 00:00:00.00 1 Jan 2000 01:00:00.00"});
    std::string serr;
    const auto items = connect->AccessTimePeriod(kFrom, kTo, kStart, kStop, false, serr);
    ASSERT_EQ(items->Count(), 2);
    // The zero date fills the place of the bad start, so a2 is still the stop. The count looks
    // complete, and only serr tells of the failure.
    EXPECT_EQ(items->Item("a1"), Variant(Date{}));
    EXPECT_EQ(items->Item("a2"), Variant(MakeDate(2000, 1, 1, 1)));
    EXPECT_NE(serr, "");
}

TEST_F(AccessTest, NoAccessesIsAnEmptyListOnlyForAGivenTimePeriod) {
    const std::string reply = "/Application/Orvex" + kFrom + " NoAccesses ";
    script->Answer(kScenario, {reply});
    script->Answer(kPeriod, {reply});
    // The two calls share serr, so the time period call has to come first to show that it leaves
    // the text alone.
    std::string serr = "as passed";
    EXPECT_EQ(connect->AccessTimePeriod(kFrom, kTo, kStart, kStop, true, serr)->Count(), 0);
    EXPECT_EQ(serr, "as passed");
    EXPECT_EQ(connect->AccessScenario(kFrom, kTo, serr)->Count(), 0);
    EXPECT_EQ(serr, kBadCall);
}

TEST_F(AccessTest, IntervalFailuresKeepTheItemsAlreadyAdded) {
    struct Case {
        Lines reply;
        std::size_t items;
        std::string serr;
    };
    // The count says how many times to expect, but reading ends at the first missing one: a count
    // of 2 or of 1000000000 with one interval behind it yields two items and an error. 1e10 is
    // accepted as a number and then found too large, while a bare 3 fails before a time is read.
    for (const Case& c : {Case{{}, 0, kNoElement}, Case{{"3"}, 0, kBadCall},
                          Case{{" 3 "}, 0, kBadCall}, Case{{"two " + kStart}, 0, kNotANumber},
                          Case{{"1e10 " + kStart + " " + kStop}, 0, "Overflow"},
                          Case{{"2 " + kStart + " " + kStop + " "}, 2, kNoElement},
                          Case{{"1000000000 " + kStart + " " + kStop}, 2, kNoElement}}) {
        SetUp();
        script->Answer(kScenario, c.reply);
        std::string serr;
        EXPECT_EQ(connect->AccessScenario(kFrom, kTo, serr)->Count(),
                  static_cast<int32_t>(c.items));
        EXPECT_EQ(serr, c.serr);
    }
    SetUp();
    script->Reject(kPeriod, kRejected);
    std::string serr;
    EXPECT_EQ(connect->AccessTimePeriod(kFrom, kTo, kStart, kStop, true, serr)->Count(), 0);
    EXPECT_EQ(serr, kRejected);
}

// More intervals than 16-bit counters hold are read to the end.
TEST_F(AccessTest, IntervalListsBeyond16383IntervalsAreReadToTheEnd) {
    // 20000 intervals make 40000 keyed times, beyond the 32767 of a signed 16-bit counter; with
    // 16383 intervals the last key would be a32766.
    constexpr int kIntervals = 20000;
    std::string reply = std::to_string(kIntervals);
    for (int i = 0; i < kIntervals; ++i) reply += " " + kStart + " " + kStop;
    script->Answer(kScenario, {reply});
    std::string serr;
    const auto items = connect->AccessScenario(kFrom, kTo, serr);
    EXPECT_EQ(serr, "");
    ASSERT_EQ(items->Count(), 2 * kIntervals);
    EXPECT_EQ(items->Item("a40000").ToText(), kStop);
    EXPECT_EQ(items->Item("a39999").ToText(), kStart);
}

}  // namespace
}  // namespace telvane
