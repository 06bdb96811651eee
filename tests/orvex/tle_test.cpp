// The element set reader: names, fields, checksums, the catalogue filter, refusals with
// file and line, bounds.
#include "propagators/tle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvex {
namespace {

// Each line is 69 characters, its last the checksum. The tests spoil copies by index, and index i
// is column i + 1, so index 68 is the checksum column.
constexpr const char* kIss1 =
    "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
constexpr const char* kIss2 =
    "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";
// Its two-digit year 00 is read as 2000. The tests put no name line before this pair where they
// need a set that takes its name from the catalogue number.
constexpr const char* kTeme1 =
    "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753";
constexpr const char* kTeme2 =
    "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667";

// Every line gets its "\n", the last one too; a text without a final line end has to be put
// together by hand.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// Writes the checksum digit (column 69) a line needs.
std::string WithChecksum(std::string line) {
    // Digits count their value, a minus counts 1 and everything else counts 0. The line must
    // already have at least 69 characters, since column 69 is overwritten and not appended. For
    // kIss2 the first 68 columns sum to 197, which gives 7.
    int sum = 0;
    for (size_t i = 0; i < 68; ++i) {
        if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
        if (line[i] == '-') ++sum;
    }
    line[68] = static_cast<char>('0' + sum % 10);
    return line;
}

// Gives the refusal's message, or "(accepted)" when the text is read. An exception of another type
// is not caught here and fails the test that called.
std::string ErrorOf(const std::string& text, const TleReadOptions& options = {}) {
    try {
        ReadTleText(text, "sats.tle", options);
    } catch (const InputError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Several fields have implied parts: "-11606-4" is -0.11606e-4, "0006703" is 0.0006703, and
// "15.72125391563537" holds the mean motion 15.72125391, the revolution number 56353 and the
// checksum 7 with no blank between them.
TEST(TleReader, ReadsTheFieldsOfASet) {
    const auto sets = ReadTleText(Lines({"ISS (ZARYA)", kIss1, kIss2}), "iss.tle");
    ASSERT_EQ(sets.size(), 1u);
    const ElementSet& s = sets[0];
    // The blank and both parentheses each become an underscore.
    EXPECT_EQ(s.name, "ISS__ZARYA_");
    EXPECT_EQ(s.catalog_number, 25544);
    EXPECT_EQ(s.classification, 'U');
    EXPECT_EQ(s.international_designator, "98067A");
    EXPECT_EQ(s.epoch_year, 2008);
    EXPECT_DOUBLE_EQ(s.epoch_day, 264.51782528);
    // Day 1 is 1 January, so day 264 of the leap year 2008 is 20 September; the fraction of the
    // day is added as seconds.
    EXPECT_NEAR(s.epoch, UtcFromCalendar(2008, 9, 20) + 0.51782528 * 86400.0, 1e-6);
    EXPECT_DOUBLE_EQ(s.mean_motion_dot, -0.00002182);
    EXPECT_DOUBLE_EQ(s.mean_motion_ddot, 0.0);
    EXPECT_DOUBLE_EQ(s.bstar, -0.11606e-4);
    EXPECT_DOUBLE_EQ(s.inclination_deg, 51.6416);
    EXPECT_DOUBLE_EQ(s.raan_deg, 247.4627);
    EXPECT_DOUBLE_EQ(s.eccentricity, 0.0006703);
    EXPECT_DOUBLE_EQ(s.arg_perigee_deg, 130.5360);
    EXPECT_DOUBLE_EQ(s.mean_anomaly_deg, 325.0288);
    EXPECT_DOUBLE_EQ(s.mean_motion_rev_per_day, 15.72125391);
    // The line ends in "2927": element number 292, then checksum 7.
    EXPECT_EQ(s.element_number, 292);
    EXPECT_EQ(s.revolution_number, 56353);
    EXPECT_EQ(s.line1, kIss1);
    EXPECT_EQ(s.line2, kIss2);
}

// One text mixes CRLF and LF, a blank line between sets, trailing blanks, and names with and
// without the "0 " prefix. The ISS pair occurs twice under different names and both are kept, so
// sets are not merged by catalogue number.
TEST(TleReader, NamesTwoAndThreeLineSetsInOneFile) {
    const std::string alpha1 =
        WithChecksum("1 A0001U 20001A   20001.50000000  .00000000  00000+0  00000+0 0  9990");
    const std::string alpha2 =
        WithChecksum("2 A0001  97.0000  10.0000 0010000  90.0000 270.0000 15.00000000    10");
    const std::string text = "0 STARLINK-1007\r\n" + std::string(kIss1) + "\r\n" + kIss2 +
                             "\r\n\n" + kTeme1 + "   \n" + kTeme2 + "\n" + "  Odd/name [x]*é  \n" +
                             kIss1 + "\n" + kIss2 + "\n" + alpha1 + "\n" +
                             alpha2;  // no line end at the end
    const auto sets = ReadTleText(text, "mixed.tle");
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].name, "STARLINK-1007");
    EXPECT_EQ(sets[0].line1, kIss1);  // CR and trailing blanks are not part of the line
    EXPECT_EQ(sets[1].name, "tle-00005");
    EXPECT_EQ(sets[1].catalog_number, 5);
    EXPECT_EQ(sets[1].epoch_year, 2000);
    // The outer blanks are trimmed and each remaining odd byte becomes an underscore. The "é" is
    // two bytes in UTF-8, so "]*é" gives four of them.
    EXPECT_EQ(sets[2].name, "Odd_name__x____");
    EXPECT_EQ(sets[3].name, "tle-A0001");
    // A leading letter stands for ten thousands from 10 upwards: A0001 is 10 * 10000 + 1.
    EXPECT_EQ(sets[3].catalog_number, 100001);
}

// The filter drops sets without refusing the file. A number that no set carries gives an empty
// result and no error.
TEST(TleReader, CatalogueFilterKeepsTheListedSets) {
    const std::string text = Lines({"ISS", kIss1, kIss2, kTeme1, kTeme2});
    TleReadOptions options;
    options.catalog_numbers = {5};
    auto sets = ReadTleText(text, "f.tle", options);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].catalog_number, 5);
    options.catalog_numbers = {25544, 5};
    EXPECT_EQ(ReadTleText(text, "f.tle", options).size(), 2u);
    options.catalog_numbers = {42};
    EXPECT_TRUE(ReadTleText(text, "f.tle", options).empty());
}

