// Callers confined to a data folder (automation::CallerScope): every command that opens a
// file refuses a name that leaves the folder and changes nothing; names within it work there;
// local callers open what they name, as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "automation/caller.h"
#include "base/files.h"
#include "base/types.h"
#include "engine_test_support.h"
#include "model/scenario.h"
#include "storage/scenario_file.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kTle =
    "ISS\n"
    "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927\n"
    "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537\n";

// A command that opens a file: its text with {} for the file's name, and the extension the
// command takes.
struct FileCommand {
    // The name is used in failure traces, and the text must hold one {} for WithFile to fill.
    std::string_view name, text, extension;
};
// The objects named here (Base, its sensor Eye, Sat and Plane) are made in SetUp, so a refusal can
// be put down to the file name and not to a missing object. A new command that opens a file needs
// a row here to be covered, and its extension gets a victim file and a link from SetUp.
constexpr FileCommand kFileCommands[] = {
    {"Save scenario", "Save / * \"{}\"", ".sc"},
    {"Save object", "Save / */Facility/Base \"{}\"", ".fa"},
    {"Load scenario", "Load / Scenario \"{}\"", ".sc"},
    {"Load object", "Load / */Facility \"{}\"", ".fa"},
    {"TLEFileLoad", "TLEFileLoad */ \"{}\" PROPOn 60 CNOff None MERGEOff", ".tle"},
    {"SetState File", "SetState */Satellite/Sat File \"{}\"", ".oem"},
    {"SetAttitude File", "SetAttitude */Satellite/Sat File \"{}\"", ".aem"},
    {"SetStateGreatArc", "SetStateGreatArc */Aircraft/Plane \"{}\"", ".ga"},
    {"EarthOrientation File", "EarthOrientation * File \"{}\"", ".txt"},
    {"VO SnapFrame", "VO * SnapFrame ToFile \"{}\"", ".png"},
    {"VO Model", "VO */Facility/Base Model On \"{}\"", ".glb"},
    {"Map SnapFrame", "Map */ SnapFrame ToFile \"{}\"", ".png"},
    {"GIS Export", "GIS * Export \"{}\" Point \"*\"", ".shp"},
    {"GIS Pattern", "GIS * Pattern \"{}\" */Facility/Base/Sensor/Eye", ".shp"},
    {"SoftVtr3D File", "SoftVtr3D */ File \"{}\"", ".webm"},
    {"SoftVtr3D Record On File", "SoftVtr3D */ Record On File \"{}\"", ".webm"},
};

// Fills the first {} with the name. A text without {} would make replace throw std::out_of_range.
std::string WithFile(std::string_view text, const std::string& file) {
    std::string command(text);
    return command.replace(command.find("{}"), 2, file);
}

// Reads in binary so that the bytes compare exactly; a file that cannot be opened gives an empty
// string, which differs from "precious".
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fresh tree with a data folder and an outside folder side by side. The data
// folder holds one link that leaves it (out_link), one that stays within it (in_link), and for
// each extension a file_link to a victim file outside. A write that follows such a link shows up
// as a changed victim.
class ConfineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(data_ / "sub");
        fs::create_directories(outside_);
        fs::create_directory_symlink(outside_, data_ / "out_link");
        fs::create_directory_symlink(data_ / "sub", data_ / "in_link");
        for (const FileCommand& c : kFileCommands) {
            const std::string victim = "victim" + std::string(c.extension);
            const fs::path link = data_ / ("file_link" + std::string(c.extension));
            // Without this skip the second command with the same extension, such as Save object
            // after Save scenario's .sc row is done and Load scenario comes, would make
            // create_symlink throw because the link exists.
            if (fs::is_symlink(link)) continue;  // commands that share an extension
            std::ofstream(outside_ / victim) << "precious";
            fs::create_symlink(outside_ / victim, link);
        }
        // A real element set outside the folder, for the local caller's TLEFileLoad.
        std::ofstream(outside_ / "iss.tle") << kTle;
        for (const char* command : {"New / */Facility Base", "New / */Facility/Base/Sensor Eye",
                                    "New / */Satellite Sat", "New / */Aircraft Plane"})
            engine_.Execute(command);
    }
    // remove_all deletes links themselves and does not follow them, so the links between the two
    // folders do no harm here.
    void TearDown() override { fs::remove_all(root_); }

    std::string Run(const std::string& command) { return RefusalOf(engine_, command); }
    // This is just the description of a caller; it confines nothing until a CallerScope is made
    // from it.
    automation::CallerInfo Confined() const { return {.confined_to = data_.string()}; }

    // The process id and the test's name keep tests that run at the same time in separate trees.
    // root_ must stay declared before data_ and outside_, whose initializers use it.
    fs::path root_ = fs::temp_directory_path() /
                     ("orvex-confine-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data_ = root_ / "data", outside_ = root_ / "outside";
    Engine engine_;
};

