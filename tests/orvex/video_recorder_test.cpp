/*
 * Records short clips of known pixels and checks what reaches the disk by decoding them again with
 * ffprobe and ffmpeg. A recorder is built for a path, size and rate, takes RGBA frames through
 * AddFrame, and puts its file in place with Finish; the tests also stop at each of these steps to
 * see what is left behind. Most tests work in a TempDir, whose listing through Entries shows
 * whether a temporary file stayed. The format test runs once per Case and is skipped without the
 * ffmpeg tools, and the full-disk test is skipped unless the environment names a folder for it.
 */
#include "output/video_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/types.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

// Absolute paths, so that the programs HaveFfprobe looks for are exactly the ones Probe and
// DecodeRgb run.
constexpr const char* kFfprobe = "/usr/bin/ffprobe";
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

using Rgb8 = std::array<int, 3>;
// Frame i is painted in colour i % 4. Neighbouring frames therefore differ, and a lost, repeated
// or swapped frame shows up as a wrong mean colour.
constexpr std::array<Rgb8, 4> kColours = {
    {{220, 30, 30}, {30, 200, 40}, {40, 50, 210}, {230, 230, 230}}};

// Both tools are needed: one reads the stream's properties, the other decodes its pixels.
bool HaveFfprobe() {
    return ::access(kFfprobe, X_OK) == 0 && ::access(kFfmpeg, X_OK) == 0;
}

// The standard output of a shell command.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A command that cannot be started gives an empty string, the same as one that prints nothing;
    // the callers' checks on fields and sizes then fail.
    if (!pipe) return out;
    char buffer[65536];
    // The output may be raw pixels with zero bytes in it, so each block is appended with its
    // length and not as a C string.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// ffprobe's "key=value" lines for the first video stream and the container.
std::map<std::string, std::string> Probe(const fs::path& file) {
    // With -count_frames ffprobe decodes the stream and counts, so nb_read_frames is the number of
    // frames really there and not a figure from the header. The path is put in single quotes for
    // the shell and must not contain one itself.
    std::istringstream lines(Run(std::string(kFfprobe) +
                                 " -v error -select_streams v:0 -count_frames -show_entries "
                                 "stream=codec_name,width,height,nb_read_frames:format=duration "
                                 "-of default=noprint_wrappers=1 '" +
                                 file.string() + "'"));
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first "=", so a value may contain further ones; lines without any are
        // ignored.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// All frames decoded back to RGB, 3 bytes a pixel.
std::string DecodeRgb(const fs::path& file) {
    // The raw output has no headers or padding: frame i starts at byte i * width * height * 3.
    return Run(std::string(kFfmpeg) + " -v error -i '" + file.string() +
               "' -f rawvideo -pix_fmt rgb24 -");
}

// Four bytes a pixel with alpha 255. The width is widened before multiplying, so the size is
// worked out in std::size_t.
std::vector<std::uint8_t> SolidFrame(int width, int height, const Rgb8& c) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = static_cast<std::uint8_t>(c[0]);
        frame[i + 1] = static_cast<std::uint8_t>(c[1]);
        frame[i + 2] = static_cast<std::uint8_t>(c[2]);
        frame[i + 3] = 255;
    }
    return frame;
}

