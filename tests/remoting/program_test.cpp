// The orvex program as a child process: attached to by the registry and by its socket, killed
// mid-command (it and its clients), stopped by SIGTERM with an autosave, and by Quit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>

#include "child_process.h"
#include "remoting/errors.h"
#include "remoting/registry.h"
#include "remoting_fixture.h"

namespace {

using automation::ObjectRef;
using remoting_test::ChildProcess;
using remoting_test::Execute;
using remoting_test::TempFolder;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Runs the real program and judges it from outside: by its start line, its replies, its exit
// status and the files it leaves. Start launches it and takes the socket path from the start line,
// and the tests then attach by that path or through the registry. The kill tests first build a
// scenario in which kLongCommand is still running when the signal arrives. One of them also starts
// this test binary a second time as the client to be killed, and hands it the socket path in this
// environment variable.
constexpr char kSocketVariable[] = "REMOTING_TEST_CHILD_SOCKET";
// The names must match what PrepareLongCommand creates: the facility Base, and the satellite named
// after number 90001 in kDragless.
constexpr char kLongCommand[] = "Access */Facility/Base */Satellite/tle-90001 On On On";
// An element set without drag, for ninety years of passes.
constexpr char kDragless[] =
    "1 90001U 27001A   27001.00000000  .00000000  00000-0  00000-0 0  9990\n"
    "2 90001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  1007\n";

// The program's start line: "orvex instance <n> serving at <socket>".
struct Started {
    // Kept as text because the program prints "-" instead of a number when the test gives it a
    // socket.
    std::string instance;
    std::string socket_path;
};

class Program : public remoting_test::PrivateRuntime {
  protected:
    // Without a start line the expectation fails but does not stop the test: the process is still
    // returned, and started keeps its empty strings.
    static std::unique_ptr<ChildProcess> Start(std::vector<std::string> args, Started& started) {
        args.insert(args.begin(), "--no-window");
        auto program = std::make_unique<ChildProcess>(ORVEX_PROGRAM, args);
        // Also serves as the wait for the program to come up, for up to the 60 seconds that Line
        // allows by default.
        const std::optional<std::string> line = program->Line();
        EXPECT_TRUE(line) << "the program printed no start line";
        if (line) {
            EXPECT_THAT(*line, MatchesRegex("orvex instance ([0-9]+|-) serving at /.*"));
            const std::size_t at = line->find(" serving at ");
            // "orvex instance " has 15 characters and " serving at " has 12. In "orvex instance 1
            // serving at /a", at is 16, so the number is the one character at 15 and the path
            // starts at 28. A changed wording needs new offsets.
            started.instance = line->substr(15, at - 15);
            started.socket_path = line->substr(at + 12);
        }
        return program;
    }
    // Names the socket outright, so which instance answers does not depend on the registry.
    static ObjectRef Attach(const std::string& socket_path) {
        automation::GetObjectOptions options;
        options.address = "unix:" + socket_path;
        return automation::GetObject(orvex::kApplicationClass, options);
    }
    // A scenario in which kLongCommand runs for many seconds.
    void PrepareLongCommand(const ObjectRef& app) {
        const std::string file = scratch_ / "dragless.tle";
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before TLEFileLoad reads it.
        std::ofstream(file) << kDragless;
        // The order counts: the facility must exist before it is given a position. The period from
        // 2027 to 2117 gives the ninety years that make the access computation long.
        for (const std::string& command :
             {std::string("SetTimePeriod */ \"1 Jan 2027 00:00:00\" \"1 Jan 2117 00:00:00\""),
              std::string("New / */Facility Base"),
              std::string("Setposition */Facility/Base Geodetic 40 -75 0"),
              "TLEFileLoad */ \"" + file + "\" PROPOn 60 CNOff C MERGEOff"}) {
            Execute(app, command);
        }
    }
    // Interrupts the running command until a queued call behind it is answered.
    static std::string EpochThroughAnInterrupt(const ObjectRef& app) {
        // The query runs on a thread of its own, since it blocks for as long as the command ahead
        // of it runs.
        auto epoch =
            std::async(std::launch::async, [&] { return Execute(app, "GetEpoch *").at(0); });
        // Repeats the interrupt every 10 ms, so that success does not hang on the timing of a
        // single one. If the answer comes within the first 10 ms, none is sent.
        while (epoch.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            automation::CallMethod(app, "Interrupt");
        }
        // Rethrows here whatever Execute threw on the other thread.
        return epoch.get();
    }

