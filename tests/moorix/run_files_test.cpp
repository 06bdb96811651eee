// The exact bytes of the three files of short scripted runs.
#include <gtest/gtest.h>

#include "fixture.h"
#include "moorix/moorix.h"

namespace {

using moorix::EngType;
using moorix::Moorix;
using moorix_test::CrLf;
using moorix_test::ReadFile;

constexpr int kAlign = 6;
constexpr int kApproach = 7;

// The tests fill this by position: {10, 100, -1.5, -2, 0.25, 3, -0.5} is time 10, x 100 at rate
// -1.5, y -2 at rate 0.25, and z 3 at rate -0.5.
struct StepInput {
    double t;
    double x, xv, y, yv, z, zv;
};

class RunFiles : public moorix_test::StandinTest {
  protected:
    // Turns all three files on and loads the rules. The ASSERT leaves this helper alone and not
    // the calling test, which would carry on after a failed load.
    void Open(EngType kind, int16_t freq) {
        m_.SetArticulationFile(automation::Variant(true));
        m_.SetArticulationFilePath(dir_.File("a.txt"));
        m_.SetTraceFile(automation::Variant(true));
        m_.SetTraceFilePath(dir_.File("t.csv"));
        m_.SetFTFile(automation::Variant(true));
        m_.SetFTFilePath(dir_.File("r.csv"));
        m_.SetEngineType(kind);
        m_.SetPulseEngineNewtons(30);
        m_.SetFuzzyEvalFreq(freq);
        std::string serr;
        ASSERT_TRUE(m_.LoadFuzzySystem("docking.fcl", serr));
    }
    // Runs one control step in the order Z, Y, X. The order matters: Z and Y draw from the same
    // queue, so swapping them would swap their outputs, and the expected files list their lines in
    // this order too.
    void Step(const StepInput& s) {
        // Copies keep the const input unchanged whatever the calls do to their arguments; one test
        // runs the same input twice.
        double x = s.x, xv = s.xv, y = s.y, yv = s.yv, z = s.z, zv = s.zv;
        int16_t zi = 0, yi = 0, xi = 0;
        std::string serr;
        m_.SetEpochSecond(s.t);
        m_.FuzzyZEngine(x, z, zv, zi, serr);
        m_.FuzzyYEngine(x, y, yv, yi, serr);
        m_.FuzzyXEngine(xv, x, xi, serr);
        // The error text must stay empty even when an output is missing, as in the third step of
        // ThrustRun.
        EXPECT_EQ(serr, "");
    }

