// The engine's limits and refusals: element set files and great-arc files beyond their
// limits, epochs at the ends of the accepted span, refusal texts of huge arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine_session.h"

namespace {

using integration::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// The modulo-10 checksum in column 69 of a data line.
std::string WithChecksum(std::string line) {
    int sum = 0;
    for (std::size_t i = 0; i < 68; ++i) {
        if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
        if (line[i] == '-') ++sum;
    }
    line[68] = static_cast<char>('0' + sum % 10);
    return line;
}

// `count` three-line sets named S0, S1, ...; the last with `last_motion` revolutions a day.
std::string ElementSets(int count, const std::string& last_motion = "15.50000000") {
    const std::string line1 =
        WithChecksum("1 90001U 27001A   27001.00000000  .00012000  00000-0  21000-3 0  9990");
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string motion = i + 1 == count ? last_motion : "15.50000000";
        text += "S" + std::to_string(i) + "\n" + line1 + "\n" +
                WithChecksum("2 90001  51.6400 120.0000 0005000  80.0000 280.1000 " + motion +
                             "  1000") +
                "\n";
    }
    return text;
}

class Limits : public integration::EngineSession {};

TEST_F(Limits, AConstellationBeyondItsLimitIsRefusedBeforeItsSatellitesAreBuilt) {
    // The last set cannot be propagated: the limit must refuse the file before that is found.
    const std::string file = WriteFile(dir / "many.tle", ElementSets(100001, "20.00000000"));
    EXPECT_THAT(Refusal("TLEFileLoad */ \"" + file + "\" PROPOn 60 CNOn Big MERGEOff"),
                HasSubstr("TLEFileLoad: a constellation holds at most 100000 objects"));
    EXPECT_EQ(connect->AllInstanceNames(serr), "");
}

TEST_F(Limits, AConstellationFilledToItsLimitKeepsEachMemberOnce) {
    const std::string file = WriteFile(dir / "full.tle", ElementSets(100000));
    ASSERT_EQ(Refusal("TLEFileLoad */ \"" + file + "\" PROPOn 60 CNOn Full MERGEOff"), "accepted");
    // The same sets again join nothing new; one more set would pass the limit.
    EXPECT_EQ(Refusal("TLEFileLoad */ \"" + file + "\" PROPOn 60 CNOn Full MERGEOn"), "accepted");
    const std::string one = WriteFile(dir / "one.tle", "Extra\n" + ElementSets(1).substr(3));
    EXPECT_THAT(Refusal("TLEFileLoad */ \"" + one + "\" PROPOn 60 CNOn Full MERGEOff"),
                HasSubstr("a constellation holds at most 100000 objects"));
    EXPECT_EQ(Refusal("New / */Satellite Extra"), "accepted");  // Extra was not made
}

TEST_F(Limits, AGreatArcFileBeyondTheRouteLimitIsRefusedWhereTheLimitIsPassed) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += std::to_string(i % 80) + " 10 1 0.2\n";
    text += "1 2 3 4\nnot a waypoint\n";
    const std::string file = WriteFile(dir / "long.ga", text);
    ASSERT_EQ(Refusal("New / */Aircraft A1"), "accepted");
    EXPECT_THAT(Refusal("SetStateGreatArc */Aircraft/A1 \"" + file + "\""),
                HasSubstr("long.ga:100001: more than 100,000 waypoints"));
}

// SetEpoch takes what GetEpoch answers, at both ends of the years the engine accepts.
TEST_F(Limits, EpochsAtBothEndsRoundTripThroughGetEpoch) {
    const struct {
        const char* set;
        const char* answer;  // empty: refused
    } cases[] = {
        {"1 Jan 1900 00:00:00.00", "1 Jan 1900 00:00:00.00"},
        {"1 Jan 1900 00:00:00.004", "1 Jan 1900 00:00:00.00"},
        {"31 Dec 2200 23:59:59.994", "31 Dec 2200 23:59:59.99"},
        {"31 Dec 2200 23:59:59.999", ""},
        {"31 Dec 1899 23:59:59.999", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const std::string before = Saved();
        const std::string refusal = Refusal("SetEpoch */ \"" + std::string(c.set) + "\"");
        if (*c.answer == 0) {
            EXPECT_THAT(refusal, HasSubstr("not a UTCG date \"" + std::string(c.set)));
            EXPECT_EQ(Saved(), before);
            continue;
        }
        ASSERT_EQ(refusal, "accepted");
        const std::string epoch = connect->GetEpoch(serr);
        ASSERT_EQ(serr, "");
        EXPECT_EQ(epoch, c.answer);
        EXPECT_EQ(Refusal("SetEpoch */ \"" + epoch + "\""), "accepted");
        EXPECT_EQ(Refusal("Animate Scenario/* SetTime \"" + epoch + "\""), "accepted");
    }
}

// A refusal echoes a long argument cut short, whatever the command; a path is cut with "…".
TEST_F(Limits, RefusalsCutLongArgumentsShort) {
    const std::string huge(512 * 1024, 'x');
    const std::string commands[] = {
        "SetEpoch */ \"" + huge + "\"",
        "New / */Facility " + huge,
        "Position */Satellite/" + huge,
        "TLEFileLoad */ \"/no/such/" + huge + "\" PROPOn 60 CNOff C MERGEOff",
        "GetReport */Facility/F \"" + huge + " style\"",
        huge,
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command.substr(0, 40));
        const std::string refusal = Refusal(command);
        EXPECT_NE(refusal, "accepted");
        EXPECT_LE(refusal.size(), 1100u) << refusal.substr(0, 200);
        EXPECT_THAT(refusal, Not(HasSubstr(std::string(300, 'x'))));
    }
    EXPECT_THAT(Refusal("Position */Satellite/" + huge),
                HasSubstr("no object */Satellite/" + std::string(200, 'x')));
    EXPECT_THAT(Refusal("Position */Satellite/" + huge), HasSubstr("x\u2026 in the scenario"));
}

}  // namespace