TEST(TleReader, EmptyAndBlankFilesHoldNoSets) {
    EXPECT_TRUE(ReadTleText("", "empty.tle").empty());
    EXPECT_TRUE(ReadTleText("\n  \r\n\t\n", "blank.tle").empty());
}

TEST(TleReader, ChecksumRefusalNamesFileAndLine) {
    std::string bad2 = kIss2;
    bad2[68] = '0';  // the line's digits sum to 7 modulo 10
    EXPECT_EQ(ErrorOf(Lines({"ISS", kIss1, bad2})), "sats.tle:3: checksum is 0, expected 7");
    TleReadOptions lax;
    lax.check_checksums = false;
    EXPECT_EQ(ErrorOf(Lines({"ISS", kIss1, bad2}), lax), "(accepted)");
}

TEST(TleReader, MalformedInputsAreRefusedWithFileAndLine) {
    std::string short1 = kIss1;
    short1.pop_back();
    std::string other2 = kIss2;
    // The spoiled copies from here on get a fresh checksum, so that the fault under test is the
    // only one in the line.
    other2.replace(2, 5, "25545");
    other2 = WithChecksum(other2);
    std::string letter_in_inclination = kIss2;
    letter_in_inclination[10] = 'x';
    letter_in_inclination = WithChecksum(letter_in_inclination);
    std::string bad_bstar = kIss1;
    bad_bstar.replace(53, 8, "-1160x-4");
    bad_bstar = WithChecksum(bad_bstar);
    std::string bad_day = kIss1;
    // 2008 has 366 days, so 367 is the first day past its end.
    bad_day.replace(20, 12, "367.00000000");
    bad_day = WithChecksum(bad_day);
    std::string no_blank = kIss1;
    no_blank[17] = '7';
    no_blank = WithChecksum(no_blank);
    std::string zero_motion = kIss2;
    zero_motion.replace(52, 11, " 0.00000000");
    zero_motion = WithChecksum(zero_motion);
    const struct {
        std::string text;
        // Only the beginning of the message; whatever the reader adds after it is not compared.
        std::string error;
    } cases[] = {
        {Lines({"ISS", kIss1}), "sats.tle:2: line 1 without its line 2 (end of file)"},
        {Lines({kIss1, "ISS", kIss2}), "sats.tle:1: line 1 is not followed by its line 2"},
        {Lines({kIss2}), "sats.tle:1: line 2 without a line 1 before it"},
        {Lines({"ISS", "ISS again", kIss1, kIss2}), "sats.tle:1: name line \"ISS\" is not"},
        {Lines({kIss1, kIss2, "TRAILING NAME"}), "sats.tle:3: name line \"TRAILING_NAME\""},
        {Lines({short1, kIss2}), "sats.tle:1: line 1 must be 69 characters long, found 68"},
        {Lines({kIss1, other2}), "sats.tle:2: catalogue number \"25545\" differs"},
        {Lines({kIss1, letter_in_inclination}), "sats.tle:2: inclination \" 5x.6416\""},
        {Lines({"X", bad_bstar, kIss2}), "sats.tle:2: drag term \"-1160x-4\""},
        {Lines({bad_day, kIss2}), "sats.tle:1: epoch day \"367.00000000\" is not a day of 2008"},
        {Lines({no_blank, kIss2}), "sats.tle:1: column 18 must be a blank"},
        {Lines({kIss1, zero_motion}), "sats.tle:2: mean motion \"0.00000000\" is not positive"},
        {Lines({"X", std::string(300, 'a')}), "sats.tle:2: line is 300 characters long"},
        {std::string("A\0B\n", 4), "sats.tle:1: line holds a NUL character"},
    };
    // Finding the expected text at position 0 makes this a "starts with" check. The NUL case
    // passes its length explicitly, because a string built from the bare literal would end at the
    // NUL.
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.text);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwanted: " << c.error;
    }
}

// The sample is 4 + 70 + 70 = 144 bytes, so a bound of 100 refuses it both from a file and from
// memory.
TEST(TleReader, FileSizeBoundAndFileReading) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "orvex_tle_test_sets.tle";
    {
        // The stream closes at the end of this block, which puts the text on disk before it is
        // read.
        std::ofstream out(path);
        out << Lines({"ISS", kIss1, kIss2});
    }
    EXPECT_EQ(ReadTleFile(path.string()).at(0).name, "ISS");
    TleReadOptions tight;
    tight.max_file_bytes = 100;
    EXPECT_THROW(ReadTleFile(path.string(), tight), InputError);
    EXPECT_THROW(ReadTleText(Lines({"ISS", kIss1, kIss2}), "t", tight), InputError);
    // The same path is then read once more to see the refusal of a file that cannot be opened.
    std::filesystem::remove(path);
    try {
        ReadTleFile(path.string());
        ADD_FAILURE() << "missing file read";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find(path.string() + ": cannot open"), std::string::npos);
    }
}

}  // namespace
}  // namespace orvex
