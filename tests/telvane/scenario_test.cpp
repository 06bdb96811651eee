// Scenario queries, time settings, date conversion and animation against the application
// double: the exact command texts, the reply elements read, and the failure rules.
#include "telvane/scenario.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "fixture.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using orvexsim::Lines;
using Commands_t = std::vector<std::string>;

// Used both as the description the double gives when it refuses a command and as the text the
// operations must pass on.
constexpr char kRejected[] = "Scenario not loaded";
// The description raised when a Connect has no command object bound, so that there is nothing to
// send to.
constexpr char kNotSet[] = "Object variable or With block variable not set";

// Operation returns text, so results of type bool are turned into words that fit the same table as
// the string results.
std::string Bool(bool value) {
    return value ? "true" : "false";
}

// One call of an operation, its result written as text; serr is the error argument.
using Operation = std::function<std::string(Connect&, std::string& serr)>;

// One row of the table behind the Sends tests. The command does double duty: the reply is
// registered under it, and the log must consist of it. A wrong command thus fails twice, through
// the missing reply and through the log.
struct CommandCase {
    const char* name;
    Operation call;
    std::string command;  // the one command it must send
    Lines reply;
    std::string result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failing case would be printed as raw bytes rather than by name.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

using Scenario = testing::BoundConnect;

// TEST_P needs a fixture that also carries the parameter; this joins the bound connection with the
// table row.
class Sends : public testing::BoundConnect, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Sends, TheExactCommandAndReadsTheReply) {
    const CommandCase& c = GetParam();
    script->Answer(c.command, c.reply);
    // Success must leave the error argument alone, not clear it; an operation that empties serr at
    // its start would fail here.
    std::string serr = "as passed";
    EXPECT_EQ(c.call(*connect, serr), c.result);
    EXPECT_EQ(Commands(), Commands_t{c.command});
    EXPECT_EQ(serr, "as passed");
}

// Kept apart from the tables because both the success cases and the failure cases use it.
const Operation kGetEpoch = [](Connect& c, std::string& serr) { return c.GetEpoch(serr); };

