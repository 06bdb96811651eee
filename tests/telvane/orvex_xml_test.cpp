// The XML report writer: the document it builds, the text it returns, the file it saves,
// and its failures.
#include "telvane/orvex_xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "automation/automation.h"

namespace telvane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Drives the report writer through CreateXMLReport and checks two results together: the returned
// text and the error string passed by reference. Lines turns literals into the collection the
// writer reads, and ReadFile fetches a saved report for comparison with the returned text. On
// success the error string must keep the value it came in with; on failure the return is empty and
// the string holds the reason. Tests that touch the disk work in a folder that the fixture creates
// on demand and removes afterwards.
std::shared_ptr<automation::Collection> Lines(std::initializer_list<const char*> items) {
    auto collection = std::make_shared<automation::Collection>();
    for (const char* item : items) collection->Add(automation::Variant(item));
    return collection;
}

// Binary mode keeps line endings untranslated, so a saved report can be compared byte for byte. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ReportWriter : public ::testing::Test {
  protected:
    // Also runs for tests that never called Dir(); remove_all accepts a path that does not exist.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Creates the folder on first use and may be called again within a test, since
    // create_directories accepts an existing folder.
    std::filesystem::path Dir() {
        std::filesystem::create_directories(dir_);
        return dir_;
    }

    OrvexXML writer;
    // A marker, not a real message: finding it unchanged after a call proves that success does not
    // write to the error string, not even to clear it.
    std::string serr = "as passed";

  private:
    // The test name in the path keeps the tests of this fixture out of each other's folders.
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() /
        ("orvex_xml_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(ReportWriter, DeclarationAndAnEmptyRootWithoutATemplate) {
    EXPECT_EQ(writer.CreateXMLReport("Position", Lines({}), serr),
              "<?xml version=\"1.0\"?>\n<Position />\n");
    EXPECT_EQ(serr, "as passed");
}

TEST_F(ReportWriter, TheStyleSheetInstructionStandsBetweenDeclarationAndRoot) {
    // The file comes before the template in the argument list, so an empty file name is passed to
    // get a style sheet without saving.
    EXPECT_EQ(writer.CreateXMLReport("Position", Lines({}), serr, "", "report.xsl"),
              "<?xml version=\"1.0\"?>\n"
              "<?xml-stylesheet type= 'text/xsl' href='report.xsl'?>\n"
              "<Position />\n");
}

TEST_F(ReportWriter, EachItemBecomesALineInOrder) {
    EXPECT_EQ(
        writer.CreateXMLReport("Position", Lines({"Time,Lat,Lon", "1 Jul 1999, 1 < 2 & 3"}), serr),
        "<?xml version=\"1.0\"?>\n"
        "<Position>\n"
        "  <Line>Time,Lat,Lon</Line>\n"
        "  <Line>1 Jul 1999, 1 &lt; 2 &amp; 3</Line>\n"
        "</Position>\n");
    EXPECT_EQ(serr, "as passed");
}

TEST_F(ReportWriter, NumbersAmongTheItemsAreWrittenAsNumberText) {
    auto items = std::make_shared<automation::Collection>();
    items->Add(automation::Variant(12.5));
    items->Add(automation::Variant(int16_t{3}));
    EXPECT_THAT(writer.CreateXMLReport("R", items, serr),
                HasSubstr("<Line>12.5</Line>\n  <Line>3</Line>"));
}

TEST_F(ReportWriter, SavesTheSameTextWhenAFileIsGivenOverwritingIt) {
    const std::filesystem::path file = Dir() / "report.xml";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the writer runs. Being longer than the report, it would leave a tail behind if the
    // file were merely written over from the start.
    std::ofstream(file) << "an older and much longer content than the report will have";
    const std::string text =
        writer.CreateXMLReport("Access", Lines({"a", "b"}), serr, file.string(), "r.xsl");
    EXPECT_THAT(text, StartsWith("<?xml version=\"1.0\"?>\n<?xml-stylesheet"));
    EXPECT_EQ(ReadFile(file), text);
    EXPECT_EQ(serr, "as passed");
}