// Crosses each command with each bad name, so a command that skips the check is caught by at least
// one pair, and the trace names the pair.
TEST_F(ConfineTest, EveryFileCommandRefusesANameLeavingTheFolderAndChangesNothing) {
    struct BadName {
        std::string_view what;
        std::string name;  // {} stands for the command's extension
        ::testing::Matcher<std::string> why;
    };
    // The NUL row passes the length 5 (x, NUL, y and the two braces), because the constructor
    // would otherwise stop at the NUL. The empty name has three accepted reasons, since commands
    // word that refusal differently.
    const std::vector<BadName> bad = {
        {"'..'", "../outside/x{}", HasSubstr("leaves the data folder by '..'")},
        {"'..' within", "sub/../../outside/x{}", HasSubstr("leaves the data folder by '..'")},
        {"absolute", (outside_ / "x{}").string(), HasSubstr("lies outside the data folder")},
        {"a link in the middle", "out_link/x{}",
         HasSubstr("outside the data folder through a link")},
        {"an absolute name through a link", (data_ / "out_link" / "x{}").string(),
         HasSubstr("outside the data folder through a link")},
        {"a link at the end", "file_link{}", HasSubstr("outside the data folder through a link")},
        {"a NUL byte", std::string("x\0y{}", 5), HasSubstr("control character")},
        {"empty", "", AnyOf(HasSubstr("empty"), HasSubstr("missing"), HasSubstr("needs its file"))},
    };
    // The state is recorded before the scope begins, so what is compared later is the state the
    // refused commands found.
    const std::string scenario_before = ScenarioToText(engine_.TheScenario());
    const auto outside_before = Listing(outside_), data_before = Listing(data_);
    const automation::CallerScope scope(Confined());
    for (const FileCommand& c : kFileCommands) {
        for (const BadName& b : bad) {
            std::string name = b.name;
            // The empty name has no {} and passes through unchanged; the others get the extension
            // the command takes, so that the folder check and not a wrong extension is what
            // refuses them.
            if (const auto at = name.find("{}"); at != std::string::npos)
                name.replace(at, 2, c.extension);
            SCOPED_TRACE(std::string(c.name) + " with " + std::string(b.what));
            // A command that goes through gives "accepted", which fails both matchers below. For
            // SoftVtr3D the expected start is "SoftVtr", as the digit ends the run of letters.
            const std::string refusal = Run(WithFile(c.text, name));
            // The command word's letters (a command that does not read is named by them).
            EXPECT_THAT(refusal, StartsWith(std::string(c.text.substr(
                                     0, c.text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                 "abcdefghijklmnopqrstuvwxyz")))));
            EXPECT_THAT(refusal, b.why);
            // Compared after each command and not once at the end, so that a change is blamed on
            // the pair that made it.
            EXPECT_EQ(ScenarioToText(engine_.TheScenario()), scenario_before);
        }
    }
    // Listing gives the names directly inside a folder. It would show a new file there, but not a
    // change to the contents of an old one.
    EXPECT_EQ(Listing(outside_), outside_before);
    EXPECT_EQ(Listing(data_), data_before);
    // This covers what the listings cannot: a write through file_link would leave the names as
    // they were and alter the victim's text.
    for (const FileCommand& c : kFileCommands)
        EXPECT_EQ(Read(outside_ / ("victim" + std::string(c.extension))), "precious");
}

TEST_F(ConfineTest, NamesWithinTheFolderWorkThere) {
    std::ofstream(data_ / "good.tle") << kTle;
    // The temporary folder may itself be reached through a link, and the engine stores resolved
    // names, so the expected names are built on the resolved folder.
    const fs::path real = fs::canonical(data_);
    const auto outside_before = Listing(outside_);
    const automation::CallerScope scope(Confined());
    // The order of the rows matters. The first Save makes the good.sc that Load reads, and Load
    // comes before TLEFileLoad and SoftVtr3D because it replaces the scenario in which their
    // results are checked below. The GIS row also shows that a backslash separates folders:
    // sub\places.shp is written as sub/places.shp.
    const struct {
        std::string command;
        fs::path written;  // within the folder; empty: the command reads
    } good[] = {
        {"Save / * \"good.sc\"", "good.sc"},
        {"Save / * \"" + (data_ / "sub" / "absolute.sc").string() + "\"", "sub/absolute.sc"},
        {"Save / */Facility/Base \"in_link/base.fa\"", "sub/base.fa"},
        {"Load / Scenario \"good.sc\"", {}},
        {"TLEFileLoad */ \"good.tle\" PROPOn 60 CNOff None MERGEOff", {}},
        {"Map */ SnapFrame ToFile \"map.png\"", "map.png"},
        {"GIS * Export \"sub\\places.shp\" Point \"*\"", "sub/places.shp"},
        {"SoftVtr3D */ File \"pass.webm\"", {}},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.command);
        EXPECT_EQ(Run(g.command), "accepted");
        // An empty path marks commands with no file to look for, among them SoftVtr3D File, which
        // is checked through the video name it stores.
        if (!g.written.empty()) {
            EXPECT_TRUE(fs::is_regular_file(data_ / g.written));
        }
    }
    const Scenario& s = engine_.TheScenario();
    // absolute.sc was saved after good.sc, but good.sc was loaded later and is the name that
    // stands.
    EXPECT_EQ(s.file, (real / "good.sc").string());
    // The satellite takes its name from the first line of the element set.
    EXPECT_NE(s.Find("*/Satellite/ISS"), nullptr);
    EXPECT_EQ(s.graphics.video_file, (real / "pass.webm").string());
    // The reply is the folder as the caller's scope gave it, not the resolved form used in the
    // stored names above.
    EXPECT_EQ(engine_.Execute("GetDefaultDir /"), Reply{data_.string()});
    EXPECT_EQ(Listing(outside_), outside_before);
}