// Replies are given raw, with quotes, blanks and line ends where the operations have to pass them
// through. An empty reply marks an operation that does not read one, such as LoadScenario, for
// which an accepted command is enough.
std::vector<CommandCase> CommandCases() {
    return {
        {"GetScenPathOmitted",
         [](Connect& c, std::string&) { return c.GetScenPath(); },
         "GetScenPath */",
         {"\"/home/s/One.sc\"", "x"},
         "\"/home/s/One.sc\""},
        {"GetScenPathNamed",
         [](Connect& c, std::string&) { return c.GetScenPath("One"); },
         "GetScenPath Scenario/One",
         {"/home/s/One.sc"},
         "/home/s/One.sc"},
        // element 0 exactly as given: nothing trimmed
        {"GetEpoch",
         kGetEpoch,
         "GetEpoch *",
         {" 1 Jul 1999 00:00:00.00\r\n"},
         " 1 Jul 1999 00:00:00.00\r\n"},
        {"GetDefaultDir",
         [](Connect& c, std::string&) { return c.GetDefaultDir(); },
         "GetDefaultDir /",
         {"/data/"},
         "/data/"},
        {"GetDescriptionLong",
         [](Connect& c, std::string& serr) {
             return c.GetDescription("*/Ship/S1", DescType::DescLong, serr);
         },
         "GetDescription */Ship/S1 Long",
         {"A long one"},
         "A long one"},
        {"GetDescriptionShort",
         [](Connect& c, std::string& serr) {
             return c.GetDescription("*/Ship/S1", DescType::DescShort, serr);
         },
         "GetDescription */Ship/S1 Short",
         {"short"},
         "short"},
        {"GetDescriptionOtherValueIsShort",
         [](Connect& c, std::string& serr) {
             // 7 is no enumerator used here. It shows that DescLong alone is sent as Long and that
             // another value falls back to Short instead of failing.
             return c.GetDescription("*/Ship/S1", static_cast<DescType>(7), serr);
         },
         "GetDescription */Ship/S1 Short",
         {"short"},
         "short"},
        {"SetDescription",
         [](Connect& c, std::string& serr) {
             // The brackets make the empty result visible as "[]": the operation returns nothing
             // although the reply has a line. The description goes into the command without
             // quotes, even with a blank in it.
             return "[" + c.SetDescription("*/Ship/S1", DescType::DescLong, "Big ship", serr) + "]";
         },
         "SetDescription */Ship/S1 Long Big ship",
         {"ignored"},
         "[]"},
        {"SetDescriptionShort",
         [](Connect& c, std::string& serr) {
             return c.SetDescription("S", DescType::DescShort, "d", serr);
         },
         "SetDescription S Short d",
         {},
         ""},
        {"LoadScenario",
         [](Connect& c, std::string& serr) { return Bool(c.LoadScenario("/home/s/One.sc", serr)); },
         "Load / Scenario /home/s/One.sc",
         {},
         "true"},
        {"ConvertDate",
         [](Connect& c, std::string& serr) {
             // The two format names are sent bare and just the date is quoted, because it contains
             // blanks.
             return c.ConvertDate("UTCG", "EpSec", "1 Jul 1999 00:00:00.00", serr);
         },
         "ConvertDate * UTCG EpSec \"1 Jul 1999 "
         "00:00:00.00\"",
         {"0.0"},
         "0.0"},
        {"GetAnimTime",
         [](Connect& c, std::string&) { return c.GetAnimTime(); },
         "GetAnimTime *",
         {"\"2 Jul 1999 10:00:00.00\""},
         "\"2 Jul 1999 10:00:00.00\""},
        {"SetTimePeriod",
         [](Connect& c, std::string& serr) {
             return Bool(c.SetTimePeriod("1 Jul 1999 00:00:00.00", "2 Jul 1999 00:00:00.00", serr));
         },
         "SetTimePeriod */ \"1 Jul 1999 "
         "00:00:00.00\" \"2 Jul 1999 00:00:00.00\"",
         {},
         "true"},
        {"SetEpoch",
         [](Connect& c, std::string& serr) {
             return Bool(c.SetEpoch("1 Jul 1999 00:00:00.00", serr));
         },
         "SetEpoch */ \"1 Jul 1999 00:00:00.00\"",
         {},
         "true"},
        {"GetTimePeriodOfAnObject",
         [](Connect& c, std::string& serr) {
             // Preset so that the result shows both were overwritten. The reply is split at
             // commas; the first two parts lose the blanks around them but keep their quotes, and
             // the third part is ignored.
             std::string start = "s", stop = "t";
             const bool ok = c.GetTimePeriod(start, stop, serr, "*/Ship/S1");
             return Bool(ok) + "|" + start + "|" + stop;
         },
         "GetTimePeriod */Ship/S1",
         {"  \"1 Jul 1999 00:00:00.00\" ,  \"2 Jul "
          "1999 00:00:00.00\"  , x"},
         "true|\"1 Jul 1999 00:00:00.00\"|\"2 Jul "
         "1999 00:00:00.00\""},
        {"GetTimePeriodOfTheUnnamedScenario",
         [](Connect& c, std::string& serr) {
             // Without an object argument the command names the scenario. No name has been set
             // here, so nothing follows the slash.
             std::string start, stop;
             return Bool(c.GetTimePeriod(start, stop, serr)) + "|" + start + "|" + stop;
         },
         "GetTimePeriod Scenario/",
         {"a,b"},
         "true|a|b"},
        {"GetTimePeriodOfTheNamedScenario",
         [](Connect& c, std::string& serr) {
             // The name set here goes into the command as it stands, with its blank and without
             // quotes. In the reply "a,\tb" the tab remains in stop, so trimming takes off blanks
             // but not tabs.
             c.SetScenarioName("Mission 1");
             std::string start, stop;
             return Bool(c.GetTimePeriod(start, stop, serr)) + "|" + start + "|" + stop;
         },
         "GetTimePeriod Scenario/Mission 1",
         {"a,\tb"},
         "true|a|\tb"},
        {"AnimateValues",
         [](Connect& c, std::string& serr) {
             // The arguments come as start, stop, step, refresh, but the command puts the stop
             // time last: start, 60, 0.5, stop. A whole number is written without a decimal point.
             return Bool(c.AnimateValues("1 Jul 1999 00:00:00.00", "2 Jul 1999 00:00:00.00", 60,
                                         0.5, serr));
         },
         "Animate Scenario/* SetValues \"1 Jul 1999 "
         "00:00:00.00\" 60 0.5 \"2 Jul "
         "1999 00:00:00.00\"",
         {},
         "true"},
        {"AnimateValuesNumberText",
         [](Connect& c, std::string& serr) {
             // Pins the number format: 0.00001 turns into the exponent form 1E-05, and a third is
             // cut to 15 significant digits.
             return Bool(c.AnimateValues("a", "b", 0.00001, -1.0 / 3, serr));
         },
         "Animate Scenario/* SetValues \"a\" 1E-05 "
         "-0.333333333333333 \"b\"",
         {},
         "true"},
        {"AnimateSetTimeWithoutDate",
         [](Connect& c, std::string&) { return Bool(c.Animate(AnimateOptions::AnimateSetTime)); },
         "Animate Scenario/* SetTime \"\"",
         {},
         "true"},
        {"AnimateSetTime",
         [](Connect& c, std::string&) {
             // SetTime is the option that takes the date, quoted; when the date is left out, an
             // empty pair of quotes is sent in its place.
             return Bool(c.Animate(AnimateOptions::AnimateSetTime, "1 Jul 1999 10:00:00.00"));
         },
         "Animate Scenario/* SetTime \"1 Jul 1999 "
         "10:00:00.00\"",
         {},
         "true"},
        {"AnimateTimeStepIgnoresTheDate",
         [](Connect& c, std::string&) {
             return Bool(c.Animate(AnimateOptions::AnimateTimeStep, "1 Jul 1999"));
         },
         "Animate Scenario/* TimeStep",
         {},
         "true"}};
}

