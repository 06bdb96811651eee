/*
 * Checks how a command's text is cut into words and how those words are then read as typed
 * arguments. A command goes through CommandLine::Read, and an Arguments cursor started at a chosen
 * word takes the rest one after another, so the calls in a test must follow the order of the
 * words. Text or arguments that cannot be read are expected to throw InputError with a message
 * giving the reason.
 */
#include "commands/command_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvex {
namespace {

using ::testing::HasSubstr;

std::vector<std::string> Words(std::string_view command) {
    const CommandLine line = CommandLine::Read(command);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < line.Count(); ++i) words.push_back(line[i].text);
    return words;
}

TEST(CommandReader, CutsAtBlanksAndKeepsQuotedWordsWhole) {
    EXPECT_EQ(Words("SetTimePeriod */ \"1 Jan 2027 00:00:00.00\"  \"2 Jan 2027 00:00:00.00\"\r\n"),
              (std::vector<std::string>{"SetTimePeriod", "*/", "1 Jan 2027 00:00:00.00",
                                        "2 Jan 2027 00:00:00.00"}));
    EXPECT_EQ(Words("Addwaypoint */Aircraft/A DetVelFromTime 1 2 3 \"\""),
              (std::vector<std::string>{"Addwaypoint", "*/Aircraft/A", "DetVelFromTime", "1", "2",
                                        "3", ""}));
    // Words count from 0, so word 3 is the first "two"; the double blank inside is kept and the
    // blank at the end is dropped.
    EXPECT_EQ(CommandLine::Read("SetDescription * Long  two  words ").RawFrom(3), "two  words");
}

TEST(CommandReader, RefusesWhatItCannotReadWithTheReason) {
    const struct {
        std::string command;
        const char* says;
    } rows[] = {
        {"", "empty"},
        {"   \t ", "empty"},
        {"SetEpoch */ \"1 Jan 2027", "not closed"},
        {"SetEpoch */ ab\"c\"", "quote inside"},
        {"SetEpoch */ \"a\"b", "blank must follow"},
        {std::string("New / */Ship A\x01"), "control character"},
        {std::string(kMaxCommandLength + 1, 'x'), "longer than"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command.substr(0, 40));
        try {
            CommandLine::Read(row.command);
            ADD_FAILURE() << "read";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(row.says));
        }
    }
}

TEST(CommandReader, ReadsTimesQuotedOrAsFourBareWords) {
    const CommandLine line = CommandLine::Read(
        "GetReport */Ship/S \"LLA Position\" 1 Jan 2027 00:00:00.00 \"1 jan 2027 00:10:00.50\" 30");
    // Words 0 to 2 are the command, the path and the quoted report name, so reading starts at the
    // bare "1" of the date.
    Arguments args(line, 3);
    EXPECT_TRUE(args.NextIsTime());
    EXPECT_EQ(args.Time("from"), UtcFromCalendar(2027, 1, 1));
    EXPECT_EQ(args.Time("to"), UtcFromCalendar(2027, 1, 1, 0, 10, 0.5));
    // The lone 30 left over could begin a day, but no month, year and clock follow it.
    EXPECT_FALSE(args.NextIsTime());
    EXPECT_EQ(args.Number("step"), 30);
    args.End();
}

TEST(CommandReader, KeywordsAndChoicesIgnoreLetterCaseAndNumbersReadWhole) {
    const CommandLine line = CommandLine::Read("point */Sensor/S fixed AZEL 1.5e1 -2 x 0x10");
    Arguments args(line, 2);
    args.Keyword("Fixed");
    EXPECT_EQ(args.Choice("frame", {"AzEl", "Quaternion"}), 0u);
    EXPECT_EQ(args.Number("az"), 15);
    EXPECT_EQ(args.Number("el"), -2);
    try {
        args.Number("next");
        ADD_FAILURE();
    } catch (const InputError& e) {
        // The number in the message is the word's index with the command word as 0: "x" is word 6.
        EXPECT_STREQ(e.what(), "argument 6 (next): 'x' is not a number");
    }
    EXPECT_FALSE(ReadNumber("0x10"));
    EXPECT_FALSE(ReadNumber("1.5.2"));
    EXPECT_FALSE(ReadNumber("inf"));
    EXPECT_FALSE(ReadNumber(""));
    EXPECT_EQ(ReadNumber("+2.5"), 2.5);
}

}  // namespace
}  // namespace orvex
