#pragma once
// The closed-loop docking run: the controller steers the chaser through the waypoints while
// the relative-motion model flies it; the summary and the program's entry point.
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "dynamics.h"
#include "options.h"

namespace dock {

// The chaser's approach speed inside this range of the port is held to the contact limit.
inline constexpr double kContactZone = 2.0;  // m

// A run that cannot start or go on: a file that cannot be read or written, a controller
// failure. The text says what and why.
class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Sample {
    double t = 0;
    State s;
    Vec3 command;  // signed: thrust in [-1, 1], or pulse units
};

struct Event {
    double t = 0;
    int waypoint = 0;      // 1-based
    bool arrival = false;  // OnStation, else the handover after TimeComplete
};

struct Progress {
    long step = 0, steps = 0;
    double t = 0;
    std::string phase;
    double to_go = 0;  // distance to the current waypoint, m
    double range = 0;  // distance to the target, m
    double start_range = 0;
};

struct RunResult {
    bool docked = false;
    bool contact = false;
    std::string outcome;  // one line: why it docked or not
    // Empty when docked, else a short code: early-contact, too-fast, off-axis, time-limit,
    // out-of-range.
    std::string failure;
    double time = 0;  // contact time, or the time the run stopped
    long steps = 0;
    Vec3 dv;                            // velocity change used per axis, m/s
    double miss = 0;                    // lateral miss at contact, or the distance to the target
    double speed = 0;                   // closing speed at contact, or the final speed
    double max_speed_near_contact = 0;  // inside kContactZone on the final leg
    State final_state;
    int waypoints = 0, waypoints_reached = 0;
    std::vector<Sample> samples;  // thinned for long runs
    std::vector<Event> events;
    std::string rules, waypoint_file;  // the files used
    std::vector<std::string> files;    // the files written
};

using ProgressSink = std::function<void(const Progress&)>;

// Flies one docking run. Rule and waypoint files are taken from the options, else the
// examples. Throws RunError when the run cannot start or a controller call fails.
RunResult Fly(const Options& options, const ProgressSink& progress = {});

// Looks for an example file in the installed data folder (<prefix>/share/moorix-dock), in
// the source tree's examples/ and in the examples/ two levels above the program (a build
// folder inside the source tree); empty when none is found.
std::string FindExample(const std::string& name);

// The end-of-run summary, a few lines.
std::string Summary(const RunResult& result, const Options& options);

// The whole program: parses args (without the program name), flies, prints the summary to
// out and messages to err; the exit status: 0 docked, 1 not docked, 2 bad options or files.
int DockMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             bool terminal);

}  // namespace dock