// GoogleTest accepts just letters, digits and underscores in these names and requires them to be
// unique, so the name of a new row must follow that.
std::string CaseName(const ::testing::TestParamInfo<CommandCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Scenario, Sends, ::testing::ValuesIn(CommandCases()), CaseName);

TEST_F(Scenario, AnimateSendsTheFixedCommandOfEachOption) {
    // Entry i belongs to the option with the value i + 1: value 1 is Pause, 9 is SetTime and 15 is
    // Start End. Reordering the enumerators or this list breaks the match.
    const std::vector<std::string> expected = {
        "Animate Scenario/* Pause",
        "Animate Scenario/* Reset",
        "Animate Scenario/* Faster",
        "Animate Scenario/* Slower",
        "Animate Scenario/* SetValues",
        "Animate Scenario/* Start",
        "Animate Scenario/* Step",
        "Animate Scenario/* SetRefreshMode",
        "Animate Scenario/* SetTime \"d\"",
        "Animate Scenario/* TimeStep",
        "Animate Scenario/* XRealTimeMultiplier",
        "Animate Scenario/* SetAnimationMode",
        "Animate Scenario/* RealTimeOffset",
        "Animate Scenario/* Start Loop",
        "Animate Scenario/* Start End",
    };
    for (int value = 1; value <= 15; ++value) {
        // The date "d" is passed for all values but turns up in SetTime alone. No reply is
        // scripted, so true depends on the command being accepted and not on any lines.
        EXPECT_TRUE(connect->Animate(static_cast<AnimateOptions>(value), "d")) << value;
    }
    EXPECT_EQ(Commands(), expected);
}

