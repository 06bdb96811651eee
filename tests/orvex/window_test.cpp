// The 3-D window through the engine's commands: snapshots at the frame size, the 2-D map
// beside them, models read before they are kept, and the shown window (under Xvfb where it
// is installed) or its refusal without a display.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "common/model_files.h"
#include "view3d_session.h"

// Xlib's names after every other header: its macros clash with theirs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always

namespace orvex::test3d {
namespace {

using ::testing::HasSubstr;

// Drives the session's engine with command strings and judges the outcome by the files written,
// the text of a refusal and the state of the scenario's objects. Tests of the shown window lean on
// two helpers: one swaps DISPLAY for the length of a scope, the other runs an X server as a child
// process and reads its screen. In the last test the server must run before DISPLAY names it, and
// the window must be hidden before either goes; the order of the locals ensures this, since they
// are destroyed in reverse.
class Window3d : public Session {};

TEST_F(Window3d, SnapFrameWritesThePictureAtTheFrameSizeWithTheEarthDrawn) {
    struct Case {
        const char* file;
        int width, height;
    };
    // The size changes between rounds, so a snapshot that ignored the latest FrameSize would fail.
    // The upper-case extension shows that letter case does not matter.
    for (const Case& c : {Case{"a.png", 320, 240}, Case{"b.jpg", 320, 240},
                          Case{"c.JPEG", 256, 144}, Case{"d.png", 1280, 720}}) {
        SCOPED_TRACE(c.file);
        Run("SoftVtr3D * FrameSize " + std::to_string(c.width) + " " + std::to_string(c.height));
        Run("VO */ SnapFrame ToFile \"" + In(c.file) + "\"");
        const view3d::Image image = ReadPicture(dir / c.file);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_TRUE(CentreDrawn(image)) << CentreText(image);
    }
}

TEST_F(Window3d, AnUnknownExtensionIsRefusedAndNothingIsWritten) {
    // An unknown extension, none at all, and svg, which the 2-D map accepts but the 3-D window
    // does not.
    for (const char* name : {"picture.bmp", "picture", "picture.svg"}) {
        EXPECT_THAT(Refusal("VO * SnapFrame ToFile \"" + In(name) + "\""),
                    HasSubstr("VO: argument 4 (file): "))
            << name;
    }
    // The extension is fine here and the folder is what is missing, so only the command's prefix
    // is expected in the message.
    EXPECT_THAT(Refusal("VO * SnapFrame ToFile \"" + In("no/such/folder.png") + "\""),
                HasSubstr("VO: "));
    EXPECT_TRUE(Listing(dir).empty());
}

TEST_F(Window3d, MapSnapFrameStillDrawsTheMap) {
    Run("Map */ SnapFrame ToFile \"" + In("map.png") + "\"");
    const view3d::Image map = ReadPng(dir / "map.png");
    EXPECT_EQ(map.width, 1440);  // the map's own size, not the 3-D frame's
    EXPECT_EQ(map.height, 720);
    Run("Map * SnapFrame ToFile \"" + In("map.svg") + "\"");
    EXPECT_THAT(ReadWholeFile(In("map.svg"), 1 << 24), HasSubstr("<svg"));
    EXPECT_THAT(Refusal("Map * SnapFrame \"" + In("x.png") + "\""), HasSubstr("expected ToFile"));
}

TEST_F(Window3d, ModelOnReadsTheFileAndAFileThatCannotBeReadKeepsTheOldModel) {
    const std::string model = In("jet.glb");
    // The temporary stream closes at the end of the statement, so the whole model is on disk
    // before the command reads it.
    std::ofstream(model, std::ios::binary) << test_models::TriangleGlb();
    // Opening and dropping the stream leaves a file of zero length: it exists but holds no model.
    std::ofstream(In("empty.glb"));
    Run("VO */Facility/Base Model On \"" + model + "\"");
    for (const std::string& bad : {In("missing.glb"), In("empty.glb")}) {
        EXPECT_THAT(Refusal("VO */Facility/Base Model On \"" + bad + "\""),
                    HasSubstr("VO: " + bad + ": "));
        const ObjectGraphics& g = S().Require("*/Facility/Base")->graphics;
        EXPECT_TRUE(g.model_on);
        EXPECT_EQ(g.model_file, model);
    }
    Run("VO */Facility/Base Model Off \"" + In("missing.glb") + "\"");  // stored, not read
    EXPECT_EQ(S().Require("*/Facility/Base")->graphics.model_file, In("missing.glb"));
    // On without a file name falls back on the stored one, which is read now and refused, so the
    // model stays off.
    EXPECT_THAT(Refusal("VO */Facility/Base Model On"), HasSubstr("missing.glb"));
    EXPECT_FALSE(S().Require("*/Facility/Base")->graphics.model_on);
}

TEST_F(Window3d, AModelFileNamedRelativelyIsReadFromTheDefaultDirectory) {
    // The process id keeps test processes that share a working directory from using the same file.
    const std::string name = "orvex-window-test-" + std::to_string(getpid()) + ".glb";
    const fs::path file = fs::current_path() / name;
    std::ofstream(file, std::ios::binary) << test_models::TriangleGlb();
    Run("VO */Facility/Base Model On \"" + name + "\"");
    fs::remove(file);
    // The absolute path is what is stored, not the name as typed. Only strings are compared, so
    // the file may already be gone.
    EXPECT_EQ(S().Require("*/Facility/Base")->graphics.model_file, file.string());
}

// DISPLAY set to `value` (unset for null) while the object lives.
class DisplayVariable {
  public:
    explicit DisplayVariable(const char* value) {
        // Copied into a string, because the pointer from getenv may not outlive the setenv or
        // unsetenv below.
        if (const char* old = std::getenv("DISPLAY")) old_ = old;
        if (value) {
            setenv("DISPLAY", value, 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    ~DisplayVariable() {
        if (old_) {
            setenv("DISPLAY", old_->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

  private:
    // Empty when DISPLAY was unset at first, which differs from set to "": the destructor unsets
    // it in the one case and restores "" in the other.
    std::optional<std::string> old_;
};

TEST_F(Window3d, ShowingWithoutADisplayIsRefusedAndSnapshotsGoOn) {
    const DisplayVariable none(nullptr);
    EXPECT_EQ(Refusal("VO * Window Show On"),
              "VO: no display to show the 3-D window on: DISPLAY is not set");
    EXPECT_FALSE(engine.WindowShown());
    Run("VO * Window Show Off");
    Run("VO * SnapFrame ToFile \"" + In("after.png") + "\"");
    EXPECT_TRUE(CentreDrawn(ReadPng(dir / "after.png")));
}

// An X server of its own on a free display number, with one 1280 x 720 screen.
class Xvfb {
  public:
    Xvfb() {
        const std::string program = Find("Xvfb");
        if (program.empty()) return;
        // Tries 90 to 199 in turn and stops at the first number whose server takes a connection.
        // If none does, the name stays empty.
        for (int n = 90; n < 200 && display_.empty(); ++n) {
            // A lock file or a socket marks the number as taken; for 90 these are /tmp/.X90-lock
            // and /tmp/.X11-unix/X90.
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                continue;
            }
            const std::string name = ":" + std::to_string(n);
            pid_ = fork();
            if (pid_ == 0) {
                execl(program.c_str(), "Xvfb", name.c_str(), "-screen", "0", "1280x720x24",
                      "-nolisten", "tcp", static_cast<char*>(nullptr));
                // Reached only if execl fails. _exit ends the child without running the exit
                // handlers or flushing the buffers it copied from the test process.
                _exit(127);
            }
            // Wait for it to take connections (or to give up on a number taken meanwhile).
            for (int tries = 0; tries < 100; ++tries) {
                // A connection that opens is the sign of readiness. With 100 tries 100 ms apart, a
                // server gets about ten seconds.
                if (Display* x = XOpenDisplay(name.c_str())) {
                    XCloseDisplay(x);
                    display_ = name;
                    break;
                }
                // The child has ended and is reaped here, so its id is dropped: Stop must not
                // signal a number the system may give to another process.
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // Still running but never reachable: it is ended before the next round overwrites
            // pid_.
            if (display_.empty() && pid_ > 0) Stop();
        }
    }
    ~Xvfb() { Stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Searches PATH from left to right and skips empty entries; returns an empty string if no
    // folder holds an executable of that name. Static, so a test can ask before starting a server.
    static std::string Find(const std::string& program) {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "");
        for (std::string folder; std::getline(folders, folder, ':');) {
            const fs::path candidate = fs::path(folder) / program;
            if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return {};
    }
    const std::string& Name() const { return display_; }

    // The screen's pixel at (x, y) as RGB.
    std::array<int, 3> ScreenPixel(int x, int y) const {
        // Stays at -1 in each channel if the display or the image cannot be had, a value no real
        // pixel gives.
        std::array<int, 3> rgb{-1, -1, -1};
        Display* x_display = XOpenDisplay(display_.c_str());
        if (x_display == nullptr) return rgb;
        // Reading from the root window takes in the windows lying over it, so this is what the
        // screen shows.
        XImage* image =
            XGetImage(x_display, DefaultRootWindow(x_display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            const unsigned long pixel = XGetPixel(image, 0, 0);
            // The shifts fit a pixel with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
            // 7: 0x123456 gives 18, 52, 86.
            rgb = {static_cast<int>((pixel & image->red_mask) >> 16),
                   static_cast<int>((pixel & image->green_mask) >> 8),
                   static_cast<int>(pixel & image->blue_mask)};
            XDestroyImage(image);
        }
        XCloseDisplay(x_display);
        return rgb;
    }

    // Presses the close button of every top-level window, as a window manager does.
    void CloseWindows() const {
        Display* x_display = XOpenDisplay(display_.c_str());
        if (x_display == nullptr) return;
        const Atom protocols = XInternAtom(x_display, "WM_PROTOCOLS", 0);
        const Atom close = XInternAtom(x_display, "WM_DELETE_WINDOW", 0);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // Top-level windows are direct children of the root here, as no window manager runs on
        // this server to put frames around them.
        if (XQueryTree(x_display, DefaultRootWindow(x_display), &root, &parent, &children,
                       &count) != 0) {
            for (unsigned i = 0; i < count; ++i) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = children[i];
                event.xclient.message_type = protocols;
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(close);
                event.xclient.data.l[1] = CurrentTime;
                // With an empty event mask the event goes to the client that created the window.
                XSendEvent(x_display, children[i], 0, NoEventMask, &event);
            }
            XFree(children);
        }
        // Closing the connection also flushes it, so the queued events reach the server.
        XCloseDisplay(x_display);
    }

  private:
    // Does nothing without a child, so repeated calls are harmless; the check matters, as kill
    // with -1 would signal every process it may. Waiting reaps the child before its id is
    // forgotten.
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::string display_;
};

TEST_F(Window3d, AShownWindowShowsTheEarthOnTheScreenAndPlaysInRealTime) {
    // A machine without the program skips the test, but an installed server that does not start
    // fails it.
    if (Xvfb::Find("Xvfb").empty()) GTEST_SKIP() << "no Xvfb on PATH";
    const Xvfb server;
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    const DisplayVariable display(server.Name().c_str());
    struct Hide {  // before the server goes, whatever failed
        Engine& engine;
        ~Hide() { engine.Execute("VO * Window Show Off"); }
    } hide{engine};
    Run("VO * Window Show On");
    ASSERT_TRUE(engine.WindowShown());
    Run("VO * SnapFrame ToFile \"" + In("shown.png") + "\"");
    const view3d::Image snapped = ReadPng(dir / "shown.png");
    ASSERT_TRUE(CentreDrawn(snapped)) << CentreText(snapped);
    // Byte offset of the centre pixel in a frame 1280 wide with four bytes a pixel: (360 * 1280 +
    // 640) * 4 = 1845760.
    const std::size_t centre = (static_cast<std::size_t>(360) * 1280 + 640) * 4;
    const auto screen = server.ScreenPixel(640, 360);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(screen[k], snapped.rgba[centre + k], 8) << k;
    // Two black pictures would agree as well, so at least one channel must be clearly lit. This
    // also rejects the -1 of a failed read.
    EXPECT_GE(std::max({screen[0], screen[1], screen[2]}), 24);

    // Playing moves the time by the wall clock until paused.
    const std::string before = AnimationTime();
    Run("Animate * Start");
    // No command advances the time here, so the loop polls for up to about ten seconds and ends at
    // the first change.
    for (int tries = 0; tries < 200 && AnimationTime() == before; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(AnimationTime(), before);
    Run("Animate * Pause");
    const std::string paused = AnimationTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(AnimationTime(), paused);

    Run("VO * Window Show Off");
    EXPECT_FALSE(engine.WindowShown());
    Run("VO * SnapFrame ToFile \"" + In("hidden.png") + "\"");
    EXPECT_TRUE(CentreDrawn(ReadPng(dir / "hidden.png")));

    // The close button hides the window; the scenario stays and it shows again.
    Run("VO * Window Show On");
    server.CloseWindows();
    // The close message is handled some time after it is sent, so the state is polled for up to
    // about five seconds.
    for (int tries = 0; tries < 200 && engine.WindowShown(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_FALSE(engine.WindowShown());
    EXPECT_EQ(AnimationTime(), paused);
    EXPECT_EQ(S().Objects().size(), 1u);
    Run("VO * Window Show On");
    EXPECT_TRUE(engine.WindowShown());
}

}  // namespace
}  // namespace orvex::test3d