// Sorted, because a directory iterator promises no order and the tests compare whole lists.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, which differs from the "previous" the
// tests look for.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of its own for each test, removed with its contents when the test's scope ends, also
// when an assertion returns early.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the unique letters over the X's, so it needs a writable string and not a
        // literal.
        std::string templ = (fs::temp_directory_path() / "orvex-video-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ignored;
        // Entries can only be removed from a folder its owner may write to, so the permissions are
        // restored first. The error_code forms keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// One clip to record: how the file is named, what ffprobe must call its codec, and its size,
// length and rate.
struct Case {
    const char* extension;
    const char* codec;
    int width, height, frames;
    double rate;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a parameter in its
// messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.codec << " " << c.width << "x" << c.height << ", " << c.frames << " frames at "
        << c.rate;
}

class VideoRecorderFormats : public testing::TestWithParam<Case> {};

TEST_P(VideoRecorderFormats, FramesCountDurationSizeAndColoursSurvive) {
    if (!HaveFfprobe()) GTEST_SKIP() << "needs " << kFfprobe << " and " << kFfmpeg << " (ffmpeg)";
    const Case& c = GetParam();
    TempDir dir;
    const fs::path file = dir.Path() / (std::string("out") + c.extension);
    {
        VideoRecorder recorder(file.string(), c.width, c.height, c.rate);
        for (int i = 0; i < c.frames; ++i) {
            recorder.AddFrame(SolidFrame(c.width, c.height, kColours[i % kColours.size()]));
        }
        // Read before Finish, so the count is that of the frames handed in.
        EXPECT_EQ(recorder.FrameCount(), c.frames);
        recorder.Finish();
    }
    // Exactly one entry: the finished file is there and nothing temporary is beside it.
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{file.filename()});

    auto fields = Probe(file);
    // A key ffprobe did not print reads as an empty string here and fails its comparison.
    EXPECT_EQ(fields["codec_name"], c.codec);
    EXPECT_EQ(fields["width"], std::to_string(c.width));
    EXPECT_EQ(fields["height"], std::to_string(c.height));
    EXPECT_EQ(fields["nb_read_frames"], std::to_string(c.frames));
    // std::stod throws on an empty string, so a missing duration has to end the test first.
    ASSERT_FALSE(fields["duration"].empty());
    // Twelve frames at 24 a second must last 0.5 s.
    EXPECT_NEAR(std::stod(fields["duration"]), c.frames / c.rate, 0.01);

    // Each frame's mean colour is the colour it was recorded in.
    const std::string rgb = DecodeRgb(file);
    const std::size_t frame_bytes = static_cast<std::size_t>(c.width) * c.height * 3;
    // The loops below index by frame and byte, so a decoded stream of another length must stop the
    // test. At 320 x 240 a frame is 230400 bytes.
    ASSERT_EQ(rgb.size(), frame_bytes * static_cast<std::size_t>(c.frames));
    for (int i = 0; i < c.frames; ++i) {
        std::array<double, 3> sum{};
        for (std::size_t p = 0; p < frame_bytes; ++p) {
            // Plain char may be signed, and a channel of 230 would then be added as -26.
            sum[p % 3] += static_cast<unsigned char>(rgb[i * frame_bytes + p]);
        }
        for (int k = 0; k < 3; ++k) {
            // Dividing by frame_bytes / 3 averages over the pixels. The margin of 10 allows for
            // lossy coding and for the conversion between RGB and the codec's colours.
            EXPECT_NEAR(sum[k] / (frame_bytes / 3), kColours[i % kColours.size()][k], 10)
                << "frame " << i << " channel " << k;
        }
    }
}

// The 66 x 50 clip is no multiple of 16 either way, while H.264 codes in blocks of 16, so its
// stream has to carry a crop for the size to survive.
INSTANTIATE_TEST_SUITE_P(Small, VideoRecorderFormats,
                         testing::Values(Case{".webm", "vp9", 320, 240, 12, 24},
                                         Case{".mp4", "h264", 320, 240, 12, 24},
                                         Case{".webm", "vp9", 1280, 720, 3, 30},
                                         Case{".mp4", "h264", 66, 50, 4, 10},
                                         Case{".mp4", "h264", 1280, 720, 3, 30}),
                         [](const testing::TestParamInfo<Case>& tested) {
                             // GoogleTest wants unique suffixes of letters, digits and
                             // underscores, such as "vp9_320x240".
                             return std::string(tested.param.codec) + "_" +
                                    std::to_string(tested.param.width) + "x" +
                                    std::to_string(tested.param.height);
                         });

