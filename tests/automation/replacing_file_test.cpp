// Whole files written beside their target and renamed over it.
#include "automation/replacing_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace automation {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a match with non-empty text also shows
// that the file exists.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted because directory iteration has no defined order. Links and hidden files are listed too,
// so a leftover temporary shows up whatever its name.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class ReplacingFileTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    // The process id and the test name keep runs side by side out of each other's folder, which
    // TearDown deletes whole.
    fs::path dir_ = fs::temp_directory_path() /
                    ("replacing_file_test_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(ReplacingFileTest, WritesANewFileOrReplacesAnOlderOneAndLeavesNothingElse) {
    const fs::path file = dir_ / "out.txt";
    // The longer text goes first: overwriting it in place without truncation would leave its tail
    // behind "second".
    WriteFileReplacing(file.string(), "first, and the longer of the two");
    EXPECT_EQ(Read(file), "first, and the longer of the two");
    WriteFileReplacing(file.string(), "second");
    EXPECT_EQ(Read(file), "second");
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"out.txt"});
}

TEST_F(ReplacingFileTest, LinksPlantedAtLikelyTemporaryNamesAreNeverFollowed) {
    const fs::path victim = dir_ / "victim";
    Put(victim, "precious");
    const fs::path file = dir_ / "out.txt";
    const std::string pid = std::to_string(::getpid());
    // Five suffixes, each with and without the process id, make ten links. Opening one of them for
    // writing would follow it and change the victim.
    for (const char* suffix : {".part", ".tmp", ".tmp-", "~", ".new"}) {
        fs::create_symlink(victim, file.string() + suffix);
        fs::create_symlink(victim, file.string() + suffix + pid);
    }
    WriteFileReplacing(file.string(), "the new content");
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_EQ(Read(file), "the new content");
    EXPECT_FALSE(fs::is_symlink(file));
    // The victim and out.txt plus the ten links: none of the links was used up or removed, and no
    // temporary was added.
    EXPECT_EQ(Entries(dir_).size(), 2u + 10u);
}

TEST_F(ReplacingFileTest, FailuresNameTheReasonAndLeaveTheTargetAndNoTemporary) {
    // The file inside lets the end of the test check that the refused folder kept its content.
    fs::create_directory(dir_ / "folder");
    Put(dir_ / "folder" / "kept", "kept");
    Put(dir_ / "plain", "plain");
    struct Case {
        fs::path target;
        int error;
        const char* reason;
    } cases[] = {
        {dir_ / "folder", EISDIR, "Is a directory"},
        {dir_ / "missing" / "out.txt", ENOENT, "No such file or directory"},
        {dir_ / "plain" / "out.txt", ENOTDIR, "Not a directory"},
    };
    for (const Case& c : cases) {
        try {
            WriteFileReplacing(c.target.string(), "new");
            ADD_FAILURE() << c.target << ": no error";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.target;
            EXPECT_EQ(std::string(e.what()),
                      c.target.string() + ": cannot be written: " + c.reason);
        }
    }
    // The missing parent folder was not created either; only what the test set up remains.
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_EQ(Entries(dir_ / "folder"), std::vector<std::string>{"kept"});
    EXPECT_EQ(Read(dir_ / "plain"), "plain");
}

TEST_F(ReplacingFileTest, AFileNotCommittedLeavesTheTargetAsItWas) {
    const fs::path file = dir_ / "out.txt";
    Put(file, "old");
    {
        ReplacingFile staged(file.string());
        staged.Write("new");
        // Closing finishes the writing but does not rename; without a commit the target must stay
        // "old".
        staged.Close();
        ReplacingFile moved(std::move(staged));
        // The target and the temporary: the move neither deleted the temporary nor made a second
        // one. Leaving the block destroys both objects, and the temporary goes with them.
        EXPECT_EQ(Entries(dir_).size(), 2u);
    }
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"out.txt"});
}

TEST_F(ReplacingFileTest, ANameAtTheLongestStillGetsATemporaryBesideIt) {
    // 255 bytes is the usual limit for one name on Linux, so a temporary named by appending to the
    // target's name would be refused as too long.
    const fs::path file = dir_ / std::string(255, 'n');
    WriteFileReplacing(file.string(), "long");
    EXPECT_EQ(Read(file), "long");
    EXPECT_EQ(Entries(dir_).size(), 1u);
}

// Run on a small full tmpfs (tm_add_full_disk_test).
TEST(ReplacingFileOnAFullDisk, ThePreviousFileStaysWholeAndTheReasonIsNamed) {
    const char* disk = std::getenv("TM_FULL_DISK_DIR");
    if (!disk) GTEST_SKIP() << "needs TM_FULL_DISK_DIR (tm_add_full_disk_test)";
    const fs::path file = fs::path(disk) / "out.txt";
    // The disk must have room for these 16 KiB but not for a further 1 MiB beside them. It must
    // also start without other entries, since the last check expects out.txt alone.
    const std::string previous(16 * 1024, 'p');
    WriteFileReplacing(file.string(), previous);
    try {
        WriteFileReplacing(file.string(), std::string(1024 * 1024, 'n'));
        FAIL() << "the disk did not fill";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSPC);
        EXPECT_EQ(std::string(e.what()),
                  file.string() + ": cannot be written: No space left on device");
    }
    EXPECT_EQ(Read(file), previous);
    EXPECT_EQ(Entries(disk), std::vector<std::string>{"out.txt"});
}

}  // namespace
}  // namespace automation
