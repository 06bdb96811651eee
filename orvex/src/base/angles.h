#pragma once
// Angles: the engine computes in radians; commands, files and reports give degrees.
#include <numbers>

namespace orvex {

constexpr double kPi = std::numbers::pi;

constexpr double Radians(double degrees) {
    return degrees * (kPi / 180.0);
}
constexpr double Degrees(double radians) {
    return radians * (180.0 / kPi);
}

}  // namespace orvex
