// The articulation and trace file writers: file form, lifecycle and failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "fixture.h"
#include "moorix/articulate_file.h"
#include "moorix/trace_file.h"

namespace {

using automation::Error;
using automation::ErrorCode;
using automation::Variant;
using moorix::ArticulateFile;
using moorix::TraceFile;
using moorix_test::CrLf;
using moorix_test::ReadFile;
using moorix_test::ScratchDir;

// One articulation line with the given start time and Articulation name.
void Articulate(ArticulateFile& f, double start, const char* name) {
    // ArticulationText below repeats these fixed values, so a change here needs the same change
    // there.
    f.MakeArticulation(start, 0, name, 0, 0, 0, 0, 0, "Size", 0, 0.5);
}

// Neither Initialize nor any other preparation is needed: the first line creates the file and
// writes the heading before itself.
TEST(ArticulateFile, FirstLineCreatesTheFileWithItsHeading) {
    ScratchDir dir;
    auto f = std::make_shared<ArticulateFile>();
    f->SetArticulationFilePath(dir.File("a.txt"));
    f->MakeArticulation(12.5, 0, "X_pos", 0, 0, 0, 0, 0, "Size", 0, 0.5);
    f->CloseFile();
    EXPECT_EQ(
        ReadFile(dir.File("a.txt")),
        CrLf({"SPREADSHEET", "", "ARTICULATION\t12.5\t0\t0\t0\t0\t0\t0\tX_pos\tSize\t0\t0.5"}));
}

// The different numbers reveal any swapped fields. The name is the third argument but the eighth
// value in the file, after the numbers 1 to 7. The accented letter must pass through as the same
// bytes, and 1e20 is written as 1E+20.
TEST(ArticulateFile, FieldsStandInFileOrderNotParameterOrder) {
    ScratchDir dir;
    ArticulateFile f;
    f.SetArticulationFilePath(dir.File("a.txt"));
    f.MakeArticulation(1, 2, "Name é", 3, 4, 5, 6, 7, "Trans", -8.25, 1e20);
    f.CloseFile();
    EXPECT_EQ(ReadFile(dir.File("a.txt")),
              CrLf({"SPREADSHEET", "",
                    "ARTICULATION\t1\t2\t3\t4\t5\t6\t7\tName é\tTrans\t-8.25\t1E+20"}));
}

TEST(ArticulateFile, NumbersFollowTheDecimalSeparator) {
    ScratchDir dir;
    // The guard restores the saved settings when the test ends, so later tests see the usual
    // separator even after a failed check.
    moorix_test::DecimalSeparator comma(',');
    ArticulateFile f;
    f.SetArticulationFilePath(dir.File("a.txt"));
    // The separator applies to all numbers, while the exponent keeps two digits: 1e-5 becomes
    // 1E-05. Fields are parted by tabs, so decimal commas do not split them.
    f.MakeArticulation(12.5, 0.25, "X_pos", 0, 0, 0, 0, 1e-5, "Size", -0.5, 1234.5678);
    f.CloseFile();
    EXPECT_EQ(ReadFile(dir.File("a.txt")),
              CrLf({"SPREADSHEET", "",
                    "ARTICULATION\t12,5\t0,25\t0\t0\t0\t0\t1E-05\tX_pos\tSize\t-0,5\t1234,5678"}));
}

TEST(ArticulateFile, InitializeWritesOnlyTheHeading) {
    ScratchDir dir;
    ArticulateFile f;
    f.SetArticulationFilePath(dir.File("a.txt"));
    f.Initialize();
    f.CloseFile();
    EXPECT_EQ(ReadFile(dir.File("a.txt")), CrLf({"SPREADSHEET", ""}));
}

// Values are written unquoted, so "a,b" keeps its comma. An empty Variant gives an empty line, and
// 1/3 is cut to 15 significant digits.
TEST(TraceFile, WritesValuesAsTheirText) {
    ScratchDir dir;
    TraceFile f;
    f.SetTraceFilePath(dir.File("t.csv"));
    f.Writeline(Variant("a,b"));
    f.Writeline(Variant(12.5));
    f.Writeline(Variant(int16_t{-3}));
    f.Writeline(Variant());
    f.Writeline(Variant(1.0 / 3));
    f.CloseFile();
    EXPECT_EQ(ReadFile(dir.File("t.csv")), CrLf({"a,b", "12.5", "-3", "", "0.333333333333333"}));
    // The separator is looked up when a line is written, not when the writer is made, so the
    // existing writer follows the change. Its file was closed, so the next line creates it again
    // and the earlier lines are gone.
    moorix_test::DecimalSeparator comma(',');
    f.Writeline(Variant(-0.75));
    f.CloseFile();
    EXPECT_EQ(ReadFile(dir.File("t.csv")), CrLf({"-0,75"}));
}

// The file is created before the value is converted, so a Null leaves an open, empty file. The
// conversion error does not count as a file failure: the writer still accepts the next line.
TEST(TraceFile, ANullFailsAfterTheFileWasCreated) {
    ScratchDir dir;
    TraceFile f;
    f.SetTraceFilePath(dir.File("t.csv"));
    EXPECT_THROW(f.Writeline(Variant::Null()), Error);
    EXPECT_TRUE(f.IsOpen());
    f.Writeline(Variant("next"));
    f.CloseFile();
    EXPECT_EQ(ReadFile(dir.File("t.csv")), CrLf({"next"}));
}

// The lifecycle both writers share: the heading each kind writes on creation, one line.
struct WriterKind {
    const char* name;
    // Returns the base type, so the lifecycle tests use only the members both writers share.
    std::function<std::shared_ptr<moorix::LineFileWriter>()> make;
    // Writes one line that carries the given text: the Articulation name for one kind, the whole
    // line for the other.
    std::function<void(moorix::LineFileWriter&, const char*)> write;
    // The complete file text after those lines were written to a newly created file, heading
    // included.
    std::function<std::string(std::initializer_list<const char*>)> expected;
};

// Must agree with Articulate called with start 1. The heading stands once, before all lines, so a
// writer that repeated it within one file would fail the comparison.
std::string ArticulationText(std::initializer_list<const char*> names) {
    std::string text = CrLf({"SPREADSHEET", ""});
    for (const char* n : names) {
        text += std::string("ARTICULATION\t1\t0\t0\t0\t0\t0\t0\t") + n + "\tSize\t0\t0.5\r\n";
    }
    return text;
}

// A TraceFile writes no heading by itself; the column names seen in the controller's tests come
// from the controller.
std::string TraceText(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\r\n";
    return text;
}

const WriterKind kKinds[] = {
    {"ArticulateFile", [] { return std::make_shared<ArticulateFile>(); },
     [](moorix::LineFileWriter& w, const char* n) {
         // The cast to a reference throws if write is ever paired with a writer of the other kind,
         // so a wrong table entry fails at once.
         Articulate(dynamic_cast<ArticulateFile&>(w), 1, n);
     },
     ArticulationText},
    {"TraceFile", [] { return std::make_shared<TraceFile>(); },
     [](moorix::LineFileWriter& w, const char* n) {
         dynamic_cast<TraceFile&>(w).Writeline(Variant(n));
     },
     TraceText},
};

class WriterLifecycle : public ::testing::TestWithParam<WriterKind> {
  protected:
    // A fixture member outlives the test body's local writers, so they release their files before
    // the folder is removed.
    ScratchDir dir_;
};

// Closing ends the file but not the writer: the path is kept, and the next line starts the file
// again with a new heading, dropping "one" and "two".
TEST_P(WriterLifecycle, CloseFileThenANewLineOverwrites) {
    const WriterKind& k = GetParam();
    auto w = k.make();
    w->SetPath(dir_.File("f"));
    k.write(*w, "one");
    k.write(*w, "two");
    w->CloseFile();
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(ReadFile(dir_.File("f")), k.expected({"one", "two"}));
    w->CloseFile();  // nothing open: nothing happens
    k.write(*w, "three");
    w->CloseFile();
    EXPECT_EQ(ReadFile(dir_.File("f")), k.expected({"three"}));
}

// Reads the file with no CloseFile before it, so the release itself must write out the buffered
// line.
TEST_P(WriterLifecycle, ReleaseLeavesACompleteFile) {
    const WriterKind& k = GetParam();
    auto w = k.make();
    w->SetPath(dir_.File("f"));
    k.write(*w, "one");
    EXPECT_TRUE(w->IsOpen());
    w.reset();
    EXPECT_EQ(ReadFile(dir_.File("f")), k.expected({"one"}));
}

// SetPath only stores the path. "two" still goes to the open file, and the second file appears
// only when "three" is written after CloseFile.
TEST_P(WriterLifecycle, APathChangedWhileOpenWaitsForTheNextCreation) {
    const WriterKind& k = GetParam();
    auto w = k.make();
    w->SetPath(dir_.File("first"));
    k.write(*w, "one");
    w->SetPath(dir_.File("second"));
    k.write(*w, "two");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("second")));
    w->CloseFile();
    k.write(*w, "three");
    w->CloseFile();
    EXPECT_EQ(ReadFile(dir_.File("first")), k.expected({"one", "two"}));
    EXPECT_EQ(ReadFile(dir_.File("second")), k.expected({"three"}));
}

