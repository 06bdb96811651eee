#pragma once
// The engine behind the command object: one scenario, read and changed by text commands.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/interrupt.h"
#include "commands/reply.h"

namespace orvex::view3d {
class Viewer;
}

namespace orvex {

class Scenario;

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Carries out one command and returns its reply lines; a refused command throws
    // automation::Error with a description naming the command word, and leaves the
    // scenario as it was. Commands from several threads run one at a time.
    Reply Execute(std::string_view command);
    // Stops the command running now, from any thread (it is refused as "interrupted" and
    // changes nothing); with none running, nothing happens.
    void Interrupt() { interrupt_.store(true, std::memory_order_relaxed); }
    // The lock Execute holds, for the application's own state.
    std::mutex& Mutex() { return mutex_; }

    // The application's data folder: a server confines the file names of the calls it carries
    // out for remote clients to it (automation::CallerScope). By default $XDG_DATA_HOME/orvex,
    // else ~/.local/share/orvex. Reading it makes it where missing, the folder itself 0700.
    // Only local callers read or set it: a confined caller is refused with automation::Error,
    // as is a folder that is not an absolute path or cannot be made.
    std::string DataFolder();
    void SetDataFolder(const std::string& folder);

    Scenario& TheScenario() { return *scenario_; }
    // Whether the 3-D window is shown (VO * Window Show On|Off).
    bool WindowShown() const;

  private:
    // After each command, under the lock: the scenario's recording switch follows the
    // window, the shown window gets the new frame, and the player starts or stops.
    void AfterCommand() noexcept;
    // The player thread: while the window is shown, not recording and the animation runs,
    // moves the animation time by the wall clock and hands each frame to the window.
    void Play();

    std::unique_ptr<Scenario> scenario_;
    std::string default_directory_;  // the working directory when the engine was made
    std::string data_folder_;        // empty: the default one
    std::mutex mutex_;
    InterruptFlag interrupt_{false};
    std::unique_ptr<view3d::Viewer> viewer_;
    std::condition_variable player_wake_;  // with mutex_
    bool playing_ = false, closing_ = false;
    std::thread player_;
};

}  // namespace orvex
