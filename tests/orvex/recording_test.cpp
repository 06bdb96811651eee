// Video recordings of the 3-D view through SoftVtr3D: every frame the animation shows goes
// into the file, which is whole (ffprobe reads its frames and duration) when Record Off
// returns and absent before; bad places and settings are refused and change nothing.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "model/graphics_state.h"
#include "view3d_session.h"

namespace orvex::test3d {
namespace {

using ::testing::HasSubstr;

// Each test starts with small frames of 160 by 120 at 10 a second. ExpectVideo has these numbers
// built in, so a test that sets another size or rate has to probe the file itself.
class Recording : public Session {
  protected:
    void SetUp() override {
        Session::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before any command runs on a session that is not ready.
        if (IsSkipped() || HasFatalFailure()) return;
        Run("SoftVtr3D * FrameSize 160 120");
        Run("SoftVtr3D * FrameRate 10");
    }
    // Expects the video's codec, size, frame count and duration at 10 frames a second.
    static void ExpectVideo(const fs::path& file, const std::string& codec, int frames) {
        const auto info = Probe(file);
        // A key that the probe did not report is read as an empty string, so a missing video
        // stream shows up as a failed comparison and not as an exception from at().
        EXPECT_EQ(info.count("codec_name") ? info.at("codec_name") : "", codec) << file;
        EXPECT_EQ(info.count("width") ? info.at("width") : "", "160");
        EXPECT_EQ(info.count("height") ? info.at("height") : "", "120");
        EXPECT_EQ(info.count("nb_read_frames") ? info.at("nb_read_frames") : "",
                  std::to_string(frames));
        const double duration =
            info.count("duration") ? std::strtod(info.at("duration").c_str(), nullptr) : -1;
        // The tolerance is just over one frame time of 0.1 s. For 8 frames the duration may lie
        // between 0.69 and 0.91 s, while the frame count above must match exactly.
        EXPECT_NEAR(duration, frames / 10.0, 0.11);
    }
};

TEST_F(Recording, EveryFrameTheAnimationShowsIsInTheFileWhenRecordOffReturns) {
    for (const auto& [name, codec] : {std::pair{"steps.webm", "vp9"}, {"steps.mp4", "h264"}}) {
        SCOPED_TRACE(name);
        // The time is put back before recording begins, so the second container starts from the
        // same state as the first and this command adds no frame.
        Run("Animate * Reset");
        Run(std::string("SoftVtr3D * Record On File \"") + In(name) + "\"");
        EXPECT_TRUE(S().graphics.recording);
        for (int k = 0; k < 3; ++k) Run("Animate * Step");
        Run("Animate * SetTime \"1 Jan 2027 18:07:30.00\"");
        Run("Animate * StepBack");
        Run("Animate * TimeStep");
        Run("Animate * TimeStep 30");  // sets the step only: no frame
        Run("Animate * Pause");        // no frame
        Run("Animate * End");
        EXPECT_FALSE(fs::exists(In(name)));
        Run("SoftVtr3D * Record Off");
        EXPECT_FALSE(S().graphics.recording);
        // The terms are the frame written by Record On, three Steps, SetTime, StepBack, the
        // TimeStep without a value, and End: 8 frames, or 0.8 s.
        ExpectVideo(In(name), codec, 1 + 3 + 1 + 1 + 1 + 1);
        fs::remove(In(name));
        EXPECT_TRUE(Listing(dir).empty());  // no temporary file left beside it
    }
    Run("SoftVtr3D * Record Off");  // while not recording: nothing
}

TEST_F(Recording, WithoutAFileTheVideoIsNamedAfterTheScenarioInTheDefaultDirectory) {
    // The working directory belongs to the whole process, so it is changed only while the engine
    // is constructed and put back at once. The recording must still land in the test's folder
    // afterwards.
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    Engine here;  // its default directory: the test's folder
    fs::current_path(was);
    // SetUp configured the session's engine, not this one, so the size and rate that ExpectVideo
    // expects are set again.
    here.Execute("SoftVtr3D * FrameSize 160 120");
    here.Execute("SoftVtr3D * FrameRate 10");
    here.Execute("SoftVtr3D * Record On");
    here.Execute("SoftVtr3D * Record Off");
    ExpectVideo(dir / (here.TheScenario().name + ".webm"), "vp9", 1);
}

TEST_F(Recording, AStartWhileRecordingPlaysEveryStepFromStartToStop) {
    Run("Animate * TimeStep 120");
    Run("Animate * SetTime \"1 Jan 2027 18:03:00.00\"");
    Run("SoftVtr3D * Record On File \"" + In("pass.webm") + "\"");
    // Start returns only when the play has reached the stop time, so the time and the paused flag
    // can be checked right after it.
    Run("Animate * Start");  // 0, 2, 4, 6, 8, 10 minutes
    EXPECT_EQ(AnimationTime(), kStop);
    EXPECT_TRUE(S().animation.paused);
    // The previous pass ended at kStop, so this one begins again at the start. The loop flag is
    // set, yet the command returns after a single pass while recording; an endless play would
    // never get to Record Off.
    Run("Animate * Start Loop");  // one pass again
    EXPECT_TRUE(S().animation.loop);
    Run("SoftVtr3D * Record Off");
    // One frame comes from Record On and six from each pass. The start time is therefore in the
    // file three times, once for each of these commands.
    ExpectVideo(In("pass.webm"), "vp9", 1 + 6 + 6);
}

TEST_F(Recording, AnInterruptedPlayIsRefusedAndKeepsTheTime) {
    Run("Animate * TimeStep 1");  // 601 frames: the interrupt comes long before the end
    Run("Animate * SetTime \"1 Jan 2027 18:03:00.00\"");
    Run("SoftVtr3D * Record On File \"" + In("cut.webm") + "\"");
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        // One interrupt could come before the play has begun, so they are repeated every
        // millisecond until the refusal is back. The flag is atomic because both threads use it.
        while (!done) {
            engine.Interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string refusal = Refusal("Animate * Start");
    done = true;
    interrupter.join();
    EXPECT_EQ(refusal, "Animate: interrupted");
    // Frames were played before the interrupt, but the refused command leaves the animation at the
    // time it had before Start.
    EXPECT_EQ(AnimationTime(), "1 Jan 2027 18:03:00.00");
    EXPECT_TRUE(S().graphics.recording);  // the frames so far stay in the recording
    Run("SoftVtr3D * Record Off");
    // The number of frames depends on when the interrupt landed, so only the existence of the file
    // is checked.
    EXPECT_TRUE(fs::exists(In("cut.webm")));
}

TEST_F(Recording, RecordOnToAPlaceThatCannotBeWrittenIsRefusedAndStaysOff) {
    // This regular file serves as a folder name in the second case below. The others are a missing
    // folder, an extension that is not supported and no extension at all.
    std::ofstream(In("plain.txt")) << "a file, not a folder";
    for (const std::string& file :
         {In("no/such/folder.webm"), In("plain.txt/inside.webm"), In("clip.avi"), In("clip")}) {
        SCOPED_TRACE(file);
        EXPECT_THAT(Refusal("SoftVtr3D * Record On File \"" + file + "\""),
                    HasSubstr("SoftVtr3D: "));
        EXPECT_FALSE(S().graphics.recording);
        // The refused command named a file, and that name must not stay behind in the settings.
        EXPECT_EQ(S().graphics.video_file, "");
        // After the refusal, stepping and Record Off must still work, and the listing at the end
        // shows that neither created a file.
        Run("Animate * Step");
        Run("SoftVtr3D * Record Off");
    }
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"plain.txt"});
}

TEST_F(Recording, SettingsAreCheckedRefusedWhileRecordingAndSavedWithTheScenario) {
    // The sides 14, 7682 and 4322 are even, so they are refused for their size, while 161 is
    // refused for being odd. The rate 241 is the first whole number above the limit.
    for (const auto& [command, why] : std::initializer_list<std::pair<const char*, const char*>>{
             {"SoftVtr3D * FrameRate 0", "(frame rate): 0 is not above 0"},
             {"SoftVtr3D * FrameRate 241", "(frame rate): 241 is outside 0 to 240"},
             {"SoftVtr3D * FrameSize 14 16", "14 x 16 is not even sides"},
             {"SoftVtr3D * FrameSize 161 120", "161 x 120 is not even sides"},
             {"SoftVtr3D * FrameSize 7682 720", "7682 x 720"},
             {"SoftVtr3D * FrameSize 320 4322", "320 x 4322"},
             {"SoftVtr3D * File \"clip.avi\"", "not a .webm or .mp4 file"},
             {"SoftVtr3D * Record Maybe", "'Maybe' is not one of On, Off"}}) {
        EXPECT_THAT(Refusal(command), HasSubstr(why)) << command;
    }
    // This copy is taken after the refusals above. It holds the values given in SetUp, not the
    // built-in defaults, which shows that the refused commands changed nothing.
    const SceneGraphics defaults = S().graphics;
    EXPECT_EQ(defaults.frame_rate, 10);
    EXPECT_EQ(defaults.frame_width, 160);

    Run("SoftVtr3D * File \"" + In("kept.mp4") + "\"");
    Run("SoftVtr3D * FrameRate 24");
    Run("SoftVtr3D * FrameSize 320 180");
    // Without a File argument the recording goes to the file set above, which the probe of
    // kept.mp4 confirms.
    Run("SoftVtr3D * Record On");
    for (const char* command :
         {"SoftVtr3D * File \"other.webm\"", "SoftVtr3D * FrameRate 12",
          "SoftVtr3D * FrameSize 160 120", "SoftVtr3D * Record On File \"other.webm\""}) {
        EXPECT_THAT(Refusal(command), HasSubstr("cannot change while recording")) << command;
    }
    Run("SoftVtr3D * Record Off");
    EXPECT_EQ(Probe(In("kept.mp4"))["width"], "320");

    Run("Save / * \"" + In("saved.json") + "\"");
    Engine other;
    other.Execute("Load / Scenario \"" + In("saved.json") + "\"");
    const SceneGraphics& loaded = other.TheScenario().graphics;
    EXPECT_EQ(loaded.video_file, In("kept.mp4"));
    EXPECT_EQ(loaded.frame_rate, 24);
    EXPECT_EQ(loaded.frame_width, 320);
    EXPECT_EQ(loaded.frame_height, 180);
    EXPECT_FALSE(loaded.recording);
}

TEST(RecordingSettings, AFileWithoutThemLoadsTheDefaultsAndBadOnesAreRefused) {
    const SceneGraphics none = SceneGraphicsFromJson(nlohmann::json::object());
    EXPECT_EQ(none.video_file, "");
    EXPECT_EQ(none.frame_rate, kDefaultFrameRate);
    EXPECT_EQ(none.frame_width, 1280);
    EXPECT_EQ(none.frame_height, 720);
    SceneGraphics set;
    set.video_file = "a.mp4";
    set.frame_rate = 60;
    set.frame_width = 640;
    set.frame_height = 480;
    // The file name and frame size differ from the defaults, so losing one of them on the way
    // through JSON makes the comparison fail.
    EXPECT_EQ(SceneGraphicsFromJson(SceneGraphicsToJson(set)), set);
    // Wrong types and a one-number size must end in InputError like values out of range, not in an
    // exception of the JSON library.
    for (const char* bad :
         {R"({"frame_rate": 0})", R"({"frame_rate": 300})", R"({"frame_size": [641, 480]})",
          R"({"frame_size": [640]})", R"({"frame_size": [8, 8]})", R"({"frame_size": "640x480"})",
          R"({"video_file": 3})"}) {
        EXPECT_THROW(SceneGraphicsFromJson(nlohmann::json::parse(bad)), InputError) << bad;
    }
}

// Run with TM_FULL_DISK_DIR naming a small disk (orvex_recording_on_a_full_disk).
class RecordingOnAFullDisk : public Session {};

TEST_F(RecordingOnAFullDisk, AStepThatCannotBeWrittenStopsTheRecordingAndLeavesNoFile) {
    const char* disk = std::getenv("TM_FULL_DISK_DIR");
    if (disk == nullptr) GTEST_SKIP() << "TM_FULL_DISK_DIR is not set";
    const fs::path video = fs::path(disk) / "full.webm";
    Run("SoftVtr3D * FrameSize 640 480");
    Run("Animate * TimeStep 1");
    Run("SoftVtr3D * Record On File \"" + video.string() + "\"");
    std::string refusal = "accepted", before;
    // The loop goes on while Refusal answers "accepted". The limit of 3000 steps makes a disk that
    // never fills end in a failed check below and not in an endless test.
    for (int k = 0; k < 3000 && refusal == "accepted"; ++k) {
        // The time is read before each step because the step that fails must leave the animation
        // where it was.
        before = AnimationTime();
        refusal = Refusal("Animate * Step");
        // Each frame differs from the last, so that the encoder has something to write.
        if (refusal == "accepted")
            refusal = Refusal("VO * View Zoom Distance " + std::to_string(20000 + 37 * k));
    }
    EXPECT_THAT(refusal, HasSubstr("Animate: recording stopped: "));
    EXPECT_EQ(AnimationTime(), before);
    EXPECT_FALSE(S().graphics.recording);
    Run("SoftVtr3D * Record Off");
    // The whole disk is listed, so it has to be empty before the test starts.
    EXPECT_TRUE(Listing(disk).empty());
}

}  // namespace
}  // namespace orvex::test3d