TEST_P(WriterLifecycle, AnExistingFileIsOverwritten) {
    const WriterKind& k = GetParam();
    {
        // The inner scope closes this stream first, so the old text is on disk before the writer
        // opens the file. It is longer than the new content, so a writer that failed to truncate
        // would leave its tail behind.
        std::ofstream old(dir_.File("f"));
        old << "a much longer old content that must not survive\n";
    }
    auto w = k.make();
    w->SetPath(dir_.File("f"));
    k.write(*w, "one");
    w->CloseFile();
    EXPECT_EQ(ReadFile(dir_.File("f")), k.expected({"one"}));
}

// A failed creation leaves the writer started without a file: later lines fail the same way
// until Initialize succeeds.
TEST_P(WriterLifecycle, AFailedCreationFailsLaterLinesUntilInitialize) {
    const WriterKind& k = GetParam();
    auto w = k.make();
    w->SetPath(dir_.File("missing/f"));
    // The first attempt fails on creating the file; the second shows that a later line raises the
    // same error instead of being dropped silently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            k.write(*w, "one");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), static_cast<int>(ErrorCode::PathNotFound));
            EXPECT_EQ(e.Description(), "Path not found: No such file or directory");
        }
    }
    w->SetPath(dir_.File("f"));
    // A usable path alone is not enough: the writer counts as started and does not try again by
    // itself.
    EXPECT_THROW(k.write(*w, "two"), Error);
    // Initialize creates the file at the current path and writes its heading, if the kind has one.
    // The lines that failed before are lost, so only "three" follows.
    w->Initialize();
    k.write(*w, "three");
    w->CloseFile();
    EXPECT_EQ(ReadFile(dir_.File("f")), k.expected({"three"}));
}