    TempFolder scratch_;
};

// A client process of its own, for the test that kills one: runs kLongCommand at the socket
// the variable names. Skipped when run with the rest.
TEST(ProgramClientChild, RunsTheLongCommandWhenStartedByTheKillTest) {
    const char* socket_path = std::getenv(kSocketVariable);
    if (socket_path == nullptr) GTEST_SKIP() << "only as the child of a program test";
    automation::GetObjectOptions options;
    options.address = std::string("unix:") + socket_path;
    const ObjectRef app = automation::GetObject(orvex::kApplicationClass, options);
    const ObjectRef command = automation::GetProperty(app, "CommandObject").ToObject();
    // Printed last before the call, as the parent's sign to start counting. The flush is needed:
    // output to a pipe is buffered, and the word could otherwise stay here while the command runs.
    std::cout << "calling" << std::endl;
    automation::CallMethod(command, "ExecuteCommand", kLongCommand);
}

TEST_F(Program, AWaitingClientLearnsOfAKillPromptlyAndANewInstanceStartsOverTheStaleOne) {
    Started started;
    auto program = Start({}, started);
    EXPECT_EQ(started.instance, "1");
    const ObjectRef app = automation::GetObject(orvex::kApplicationClass);
    EXPECT_THAT(Execute(app, "GetEpoch *"), ::testing::ElementsAre("1 Jan 2027 00:00:00.00"));
    PrepareLongCommand(app);
    // Hands the error back as a value. An empty result means that the command finished, so the
    // kill came too late to test anything.
    auto waiting = std::async(std::launch::async, [&]() -> std::optional<automation::Error> {
        try {
            Execute(app, kLongCommand);
        } catch (const automation::Error& e) {
            return e;
        }
        return std::nullopt;
    });
    // Gives the call time to reach the program and begin. A longer wait risks the command ending
    // first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // SIGKILL cannot be caught, so the program gets no chance to tidy up or say goodbye. The
    // client must notice from the connection alone.
    program->Signal(SIGKILL);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::optional<automation::Error> error = waiting.get();
    ASSERT_TRUE(error) << "the long command finished before the kill";
    EXPECT_EQ(error->Number(), remoting::kApplicationGone);
    EXPECT_EQ(error->Description(), "the application is no longer running");
    EXPECT_THROW(Execute(app, "GetEpoch *"), automation::Error);
    // Exit reports a signal as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(program->Exit(), 128 + SIGKILL);

    // The killed instance left its socket and record; the next one takes its number.
    Started again;
    auto next = Start({}, again);
    EXPECT_EQ(again.instance, "1");
    EXPECT_EQ(again.socket_path, started.socket_path);
    // The stale record must not be counted beside the new one.
    EXPECT_EQ(remoting::RunningInstances(orvex::kApplicationClass).size(), 1u);
    EXPECT_THAT(Execute(automation::GetObject(orvex::kApplicationClass), "AllInstanceNames /"),
                ::testing::ElementsAre(""));
}

TEST_F(Program, AClientKilledMidCommandLeavesTheApplicationGoingOn) {
    Started started;
    auto program = Start({"--socket", scratch_ / "app.sock"}, started);
    EXPECT_EQ(started.instance, "-");
    const ObjectRef app = Attach(started.socket_path);
    PrepareLongCommand(app);
    // The child inherits the environment as it is at the fork, which happens in the ChildProcess
    // constructor. The variable can therefore be removed right after it.
    setenv(kSocketVariable, started.socket_path.c_str(), 1);
    // The path is resolved in the forked child, which is still this test program, so the same
    // binary runs again with just the client test selected.
    ChildProcess client("/proc/self/exe", {"--gtest_filter=ProgramClientChild.*"});
    unsetenv(kSocketVariable);
    std::optional<std::string> line;
    // The test framework prints lines of its own first. These are skipped until the client
    // announces its call.
    while ((line = client.Line()) && *line != "calling") {
    }
    ASSERT_TRUE(line) << "the client process never called";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.Signal(SIGKILL);
    EXPECT_EQ(client.Exit(), 128 + SIGKILL);
    // The command outlives the client that sent it, so the query may have to wait behind it and is
    // helped along with interrupts.
    EXPECT_EQ(EpochThroughAnInterrupt(app), "1 Jan 2027 00:00:00.00");
    EXPECT_THAT(Execute(app, "AllInstanceNames /").at(0), HasSubstr("Satellite/tle-90001"));
    // The cut-off command must leave no accesses behind, as seen by a client that attaches
    // afterwards.
    EXPECT_THAT(Execute(Attach(started.socket_path), "AllAccess /"), ::testing::IsEmpty());
}

TEST_F(Program, SigtermStopsItCleanlyAndWritesTheAutosave) {
    const std::string saved = scratch_ / "saved.json";
    Started started;
    auto program = Start({"--socket", scratch_ / "app.sock", "--autosave", saved}, started);
    Execute(Attach(started.socket_path), "New / */Satellite Kept");
    program->Signal(SIGTERM);
    // A 0 shows that the program handled the signal, as death by SIGTERM would give 128 + 15 =
    // 143. Waiting for the exit also ensures that the autosave is complete before it is read.
    EXPECT_EQ(program->Exit(), 0);
    std::ifstream in(saved);
    // A missing file reads as empty text, so the next check covers that case too.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_THAT(text, HasSubstr("Kept"));
    EXPECT_FALSE(std::filesystem::exists(started.socket_path));
}

TEST_F(Program, QuitEndsItAndItsRegistration) {
    Started started;
    auto program = Start({}, started);
    // The call has to return normally: an error thrown because the program vanished before
    // replying would fail the test.
    automation::CallMethod(automation::GetObject(orvex::kApplicationClass), "Quit");
    EXPECT_EQ(program->Exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(started.socket_path));
    EXPECT_TRUE(remoting::RunningInstances(orvex::kApplicationClass).empty());
}

TEST_F(Program, HelpSaysEverythingAndAWrongCommandLineIsRefused) {
    ChildProcess help(ORVEX_PROGRAM, {"--help"});
    // Read to the end before asking for the exit status, since a child whose output fills the pipe
    // would block and never exit.
    const std::string text = help.Rest();
    for (const char* word : {"--no-window", "--socket", "--autosave", "SIGTERM", "Quit", "0700"}) {
        EXPECT_THAT(text, HasSubstr(word));
    }
    EXPECT_EQ(help.Exit(), 0);
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"--bogus"}, {"--socket"}, {"--autosave", "a\"b"}}) {
        ChildProcess refused(ORVEX_PROGRAM, wrong);
        EXPECT_EQ(refused.Exit(), 2) << wrong[0];
    }
    // A socket in a folder open to others is refused.
    ChildProcess open_folder(ORVEX_PROGRAM, {"--no-window", "--socket", "/tmp/orvex-open.sock"});
    // Status 1 tells a refused start from a faulty command line, which gives 2.
    EXPECT_EQ(open_folder.Exit(), 1);
}

}  // namespace
