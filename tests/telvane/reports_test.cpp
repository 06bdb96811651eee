// Positions, motion values and named reports against the application double: the exact
// commands, the reply elements and fields read, and the failure rules.
#include "telvane/reports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "collection_items.h"
#include "fixture.h"
#include "telvane/connect.h"

namespace telvane {
namespace {

using automation::Collection;
using automation::Date;
using automation::MakeDate;
using automation::Variant;
using orvexsim::Lines;
using testing::Keyed;
using testing::KeyedTexts;
using testing::kNoElement;
using testing::kNotANumber;
using testing::Strings;
using testing::Texts;

// The double attaches this text to a rejected command, and the tests compare serr with the same
// constant, so they check that the description arrives word for word.
constexpr char kRejected[] = "Object not found";

using Reports = testing::BoundConnect;

// --- Position and GetVehicleAltitude

const Strings kPositionKeys = {"lat",  "lon",  "alt",  "laterate", "lonrate", "altrate",
                               "ecf1", "ecf2", "ecf3", "ecf4",     "ecf5",    "ecf6",
                               "eci1", "eci2", "eci3", "eci4",     "eci5",    "eci6"};

// The record expected for these field texts, keyed in order.
Keyed Record(const Strings& fields) {
    // Takes at most 18 fields, the length of kPositionKeys, because the index is not checked. A
    // shorter list yields a shorter record, which is how the truncated replies are described.
    Keyed record;
    for (std::size_t i = 0; i < fields.size(); ++i)
        record.emplace_back(kPositionKeys[i], fields[i]);
    return record;
}

// Numbers(3) gives "1.5", "2.5", "3.5". The value therefore tells its position: the third key,
// alt, must hold "3.5", so a value stored under the wrong key shows up at once.
Strings Numbers(int count) {
    Strings numbers;
    for (int i = 1; i <= count; ++i) numbers.push_back(std::to_string(i) + ".5");
    return numbers;
}

// Puts one blank between fields, the separator that Position splits at. The blank is left out
// while the text is still empty, so empty fields at the front would leave no trace; the cases that
// need blank fields spell out their reply instead.
std::string Join(const Strings& fields) {
    std::string joined;
    for (const std::string& f : fields) joined += (joined.empty() ? "" : " ") + f;
    return joined;
}

// Six fields are enough for success, and so are eighteen; fields beyond the eighteenth are
// dropped. Any other length in the table fails with kNoElement but keeps the fields read so far:
// "1 2 3" still gives lat, lon and alt, and ten fields still give ten entries.
TEST_F(Reports, PositionReadsSixOrEighteenFieldsUnderFixedKeys) {
    struct Case {
        std::string reply;
        Keyed record;
        std::string serr;
    };
    const std::vector<Case> cases = {
        {Join(Numbers(6)), Record(Numbers(6)), ""},
        {Join(Numbers(18)), Record(Numbers(18)), ""},
        {Join(Numbers(20)), Record(Numbers(18)), ""},
        // two blanks in a row shift every later value to the next key
        {"1  2 3 4 5", Record({"1", "", "2", "3", "4", "5"}), ""},
        {"1 2 3", Record({"1", "2", "3"}), kNoElement},
        {Join(Numbers(10)), Record(Numbers(10)), kNoElement},
        {"", {}, kNoElement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Starts the fixture afresh, as the check of Commands() below expects a log that holds
        // this case's command alone.
        SetUp();
        // The second element is there to show that the record is built from element 0 alone.
        script->Answer("Position */Ship/S1", {c.reply, "ignored"});
        std::string serr;
        EXPECT_EQ(KeyedTexts(connect->Position("*/Ship/S1", serr)), c.record);
        EXPECT_EQ(serr, c.serr);
        EXPECT_EQ(Commands(), Strings{"Position */Ship/S1"});
    }
}

TEST_F(Reports, PositionQuotesAGivenTimeAsOneArgument) {
    script->Answer("Position */Ship/S1 \"1 Jul 1999 12:00:00.00\"", {Join(Numbers(6))});
    std::string serr;
    const auto record = connect->Position("*/Ship/S1", serr, "1 Jul 1999 12:00:00.00");
    EXPECT_EQ(serr, "");
    // Numbers(6) makes the third field "3.5" and the fourth "4.5". Item finds a key whatever its
    // case, but the spelling has to match: the fourth key is "laterate", so "LateRate" is found
    // and "LatRate" raises an error.
    EXPECT_EQ(record->Item("alt").ToText(), "3.5");
    EXPECT_EQ(record->Item("ALT").ToText(), "3.5");
    EXPECT_EQ(record->Item("LateRate").ToText(), "4.5");
    EXPECT_THROW(record->Item("LatRate"), automation::Error);
}

TEST_F(Reports, PositionReportsARejectedCommand) {
    script->Reject("Position x", kRejected);
    std::string serr = "old";
    // Count() is called on the result directly, so a rejected command has to yield an empty
    // collection and not a null one. The "old" text must be replaced by the description.
    EXPECT_EQ(connect->Position("x", serr)->Count(), 0);
    EXPECT_EQ(serr, kRejected);
}

// Altitude is the third field of the Position reply, 12.5 in the good cases. When Position itself
// fails, as with "1 2", its error text reaches the caller's serr along with the zero.
TEST_F(Reports, GetVehicleAltitudeReadsTheAltItemAndIsZeroOnAnyFailure) {
    struct Case {
        std::function<void(orvexsim::Script&)> arrange;
        double altitude;
        std::string serr;
    };
    const std::vector<Case> cases = {
        {[](orvexsim::Script& s) { s.Answer("Position p", {"1 2 12.5 4 5 6"}); }, 12.5, ""},
        {[](orvexsim::Script& s) { s.Answer("Position p \"t 1\"", {"1 2 12.5 4 5 6"}); }, 12.5, ""},
        {[](orvexsim::Script& s) { s.Reject("Position p", kRejected); }, 0.0, kRejected},
        {[](orvexsim::Script& s) { s.Answer("Position p", {"1 2"}); }, 0.0, kNoElement},
        // the text is no number: the operation's own failure is written nowhere
        {[](orvexsim::Script& s) { s.Answer("Position p", {"1 2 high 4 5 6"}); }, 0.0, ""},
    };
    // Runs parallel to cases by index: the second entry supplies the time that the second case
    // expects as a quoted argument. An empty time sends the command without one. A case added
    // above needs an entry here too.
    const Strings times = {"", "t 1", "", "", ""};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SetUp();
        cases[i].arrange(*script);
        std::string serr;
        EXPECT_EQ(connect->GetVehicleAltitude("p", times[i], serr), cases[i].altitude) << i;
        EXPECT_EQ(serr, cases[i].serr) << i;
    }
}

// --- GetACInstruments and GetVelocity

constexpr char kInstruments[] =
    "GetReport */Aircraft/A1 ACInstruments 1 Jul 1999 00:00:00.00 1 Jul 1999 00:00:00.00 1";

// The starting values are negative and differ from one another, so that an output which was not
// written can be told from one that was, and from the others.
struct Instruments {
    double alt = -1, vel = -2, yaw = -3, pitch = -4, roll = -5;
    int16_t heading = -6;
};

// Passes one time, while the expected command carries it twice, as start and as stop, followed by
// a step of 1. The outputs go by reference in the order altitude, heading, velocity, yaw, pitch,
// roll, which is not the order of the reply's fields.
Variant ReadInstruments(Connect& c, Instruments& v, std::string& serr) {
    return c.GetACInstruments("*/Aircraft/A1", "1 Jul 1999 00:00:00.00", v.alt, v.heading, v.vel,
                              v.yaw, v.pitch, v.roll, serr);
}

TEST_F(Reports, GetACInstrumentsReadsElementTwoIntoTheOutputsAndNeverYaw) {
    script->Answer(kInstruments, {"header", "units", "t,89.5,x,y,250.5,1,2.5,-3", "ignored"});
    Instruments v;
    std::string serr;
    EXPECT_TRUE(ReadInstruments(*connect, v, serr).IsEmpty());
    // Counting the fields of "t,89.5,x,y,250.5,1,2.5,-3" from 0, the heading is field 1, velocity
    // 4, altitude 5, pitch 6 and roll 7. The heading 89.5 is rounded to 90, and the altitude 1 is
    // multiplied by 3280.839895.
    EXPECT_EQ(v.heading, 90);
    EXPECT_EQ(v.alt, 3280.839895);
    EXPECT_EQ(v.vel, 250.5);
    EXPECT_EQ(v.pitch, 2.5);
    EXPECT_EQ(v.roll, -3);
    EXPECT_EQ(v.yaw, -3);
    EXPECT_EQ(serr, "");
    EXPECT_EQ(Commands(), Strings{kInstruments});

    script->Answer(kInstruments, {"h", "u", "t,90.5,x,y,0,0,0,0"});
    ReadInstruments(*connect, v, serr);
    EXPECT_EQ(v.heading, 90);  // halves go to the even neighbour
}

// The table fixes the order of the writes: heading first, then altitude, then the rest. With
// "t,45,x,y,1,high,1,1" the heading becomes 45 and the altitude fails; the velocity in field 4 is
// a valid number, yet v.vel keeps -2 because its turn has not come.
TEST_F(Reports, GetACInstrumentsFailuresSayNoDataAndKeepTheValuesNotYetWritten) {
    struct Case {
        const char* name;
        Lines reply;
        // True when the failure comes after the heading was stored. A heading of 40000 does not
        // count as written, since the output is an int16_t and ends at 32767.
        bool heading_written;
    };
    for (const Case& c : {Case{"two elements", {"h", "u"}, false},
                          Case{"heading no number", {"h", "u", "t,north,x,y,1,1,1,1"}, false},
                          Case{"heading beyond 16 bits", {"h", "u", "t,40000,x,y,1,1,1,1"}, false},
                          Case{"altitude no number", {"h", "u", "t,45,x,y,1,high,1,1"}, true},
                          Case{"too few fields", {"h", "u", "t,45"}, true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        script->Answer(kInstruments, c.reply);
        Instruments v;
        std::string serr = "old";
        EXPECT_TRUE(ReadInstruments(*connect, v, serr).IsEmpty());
        EXPECT_EQ(serr, "No Data");
        EXPECT_EQ(v.heading, c.heading_written ? 45 : -6);
        EXPECT_EQ(v.alt, -1);
        EXPECT_EQ(v.vel, -2);
        EXPECT_EQ(v.pitch, -4);
        EXPECT_EQ(v.roll, -5);
    }
    SetUp();
    // A rejected command is reported as "No Data" as well; the application's own description does
    // not reach serr here, unlike in Position.
    script->Reject(kInstruments, kRejected);
    Instruments v;
    std::string serr;
    ReadInstruments(*connect, v, serr);
    EXPECT_EQ(serr, "No Data");
}

TEST_F(Reports, GetVelocityReadsFieldZeroOfElementOne) {
    // The single time passed in appears as both start and stop, with a step of 1, just as for the
    // instruments.
    const std::string command =
        "GetReport */Ship/S1 VEL 2 Jan 2000 00:00:00.00 2 Jan 2000 00:00:00.00 1";
    script->Answer(command, {"header", "7.25,knots"});
    double vel = -1;
    std::string serr;
    EXPECT_TRUE(connect->GetVelocity("*/Ship/S1", "2 Jan 2000 00:00:00.00", vel, serr).IsEmpty());
    EXPECT_EQ(vel, 7.25);
    EXPECT_EQ(serr, "");
    EXPECT_EQ(Commands(), Strings{command});

    // Three ways to have no usable number: no element 1, an empty element 1, and a first field
    // that is text. vel is set back to -1 each time, so the check shows that a failure leaves the
    // output as it was.
    for (const Lines& reply : {Lines{"header"}, Lines{"header", ""}, Lines{"header", "fast,1"}}) {
        script->Answer(command, reply);
        vel = -1;
        serr.clear();
        connect->GetVelocity("*/Ship/S1", "2 Jan 2000 00:00:00.00", vel, serr);
        EXPECT_EQ(vel, -1);
        EXPECT_EQ(serr, "No Data");
    }
}

// --- GetReport, GetReportString, GetMoCapReport

const Date k1999 = MakeDate(1999, 7, 1);
// Has a time of day, so that the expected command shows hours, minutes and seconds with leading
// zeros: 03:04:05.00, while the day 2 has none.
const Date k2000 = MakeDate(2000, 1, 2, 3, 4, 5);
constexpr char kPlain[] = "GetReport */Satellite/S1 \"LLA Position\"";
const std::string kSpan = std::string(kPlain) + " 1 Jul 1999 00:00:00.00 2 Jan 2000 03:04:05.00";
// An end left out is a Date with serial 0, which automation dates count as 30 Dec 1899. With a
// start given, that date is sent as it is.
const std::string kOpenSpan =
    std::string(kPlain) + " 1 Jul 1999 00:00:00.00 30 Dec 1899 00:00:00.00";

// The start alone decides: an end without a start is dropped and the plain command goes out. No
// reply is scripted here, and a reply without lines is no failure for these operations, so serr
// stays empty.
TEST_F(Reports, ReportCommandsSendATimeSpanOnlyWhenTheStartIsGiven) {
    struct Case {
        Date from, to;
        std::string command;
    };
    for (const Case& c : {Case{{}, {}, kPlain}, Case{{}, k2000, kPlain}, Case{k1999, k2000, kSpan},
                          Case{k1999, {}, kOpenSpan}}) {
        SetUp();
        std::string serr;
        connect->GetReport("*/Satellite/S1", "LLA Position", true, serr, c.from, c.to);
        connect->GetReportString("*/Satellite/S1", "LLA Position", true, serr, c.from, c.to);
        connect->GetReportXML("*/Satellite/S1", "LLAPosition", serr, c.from, c.to);
        std::string mocap = c.command;
        // The 14 characters replaced include both quotes, because GetMoCapReport sends the report
        // name bare. The XML variant below replaces just the 12 inside them, because GetReportXML
        // keeps the quotes.
        mocap.replace(mocap.find("\"LLA Position\""), 14, "MoCap");
        connect->GetMoCapReport("*/Satellite/S1", "MoCap", true, serr, c.from, c.to);
        std::string xml = c.command;
        xml.replace(xml.find("LLA Position"), 12, "LLAPosition");
        // The log must list the commands in the order of the four calls above: list, string, XML,
        // motion values.
        EXPECT_EQ(Commands(), (Strings{c.command, c.command, xml, mocap}));
        EXPECT_EQ(serr, "");
    }
}

// Both dates are given, and the start alone would normally bring a time span into the command. The
// object passed last takes the place of that span and is appended after the report name.
TEST_F(Reports, GetReportStringWithToObjectSendsNoDates) {
    std::string serr;
    connect->GetReportString("*/Satellite/S1", "LLA Position", false, serr, k1999, k2000,
                             "*/Facility/F1");
    EXPECT_EQ(Commands(), Strings{std::string(kPlain) + " */Facility/F1"});
}

TEST_F(Reports, ReportLinesWithAndWithoutHeader) {
    struct Case {
        Lines reply;
        bool header;
        Strings lines;
        std::string text;
    };
    // The text is built by putting a blank before and "\r\n" after the line, then trimming both
    // ends. "H", "L1", "L2" first become " H\r\n L1\r\n L2\r\n" and then "H\r\n L1\r\n L2", which
    // is why the blank survives in front of the later lines.
    const std::vector<Case> cases = {
        {{"H", "L1", "L2"}, true, {"H", "L1", "L2"}, "H\r\n L1\r\n L2"},
        {{"H", "L1", "L2"}, false, {"L1", "L2"}, "L1\r\n L2"},
        {{"H"}, false, {}, ""},
        {{}, true, {}, ""},
        // white space and empty lines at the end vanish from the text, never from the lines
        {{"H", "  L1 ", "\t", ""}, false, {"  L1 ", "\t", ""}, "L1"},
    };
    for (const Case& c : cases) {
        SetUp();
        script->Answer(kPlain, c.reply);
        std::string serr;
        EXPECT_EQ(Texts(connect->GetReport("*/Satellite/S1", "LLA Position", c.header, serr)),
                  c.lines);
        EXPECT_EQ(connect->GetReportString("*/Satellite/S1", "LLA Position", c.header, serr),
                  c.text);
        EXPECT_EQ(serr, "");
    }
}

// The factor is 1000: "1.5,2,0.25" becomes "1500,2000,250", and "1E-3" becomes "1". Fields four to
// six are copied as text, so letters pass, and a seventh is dropped. The header argument makes no
// difference; element 0 is skipped both times.
TEST_F(Reports, MoCapLinesScaleTheFirstThreeFieldsAndDropTheRest) {
    script->Answer("GetReport */Satellite/S1 MoCap",
                   {"x,y,z,a,b,c", "1.5,2,0.25,10,20,30", "-1,0,1E-3,a,b,c,extra"});
    for (bool header : {true, false}) {
        std::string serr;
        EXPECT_EQ(Texts(connect->GetMoCapReport("*/Satellite/S1", "MoCap", header, serr)),
                  (Strings{"1500,2000,250,10,20,30", "-1000,0,1,a,b,c"}));
        EXPECT_EQ(serr, "");
    }
}

// Lines before the bad one are kept and the good line after it is not read. Five fields fail for
// the missing sixth, while "two" fails because it has to be multiplied.
TEST_F(Reports, MoCapStopsAtALineItCannotRead) {
    for (const auto& [bad, description] :
         {std::pair<std::string, std::string>{"1,2,3,4,5", kNoElement},
          std::pair<std::string, std::string>{"1,two,3,4,5,6", kNotANumber}}) {
        script->Answer("GetReport p M", {"h", "1,1,1,a,b,c", bad, "2,2,2,a,b,c"});
        std::string serr;
        EXPECT_EQ(Texts(connect->GetMoCapReport("p", "M", false, serr)),
                  Strings{"1000,1000,1000,a,b,c"});
        EXPECT_EQ(serr, description);
    }
}

TEST_F(Reports, ReportFailuresGoIntoSerr) {
    script->Reject(kPlain, kRejected);
    std::string serr;
    EXPECT_EQ(connect->GetReport("*/Satellite/S1", "LLA Position", true, serr)->Count(), 0);
    EXPECT_EQ(serr, kRejected);
    // Emptied before the next call, as otherwise the text left by the previous failure would
    // satisfy the check.
    serr.clear();
    EXPECT_EQ(connect->GetReportString("*/Satellite/S1", "LLA Position", true, serr), "");
    EXPECT_EQ(serr, kRejected);
    script->Reject("GetReport */Satellite/S1 MoCap", kRejected);
    serr.clear();
    EXPECT_EQ(connect->GetMoCapReport("*/Satellite/S1", "MoCap", true, serr)->Count(), 0);
    EXPECT_EQ(serr, kRejected);

    script->Answer("GetReport p \"r\"", {"H", "L1"});
    // The command succeeds and has lines, but asking the result set for its Count fails. No line
    // can be read without it, so the list is empty and serr takes that member's description.
    script->FailMember("Count", "no count");
    serr.clear();
    EXPECT_EQ(connect->GetReport("p", "r", true, serr)->Count(), 0);
    EXPECT_EQ(serr, "no count");
}

// A command object answering through the double's rules with result sets reached only by
// name, whose Count may claim more lines than they have.
class LateBoundChannel : public automation::Object {
  public:
    // Shares the script with the fixture, so answers added after the channel was bound still take
    // effect, and commands sent through it follow the same rules.
    LateBoundChannel(std::shared_ptr<orvexsim::Script> script, int32_t extra)
        : double_(std::make_shared<orvexsim::CommandDouble>(std::move(script))), extra_(extra) {}
    automation::ObjectRef ExecuteCommand(const std::string& command) {
        // The reply is wrapped, not copied: the wrapper holds the inner result set and asks it
        // anew for each Count or Item.
        return std::make_shared<NamedResultSet>(
            automation::CallMethod(double_, "ExecuteCommand", command).ToObject(), extra_);
    }
    const automation::MemberTableBase* Members() const override {
        // One table serves all instances. It is static because the caller receives a pointer to
        // it, which must stay valid after the return.
        static const auto table = automation::MemberTable<LateBoundChannel>().Method(
            "ExecuteCommand", &LateBoundChannel::ExecuteCommand, 1);
        return &table;
    }

  private:
    class NamedResultSet : public automation::Object {
      public:
        NamedResultSet(automation::ObjectRef inner, int32_t extra)
            : inner_(std::move(inner)), extra_(extra) {}
        // With extra 1 and a reply of three lines this gives 4, so a reader counting from 0 goes
        // on to index 3. Item passes that index to the inner set, which has no such element and
        // fails.
        int32_t Count() { return automation::GetProperty(inner_, "Count").ToInt32() + extra_; }
        std::string Item(int32_t i) { return automation::GetProperty(inner_, "Item", i).ToText(); }
        const automation::MemberTableBase* Members() const override {
            static const auto table = automation::MemberTable<NamedResultSet>()
                                          .Get("Count", &NamedResultSet::Count)
                                          .Get("Item", &NamedResultSet::Item, 1)
                                          .Default("Item");
            return &table;
        }

      private:
        automation::ObjectRef inner_;
        int32_t extra_;
    };
    automation::ObjectRef double_;
    int32_t extra_;
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper alone; the
// calling test goes on.
void BindLateBound(Connect& c, const std::shared_ptr<orvexsim::Script>& script, int32_t extra) {
    Variant channel(automation::ObjectRef(std::make_shared<LateBoundChannel>(script, extra)));
    std::string serr;
    ASSERT_TRUE(c.LoadXControl(channel, serr)) << serr;
}

TEST_F(Reports, ResultSetsReachedOnlyByNameReadTheSame) {
    script->Answer(kPlain, {"H", "L1", "L2"});
    std::string serr;
    // Read through the fixture's own command object before the channel is replaced, this serves as
    // the yardstick for the second reading.
    const Strings direct = Texts(connect->GetReport("*/Satellite/S1", "LLA Position", true, serr));
    BindLateBound(*connect, script, 0);
    EXPECT_EQ(Texts(connect->GetReport("*/Satellite/S1", "LLA Position", true, serr)), direct);
    EXPECT_EQ(serr, "");
}

TEST_F(Reports, AReplyShortOfItsCountKeepsWhatWasRead) {
    // The channel claims one line more than the reply has, so reading fails after the last real
    // line.
    BindLateBound(*connect, script, 1);
    script->Answer(kPlain, {"H", "L1 ", "L2"});
    std::string serr;
    // The blank after "L1" stays, since lines are handed over untrimmed even when the reading
    // breaks off.
    EXPECT_EQ(Texts(connect->GetReport("*/Satellite/S1", "LLA Position", false, serr)),
              (Strings{"L1 ", "L2"}));
    EXPECT_EQ(serr, kNoElement);
    serr.clear();
    // the text as far as it was built, before its trims
    EXPECT_EQ(connect->GetReportString("*/Satellite/S1", "LLA Position", false, serr),
              " L1 \r\n L2\r\n");
    EXPECT_EQ(serr, kNoElement);
}

// --- GetReportXML

TEST_F(Reports, GetReportXMLHandsTheReportWithItsHeaderToTheWriter) {
    script->Answer("GetReport */Satellite/S1 \"Position\"", {"Time Lat", "1 2"});
    // Rebuilds the list that GetReport would give with its header, so that calling the writer
    // directly yields the expected text.
    auto lines = std::make_shared<Collection>();
    lines->Add(Variant("Time Lat"));
    lines->Add(Variant("1 2"));
    std::string expected_serr = "as passed";
    const std::string expected = OrvexXML().CreateXMLReport("Position", lines, expected_serr);

    std::string serr = "as passed";
    EXPECT_EQ(connect->GetReportXML("*/Satellite/S1", "Position", serr), expected);
    // Comparing two results of the same writer would also succeed if both were empty, so this
    // makes sure that the header line is really in the XML.
    EXPECT_NE(expected.find("<Line>Time Lat</Line>"), std::string::npos);
    EXPECT_EQ(serr, "as passed");
}

TEST_F(Reports, GetReportXMLGoesOnToTheWriterAfterAFailedReport) {
    script->Reject("GetReport */Satellite/S1 \"Position\"", kRejected);
    std::string empty_serr;
    // After the failed report the writer still runs, with an empty list, and the caller gets its
    // XML instead of an empty string. The rejection stays in serr, as the writer does not
    // overwrite it.
    const std::string expected =
        OrvexXML().CreateXMLReport("Position", std::make_shared<Collection>(), empty_serr);
    std::string serr;
    EXPECT_EQ(connect->GetReportXML("*/Satellite/S1", "Position", serr), expected);
    EXPECT_EQ(serr, kRejected);
}

}  // namespace
}  // namespace telvane
