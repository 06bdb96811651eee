// Configuration, the evaluation schedule, loading and closing, and the files' opening lines.
#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "moorix/moorix.h"

namespace {

using automation::Error;
using automation::ErrorCode;
using automation::Variant;
using moorix::EngType;
using moorix::Moorix;
using moorix_test::CrLf;
using moorix_test::ReadFile;

// Expected start of an articulation file: the heading, an empty line, one Strobe line, then a Size
// line with value 0 for the six names X_neg to Z_pos. The tests compare it byte for byte, so tabs,
// line ends and the order of the names all count.
const std::string kOpeningArticulation =
    CrLf({"SPREADSHEET", "", "ARTICULATION\t0\t9999\t0\t0\t0\t40\t0\tStrobe\tSize\t0\t1",
          "ARTICULATION\t0\t0\t0\t0\t0\t0\t0\tX_neg\tSize\t0\t0",
          "ARTICULATION\t0\t0\t0\t0\t0\t0\t0\tX_pos\tSize\t0\t0",
          "ARTICULATION\t0\t0\t0\t0\t0\t0\t0\tY_neg\tSize\t0\t0",
          "ARTICULATION\t0\t0\t0\t0\t0\t0\t0\tY_pos\tSize\t0\t0",
          "ARTICULATION\t0\t0\t0\t0\t0\t0\t0\tZ_neg\tSize\t0\t0",
          "ARTICULATION\t0\t0\t0\t0\t0\t0\t0\tZ_pos\tSize\t0\t0"});
// The column names are matched exactly, including their mixed capitals such as XThrust beside
// Zthrust.
const std::string kTraceHeader =
    CrLf({"Fuzzy Docking", "T,X,XDot,Xeng,XThrust,Y,YDot,YEng,YThrust,Z,ZDot,ZEng,Zthrust"});
const std::string kRecordHeader =
    CrLf({"Rec File", "Alignment,AlignAxisRate,X_Distance,XDot,YZ_Alignment"});

// Runs f and returns the number of the Error it throws, or 0 if it returns normally, so a call
// that unexpectedly succeeds shows up as a mismatch with the expected code. Exceptions of other
// types pass through and fail the test.
int ErrorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.Number();
    }
    return 0;
}
constexpr int Code(ErrorCode c) {
    return static_cast<int>(c);
}

// One run of the schedule. The two vectors must have the same length: the test loops over evaluate
// and uses the same index in step_counts without checking it.
struct ScheduleCase {
    const char* name;
    int32_t engine_kind;
    int16_t eval_freq;
    std::vector<bool> evaluate;    // EvaluateNow after each EpochSecond
    std::vector<int> step_counts;  // StepCount after each EpochSecond
};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, EpochSecondAdvancesTheCycle) {
    const ScheduleCase& c = GetParam();
    // Kind and frequency are set before the first step, so the cycle starts from a new
    // controller's count.
    Moorix m;
    m.SetEngineType(c.engine_kind);
    m.SetFuzzyEvalFreq(c.eval_freq);
    for (std::size_t step = 0; step < c.evaluate.size(); ++step) {
        m.SetEpochSecond(static_cast<double>(step));
        EXPECT_EQ(m.State().EvaluateNow, c.evaluate[step]) << "step " << step;
        EXPECT_EQ(m.State().StepCount, c.step_counts[step]) << "step " << step;
        EXPECT_EQ(m.State().CurrentEpoch, static_cast<double>(step));
    }
}