TEST_F(ReportWriter, AFailureToSaveFollowsTheErrorConvention) {
    // The "missing" folder is never created, so the save fails after a valid report was requested.
    const std::filesystem::path file = Dir() / "missing" / "report.xml";
    EXPECT_EQ(writer.CreateXMLReport("Access", Lines({"a"}), serr, file.string()), "");
    EXPECT_EQ(serr, "No such file or directory: " + file.string());
}

TEST_F(ReportWriter, InvalidReportNamesFailWithTheModelsDescription) {
    // A space, an empty name, a leading digit and a markup character each break the rules for an
    // element name.
    for (const char* name : {"A B", "", "1st", "a<b"}) {
        serr = "as passed";
        EXPECT_EQ(writer.CreateXMLReport(name, Lines({"a"}), serr), "") << name;
        EXPECT_THAT(serr, StartsWith(std::string("Invalid XML element name '") + name + "'"));
    }
}

TEST_F(ReportWriter, OtherFailures) {
    EXPECT_EQ(writer.CreateXMLReport("R", nullptr, serr), "");
    EXPECT_EQ(serr, "Object variable or With block variable not set");

    auto items = Lines({"a"});
    // an item whose text is its default member, which wants an index
    items->Add(automation::Variant(Lines({})));
    // The first item is valid, yet nothing of it is returned: one bad item fails the whole report.
    EXPECT_EQ(writer.CreateXMLReport("R", items, serr), "");
    EXPECT_EQ(serr, "Argument not optional");

    // "?>" ends a processing instruction, so the rest of this template would be read as markup of
    // its own.
    EXPECT_EQ(writer.CreateXMLReport("R", Lines({}), serr, "", "a.xsl?><evil/><?x"), "");
    EXPECT_THAT(serr, HasSubstr("may not contain '?>'"));
}

TEST_F(ReportWriter, ControlCharactersXMLCannotHoldAreRefused) {
    // Tab, carriage return and line feed are allowed in XML, so item 1 passes and the error names
    // item 2, counting from 1.
    auto items = Lines({"a\tb\r\n"});
    // The explicit length 4 keeps the final NUL; built from the pointer alone, the string would
    // stop at "end".
    items->Add(automation::Variant(std::string("end\0", 4)));
    EXPECT_EQ(writer.CreateXMLReport("R", items, serr), "");
    EXPECT_EQ(serr, "Report item 2 holds the control character 0, which XML cannot hold");

    EXPECT_EQ(writer.CreateXMLReport("R", Lines({"page\f"}), serr), "");
    EXPECT_EQ(serr, "Report item 1 holds the control character 12, which XML cannot hold");

    EXPECT_EQ(writer.CreateXMLReport("R", Lines({}), serr, "", "a\x01.xsl"), "");
    EXPECT_EQ(serr,
              "The style-sheet template holds the control character 1, which XML cannot hold");

    serr = "as passed";
    EXPECT_THAT(writer.CreateXMLReport("R", Lines({"a\tb"}), serr), HasSubstr("<Line>a\tb</Line>"));
    EXPECT_EQ(serr, "as passed");
}

