// One application called from several threads, a long command interrupted from another
// thread, and one deep-space propagator shared by threads. scripts/tsan.sh runs these under
// ThreadSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "automation/automation.h"
#include "orvex/application.h"
#include "propagators/sgp4.h"
#include "propagators/tle.h"

namespace {

using automation::ObjectRef;
using ::testing::HasSubstr;

// The reply lines of a command, or its refusal's description as the only line.
std::vector<std::string> Reply(const ObjectRef& commands, const std::string& command) {
    try {
        const ObjectRef result =
            automation::CallMethod(commands, "ExecuteCommand", command).ToObject();
        std::vector<std::string> lines;
        const int count = automation::GetProperty(result, "Count").ToInt32();
        for (int i = 0; i < count; ++i)
            lines.push_back(automation::GetProperty(result, "Item", i).ToText());
        return lines;
    } catch (const automation::Error& e) {
        return {"refused: " + e.Description()};
    }
}

// Mesa's llvmpipe rasterizes on threads of its own that synchronise in ways ThreadSanitizer
// cannot see; with one rasterizer, what is left to check are the engine's threads. Set before
// the first OpenGL context reads it.
const bool kOneRasterizer = setenv("LP_NUM_THREADS", "0", 0) == 0;

// A low orbit without drag, so that it lasts the century the model allows.
constexpr char kDragless[] =
    "1 90001U 27001A   27001.00000000  .00000000  00000-0  00000-0 0  9990\n"
    "2 90001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1007\n";

class Threads : public ::testing::Test {
  protected:
    ObjectRef app = automation::CreateObject("Orvex.Application");
    ObjectRef commands = automation::GetProperty(app, "CommandObject").ToObject();
};

TEST_F(Threads, CommandsFromSeveralThreadsRunOneAtATime) {
    std::vector<std::thread> pool;
    std::atomic<int> wrong{0};
    for (int k = 0; k < 4; ++k) {
        pool.emplace_back([&, k] {
            const std::string f = "*/Facility/F" + std::to_string(k);
            wrong += Reply(commands, "New / */Facility F" + std::to_string(k)).size() != 0;
            wrong += Reply(commands,
                           "Setposition " + f + " Geodetic 10 " + std::to_string(20 * k) + " 0")
                         .size() != 0;
            for (int i = 0; i < 40; ++i) {
                const auto position = Reply(commands, "Position " + f);
                wrong += position.size() != 1 || position[0].starts_with("refused");
                wrong += Reply(commands, "GetEpoch *").size() != 1;
                automation::PutProperty(app, "StartupSwitchA", automation::Variant(i % 2 == 0));
                automation::GetProperty(app, "StartupSwitchA");
            }
        });
    }
    for (auto& t : pool) t.join();
    EXPECT_EQ(wrong.load(), 0);
    const auto names = Reply(commands, "AllInstanceNames /");
    ASSERT_EQ(names.size(), 1u);
    for (int k = 0; k < 4; ++k) EXPECT_THAT(names[0], HasSubstr("Facility/F" + std::to_string(k)));
}

// Each long command is interrupted from another thread: refused as interrupted, nothing kept.
TEST_F(Threads, ALongCommandIsInterruptedFromAnotherThreadAndChangesNothing) {
    const std::string file = ::testing::TempDir() + "orvex_threads_dragless.tle";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(kDragless, f);
        std::fclose(f);
    }
    for (const char* setup :
         {"SetTimePeriod */ \"1 Jan 2027 00:00:00\" \"1 Jan 2117 00:00:00\"",
          "New / */Facility Base", "Setposition */Facility/Base Geodetic 40 -75 0",
          "Chains */Chain/Link Add */Facility/Base"}) {
        ASSERT_EQ(Reply(commands, setup).size(), 0u) << setup;
    }
    ASSERT_EQ(Reply(commands, "TLEFileLoad */ \"" + file + "\" PROPOn 60 CNOff C MERGEOff").size(),
              0u);
    ASSERT_EQ(Reply(commands, "Chains */Chain/Link Add */Satellite/tle-90001").size(), 0u);
    struct Case {
        const char* command;
        const char* refusal;
    };
    const Case cases[] = {
        {"Access */Facility/Base */Satellite/tle-90001 On On On", "Access: interrupted"},
        {"Chains */Chain/Link Compute", "Chains: interrupted"},
        {"GetReport */Satellite/tle-90001 \"LLA Position\" \"1 Jan 2027 00:00:00\" "
         "\"1 Jan 2037 00:00:00\" 320",
         "GetReport: interrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::atomic<bool> done{false};
        std::vector<std::string> reply;
        std::thread worker([&] {
            reply = Reply(commands, c.command);
            done = true;
        });
        // Asked again until it lands: an interrupt before the command starts is dropped.
        while (!done) {
            automation::CallMethod(app, "Interrupt");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.join();
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0], std::string("refused: ") + c.refusal);
        EXPECT_THAT(Reply(commands, "AllAccess /"), ::testing::IsEmpty());
    }
    // The next command runs whole.
    EXPECT_EQ(Reply(commands, "GetEpoch *").size(), 1u);
    std::remove(file.c_str());
}