    Moorix m_;
};

// One articulation line of an engine call at time t.
std::string Engine(const char* t, const char* name, const char* from, const char* to) {
    // Times and sizes come in as text, so the expected bytes don't pass through the number
    // formatting under test.
    return std::string("ARTICULATION\t") + t + "\t0\t0\t0\t0\t0\t0\t" + name + "\tSize\t" + from +
           "\t" + to;
}

// What the articulation file holds before any engine call. Tests compare whole files, so expected
// texts start with it, and one test cuts it off by its length.
const std::string kOpening =
    CrLf({"SPREADSHEET", "", "ARTICULATION\t0\t9999\t0\t0\t0\t40\t0\tStrobe\tSize\t0\t1",
          Engine("0", "X_neg", "0", "0"), Engine("0", "X_pos", "0", "0"),
          Engine("0", "Y_neg", "0", "0"), Engine("0", "Y_pos", "0", "0"),
          Engine("0", "Z_neg", "0", "0"), Engine("0", "Z_pos", "0", "0")});

TEST_F(RunFiles, ThrustRun) {
    // With a frequency of 0 each step evaluates afresh, so three steps use up six kAlign values.
    Open(EngType::Thrust, 0);
    // Per step: Z output, Y output, X output (the third step's X output is missing: 0).
    standin::QueueOutput(kAlign, {0.4, 0.3, -0.2, 0.005, 0.3, 0});
    standin::QueueOutput(kApproach, {0.6, -0.1});
    Step({10, 100, -1.5, -2, 0.25, 3, -0.5});
    // The record rows of this step carry the YZ_Alignment of the step before: the root of 2 * 2 +
    // 3 * 3, 3.60555127546399. The first step has none before it and writes 0.
    Step({11, 98.5, -1.5, -1.75, 0.25, 2.5, -0.5});
    Step({12.5, 97, -1.5, -1.5, 0.25, 2, -0.5});
    // Writes the closing lines at the last time, 12.5, and closes the files, so it must come
    // before they are read. The closing lines go from 0 to 0 even for Z_pos, which was last
    // switched to 0.5.
    m_.CloseFuzzy();

    // Each call writes the chosen engine first and then its opposite going to 0. The opposite's
    // line does not change its kept size: Z_pos goes from 0.5 to 0 in step 2 as the opposite of
    // Z_neg, yet starts from 0.5 in step 3. Y_neg, chosen in step 2 with an output too small to
    // switch it on, does keep the 0 and starts from it in step 3.
    EXPECT_EQ(ReadFile(dir_.File("a.txt")),
              kOpening + CrLf({
                             // step 1: Z_pos, Y_neg, X_neg fire
                             Engine("10", "Z_pos", "0", "0.5"),
                             Engine("10", "Z_neg", "0", "0"),
                             Engine("10", "Y_neg", "0", "0.5"),
                             Engine("10", "Y_pos", "0", "0"),
                             Engine("10", "X_neg", "0", "0.5"),
                             Engine("10", "X_pos", "0", "0"),
                             // step 2: Z_neg, Y_neg at 0.005 (off), X_pos
                             Engine("11", "Z_neg", "0", "0.5"),
                             Engine("11", "Z_pos", "0.5", "0"),
                             Engine("11", "Y_neg", "0.5", "0"),
                             Engine("11", "Y_pos", "0", "0"),
                             Engine("11", "X_neg", "0.5", "0"),
                             Engine("11", "X_pos", "0", "0.5"),
                             // step 3: Z_pos starts from its kept 0.5; Y and X output 0
                             Engine("12.5", "Z_pos", "0.5", "0.5"),
                             Engine("12.5", "Z_neg", "0.5", "0"),
                             Engine("12.5", "Y_neg", "0", "0"),
                             Engine("12.5", "Y_pos", "0", "0"),
                             Engine("12.5", "X_neg", "0.5", "0"),
                             Engine("12.5", "X_pos", "0.5", "0"),
                             // closing lines
                             Engine("12.5", "X_neg", "0", "0"),
                             Engine("12.5", "X_pos", "0", "0"),
                             Engine("12.5", "Y_neg", "0", "0"),
                             Engine("12.5", "Y_pos", "0", "0"),
                             Engine("12.5", "Z_neg", "0", "0"),
                             Engine("12.5", "Z_pos", "0", "0"),
                         }));
    // The thrust columns take the sign of the chosen engine's side: X output 0.6 with X_neg (1) is
    // written as -0.6, and -0.1 with X_pos (2) as 0.1. The engine numbers 3 to 6 are Z_pos, Z_neg,
    // Y_pos and Y_neg. Y's 0.005 is still traced as -0.005, although its articulation size is 0.
    EXPECT_EQ(
        ReadFile(dir_.File("t.csv")),
        CrLf({"Fuzzy Docking", "T,X,XDot,Xeng,XThrust,Y,YDot,YEng,YThrust,Z,ZDot,ZEng,Zthrust",
              "10,100,1.5,1,-0.6,-2,0.25,6,-0.3,3,-0.5,3,0.4",
              "11,98.5,1.5,2,0.1,-1.75,0.25,6,-0.005,2.5,-0.5,4,-0.2",
              "12.5,97,1.5,1,0,-1.5,0.25,6,0,2,-0.5,3,0.3"}));
    // A Y or Z distance, its closing rate, |X|, then XDot and YZ_Alignment of the step before.
    EXPECT_EQ(ReadFile(dir_.File("r.csv")),
              CrLf({"Rec File", "Alignment,AlignAxisRate,X_Distance,XDot,YZ_Alignment",
                    "3,0.5,100,0,0", "2,0.25,100,0,0", "2.5,0.5,98.5,1.5,3.60555127546399",
                    "1.75,0.25,98.5,1.5,3.60555127546399", "2,0.5,97,1.5,3.05163890393343",
                    "1.5,0.25,97,1.5,3.05163890393343"}));
}

TEST_F(RunFiles, PulseRunRepeatsTheLastEvaluationBetweenEvaluations) {
    Open(EngType::Pulse, 2);
    // Period 2 / 1 = 2 on every axis; the steps see StepCount 1 (evaluated), 2, 3, 0.
    standin::QueueOutput(kAlign, {-1, 1});
    // The queues hold outputs for a single evaluation. Another one would find them empty and get
    // 0, so the thrust of 3 at time 1.5 shows that the first evaluation is being repeated.
    standin::QueueOutput(kApproach, {-1});
    for (double t : {0.0, 0.5, 1.0, 1.5}) Step({t, -20, 1, 1, 0, 1, 0});
    m_.CloseFuzzy();
    EXPECT_EQ(
        ReadFile(dir_.File("t.csv")),
        CrLf({"Fuzzy Docking", "T,X,XDot,Xeng,XThrust,Y,YDot,YEng,YThrust,Z,ZDot,ZEng,Zthrust",
              "0,20,1,1,0,1,0,5,0,1,0,4,0", "0.5,20,1,1,-3,1,0,5,3,1,0,4,-3",
              "1,20,1,1,0,1,0,5,0,1,0,4,0", "1.5,20,1,1,-3,1,0,5,3,1,0,4,-3"}));
    // One evaluation leaves one Z row and one Y row; the three repeating steps add none.
    EXPECT_EQ(ReadFile(dir_.File("r.csv")),
              CrLf({"Rec File", "Alignment,AlignAxisRate,X_Distance,XDot,YZ_Alignment",
                    "1,0,20,0,0", "1,0,20,0,0"}));
    std::vector<std::string> lines;
    for (const char* t : {"0", "0.5", "1", "1.5"}) {
        // The steps at 0.5 and 1.5 fire, and theirs are the times with a point as second
        // character. For "0" and "1" that index is the terminating null, so reading it is valid.
        const bool fires = t[1] == '.';
        // At time 1 the engine goes back from the 0.5 it got at time 0.5. At 0 it has not fired
        // yet, and at 1.5 it starts from the 0 written at time 1.
        const char* from = fires || t[0] == '0' ? "0" : "0.5";
        const char* to = fires ? "0.5" : "0";
        // Pairs in call order, the chosen engine first. The second engine of each pair is never
        // chosen in this run, so it goes from 0 to 0 throughout.
        for (auto [first, second] : {std::pair{"Z_neg", "Z_pos"}, std::pair{"Y_pos", "Y_neg"},
                                     std::pair{"X_neg", "X_pos"}}) {
            lines.push_back(Engine(t, first, from, to));
            lines.push_back(Engine(t, second, "0", "0"));
        }
    }
    for (const char* name : {"X_neg", "X_pos", "Y_neg", "Y_pos", "Z_neg", "Z_pos"}) {
        lines.push_back(Engine("1.5", name, "0", "0"));
    }
    std::string expected = kOpening;
    for (const std::string& line : lines) expected += line + "\r\n";
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), expected);
}

