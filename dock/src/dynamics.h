#pragma once
// Relative motion of a chaser about a target in a circular orbit (Clohessy-Wiltshire, or
// Hill, equations) in the target's local orbital frame:
//   X along the orbital velocity (V-bar), the approach axis,
//   Y against the orbit normal (-H),
//   Z towards the centre of the Earth (R-bar, nadir),
// a right-handed frame. With mean motion n and applied acceleration a:
//   X'' =  2 n Z'              + a_x
//   Y'' = -n^2 Y               + a_y
//   Z'' =  3 n^2 Z - 2 n X'    + a_z
namespace dock {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(double k, Vec3 a) {
    return {k * a.x, k * a.y, k * a.z};
}
double Norm(Vec3 a);

// Position (m) and velocity (m/s) of the chaser relative to the target.
struct State {
    Vec3 r, v;
};

// Earth's gravitational parameter (m^3/s^2) and equatorial radius (m).
inline constexpr double kEarthMu = 3.986004418e14;
inline constexpr double kEarthRadius = 6378137.0;

// Mean motion (rad/s) of a circular orbit at the given altitude (m) above the equator radius.
double MeanMotion(double altitude);

// The free (gravity-gradient and Coriolis) acceleration of the equations above.
Vec3 FreeAcceleration(const State& s, double n);

// One classical fourth-order Runge-Kutta step of length h, with the applied acceleration held
// constant over the step.
State Rk4Step(const State& s, double n, Vec3 applied, double h);

// The closed-form solution of free drift from s0 after time t.
State FreeDrift(const State& s0, double n, double t);

}  // namespace dock