TEST_F(Scenario, AnimateWithAValueThatHasNoCommandSendsNothing) {
    // 0 and 16 lie just outside the range of 1 to 15 that has commands; -1 and 100 lie further
    // off.
    for (int value : {0, 16, -1, 100}) {
        EXPECT_FALSE(connect->Animate(static_cast<AnimateOptions>(value), "d")) << value;
    }
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Scenario, OperationsThatSendNothing) {
    connect->SetScenarioName("Mission 1");
    EXPECT_EQ(connect->GetScenarioName(), "Mission 1");
    // GetTime yields an empty value and, as the last check shows, asks the application nothing.
    EXPECT_TRUE(connect->GetTime().IsEmpty());
    std::string serr;
    // The day has no leading zero, the time parts have two digits, and the seconds end in ".00".
    // The reverse conversion below must read exactly this form.
    EXPECT_EQ(connect->ConvertDateToUTCG(automation::MakeDate(2004, 3, 5, 7, 8, 9)),
              "5 Mar 2004 07:08:09.00");
    EXPECT_EQ(connect->ConvertUTCGtoDate("5 Mar 2004 07:08:09.00", serr),
              automation::MakeDate(2004, 3, 5, 7, 8, 9));
    EXPECT_EQ(serr, "");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Scenario, DatesRoundTripToTheNearestSecond) {
    // Date serials count days, so 0.3 seconds is 0.3 / 86400. Added to 23:59:59 it is lost on the
    // way through the text, and the result is 23:59:59 of the same day, not midnight of the next.
    const double fraction = 0.3 / 86400.0;
    const automation::Date date{automation::MakeDate(1999, 7, 1, 23, 59, 59).serial + fraction};
    std::string serr;
    EXPECT_EQ(connect->ConvertUTCGtoDate(connect->ConvertDateToUTCG(date), serr),
              automation::MakeDate(1999, 7, 1, 23, 59, 59));
}

TEST_F(Scenario, ConvertUTCGtoDateReportsThroughTheErrorText) {
    std::string serr;
    // The time has hours and minutes but no third part, so reading the seconds fails. The result
    // is then the default date, and the description goes into serr.
    EXPECT_EQ(connect->ConvertUTCGtoDate("1 Jul 1999 10:20", serr), automation::Date{});
    EXPECT_EQ(serr, "Subscript out of range");
}

// There is no error argument to write to, so the failure has to reach the caller as an exception.
TEST_F(Scenario, ConvertDateToUTCGRaisesForASerialThatIsNoDate) {
    try {
        connect->ConvertDateToUTCG({std::numeric_limits<double>::infinity()});
        // Reached when the call returns normally; without it the test would pass if no error came.
        ADD_FAILURE() << "no error raised";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Description(), "Overflow");
    }
}

// A failure of the application: what each operation returns and writes into its error text.
struct FailureCase {
    const char* name;
    Operation call;
    std::string result;
    std::string serr;  // "old" when it must stay untouched
};

// Takes the description as an argument, so one table covers a refused command and a missing
// command object alike.
std::vector<FailureCase> FailureCases(const std::string& description) {
    // SetTimePeriod and SetEpoch both put this wording before the description. LoadScenario
    // instead adds a blank and the path after it, and the other operations that report pass it on
    // unchanged.
    const std::string time_period = "error setting scenario time period. " + description;
    return {
        {"GetEpoch", kGetEpoch, "", description},
        {"GetDescription",
         [](Connect& c, std::string& serr) {
             return c.GetDescription("S", DescType::DescLong, serr);
         },
         "", description},
        {"SetDescription",
         [](Connect& c, std::string& serr) {
             return c.SetDescription("S", DescType::DescLong, "d", serr);
         },
         "", description},
        {"ConvertDate",
         [](Connect& c, std::string& serr) { return c.ConvertDate("a", "b", "c", serr); }, "",
         description},
        {"GetTimePeriod",
         [](Connect& c, std::string& serr) {
             // Both outputs must keep their old values, since the command fails before there is a
             // reply to read.
             std::string start = "s", stop = "t";
             return Bool(c.GetTimePeriod(start, stop, serr)) + "|" + start + "|" + stop;
         },
         "false|s|t", description},
        {"LoadScenario",
         [](Connect& c, std::string& serr) { return Bool(c.LoadScenario("/x/One.sc", serr)); },
         "false", description + " /x/One.sc"},
        {"SetTimePeriod",
         [](Connect& c, std::string& serr) { return Bool(c.SetTimePeriod("a", "b", serr)); },
         "false", time_period},
        {"SetEpoch", [](Connect& c, std::string& serr) { return Bool(c.SetEpoch("a", serr)); },
         "false", time_period},
        {"AnimateValues",
         [](Connect& c, std::string& serr) { return Bool(c.AnimateValues("a", "b", 1, 2, serr)); },
         "false", description},
        // silent ones: no error argument at all
        {"GetAnimTime", [](Connect& c, std::string&) { return c.GetAnimTime(); }, "", "old"},
        {"Animate",
         [](Connect& c, std::string&) { return Bool(c.Animate(AnimateOptions::AnimatePause)); },
         "false", "old"},
        {"ExecuteCommand",
         [](Connect& c, std::string&) { return Bool(c.ExecuteCommand("GetEpoch *")); }, "false",
         "old"},
    };
}