// With the flags off the engines write nothing, and CloseFuzzy neither writes the closing
// lines nor closes the files: they hold their opening lines when the controller is released.
TEST_F(RunFiles, EnginesWriteNothingToFilesWhoseFlagIsOff) {
    // Held by a pointer instead of using the fixture's controller, so that it can be destroyed
    // within the test, before the files are read.
    auto m = std::make_shared<Moorix>();
    m->SetArticulationFile(automation::Variant(false));
    m->SetArticulationFilePath(dir_.File("a.txt"));
    m->SetTraceFile(automation::Variant(false));
    m->SetTraceFilePath(dir_.File("t.csv"));
    m->SetFTFile(automation::Variant(false));
    m->SetFTFilePath(dir_.File("r.csv"));
    m->SetEngineType(EngType::Thrust);
    std::string serr;
    ASSERT_TRUE(m->LoadFuzzySystem("docking.fcl", serr));
    standin::QueueOutput(kAlign, {0.4, 0.3});
    standin::QueueOutput(kApproach, {0.6});
    m->SetEpochSecond(1);
    double x = 100, xv = -1.5, y = -2, yv = 0.25, z = 3, zv = -0.5;
    int16_t zi = 0, yi = 0, xi = 0;
    // The calls return the outputs as the runtime gave them. The same inputs and outputs in
    // ThrustRun are traced as -0.3 for Y and -0.6 for X, so the sign of the chosen side belongs to
    // the trace and not to the result.
    EXPECT_EQ(m->FuzzyZEngine(x, z, zv, zi, serr), 0.4);
    EXPECT_EQ(m->FuzzyYEngine(x, y, yv, yi, serr), 0.3);
    EXPECT_EQ(m->FuzzyXEngine(xv, x, xi, serr), 0.6);
    m->CloseFuzzy();
    // Has to be asked before the reset, which destroys the writer's owner.
    EXPECT_TRUE(m->ArticulationWriter()->IsOpen());
    m.reset();
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), kOpening);
    EXPECT_EQ(
        ReadFile(dir_.File("t.csv")),
        CrLf({"Fuzzy Docking", "T,X,XDot,Xeng,XThrust,Y,YDot,YEng,YThrust,Z,ZDot,ZEng,Zthrust"}));
    EXPECT_EQ(ReadFile(dir_.File("r.csv")),
              CrLf({"Rec File", "Alignment,AlignAxisRate,X_Distance,XDot,YZ_Alignment"}));
}