TEST_F(ConfineTest, LocalCallersOpenTheSameNamesAsBefore) {
    // No CallerScope is made in this test, so its commands run as a local caller's.
    const std::string out = outside_.string(), linked = (data_ / "out_link").string();
    // The first row writes the x.sc that the second loads again through out_link, so these two
    // must stay in this order.
    for (const std::string& command : {
             "Save / * \"" + out + "/x.sc\"",
             "Load / Scenario \"" + linked + "/x.sc\"",
             "Save / */Facility/Base \"" + data_.string() + "/file_link.fa\"",
             "TLEFileLoad */ \"" + out + "/iss.tle\" PROPOn 60 CNOff None MERGEOff",
             "Map */ SnapFrame ToFile \"" + out + "/x.png\"",
             "GIS * Export \"" + out + "/x.shp\" Point \"*\"",
             "SoftVtr3D */ File \"" + out + "/x.webm\"",
         }) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command), "accepted");
    }
    EXPECT_TRUE(fs::is_regular_file(outside_ / "x.sc"));
    EXPECT_TRUE(fs::is_regular_file(outside_ / "x.png"));
    EXPECT_TRUE(fs::is_regular_file(outside_ / "x.shp"));
    // A local caller's name is stored as it was written, without the resolving that a confined
    // caller's name goes through.
    EXPECT_EQ(engine_.TheScenario().graphics.video_file, out + "/x.webm");
    // Save replaces the link at the end with the file, as it always has.
    EXPECT_FALSE(fs::is_symlink(data_ / "file_link.fa"));
    // The link was replaced and not written through, so the file it pointed to keeps its text.
    EXPECT_EQ(Read(outside_ / "victim.fa"), "precious");
}

TEST_F(ConfineTest, OnlyTheThreadInTheScopeIsConfinedUntilTheScopeEnds) {
    const std::string save = "Save / * \"" + (outside_ / "x.sc").string() + "\"";
    {
        // The inner block sets the scope's lifetime: confinement ends at its closing brace, before
        // the last Save.
        const automation::CallerScope scope(Confined());
        EXPECT_THAT(Run(save), HasSubstr("lies outside the data folder"));
        std::string other;
        // The new thread shares the engine but has made no scope of its own, so the same command
        // passes there while this thread is still confined. Joining at once makes it right to read
        // `other` on the next line.
        std::thread([&] { other = Run(save); }).join();
        EXPECT_EQ(other, "accepted");
    }
    // Removes what the other thread wrote, so that the file found at the end must come from the
    // Save after the scope.
    fs::remove(outside_ / "x.sc");
    EXPECT_EQ(Run(save), "accepted");
    EXPECT_TRUE(fs::is_regular_file(outside_ / "x.sc"));
}