TEST_F(ReportWriter, TextThatIsNotUtf8OrHoldsNoncharactersIsRefused) {
    // Each row pairs an item with the wording expected for it. A broken sequence is named by its
    // first byte, so the cut E2 82 reports 0xE2. EF BF BE is well-formed UTF-8 but decodes to
    // U+FFFE, so it is named as a character instead.
    const struct {
        const char* item;
        const char* held;
    } cases[] = {
        {"caf\xe9", "the non-UTF-8 byte 0xE9"},
        {"\xc0\xaf", "the non-UTF-8 byte 0xC0"},      // overlong '/'
        {"\xed\xa0\x80", "the non-UTF-8 byte 0xED"},  // a surrogate
        {"cut \xe2\x82", "the non-UTF-8 byte 0xE2"},
        {"\xef\xbf\xbe", "the noncharacter U+FFFE"},
        {"a\xef\xbf\xbf", "the noncharacter U+FFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writer.CreateXMLReport("R", Lines({"fine", c.item}), serr), "") << c.held;
        EXPECT_EQ(serr, std::string("Report item 2 holds ") + c.held + ", which XML cannot hold");
    }
    // The name is reported for its byte, not as an invalid element name.
    EXPECT_EQ(writer.CreateXMLReport("R\xff", Lines({}), serr), "");
    EXPECT_EQ(serr, "The report name holds the non-UTF-8 byte 0xFF, which XML cannot hold");

    serr = "as passed";
    // U+FFFD lies just below the two refused noncharacters, and the last character takes four
    // bytes. Both must come out as the same bytes, not as character references.
    const std::string accepted =
        "caf\xc3\xa9 \xef\xbf\xbd \xf0\x9f\x9a\x80";  // é, U+FFFD, a rocket
    EXPECT_THAT(writer.CreateXMLReport("R", Lines({accepted.c_str()}), serr),
                HasSubstr("<Line>" + accepted + "</Line>"));
    EXPECT_EQ(serr, "as passed");
}

TEST_F(ReportWriter, AFolderAtTheFileIsRefusedWithTheReason) {
    const std::filesystem::path folder = Dir() / "report.xml";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(writer.CreateXMLReport("Access", Lines({"a"}), serr, folder.string()), "");
    EXPECT_EQ(serr, "Is a directory: " + folder.string());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // The folder itself is the one entry, so the failed save left no other file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), {}), 1);
}

// Run on a small full tmpfs (tm_add_full_disk_test).
TEST(ReportWriterOnAFullDisk, ThePreviousReportStaysWholeAndTheReasonIsNamed) {
    const char* disk = std::getenv("TM_FULL_DISK_DIR");
    if (!disk) GTEST_SKIP() << "needs TM_FULL_DISK_DIR (tm_add_full_disk_test)";
    const std::string file = (std::filesystem::path(disk) / "report.xml").string();
    OrvexXML writer;
    std::string serr;
    const std::string previous = writer.CreateXMLReport("Access", Lines({"small"}), serr, file);
    ASSERT_FALSE(previous.empty()) << serr;
    auto many = std::make_shared<automation::Collection>();
    // Each item takes 43 bytes as an indented line, about 860,000 in all, so the disk must have
    // less than that free for the save to fail.
    for (int i = 0; i < 20000; ++i) many->Add(automation::Variant("a line of the larger report"));
    EXPECT_EQ(writer.CreateXMLReport("Access", many, serr, file), "");
    EXPECT_EQ(serr, "No space left on device: " + file);
    EXPECT_EQ(ReadFile(file), previous);
    // Counts entries on the whole disk, which must therefore hold nothing else when the test
    // starts.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 1);
}

TEST_F(ReportWriter, ASecondReportReplacesTheFirst) {
    writer.CreateXMLReport("First", Lines({"a"}), serr);
    // The same writer is used again: neither the root "First" nor its line may carry over.
    EXPECT_EQ(writer.CreateXMLReport("Second", Lines({}), serr),
              "<?xml version=\"1.0\"?>\n<Second />\n");
}

TEST_F(ReportWriter, ShipAndMissileOperationsDoNothing) {
    const std::filesystem::path file = Dir() / "ships.xml";
    EXPECT_TRUE(writer.SaveShipsXML(file.string()).IsEmpty());
    EXPECT_TRUE(writer.SaveMissilesXML(file.string()).IsEmpty());
    EXPECT_TRUE(writer.LoadShipsXML(file.string(), true).IsEmpty());
    EXPECT_TRUE(writer.LoadMissilesXML(file.string(), false).IsEmpty());
    // Dir() made the folder, so a save that did write would have succeeded and left this file.
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace telvane