// Number text follows the regional settings' decimal separator, also when they change
// within a step; the fields stay joined by commas and tabs.
TEST_F(RunFiles, NumbersFollowTheDecimalSeparator) {
    Open(EngType::Thrust, 0);
    standin::QueueOutput(kAlign, {0.4, 0.3, 0.4, 0.3});
    standin::QueueOutput(kApproach, {0.6, 0.6});
    const StepInput input{10.5, 100, -1.5, -2, 0.25, 3, -0.5};
    Step(input);
    {
        // CloseFuzzy runs inside this block, so the closing lines also carry the comma, as in
        // "10,5".
        moorix_test::DecimalSeparator comma(',');
        Step(input);
        m_.CloseFuzzy();
    }
    // In the second row the decimal commas look like field commas: "10,5,100,1,5,1" is time 10,5,
    // X 100, XDot 1,5 and engine 1.
    EXPECT_EQ(
        ReadFile(dir_.File("t.csv")),
        CrLf({"Fuzzy Docking", "T,X,XDot,Xeng,XThrust,Y,YDot,YEng,YThrust,Z,ZDot,ZEng,Zthrust",
              "10.5,100,1.5,1,-0.6,-2,0.25,6,-0.3,3,-0.5,3,0.4",
              "10,5,100,1,5,1,-0,6,-2,0,25,6,-0,3,3,-0,5,3,0,4"}));
    EXPECT_EQ(ReadFile(dir_.File("r.csv")),
              CrLf({"Rec File", "Alignment,AlignAxisRate,X_Distance,XDot,YZ_Alignment",
                    "3,0.5,100,0,0", "2,0.25,100,0,0", "3,0,5,100,1,5,3,60555127546399",
                    "2,0,25,100,1,5,3,60555127546399"}));
    std::string expected = kOpening;
    for (auto [t, on] : {std::pair{"10.5", "0.5"}, std::pair{"10,5", "0,5"}}) {
        // The third character tells the steps apart: "10.5" is the first, starting from 0. The
        // second starts from the size kept by the first, written with the separator now in force:
        // "0,5" and not "0.5".
        const char* from = t[2] == '.' ? "0" : on;
        expected += CrLf({Engine(t, "Z_pos", from, on), Engine(t, "Z_neg", "0", "0"),
                          Engine(t, "Y_neg", from, on), Engine(t, "Y_pos", "0", "0"),
                          Engine(t, "X_neg", from, on), Engine(t, "X_pos", "0", "0")});
    }
    for (const char* name : {"X_neg", "X_pos", "Y_neg", "Y_pos", "Z_neg", "Z_pos"}) {
        expected += CrLf({Engine("10,5", name, "0", "0")});
    }
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), expected);
}