void ExpectFailures(Connect& connect, const std::string& description) {
    for (const FailureCase& c : FailureCases(description)) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, so "old" afterwards means that this operation wrote nothing, and
        // a text left by the row before cannot count.
        std::string serr = "old";
        EXPECT_EQ(c.call(connect, serr), c.result);
        EXPECT_EQ(serr, c.serr);
    }
}

TEST_F(Scenario, ARejectedCommandFollowsTheErrorConvention) {
    // The pattern matches any command, so the rows need no scripting of their own.
    script->RejectPattern(".*", kRejected);
    ExpectFailures(*connect, kRejected);
}

// Uses TEST and not the fixture, because the fixture would bind a command object. The same table
// must hold with just the description changed.
TEST(UnboundConnect, EveryCommandFailsWithTheMissingCommandObject) {
    Connect connect;
    ExpectFailures(connect, kNotSet);
}

TEST_F(Scenario, AReplyWithoutElementZeroIsAFailureToo) {
    // the double answers unmatched commands with no lines
    std::string serr;
    // The command itself succeeds, so this failure comes from reading the first line. GetEpoch
    // reports it in serr, while GetAnimTime, having no error argument, just returns an empty text.
    EXPECT_EQ(connect->GetEpoch(serr), "");
    EXPECT_EQ(serr, "Subscript out of range");
    EXPECT_EQ(connect->GetAnimTime(), "");
}

TEST_F(Scenario, GetTimePeriodWithoutACommaKeepsTheStartItRead) {
    script->Answer("GetTimePeriod */Ship/S1", {" \"1 Jul 1999 00:00:00.00\" "});
    std::string start, stop = "unchanged", serr;
    // The start is stored before the second part is looked up. The call therefore returns false
    // with start already changed and stop untouched, so callers cannot rely on both keeping their
    // values after a failure.
    EXPECT_FALSE(connect->GetTimePeriod(start, stop, serr, "*/Ship/S1"));
    EXPECT_EQ(start, "\"1 Jul 1999 00:00:00.00\"");
    EXPECT_EQ(stop, "unchanged");
    EXPECT_EQ(serr, "Subscript out of range");

    // an empty line has no comma either: its field 0 is the empty start
    script->Answer("GetTimePeriod */Ship/S2", {""});
    // Set to "old" to show that start is overwritten with an empty text, and not merely left
    // empty.
    start = "old";
    EXPECT_FALSE(connect->GetTimePeriod(start, stop, serr, "*/Ship/S2"));
    EXPECT_EQ(start, "");
    EXPECT_EQ(stop, "unchanged");
}

// These two have no error argument and, unlike GetAnimTime, do not swallow the failure, so callers
// must be ready to catch automation::Error.
TEST_F(Scenario, GetScenPathAndGetDefaultDirRaiseTheirFailures) {
    struct Case {
        std::function<void()> call;
        std::string description;
    };
    script->Reject("GetScenPath */", kRejected);
    // The first two calls use the fixture's connection: one meets the rejection above, the other
    // an unscripted command that yields no lines. The last two build their own Connect, which has
    // no command object.
    const std::vector<Case> cases = {
        {[&] { connect->GetScenPath(); }, kRejected},
        {[&] { connect->GetDefaultDir(); }, "Subscript out of range"},  // empty reply
        {[] { Connect().GetScenPath("One"); }, kNotSet},
        {[] { Connect().GetDefaultDir(); }, kNotSet},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Names the case, since the loop would otherwise not show which call returned without
            // raising.
            ADD_FAILURE() << "no error raised for " << c.description;
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.Description(), c.description);
        }
    }
}

}  // namespace
}  // namespace telvane
