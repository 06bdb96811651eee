// Bracketed root finding shared by the integrators.
#pragma once

#include <cmath>

namespace ftr {

// Root of g between a and b, where g changes sign (ga, gb its values there):
// regula falsi with the Illinois step, which keeps the bracket and converges
// in a few steps. Stops when the bracket is narrower than width(a, b).
template <typename G, typename W>
double illinois(const G& g, double a, double b, double ga, double gb, int steps, const W& width) {
    int side = 0;
    for (int i = 0; i < steps && b - a > width(a, b); ++i) {
        double m = (a * gb - b * ga) / (gb - ga);
        if (!(m > a && m < b)) m = 0.5 * (a + b);
        const double gm = g(m);
        if (gm == 0.0) return m;
        if ((gm < 0.0) == (ga < 0.0)) {
            a = m;
            ga = gm;
            if (side == -1) gb *= 0.5;
            side = -1;
        } else {
            b = m;
            gb = gm;
            if (side == 1) ga *= 0.5;
            side = 1;
        }
    }
    return 0.5 * (a + b);
}

}  // namespace ftr