TEST_F(ConfineTest, ModelFilesInALoadedFileLieWithinTheFolder) {
    // Writes a scenario file whose facility names the given model, using a separate engine so that
    // engine_ is untouched. The object is copied, changed and put back with Replace. The model
    // files are not created; the names alone decide the outcome here.
    const auto with_model = [&](const std::string& model, const fs::path& file) {
        Engine local;
        local.Execute("New / */Facility Base");
        auto base = std::make_shared<SceneObject>(*local.TheScenario().Require("*/Facility/Base"));
        base->graphics.model_file = model;
        local.TheScenario().Replace(std::move(base));
        local.Execute("Save / * \"" + file.string() + "\"");
    };
    with_model((outside_ / "m.glb").string(), data_ / "outside_model.sc");
    // Loaded before the scope begins, so engine_ already holds a model outside the folder when the
    // confined caller asks for it by VO Model On without a name.
    engine_.Execute("Load / Scenario \"" + (data_ / "outside_model.sc").string() + "\"");
    with_model("sub/m.glb", data_ / "inside_model.sc");
    const automation::CallerScope scope(Confined());
    // Taken after the local load, because both refusals below must leave that loaded scenario in
    // place.
    const std::string before = ScenarioToText(engine_.TheScenario());
    EXPECT_THAT(Run("Load / Scenario \"outside_model.sc\""),
                HasSubstr("lies outside the data folder"));
    // Nor is the model a local caller named read for a confined one.
    EXPECT_THAT(Run("VO */Facility/Base Model On"), HasSubstr("lies outside the data folder"));
    EXPECT_EQ(ScenarioToText(engine_.TheScenario()), before);
    EXPECT_EQ(Run("Load / Scenario \"inside_model.sc\""), "accepted");
    // The file says "sub/m.glb"; the confined load turns it into a full name under the resolved
    // folder.
    EXPECT_EQ(engine_.TheScenario().Require("*/Facility/Base")->graphics.model_file,
              (fs::canonical(data_) / "sub" / "m.glb").string());
}

TEST_F(ConfineTest, ConfinedPathFollowsEveryLinkAndRefusesWhatLeaves) {
    // The target does not exist, so a check that merely asks whether the file is there would miss
    // that writing through the link would create it outside.
    fs::create_symlink(outside_ / "nothing.sc", data_ / "dangling.sc");
    // A relative target counts from the link's own folder. The ".." in it is accepted because the
    // result, sub/inner.sc, stays within.
    fs::create_symlink("sub/../sub/inner.sc", data_ / "relative_link.sc");
    const std::string folder = data_.string(), real = fs::canonical(data_).string();
    // A slash at the end of the folder's name makes no difference, and neither sub/new nor the
    // file has to exist, as a Save may name a new one.
    EXPECT_EQ(ConfinedPath(folder + "/", "sub/new/file.sc"), real + "/sub/new/file.sc");
    EXPECT_EQ(ConfinedPath(folder, "relative_link.sc"), real + "/sub/inner.sc");
    EXPECT_EQ(ConfinedPath(folder, "in_link/x.sc"), real + "/sub/x.sc");
    // data2 begins with the same letters as data, so comparing the names as plain text would take
    // it for a part of the folder. The NUL byte is named as such here, while through a command it
    // is reported as a control character.
    const struct {
        std::string folder, file, why;
    } refused[] = {
        {folder, "dangling.sc", "through a link"},
        {folder, std::string("a\0b", 3), "NUL byte"},
        {folder, "", "empty"},
        {folder, ".", "names the data folder itself"},
        {folder, (root_ / "data2" / "x.sc").string(), "lies outside"},
        {"data", "x.sc", "not an absolute path to a folder"},
        {(root_ / "missing").string(), "x.sc", "not an absolute path to a folder"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        try {
            ConfinedPath(r.folder, r.file);
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr(r.why));
        }
    }
}

TEST_F(ConfineTest, TheDataFolderIsMadePrivateAndSetOnlyByLocalCallers) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv that follows may invalidate the text getenv points to.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    // Asked while the variable points into the test's tree, so that the default folder is made
    // there and not in the user's own data folder.
    const std::string folder = engine_.DataFolder();
    // Restored before the checks, so a failing one does not leave the variable changed for later
    // tests. A variable that was unset is unset again, not left empty.
    old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(folder, (root_ / "xdg" / "orvex").string());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits, leaving read, write and search for the owner and nothing
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Like RefusalOf, but for direct calls on the engine. The explicit std::string gives both
    // returns the same type, which the deduced return type needs.
    const auto refusal = [&](auto call) {
        try {
            call();
            return std::string("accepted");
        } catch (const automation::Error& e) {
            return e.Description();
        }
    };
    EXPECT_THAT(refusal([&] { engine_.SetDataFolder("relative/folder"); }),
                HasSubstr("is not absolute"));
    EXPECT_THAT(refusal([&] { engine_.SetDataFolder(outside_.string() + "/victim.sc"); }),
                HasSubstr("is not a folder"));
    // The slash at the end is dropped, as the next check shows.
    engine_.SetDataFolder(data_.string() + "/");
    EXPECT_EQ(engine_.DataFolder(), data_.string());
    // Once confined, a caller may neither set the folder nor ask for it through these methods.
    const automation::CallerScope scope(Confined());
    EXPECT_THAT(refusal([&] { engine_.DataFolder(); }), HasSubstr("for local callers only"));
    EXPECT_THAT(refusal([&] { engine_.SetDataFolder(outside_.string()); }),
                HasSubstr("for local callers only"));
}

}  // namespace
}  // namespace orvex