// The Size an engine line switches to: 0.5 above 0.01, else 0.
TEST_F(RunFiles, AnEngineIsOnAboveOneHundredth) {
    Open(EngType::Thrust, 0);
    // 0.01 itself is still off and 0.011 is on. Outputs of 1 and 2 give the same 0.5, so the size
    // doesn't grow with the output.
    const std::pair<double, const char*> cases[] = {
        {0.01, "0"}, {0.011, "0.5"}, {1, "0.5"}, {2, "0.5"}, {0, "0"}};
    std::string expected = kOpening;
    // The size left by the case before, which the next Z_pos line must start from. After 0.011,
    // for example, the line for 1 goes from 0.5 to 0.5.
    const char* last = "0";
    for (auto [output, size] : cases) {
        standin::QueueOutput(kAlign, {output});
        m_.SetEpochSecond(1);
        double x = 10, d = 1, v = 0;
        int16_t i = 0;
        std::string serr;
        EXPECT_EQ(m_.FuzzyZEngine(x, d, v, i, serr), output);
        expected += CrLf({Engine("1", "Z_pos", last, size), Engine("1", "Z_neg", "0", "0")});
        last = size;
    }
    // Closes the writer directly, because CloseFuzzy would add its closing lines to the file.
    m_.ArticulationWriter()->CloseFile();
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), expected);
}

// Index 0, no engine chosen yet, is written as X_neg.
TEST_F(RunFiles, NoEngineChosenYetIsWrittenAsXNeg) {
    Moorix fresh;  // nothing evaluates before EngineType or EpochSecond
    fresh.SetArticulationFile(automation::Variant(true));
    fresh.SetArticulationFilePath(dir_.File("fresh.txt"));
    fresh.SetTraceFile(automation::Variant(true));
    fresh.SetTraceFilePath(dir_.File("fresh.csv"));
    double x = 10, d = 1, v = 0;
    int16_t i = 0;
    std::string serr;
    fresh.FuzzyZEngine(x, d, v, i, serr);
    fresh.FuzzyXEngine(v, x, i, serr);
    fresh.CloseFuzzy();
    // Drops the opening lines. What follows starts with one X_neg and X_pos pair for the Z call
    // and another for the X call; the closing lines come after them, hence starts_with.
    const std::string lines = ReadFile(dir_.File("fresh.txt")).substr(kOpening.size());
    EXPECT_TRUE(
        lines.starts_with(CrLf({Engine("0", "X_neg", "0", "0"), Engine("0", "X_pos", "0", "0"),
                                Engine("0", "X_neg", "0", "0"), Engine("0", "X_pos", "0", "0")})))
        << lines;
    // The Z and X calls share one trace row: X is 10, Z is 1, and both engine columns hold 0. The
    // Y columns are 0 as well, since no Y call was made.
    EXPECT_TRUE(ReadFile(dir_.File("fresh.csv")).ends_with("\r\n0,10,0,0,0,0,0,0,0,1,0,0,0\r\n"));
}

}  // namespace
