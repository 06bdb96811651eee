#pragma once
// A Telvane connection bound to an engine application of its own, with a scratch folder for
// the files a test writes and reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "automation/automation.h"
#include "orvex/application.h"
#include "telvane/connect.h"

namespace integration {

// An element set of our own, a station-like orbit.
inline constexpr char kStation[] =
    "STATION-1\n"
    "1 90001U 27001A   27001.00000000  .00012000  00000-0  21000-3 0  9999\n"
    "2 90001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1007\n";

inline std::string WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path) << text;
    return path.string();
}

class EngineSession : public ::testing::Test {
  protected:
    void SetUp() override {
        connect->SetOrvexRef(automation::Variant(app), serr);
        ASSERT_EQ(serr, "");
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        dir = std::filesystem::temp_directory_path() /
              ("orvex-" + std::string(unit.current_test_info()->test_suite_name()) + "-" +
               std::to_string(unit.random_seed()) + "-" + unit.current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    bool Send(const std::string& command) { return connect->ExecuteCommand(command); }
    // The engine's whole state as its scenario file holds it.
    std::string Saved() {
        const std::string file = (dir / "state.json").string();
        EXPECT_TRUE(Send("Save / * \"" + file + "\""));
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The description of a command the engine refuses, or "accepted".
    std::string Refusal(const std::string& command) {
        try {
            automation::CallMethod(automation::GetProperty(app, "CommandObject").ToObject(),
                                   "ExecuteCommand", command);
            return "accepted";
        } catch (const automation::Error& e) {
            return e.Description();
        }
    }

    automation::ObjectRef app = automation::CreateObject("Orvex.Application");
    std::shared_ptr<telvane::Connect> connect = std::make_shared<telvane::Connect>();
    std::filesystem::path dir;
    std::string serr;
};

}  // namespace integration