const bool T = true, F = false;
// The cases pin a cycle of eval_freq + 2 steps: the count rises by one per step and returns to 0
// on the last. Frequency 2 gives 1, 2, 3, 0, 1. A pulse engine evaluates only on the step that
// begins a cycle, so frequency 10 evaluates at steps 0 and 12, while the other kinds, 7 included,
// evaluate on all steps. With frequency -4 the count stays at 0, so a pulse engine evaluates on
// all steps too. The names become parts of test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, Schedule,
    ::testing::Values(ScheduleCase{"ThrustFreq0", 1, 0, {T, T, T, T, T}, {1, 0, 1, 0, 1}},
                      ScheduleCase{"ThrustFreq10",
                                   1,
                                   10,
                                   std::vector<bool>(13, T),
                                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}},
                      ScheduleCase{"OtherKindIsThrust", 7, 2, {T, T, T, T, T}, {1, 2, 3, 0, 1}},
                      ScheduleCase{"PulseFreq0", 2, 0, {T, F, T, F, T}, {1, 0, 1, 0, 1}},
                      ScheduleCase{"PulseFreq10",
                                   2,
                                   10,
                                   {T, F, F, F, F, F, F, F, F, F, F, F, T, F},
                                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2}},
                      ScheduleCase{"PulseNegativeFreq", 2, -4, {T, T, T}, {0, 0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// EvaluateNow is false until the first SetEpochSecond, so the schedule only starts with a step.
TEST(Controller, ANewControllerEvaluatesNothing) {
    Moorix m;
    EXPECT_FALSE(m.State().EvaluateNow);
    m.SetEpochSecond(1);  // engine kind 0 is thrust: every step evaluates from now on
    EXPECT_TRUE(m.State().EvaluateNow);
}

// 32767 is the largest int16_t, which makes the cycle 32767 + 2 = 32769 steps long. The count must
// reach 32768, one more than an int16_t holds, so it needs a wider type than the frequency.
TEST(Controller, ALongestCycleRunsWithoutOverflow) {
    Moorix m;
    m.SetEngineType(EngType::Pulse);
    m.SetFuzzyEvalFreq(32767);
    int evaluations = 0;
    // Covers one whole cycle and the first two steps of the next, enough to see the second
    // evaluation and that none follows it directly.
    for (int step = 0; step < 32769 + 2; ++step) {
        m.SetEpochSecond(step);
        evaluations += m.State().EvaluateNow;
        if (step == 32767) {
            EXPECT_EQ(m.State().StepCount, 32768);
        }
    }
    EXPECT_EQ(evaluations, 2);  // steps 0 and 32769
}

// Ties go to the even neighbour: 25 gives 2.5 and so 2, while 35 gives 3.5 and so 4. The range is
// checked after rounding: 327674 gives 32767.4, which still fits as 32767, but 327680 gives 32768
// and raises Overflow.
TEST(Controller, PulseUnitsAreATenthOfTheNewtonsRoundedHalfEven) {
    const std::pair<double, int16_t> cases[] = {
        {25, 2}, {35, 4}, {4, 0}, {-16, -2}, {327674, 32767}};
    for (auto [newtons, units] : cases) {
        Moorix m;
        m.SetPulseEngineNewtons(newtons);
        EXPECT_EQ(m.State().PulseUnits, units) << newtons;
    }
    Moorix m;
    EXPECT_EQ(ErrorNumber([&] { m.SetPulseEngineNewtons(327680); }), Code(ErrorCode::Overflow));
}

// Six different values show that no two setters share a slot. The stored order is plus before
// negative, for X, Y and Z in turn.
TEST(Controller, EngineIndexPropertiesAreStoredOnly) {
    Moorix m;
    m.SetPlus_X_eng_index(11);
    m.SetNeg_X_eng_index(12);
    m.SetPlus_Y_eng_index(13);
    m.SetNeg_Y_eng_index(14);
    m.SetPlus_Z_eng_index(15);
    m.SetNeg_Z_eng_index(16);
    EXPECT_EQ(m.State().EngineIndexSettings, (std::array<int16_t, 6>{11, 12, 13, 14, 15, 16}));
}

TEST(Controller, GetCurDirIsTheWorkingDirectory) {
    EXPECT_EQ(Moorix().GetCurDir(), std::filesystem::current_path().string());
}

class ControllerFiles : public moorix_test::StandinTest {};

TEST_F(ControllerFiles, PathPropertiesWriteTheOpeningLinesWhateverTheFlags) {
    auto m = std::make_shared<Moorix>();
    // These calls create the writers, so they must come before the paths. A false flag still
    // creates one, and setting its path still writes the opening lines.
    m->SetArticulationFile(Variant(false));
    m->SetTraceFile(Variant(false));
    m->SetFTFile(Variant(false));
    m->SetArticulationFilePath(dir_.File("a.txt"));
    m->SetTraceFilePath(dir_.File("t.csv"));
    m->SetFTFilePath(dir_.File("r.csv"));
    m.reset();  // the writers close their files
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), kOpeningArticulation);
    EXPECT_EQ(ReadFile(dir_.File("t.csv")), kTraceHeader);
    EXPECT_EQ(ReadFile(dir_.File("r.csv")), kRecordHeader);
}

// Without the earlier flag call there is no writer object, so the path setters and TraceWriteline
// raise ObjectNotSet instead of creating a writer themselves.
TEST_F(ControllerFiles, APathBeforeItsWriterFailsAndCreatesNothing) {
    Moorix m;
    const std::function<void()> calls[] = {
        [&] { m.SetArticulationFilePath(dir_.File("a.txt")); },
        [&] { m.SetTraceFilePath(dir_.File("t.csv")); },
        [&] { m.SetFTFilePath(dir_.File("r.csv")); },
        [&] { m.TraceWriteline(Variant("x")); },
    };
    for (const auto& call : calls) EXPECT_EQ(ErrorNumber(call), Code(ErrorCode::ObjectNotSet));
    // An empty name makes File return the scratch folder itself, so this checks that no file at
    // all was created.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.File("")));
}

