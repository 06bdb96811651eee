#pragma once
// Command-line options of the docking simulation.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dynamics.h"

namespace dock {

enum class EngineKind { Thrust, Pulse };

// Sensor and actuator errors of one run; all zero flies the ideal chaser.
struct ErrorModel {
    double nav_distance_sigma = 0;  // m: white noise on each measured distance, every step
    double nav_velocity_sigma = 0;  // m/s: the same on each measured velocity
    double thrust_error = 0;        // fraction: thrust engines deliver (1 + e) of the command
    double pulse_dv_error = 0;      // fraction: one pulse unit changes the velocity (1 + e) times
    Vec3 misalignment;              // rad: small rotations of the thrust about X, Y and Z
    unsigned long long noise_seed = 0;  // the navigation noise's random stream
};

struct Options {
    EngineKind engine = EngineKind::Thrust;
    double pulse_newtons = 10;               // given to the controller: one pulse unit per 10 N
    double pulse_dv = 0.0015;                // velocity change of one pulse unit, m/s
    int eval_freq = 1;                       // evaluation cycle length parameter
    Vec3 offset{150, 10, -5};                // initial position relative to the target, m
    Vec3 velocity{0, 0.01, -0.01};           // initial velocity, m/s
    double mean_motion = MeanMotion(400e3);  // rad/s
    double step = 1;                         // control and integration step, s
    double time_limit = 3600;                // s
    double max_accel = 0.01;                 // thrust engines at full command, m/s^2
    double contact_speed = 0.1;              // highest closing speed allowed at contact, m/s
    double capture_radius = 0.2;             // highest lateral miss allowed at contact, m
    std::string rules;                       // empty: the example rule base
    std::string waypoints;                   // empty: the example waypoint file
    std::string output = "dock-output";
    enum class Progress { Auto, On, Off } progress = Progress::Auto;
    bool files = true;  // articulation, trace, record and plot
    ErrorModel errors;
};

struct ParsedOptions {
    Options options;
    bool help = false;
    std::string error;  // non-empty: the arguments were rejected
};

// Reads the arguments after the program name. Accepts "--name value" and "--name=value".
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The text printed by --help.
std::string UsageText();

}  // namespace dock