struct CreateFailure {
    std::string path;  // relative to the scratch folder unless absolute
    ErrorCode code;
    std::string description;
};

TEST_P(WriterLifecycle, AFileThatCannotBeCreatedRaisesThePlatformsDescription) {
    const WriterKind& k = GetParam();
    std::filesystem::create_directory(dir_.File("folder"));
    { std::ofstream plain(dir_.File("plain")); }
    // A missing folder and a plain file used as a folder share one error code, and only the
    // system's reason after the colon tells them apart. The empty path has no such reason.
    const CreateFailure failures[] = {
        {"missing/f", ErrorCode::PathNotFound, "Path not found: No such file or directory"},
        {"plain/f", ErrorCode::PathNotFound, "Path not found: Not a directory"},
        {"folder", ErrorCode::PermissionDenied, "Permission denied: Is a directory"},
        {"", ErrorCode::BadFileNameOrNumber, "Bad file name or number"},
    };
    for (const CreateFailure& f : failures) {
        // A new writer per case, because one whose creation failed would repeat its first error
        // for the next path.
        auto w = k.make();
        // The empty path is passed on unchanged: dir_.File would turn it into the scratch folder
        // and so repeat the directory case.
        w->SetPath(f.path.empty() ? "" : dir_.File(f.path));
        try {
            k.write(*w, "one");
            ADD_FAILURE() << f.path << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), static_cast<int>(f.code)) << f.path;
            EXPECT_EQ(e.Description(), f.description) << f.path;
        }
        EXPECT_FALSE(w->IsOpen());
    }
}

constexpr const char* kDiskFull = "Disk full: No space left on device";

// The description of the error call raises, checking that it is "Disk full".
std::string DiskFullDescription(const std::function<void()>& call) {
    // If nothing is thrown, the text "no error" is returned, which makes the caller's comparison
    // fail with a readable message.
    try {
        call();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), static_cast<int>(ErrorCode::DiskFull));
        return e.Description();
    }
    return "no error";
}

// /dev/full opens normally and refuses the data with "no space". One short line fits in the
// buffer, so the write succeeds and the error comes from CloseFile, which must still leave the
// writer closed.
TEST_P(WriterLifecycle, AFullDiskIsReportedOnCloseFile) {
    const WriterKind& k = GetParam();
    auto w = k.make();
    w->SetPath("/dev/full");
    k.write(*w, "one");
    EXPECT_EQ(DiskFullDescription([&] { w->CloseFile(); }), kDiskFull);
    EXPECT_FALSE(w->IsOpen());
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never removed
}