// Setting a path always writes the header through the writer, but a new path only counts when a
// file is next created. As t.csv is still open, it receives the header twice, and CloseFuzzy ends
// the test before other.csv is needed.
TEST_F(ControllerFiles, ASecondPathWritesTheOpeningLinesIntoTheOpenFile) {
    Moorix m;
    m.SetTraceFile(Variant(true));
    m.SetTraceFilePath(dir_.File("t.csv"));
    m.SetTraceFilePath(dir_.File("other.csv"));
    m.CloseFuzzy();
    EXPECT_EQ(ReadFile(dir_.File("t.csv")), kTraceHeader + kTraceHeader);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("other.csv")));
}

TEST_F(ControllerFiles, TraceWritelineIgnoresTheFlagAndRecreatesAClosedFile) {
    Moorix m;
    m.SetTraceFile(Variant(false));
    m.SetTraceFilePath(dir_.File("off.csv"));
    m.TraceWriteline(Variant(2.5));
    m.SetTraceFile(Variant(true));  // releases the first writer, which closes its file
    EXPECT_EQ(ReadFile(dir_.File("off.csv")), kTraceHeader + CrLf({"2.5"}));
    m.SetTraceFilePath(dir_.File("on.csv"));
    m.CloseFuzzy();
    // CloseFuzzy closed the file but kept the writer and its path, so this line creates on.csv
    // again. That overwrites the trace header, which only setting a path writes, and leaves this
    // line alone in the file.
    m.TraceWriteline(Variant("after close"));
    // The line may still be in the writer's buffer, so the file is closed before it is read.
    m.TraceWriter()->CloseFile();
    EXPECT_EQ(ReadFile(dir_.File("on.csv")), CrLf({"after close"}));
}

// SetTraceFile replaces the writer before it converts the flag. When "maybe" fails to convert, the
// new writer is already in place while TraceOn keeps its earlier true, so a caller that catches
// the error must set the path again.
TEST_F(ControllerFiles, AFlagThatCannotBeConvertedLeavesTheNewWriterAndTheOldFlag) {
    Moorix m;
    m.SetTraceFile(Variant(true));
    m.SetTraceFilePath(dir_.File("t.csv"));
    const auto old_writer = m.TraceWriter();
    EXPECT_EQ(ErrorNumber([&] { m.SetTraceFile(Variant("maybe")); }),
              Code(ErrorCode::TypeMismatch));
    EXPECT_NE(m.TraceWriter(), old_writer);
    EXPECT_TRUE(m.State().TraceOn);
}

TEST_F(ControllerFiles, CloseFuzzyWritesTheClosingLinesAndClosesTheFilesThatAreOn) {
    Moorix m;
    m.SetArticulationFile(Variant(true));
    m.SetArticulationFilePath(dir_.File("a.txt"));
    m.SetTraceFile(Variant(true));
    m.SetTraceFilePath(dir_.File("t.csv"));
    m.SetFTFile(Variant(false));
    m.SetFTFilePath(dir_.File("r.csv"));
    // The closing articulation lines carry the current epoch as their start time, hence 42.25 in
    // the text expected below.
    m.SetEpochSecond(42.25);
    m.CloseFuzzy();
    EXPECT_FALSE(m.ArticulationWriter()->IsOpen());
    EXPECT_FALSE(m.TraceWriter()->IsOpen());
    EXPECT_TRUE(m.RecordWriter()->IsOpen());  // its flag is off
    std::string closing;
    for (const char* name : {"X_neg", "X_pos", "Y_neg", "Y_pos", "Z_neg", "Z_pos"}) {
        closing +=
            std::string("ARTICULATION\t42.25\t0\t0\t0\t0\t0\t0\t") + name + "\tSize\t0\t0\r\n";
    }
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), kOpeningArticulation + closing);
    EXPECT_EQ(ReadFile(dir_.File("t.csv")), kTraceHeader);
    // Nothing was loaded, so the close call passes handle 0.
    EXPECT_EQ(standin::Calls().back(), (standin::Call{"close", 0, 0, 0, {}}));
}

