// Save writes the scenario beside its file and renames it over the file: never through a link
// planted beside it, with the reason of a failure, whole when several save one path at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "application/engine.h"
#include "automation/error.h"
#include "model/scenario.h"
#include "storage/scenario_file.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test works in a folder of its own and with an engine that already holds one facility, so
// entries in the folder come from the test or from the save.
class SaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_);
        engine_.Execute("New / */Facility Base");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Turns both outcomes into text that a test can compare. An exception other than
    // automation::Error passes through, and in a thread that would end the whole program.
    static std::string Save(Engine& engine, const fs::path& file) {
        try {
            engine.Execute("Save / * \"" + file.string() + "\"");
            return "saved";
        } catch (const automation::Error& e) {
            return e.Description();
        }
    }
    // The bytes of one opening of the file, while others may rename over it.
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The process id and the test's name keep apart the folders of test programs that run at the
    // same time.
    fs::path dir_ = fs::temp_directory_path() /
                    ("orvex-save-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Engine engine_;
};

TEST_F(SaveTest, LinksPlantedAtLikelyTemporaryNamesLeaveTheirTargetUntouched) {
    const fs::path victim = dir_ / "victim", file = dir_ / "scenario.sc";
    std::ofstream(victim) << "precious";
    const std::string pid = std::to_string(::getpid());
    // A save that opened one of these names for writing would follow the link and overwrite the
    // victim. The test can build the names with the process id because the save runs in its own
    // process.
    for (const std::string& suffix :
         std::vector<std::string>{".part" + pid, ".part", ".tmp", ".tmp-" + pid, "~"})
        fs::create_symlink(victim, file.string() + suffix);
    ASSERT_EQ(Save(engine_, file), "saved");
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_EQ(Read(file), ScenarioToText(engine_.TheScenario()));
}

TEST_F(SaveTest, AFolderAtTheFileIsRefusedWithTheRealReason) {
    const fs::path folder = dir_ / "scenario.sc";
    fs::create_directory(folder);
    const std::string refusal = Save(engine_, folder);
    EXPECT_THAT(refusal, HasSubstr(folder.string() + ": cannot be written: Is a directory"));
    // "Success" is the system's text for error number 0, which a message shows when the number is
    // read after it was lost.
    EXPECT_THAT(refusal, Not(HasSubstr("Success")));
    EXPECT_TRUE(fs::is_empty(folder));
    // The one entry is the folder itself, so the refused save left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

TEST_F(SaveTest, TwoEnginesSavingOnePathAtOnceAlwaysLeaveAWholeScenario) {
    const fs::path file = dir_ / "shared.sc";
    constexpr int kSaves = 300;
    // The threads share nothing but the file: each has its own engine and its own list of
    // failures, read after the joins, so no lock is needed.
    auto saver = [&file](const char* object, std::vector<std::string>& failures) {
        Engine engine;
        engine.Execute(std::string("New / */Facility ") + object);
        for (int i = 0; i < kSaves; ++i) {
            const std::string result = Save(engine, file);
            if (result != "saved") failures.push_back(result);
            try {
                // The text may be the other engine's save, which is fine as long as it is whole.
                // Half a file would throw here.
                ScenarioFromText(Read(file), file.string());
            } catch (const std::exception& e) {
                failures.push_back(e.what());
            }
        }
    };
    std::vector<std::string> first_failures, second_failures;
    std::thread first(saver, "First", std::ref(first_failures));
    std::thread second(saver, "Second", std::ref(second_failures));
    first.join();
    second.join();
    EXPECT_THAT(first_failures, ::testing::IsEmpty());
    EXPECT_THAT(second_failures, ::testing::IsEmpty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

}  // namespace
}  // namespace orvex
