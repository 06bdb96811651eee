#include "tsukamoto.h"

#include <cmath>

namespace ftr {
namespace {

// fuzzylite compares degrees with this tolerance.
constexpr double kTolerance = 1e-6;

bool near(double a, double b) {
    return std::abs(a - b) < kTolerance;
}

// Of the two abscissas of an S or Z curve, the one whose membership is nearer w.
// fuzzylite sets the second one beyond the end of the curve, where the
// membership is the height; it wins whenever w is nearer the height.
double nearer(const Shape& s, double w, double a, double b) {
    return std::abs(w - s.membership(a)) < std::abs(w - s.membership(b)) ? a : b;
}

// A Concave's membership as fuzzylite takes it here: the height within the
// tolerance of the end already.
double concaveMembership(const Shape& s, double x) {
    const double inflection = s.p[0], end = s.p[1];
    if (inflection <= end)
        return x < end && !near(x, end)
                   ? s.height * ((end - inflection) / (2.0 * end - inflection - x))
                   : s.height;
    return x > end && !near(x, end) ? s.height * ((inflection - end) / (inflection - 2.0 * end + x))
                                    : s.height;
}

}  // namespace

bool monotonicShape(const Shape& s) {
    switch (s.kind) {
        case ShapeKind::Points:
            return s.ramp;
        case ShapeKind::Sigmoid:
        case ShapeKind::SShape:
        case ShapeKind::ZShape:
        case ShapeKind::Concave:
            return true;
        default:
            return false;
    }
}

double weightedShapeValue(const Shape& s, double w, bool invert, double lo, double hi) {
    if (!invert || !monotonicShape(s)) return s.membership(w);
    const double start = s.p[0], end = s.p[1];
    switch (s.kind) {
        case ShapeKind::Points:  // a Ramp, whatever its height
            return (end - start) * w + start;
        case ShapeKind::Sigmoid: {  // p[0] the inflection, p[1] the slope
            const bool rising = s.p[1] > 0.0;
            if (near(w, 1.0)) return rising ? hi : lo;
            if (near(w, 0.0)) return rising ? lo : hi;
            return s.p[0] + std::log(w / (1.0 - w)) / s.p[1];
        }
        case ShapeKind::SShape: {
            const double d = end - start;
            return nearer(s, w, start + std::sqrt(0.5 * w * d * d),
                          end + std::sqrt(-0.5 * (w - 1.0) * d * d));
        }
        case ShapeKind::ZShape: {
            const double d = end - start;
            return nearer(s, w, start + std::sqrt(-0.5 * (w - 1.0) * d * d),
                          end + std::sqrt(0.5 * w * d * d));
        }
        case ShapeKind::Concave:  // p[0] the inflection, p[1] the end
            return (start - end) / concaveMembership(s, w) + 2.0 * end - start;
        default:
            return s.membership(w);
    }
}

}  // namespace ftr