TEST_F(ControllerFiles, CloseFuzzyClosesEveryFileWhenOneFailsAndRaisesThatFailure) {
    Moorix m;
    m.SetArticulationFile(Variant(true));
    // Opening /dev/full succeeds, but writes to it fail for lack of space. The few opening lines
    // stay in the buffer, so setting the path raises nothing and the failure appears only in
    // CloseFuzzy.
    m.SetArticulationFilePath("/dev/full");
    m.SetTraceFile(Variant(true));
    m.SetTraceFilePath(dir_.File("t.csv"));
    m.SetFTFile(Variant(true));
    m.SetFTFilePath(dir_.File("r.csv"));
    try {
        m.CloseFuzzy();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), Code(ErrorCode::DiskFull));
        EXPECT_EQ(e.Description(), "Disk full: No space left on device");
    }
    // The articulation file's failure must not stop the other two from being closed; it is raised
    // only after that.
    EXPECT_FALSE(m.ArticulationWriter()->IsOpen());
    EXPECT_FALSE(m.TraceWriter()->IsOpen());
    EXPECT_FALSE(m.RecordWriter()->IsOpen());
    EXPECT_EQ(ReadFile(dir_.File("t.csv")), kTraceHeader);
}

TEST_F(ControllerFiles, CloseFuzzyWithoutARuntimeFailsAndLeavesTheFilesOpen) {
    Moorix m;
    m.SetTraceFile(Variant(true));
    m.SetTraceFilePath(dir_.File("t.csv"));
    // Replaces the runtime after the files are open, so that only CloseFuzzy meets the missing
    // library. TearDown restores the normal search.
    moorix::ftrun32::UseLibraryFile(dir_.File("libnothing.so"));
    try {
        m.CloseFuzzy();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), Code(ErrorCode::FileNotFound));
        // The message gives the runtime's usual name, not the path that was tried.
        EXPECT_EQ(e.Description(), "File not found: libftrun32.so");
    }
    // The runtime is needed before the files are closed, so this failure leaves them open, unlike
    // a failure in one of the writers.
    EXPECT_TRUE(m.TraceWriter()->IsOpen());
}

class Loading : public moorix_test::StandinTest {};

TEST_F(Loading, ALoadedRuleFileKeepsItsHandleAndLeavesSerr) {
    Moorix m;
    standin::SetOpenHandle(31);
    std::string serr = "kept";
    EXPECT_TRUE(m.LoadFuzzySystem("rules/docking.fcl", serr));
    EXPECT_EQ(serr, "kept");
    EXPECT_TRUE(m.State().FuzzyLoaded);
    EXPECT_EQ(m.State().FuzzyHandle, 31);
    // Comparing the whole list also proves that loading makes no other runtime call.
    EXPECT_EQ(standin::Calls(),
              (std::vector<standin::Call>{{"open", 0, 0, 0, "rules/docking.fcl"}}));
    m.CloseFuzzy();
    EXPECT_EQ(standin::Calls().back(), (standin::Call{"close", 31, 0, 0, {}}));
}

// The good load first gives the controller a state to lose: the rejection clears FuzzyLoaded, but
// the old handle 7 remains. FuzzyLoaded, not the handle, tells whether the last file was accepted.
TEST_F(Loading, ARejectedFileReportsNotLoaded) {
    Moorix m;
    std::string serr;
    EXPECT_TRUE(m.LoadFuzzySystem("good.fcl", serr));
    EXPECT_FALSE(m.LoadFuzzySystem("reject.fcl", serr));
    EXPECT_EQ(serr, "Fuzzy System not loaded");
    EXPECT_FALSE(m.State().FuzzyLoaded);
    EXPECT_EQ(m.State().FuzzyHandle, 7);  // the runtime wrote no new handle
}

// Unlike a rejected file, a runtime that cannot be found leaves FuzzyLoaded true from the earlier
// load. The error is turned into a false result and the usual text, not thrown.
TEST_F(Loading, AMissingRuntimeIsAFailedLoadThatChangesNothing) {
    Moorix m;
    std::string serr;
    ASSERT_TRUE(m.LoadFuzzySystem("good.fcl", serr));
    moorix::ftrun32::UseLibraryFile(dir_.File("libnothing.so"));
    EXPECT_FALSE(m.LoadFuzzySystem("good.fcl", serr));
    EXPECT_EQ(serr, "Fuzzy System not loaded");
    EXPECT_TRUE(m.State().FuzzyLoaded);
}

// The number 12.5 reaches the runtime as the text "12.5". A Null has no text form, and because the
// conversion happens inside the load, it is reported as a failed load rather than thrown to the
// caller.
TEST_F(Loading, TheVariantFormConvertsThePathInside) {
    Moorix m;
    Variant path(12.5), serr("x");
    EXPECT_TRUE(m.LoadFuzzySystem(path, serr));
    EXPECT_EQ(standin::Calls().at(0).path, "12.5");
    Variant null_path = Variant::Null();
    EXPECT_FALSE(m.LoadFuzzySystem(null_path, serr));
    EXPECT_EQ(serr, Variant("Fuzzy System not loaded"));
}

}  // namespace