TEST(VideoRecorder, RefusesBadTypeSizeAndRateBeforeWritingAnything) {
    TempDir dir;
    const std::string webm = (dir.Path() / "out.webm").string();
    // No frame is ever added, so the refusal has to come from the constructor itself.
    const auto refused = [](const std::string& path, int w, int h, double rate,
                            const std::string& text) {
        try {
            VideoRecorder recorder(path, w, h, rate);
            ADD_FAILURE() << "accepted " << path << " " << w << "x" << h << " at " << rate;
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    };
    refused((dir.Path() / "out.avi").string(), 64, 48, 25, "unknown video type \".avi\"");
    refused((dir.Path() / "out").string(), 64, 48, 25, "unknown video type");
    // Each size has one fault: 65 is odd, 8 is too small, and 7682 and 4322 are even but too
    // large.
    refused(webm, 65, 48, 25, "bad frame size 65x48");
    refused(webm, 8, 48, 25, "bad frame size");
    refused(webm, 7682, 48, 25, "bad frame size");
    refused(webm, 64, 4322, 25, "bad frame size");
    refused(webm, 64, 48, 0, "bad frame rate");
    refused(webm, 64, 48, -5, "bad frame rate");
    // NaN compares false with every bound, so it passes a check written only as "too low or too
    // high".
    refused(webm, 64, 48, std::numeric_limits<double>::quiet_NaN(), "bad frame rate");
    refused(webm, 64, 48, 1000, "bad frame rate");
    // None of the refusals may leave a file, not even a temporary one.
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(VideoRecorder, AWrongFrameSizeIsRefusedAndDiscardsTheRecording) {
    TempDir dir;
    const fs::path file = dir.Path() / "out.mp4";
    VideoRecorder recorder(file.string(), 64, 48, 25);
    recorder.AddFrame(SolidFrame(64, 48, kColours[0]));
    // Three bytes a pixel where four are expected: 9216 bytes and not 12288.
    EXPECT_THROW(recorder.AddFrame(std::vector<std::uint8_t>(64 * 48 * 3)), InputError);
    // The recorder stays usable after that refusal: the next frame of the right size and Finish
    // both go through.
    recorder.AddFrame(SolidFrame(64, 48, kColours[1]));
    recorder.Finish();
    // Finish ends the recorder's life. Later frames and a second Finish are refused, and the
    // finished file stays.
    EXPECT_THROW(recorder.AddFrame(SolidFrame(64, 48, kColours[1])), InputError);
    EXPECT_THROW(recorder.Finish(), InputError);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.mp4"});
}

TEST(VideoRecorder, AMissingOrUnwritableFolderIsRefusedWithItsReason) {
    TempDir dir;
    try {
        VideoRecorder recorder((dir.Path() / "none" / "out.webm").string(), 64, 48, 25);
        ADD_FAILURE() << "a missing folder was accepted";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
    // Here the parent exists but is a regular file, so nothing can be created below it.
    std::ofstream(dir.Path() / "file") << "x";
    EXPECT_THROW(VideoRecorder((dir.Path() / "file" / "out.webm").string(), 64, 48, 25),
                 InputError);
    const fs::path locked = dir.Path() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not bind the superuser. Asking access whether the folder is writable
    // leaves this part out where the mode has no effect.
    if (::access(locked.c_str(), W_OK) != 0) {
        try {
            VideoRecorder recorder((locked / "out.mp4").string(), 64, 48, 25);
            ADD_FAILURE() << "a read-only folder was accepted";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(Entries(locked).empty());
    }
    // Neither refused attempt may have created its folder or left a temporary file behind.
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"file", "locked"}));
}

TEST(VideoRecorder, AnUnfinishedRecordingLeavesNoFileAndThePreviousOneWhole) {
    TempDir dir;
    const fs::path file = dir.Path() / "out.webm";
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // the recorder starts.
    std::ofstream(file) << "previous";
    {
        VideoRecorder recorder(file.string(), 64, 48, 25);
        recorder.AddFrame(SolidFrame(64, 48, kColours[2]));
        // Frames go to a second file in the same folder until Finish. The recorder is destroyed
        // without it, which must remove that file and leave the target as it was.
        EXPECT_EQ(Entries(dir.Path()).size(), 2u);  // the target and the temporary
    }
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.webm"});
    EXPECT_EQ(ReadAll(file), "previous");
}

// Run on a small full tmpfs (tm_add_full_disk_test).
TEST(VideoRecorderOnAFullDisk, NoFileIsLeftAndTheReasonIsNamed) {
    const char* disk = std::getenv("TM_FULL_DISK_DIR");
    if (!disk) GTEST_SKIP() << "needs TM_FULL_DISK_DIR (tm_add_full_disk_test)";
    // A fixed seed makes the same noise on every run.
    std::mt19937 noise(7);
    std::vector<std::uint8_t> frame(320 * 240 * 4);
    for (const char* name : {"out.webm", "out.mp4"}) {
        const fs::path file = fs::path(disk) / name;
        std::ofstream(file) << "previous";
        // The write error may surface in AddFrame or only in Finish, when buffered data goes out,
        // so both calls are inside the try.
        try {
            VideoRecorder recorder(file.string(), 320, 240, 25);
            // Noise does not compress: the disk fills within a few frames.
            for (int i = 0; i < 500; ++i) {
                for (auto& byte : frame) byte = static_cast<std::uint8_t>(noise());
                recorder.AddFrame(frame);
            }
            recorder.Finish();
            ADD_FAILURE() << name << ": the disk did not fill";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(Entries(disk), std::vector<std::string>{name});
        EXPECT_EQ(ReadAll(file), "previous");
        // Entries expects a single name, so the first file has to be gone before the second round.
        fs::remove(file);
    }
}

}  // namespace
}  // namespace orvex
