// The ftr command-line tool: its tables, listings, checks and messages.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "rule_file.h"

namespace {

// Runs the ftr program as a child process and compares its exit status and printed text with fixed
// expectations. Each test writes its rule file and table to fresh temporary paths, puts those
// paths into a command line and checks the captured result.
struct ToolRun {
    int status = -1;
    std::string out;  // standard output and error together
};

// The shell splits the command, so arguments and paths must hold no spaces. A status of -1 means
// that the process could not be started or did not exit normally.
ToolRun run(const std::string& args) {
    ToolRun r;
    const std::string command = std::string(FTR_TOOL) + " " + args + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // Reading to end of file comes first: pclose waits for the child, which could block on a full
    // pipe if its output were left unread.
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The temporary stream is destroyed at the end of its statement, so the text is flushed and closed
// before the tool opens the path.
std::string write(const std::string& text, const char* suffix) {
    const auto path = ftrtest::freshPath(suffix);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// y is x / 10 exactly: one rule, the singleton 10 weighted by the degree of x.
const std::string kFll = R"(Engine: ramp
InputVariable: x
  enabled: true
  range: 0.000 10.000
  term: high Ramp 0 10
InputVariable: unused
  enabled: true
  range: 0.000 1.000
  term: any Triangle 0 0.5 1
OutputVariable: y
  enabled: true
  range: 0.000 10.000
  aggregation: none
  defuzzifier: WeightedSum TakagiSugeno
  default: nan
  term: ten Constant 10
RuleBlock: rules
  enabled: true
  conjunction: Minimum
  activation: General
  rule: if x is high then y is ten
)";

// The output equals x where the rule fires: 2.5 has degree 0.25, and 0.25 times 10 gives 2.500.
TEST(Tool, EvaluatesATableInFuzzylitesForm) {
    const std::string rules = write(kFll, ".fll");
    const std::string table = write("# comment\nx unused\n2.5 0\n10 1\n\n0 0.5\n", ".fld");
    const ToolRun r = run("eval " + rules + " " + table);
    EXPECT_EQ(r.status, 0) << r.out;
    // x = 0 fires nothing: the default.
    EXPECT_EQ(r.out, "x unused y\n2.500 0.000 2.500\n10.000 1.000 10.000\n0.000 0.500 nan\n");
    const ToolRun plain =
        run("eval " + rules + " " + write("7.25 0\n", ".fld") + " --decimals 5 --no-header");
    EXPECT_EQ(plain.out, "7.25000 0.00000 7.25000\n");
}

TEST(Tool, ListsVariablesWithShellIndexes) {
    const ToolRun r = run("vars " + write(kFll, ".fll"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 input x\n1 input unused\n2 output y\n");
}

TEST(Tool, ReportsTheFirstErrorWithFileLineAndColumn) {
    const std::string good = write(kFll, ".fll");
    EXPECT_EQ(run("check " + good).out, good + ": ok, 2 inputs, 1 outputs\n");
    // The position points at the term's type: two spaces, "term:", a space, "t" and a space put
    // Triangle at column 11.
    const std::string bad = write("Engine: e\nInputVariable: x\n  term: t Triangle 0 1\n", ".fll");
    const ToolRun r = run("check " + bad);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out,
        bad + ":3:11: expected 3 parameters (left, top, right) for Triangle, found 'Triangle'\n");
    const std::string table = write("x unused\n1 zz\n", ".fld");
    const ToolRun t = run("eval " + good + " " + table);
    EXPECT_EQ(t.status, 2);
    EXPECT_EQ(t.out, table + ":2:3: expected a number, found 'zz'\n");
    const ToolRun named = run("eval " + good + " " + write("x w\n", ".fld"));
    EXPECT_NE(named.out.find(":1:3: expected a variable of the rule file, found 'w'"),
              std::string::npos)
        << named.out;
    EXPECT_EQ(run("frobnicate " + good).status, 2);
}

// Three rows times 10 runs make 30; the time that follows varies, so only the text before it is
// matched.
TEST(Tool, BenchmarkModeCountsRows) {
    const std::string rules = write(kFll, ".fll");
    const ToolRun r = run("bench " + rules + " " + write("1 0\n2 0\n3 0\n", ".fld") + " --runs 10");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(": 30 rows in "), std::string::npos) << r.out;
}

}  // namespace
