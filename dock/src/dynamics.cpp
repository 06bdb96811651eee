// Clohessy-Wiltshire relative motion: the equations, a fixed-step integrator and the
// closed-form free drift the integrator is checked against.
#include "dynamics.h"

#include <cmath>

namespace dock {

double Norm(Vec3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

double MeanMotion(double altitude) {
    const double a = kEarthRadius + altitude;
    return std::sqrt(kEarthMu / (a * a * a));
}

Vec3 FreeAcceleration(const State& s, double n) {
    return {2 * n * s.v.z, -n * n * s.r.y, 3 * n * n * s.r.z - 2 * n * s.v.x};
}

State Rk4Step(const State& s, double n, Vec3 applied, double h) {
    auto derivative = [&](const State& q) { return State{q.v, FreeAcceleration(q, n) + applied}; };
    auto advance = [](const State& q, const State& d, double k) {
        return State{q.r + k * d.r, q.v + k * d.v};
    };
    const State k1 = derivative(s);
    const State k2 = derivative(advance(s, k1, h / 2));
    const State k3 = derivative(advance(s, k2, h / 2));
    const State k4 = derivative(advance(s, k3, h));
    return {s.r + (h / 6) * (k1.r + 2 * k2.r + 2 * k3.r + k4.r),
            s.v + (h / 6) * (k1.v + 2 * k2.v + 2 * k3.v + k4.v)};
}

State FreeDrift(const State& s0, double n, double t) {
    // The textbook solution in the Hill frame (x radial out, y along-track, z orbit normal),
    // mapped from and to this frame: x = -Z, y = X, z = -Y.
    const double x0 = -s0.r.z, y0 = s0.r.x, z0 = -s0.r.y;
    const double u0 = -s0.v.z, v0 = s0.v.x, w0 = -s0.v.y;
    const double c = std::cos(n * t), s = std::sin(n * t), nt = n * t;
    const double x = (4 - 3 * c) * x0 + s / n * u0 + 2 / n * (1 - c) * v0;
    const double y = 6 * (s - nt) * x0 + y0 - 2 / n * (1 - c) * u0 + (4 * s - 3 * nt) / n * v0;
    const double z = c * z0 + s / n * w0;
    const double u = 3 * n * s * x0 + c * u0 + 2 * s * v0;
    const double v = -6 * n * (1 - c) * x0 - 2 * s * u0 + (4 * c - 3) * v0;
    const double w = -n * s * z0 + c * w0;
    return {{y, -z, -x}, {v, -w, -u}};
}

}  // namespace dock