// The 3-D window from several threads: each snaps and steps through the one application,
// its render thread doing every picture; a shown window is refused the same way from any.
TEST_F(Threads, TheWindowSnapsForSeveralThreadsAtOnce) {
    const std::string base = ::testing::TempDir() + "orvex_threads_" + std::to_string(getpid());
    const auto probe = Reply(commands, "VO * SnapFrame ToFile \"" + base + "_probe.png\"");
    std::remove((base + "_probe.png").c_str());
    if (!probe.empty() && probe[0].find("no OpenGL context") != std::string::npos)
        GTEST_SKIP() << probe[0];
    ASSERT_THAT(probe, ::testing::IsEmpty());
    ASSERT_THAT(Reply(commands, "SoftVtr3D * FrameSize 160 120"), ::testing::IsEmpty());
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    std::vector<std::string> files;
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 3; ++i)
            files.push_back(base + "_" + std::to_string(k) + "_" + std::to_string(i) + ".png");
    }
    for (int k = 0; k < 2; ++k) {
        pool.emplace_back([&, k] {
            for (int i = 0; i < 3; ++i) {
                const std::string& file = files[static_cast<std::size_t>(k * 3 + i)];
                wrong += !Reply(commands, "VO * SnapFrame ToFile \"" + file + "\"").empty();
                wrong += !Reply(commands, "Animate * Step").empty();
                automation::GetProperty(app, "Visible");
            }
        });
    }
    for (auto& t : pool) t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (const std::string& file : files) {
        FILE* f = std::fopen(file.c_str(), "rb");
        char signature[8] = {};
        EXPECT_TRUE(f != nullptr && std::fread(signature, 1, 8, f) == 8 &&
                    std::string(signature + 1, 3) == "PNG")
            << file;
        if (f != nullptr) std::fclose(f);
        std::remove(file.c_str());
    }
}

TEST_F(Threads, VisibleShowsTheWindowOrSaysWhyNot) {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') GTEST_SKIP() << "a display is set";
    EXPECT_FALSE(automation::GetProperty(app, "Visible").ToBool());
    try {
        automation::PutProperty(app, "Visible", automation::Variant(true));
        ADD_FAILURE() << "Visible was set without a display";
    } catch (const automation::Error& e) {
        EXPECT_THAT(e.Description(), HasSubstr("no display to show the 3-D window on: "));
    }
    EXPECT_FALSE(automation::GetProperty(app, "Visible").ToBool());
    automation::PutProperty(app, "Visible", automation::Variant(false));
}

// A geosynchronous and a Molniya-like set (one-day and half-day resonance), each shared by
// threads asking far from the epoch in different orders: the states of a model of its own.
TEST(SharedPropagator, GivesEachThreadTheStatesOfAFreshModel) {
    orvex::TleReadOptions unchecked;
    unchecked.check_checksums = false;
    const auto sets = orvex::ReadTleText(
        "1 90002U 27001A   27001.00000000  .00000000  00000-0  00000-0 0  9990\n"
        "2 90002   0.0500  80.0000 0002000 270.0000  10.0000  1.00270000  1000\n"
        "1 90003U 27001A   27001.00000000  .00000000  00000-0  00000-0 0  9990\n"
        "2 90003  63.4000 200.0000 7000000 270.0000  10.0000  2.00600000  1000\n",
        "shared", unchecked);
    for (const orvex::ElementSet& set : sets) {
        SCOPED_TRACE(set.catalog_number);
        const orvex::Sgp4 shared(set);
        std::vector<double> times;
        for (int k = 0; k < 200; ++k) times.push_back((k % 2 ? -1.0 : 1.0) * (k * 190e3 + 11.0));
        std::vector<orvex::State> expected(times.size());
        std::vector<int> codes(times.size());
        for (size_t i = 0; i < times.size(); ++i)
            codes[i] = orvex::Sgp4(set).TryPropagate(times[i], expected[i]);
        std::atomic<int> mismatches{0};
        std::vector<std::thread> pool;
        for (int th = 0; th < 4; ++th) {
            pool.emplace_back([&, th] {
                for (size_t n = 0; n < times.size(); ++n) {
                    const size_t i =
                        (n * static_cast<size_t>(2 * th + 1) + 37u * th) % times.size();
                    orvex::State got;
                    const int code = shared.TryPropagate(times[i], got);
                    mismatches += code != codes[i] || !(got.position == expected[i].position &&
                                                        got.velocity == expected[i].velocity);
                }
            });
        }
        for (auto& t : pool) t.join();
        EXPECT_EQ(mismatches.load(), 0);
        EXPECT_GT(shared.ResonanceSteps(), 0u);
    }
}

}  // namespace
