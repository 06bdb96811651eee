#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "automation/automation.h"

namespace automation {
namespace {

namespace fs = std::filesystem;

// A scratch working directory holding copies of the planted library at the paths that
// class names would load relative to it; the library leaves `marker` when it is loaded.
class PlantedWorkingDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        scratch_ = fs::path(::testing::TempDir()) / "registry_planted";
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        fs::current_path(scratch_);
        marker_ = scratch_ / "planted-library-loaded";
        setenv("TM_PLANTED_MARKER", marker_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TM_PLANTED_MARKER");
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }
    void Plant(const fs::path& relative) {
        fs::create_directories((scratch_ / relative).parent_path());
        fs::copy_file(AUTOMATION_PLANTED_LIBRARY, scratch_ / relative,
                      fs::copy_options::overwrite_existing);
    }

    fs::path previous_, scratch_, marker_;
};

TEST_F(PlantedWorkingDirectory, RefusesLibraryNamesThatAreNotNamesBeforeLoadingAnything) {
    struct Case {
        std::string prog_id;
        std::string planted;  // where the name would load from, relative to the working folder
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"foo/bar.X", "libfoo/bar.so", "invalid library name 'foo/bar'"},
        {"/x/y.C", "lib/x/y.so", "invalid library name '/x/y'"},
        {"sub/lib.X", "libsub/.so", "invalid library name 'sub/lib'"},
        {"a/../b.C", "liba/.so", "invalid library name 'a/'"},
        {"../a.B", "", "invalid class name"},
        {".X", "", "invalid class name"},
        {std::string("fo\0o.X", 6), "", "invalid library name"},
        {"a b.C", "", "invalid library name 'a b'"},
    };
    for (const Case& c : cases) {
        if (!c.planted.empty()) Plant(c.planted);
        try {
            CreateObject(c.prog_id);
            ADD_FAILURE() << c.prog_id << " created";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), 429) << c.prog_id;
            EXPECT_NE(e.Description().find(c.refusal), std::string::npos)
                << c.prog_id << ": " << e.Description();
        }
        EXPECT_FALSE(fs::remove(marker_)) << c.prog_id << " loaded " << c.planted;
    }
    // The planted copies are what a path would have loaded: dlopen leaves the marker.
    ASSERT_NE(dlopen("./libfoo/bar.so", RTLD_NOW), nullptr) << dlerror();
    EXPECT_TRUE(fs::exists(marker_));
}

TEST(Registry, LibraryNamesOfLettersDigitsUnderscoresAndDashesAreLookedFor) {
    for (std::string name : {"No_Such-Library2.Thing", "a..b.C"}) {
        try {
            CreateObject(name);
            ADD_FAILURE() << name << " created";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), 429);
            EXPECT_EQ(e.Description().find("invalid"), std::string::npos) << e.Description();
        }
    }
}

}  // namespace
}  // namespace automation
