// Options: values read, bad values rejected with a clear message and exit status 2, also
// from the program itself.
#include "options.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace dock {
namespace {

// Checks the command line at two levels. ParseOptions and DockMain are called directly with
// argument lists, and one table of bad arguments goes through both, so that the parser's message
// and the printed one stay the same. RunProgram then starts the real program through a shell,
// which shows what a direct call cannot: the exit status of the process, its merged output and
// whether it finds the example files without being told where they are.
TEST(Options, DefaultsAndValuesInBothForms) {
    const ParsedOptions none = ParseOptions({});
    // An empty error means success. ASSERT stops the test here, as the option values say nothing
    // after a failed parse.
    ASSERT_TRUE(none.error.empty()) << none.error;
    EXPECT_EQ(none.options.engine, EngineKind::Thrust);
    EXPECT_DOUBLE_EQ(none.options.mean_motion, MeanMotion(400e3));

    // One call mixes both forms, the value as the next argument and the value behind an equals
    // sign. The second also carries a list of numbers.
    const ParsedOptions p =
        ParseOptions({"--engine", "pulse", "--eval-freq=4", "--offset", "120,-8.5,3",
                      "--velocity=0,0.01,-0.02", "--step", "0.5", "--altitude", "500", "--no-files",
                      "--pulse-newtons", "25", "--rules=r.fcl"});
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.options.engine, EngineKind::Pulse);
    EXPECT_EQ(p.options.eval_freq, 4);
    EXPECT_DOUBLE_EQ(p.options.offset.y, -8.5);
    EXPECT_DOUBLE_EQ(p.options.velocity.z, -0.02);
    EXPECT_DOUBLE_EQ(p.options.step, 0.5);
    // The option is in kilometres and MeanMotion takes metres, so 500 becomes 500e3.
    EXPECT_DOUBLE_EQ(p.options.mean_motion, MeanMotion(500e3));
    EXPECT_FALSE(p.options.files);
    EXPECT_DOUBLE_EQ(p.options.pulse_newtons, 25);
    EXPECT_EQ(p.options.rules, "r.fcl");
    EXPECT_TRUE(ParseOptions({"--mean-motion", "0.001", "--help"}).help);
}

// message is the whole text, compared for equality, without the program's name in front.
struct BadCase {
    std::vector<std::string> args;
    const char* message;
};

class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, AreRejectedWithAClearMessage) {
    const BadCase& c = GetParam();
    EXPECT_EQ(ParseOptions(c.args).error, c.message);
    std::ostringstream out, err;
    // The bad arguments must stop the program before it prints any result, so the output stream
    // stays empty and the error stream holds just the message and the hint.
    EXPECT_EQ(DockMain(c.args, out, err, false), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), std::string("moorix-dock: ") + c.message +
                             "\nTry 'moorix-dock --help' for the options.\n");
}

// 32767 is one above its range, 1e999 overflows a double, and nan reads as a number but is not
// positive. 1e6 s in steps of 1e-6 s would be 1e12 steps against a limit of 1e7. Some rows join
// values that are allowed one by one, such as pulse engines with an eval-freq of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BadOptions,
    ::testing::Values(
        BadCase{{"--engine", "ion"}, "--engine: expected thrust or pulse, got 'ion'"},
        BadCase{{"--step", "abc"}, "--step: expected a positive number of seconds, got 'abc'"},
        BadCase{{"--step=-1"}, "--step: expected a positive number of seconds, got '-1'"},
        BadCase{{"--step", "nan"}, "--step: expected a positive number of seconds, got 'nan'"},
        BadCase{{"--time-limit", "1e999"},
                "--time-limit: expected a positive number of seconds, got '1e999'"},
        BadCase{{"--offset", "100,5"}, "--offset: expected three numbers X,Y,Z, got '100,5'"},
        BadCase{{"--offset", "100,5,1,2"},
                "--offset: expected three numbers X,Y,Z, got '100,5,1,2'"},
        BadCase{{"--offset", "-50,0,0"},
                "--offset: expected a positive X: the chaser starts in front of the port, got "
                "'-50,0,0'"},
        BadCase{{"--offset", "100,40000,0"},
                "--offset: expected offsets of at most 30000 m, got '100,40000,0'"},
        BadCase{{"--velocity", "0,x,0"}, "--velocity: expected three numbers X,Y,Z, got '0,x,0'"},
        BadCase{{"--eval-freq", "2.5"},
                "--eval-freq: expected a whole number from 0 to 32766, got '2.5'"},
        BadCase{{"--eval-freq", "32767"},
                "--eval-freq: expected a whole number from 0 to 32766, got '32767'"},
        BadCase{{"--pulse-newtons", "-5"},
                "--pulse-newtons: expected a number of newtons from 0 to 327670, got '-5'"},
        BadCase{{"--mean-motion", "1"},
                "--mean-motion: expected a mean motion from 0 to 0.01 rad/s, got '1'"},
        BadCase{{"--engine", "pulse", "--eval-freq", "0"},
                "--eval-freq 0 with pulse engines fires no pulse (the pulse period is the cycle "
                "length over the command): use 1 or more"},
        BadCase{{"--step", "10", "--time-limit", "5"}, "--step is longer than --time-limit"},
        BadCase{{"--step", "1e-6", "--time-limit", "1e6"},
                "--time-limit / --step exceeds 10000000 steps"},
        BadCase{{"--output", ""}, "--output: expected a folder name"},
        BadCase{{"--speed", "3"}, "unknown option --speed"},
        BadCase{{"--no-files=yes"}, "--no-files takes no value"},
        BadCase{{"--rules"}, "--rules needs a value"},
        BadCase{{"extra"}, "unexpected argument 'extra'"}));

// Runs the program itself, its messages merged into the output.
int RunProgram(const std::string& args, std::string& output) {
    // The shell splits args into words, so an argument with a space in it would need its own
    // quotes.
    const std::string command = std::string(DOCK_PROGRAM) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    // The output is read to its end first. A program that fills the pipe would otherwise block
    // while pclose waits for it to exit.
    const int status = pclose(pipe);
    // A program ended by a signal has no exit status; -1 then matches none of the expected values.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, BadOptionsAndFilesExitWithStatusTwoAndAMessage) {
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--engine", "moorix-dock: --engine needs a value\n"},
        {"--no-files --rules /nonexistent/rules.fcl",
         "moorix-dock: cannot read the rule file '/nonexistent/rules.fcl': no such file\n"},
        {"--no-files --waypoints /",
         "moorix-dock: cannot read the waypoint file '/': not a file\n"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunProgram(c.args, output), 2) << c.args;
        // Compares the first line with its newline. Without a newline npos + 1 wraps to 0, the
        // text is empty and the check fails.
        EXPECT_EQ(output.substr(0, output.find('\n') + 1), c.message) << c.args;
    }
    std::string help;
    EXPECT_EQ(RunProgram("--help", help), 0);
    EXPECT_NE(help.find("--engine thrust|pulse"), std::string::npos);
}

TEST(Program, TheBareCommandFindsTheExamplesAndDocks) {
    const std::string dir = ::testing::TempDir() + "dock-bare-" + std::to_string(getpid());
    std::string output;
    // Only the output folder is given, so rules, waypoints and start all come from the defaults.
    EXPECT_EQ(RunProgram("--output " + dir, output), 0) << output;
    EXPECT_EQ(output.rfind("Docked:         yes", 0), 0u) << output;
    EXPECT_NE(output.find("Wrote:          " + dir + "/approach.svg"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dock
