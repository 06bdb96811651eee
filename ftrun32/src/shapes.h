// Membership shapes of fuzzy terms.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ftr {

// Letter case is not significant in keywords and names of rule files.
inline bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

enum class ShapeKind {
    Points,  // piecewise-linear point list; every linear named shape becomes one
    Singleton,
    Gaussian,
    GaussianProduct,
    Bell,
    Sigmoid,
    SShape,
    ZShape,
    PiShape,
    Cosine,
    Spike,
    Concave,
    SigmoidDifference,
    SigmoidProduct,
    // Takagi-Sugeno consequents: a value computed from the inputs, no membership.
    Linear,
    Function,
};

class Formula;

// v held to [0, 1], a NaN taken as 0, without branches (compilers turn the
// plain comparisons into branches, which random inputs mispredict).
inline double clampedRatio(double v) {
#if defined(__SSE2__)
    const __m128d r = _mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_setzero_pd()), _mm_set_sd(1.0));
    return _mm_cvtsd_f64(r);
#else
    v = v > 0.0 ? v : 0.0;
    return v < 1.0 ? v : 1.0;
#endif
}

// The S-shaped rise from 0 at a to 1 at b, for any finite or infinite x (not
// NaN). Without branches, which random inputs would mispredict: beyond the
// ends t is 0 or 1 and both halves give 0 or 1 there; the half is picked by
// masking bits.
inline double sShape(double x, double a, double b) {
    const double t = clampedRatio((x - a) / (b - a));
    const double u = 1.0 - t;
    const double rising = 2.0 * t * t, settling = 1.0 - 2.0 * u * u;
    const std::uint64_t low = -std::uint64_t(t <= 0.5);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(rising) & low) |
                                 (std::bit_cast<std::uint64_t>(settling) & ~low));
}

struct Shape {
    ShapeKind kind = ShapeKind::Points;
    // Points: abscissas non-decreasing, degrees in [0, 1]; the function stays
    // flat beyond both end points. A repeated abscissa is a vertical step.
    std::vector<double> xs;
    std::vector<double> ms;
    std::vector<double> slopes;  // of each edge; 0 for a vertical step
    // Parameters of the other kinds, in the order of makeNamedShape.
    std::array<double, 4> p{};
    // Largest degree; every named shape may end its parameters with one.
    double height = 1.0;
    // Linear: one coefficient per input, then the constant.
    std::vector<double> coefficients;
    std::shared_ptr<const Formula> formula;  // Function
    // Points made from a Ramp, with p[0] its start (degree 0) and p[1] its end:
    // a Tsukamoto output inverts it.
    bool ramp = false;

    bool takagiSugeno() const { return kind == ShapeKind::Linear || kind == ShapeKind::Function; }

    double membership(double x) const;
    // Membership without the height (Points carry theirs in ms).
    double unitMembership(double x) const;
    bool piecewiseLinear() const { return kind == ShapeKind::Points; }
    // Abscissas where the shape bends, peaks or jumps, for splitting integrals.
    void features(std::vector<double>& out) const;
    // Smallest interval outside which the shape is constant; false for shapes
    // with unbounded transitions (Gaussian and the like).
    bool extent(double& lo, double& hi) const;
    // Largest magnitude among the finite positions and widths along x.
    double magnitude() const;
    // The shape along x times factor, a power of two: its membership at
    // x * factor is this one's at x (exactly, while nothing over- or underflows).
    Shape scaledBy(double factor) const;

  private:
    double pointMembership(double x) const;
};

Shape pointShape(std::vector<double> xs, std::vector<double> ms);
Shape singletonShape(double value);

enum class NamedShapeStatus { Ok, UnknownName, BadParameters };

struct NamedShapeResult {
    NamedShapeStatus status = NamedShapeStatus::UnknownName;
    Shape shape;
    std::string problem;  // what was expected, for BadParameters
};

// Builds a shape from a name written in a rule file (any letter case) and its
// parameters, the last of which may be the height. Linear shapes (Triangle,
// Trapezoid, Rectangle, Ramp, Discrete, Binary) become point lists. Linear
// takes its coefficients as given (the caller checks their count); Function
// is not built here.
NamedShapeResult makeNamedShape(std::string_view name, std::span<const double> params);

}  // namespace ftr