TEST_P(WriterLifecycle, AFullDiskIsReportedWhileWritingManyLines) {
    const WriterKind& k = GetParam();
    auto w = k.make();
    w->SetPath("/dev/full");
    int written = 0;
    try {
        // The error comes once the buffer fills and is written out, so the failing line depends on
        // the buffer size. The test only requires it to come before the end of the loop.
        for (; written < 100000; ++written) k.write(*w, "a line of some length to fill a buffer");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(), kDiskFull);
    }
    EXPECT_LT(written, 100000);
}

// The small file system to fill (tests/common/on_full_disk.sh); empty outside one.
std::string FullDiskDir() {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* dir = std::getenv("TM_FULL_DISK_DIR");
    return dir ? dir : "";
}
constexpr const char* kOnlyOnAFullDisk = "runs on a full file system: the *_full_disk tests";

// Writing until the disk is full: the failing line names the reason, the cut file is removed
// at once, later lines and CloseFile raise the same error, and then the next line creates the
// file anew in the room the removal freed.
TEST_P(WriterLifecycle, FullDiskRemovesTheCutFileAndNamesTheReason) {
    const std::string dir = FullDiskDir();
    if (dir.empty()) GTEST_SKIP() << kOnlyOnAFullDisk;
    const WriterKind& k = GetParam();
    const std::string path = dir + "/f";
    auto w = k.make();
    w->SetPath(path);
    // Counts only the lines that succeeded, since the increment follows the write. The limit ends
    // the loop if the disk turns out too large to fill.
    int written = 0;
    EXPECT_EQ(DiskFullDescription([&] {
                  for (; written < 1000000; ++written) k.write(*w, "a line to fill the disk");
              }),
              kDiskFull);
    EXPECT_GT(written, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(w->Failure(), nullptr);
    EXPECT_EQ(w->Failure()->Description(), kDiskFull);
    // The removal has already freed room, yet the writer does not start a new file by itself: a
    // caller could otherwise miss that the earlier lines are gone.
    EXPECT_EQ(DiskFullDescription([&] { k.write(*w, "later"); }), kDiskFull);
    EXPECT_EQ(DiskFullDescription([&] { w->CloseFile(); }), kDiskFull);
    // CloseFile raises the stored failure and clears it, and that is what lets the next line
    // create the file again.
    EXPECT_EQ(w->Failure(), nullptr);
    k.write(*w, "after");
    w->CloseFile();
    EXPECT_EQ(ReadFile(path), k.expected({"after"}));
    std::filesystem::remove(path);  // the room for the next test
}

// Lines still in the buffer when the disk is full fail where they are written out, at
// CloseFile or at the writer's release: either way no file is left.
TEST_P(WriterLifecycle, FullDiskAtTheEndLeavesNoFile) {
    const std::string dir = FullDiskDir();
    if (dir.empty()) GTEST_SKIP() << kOnlyOnAFullDisk;
    const WriterKind& k = GetParam();
    const std::string filler = dir + "/filler";
    {
        // Writes blocks until one fails, which leaves the disk full. The enclosing scope closes
        // the stream before the writers start.
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    for (const bool release : {false, true}) {
        const std::string path = dir + "/f";
        auto w = k.make();
        w->SetPath(path);
        k.write(*w, "one");
        // The file exists although the disk is full, because its line is still in the buffer; the
        // failure comes only when that is written out.
        EXPECT_TRUE(std::filesystem::exists(path));
        if (release) {
            // A release has no way to report the error to the caller, so the missing file is the
            // only sign that the lines were lost.
            w.reset();
        } else {
            EXPECT_EQ(DiskFullDescription([&] { w->CloseFile(); }), kDiskFull);
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << (release ? "release" : "CloseFile");
    }
    // Gives the space back; otherwise the run for the other writer kind would start on a full
    // disk.
    std::filesystem::remove(filler);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriterLifecycle, ::testing::ValuesIn(kKinds),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The short lines on both sides check the order: "short" is still buffered when the long line
// arrives and must reach the file before it, and "after" must follow it.
TEST(LineFileWriter, LinesLongerThanTheBufferArriveWhole) {
    ScratchDir dir;
    TraceFile f;
    f.SetTraceFilePath(dir.File("t.csv"));
    const std::string longline(200000, 'x');
    f.Writeline(Variant("short"));
    f.Writeline(Variant(longline));
    f.Writeline(Variant("after"));
    f.CloseFile();
    EXPECT_EQ(ReadFile(dir.File("t.csv")), CrLf({"short", longline, "after"}));
}

}  // namespace
