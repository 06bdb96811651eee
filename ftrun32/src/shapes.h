// Membership shapes of fuzzy terms.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
};

struct Shape {
    ShapeKind kind = ShapeKind::Points;
    // Points: abscissas non-decreasing, degrees in [0, 1]; the function stays
    // flat beyond both end points. A repeated abscissa is a vertical step.
    std::vector<double> xs;
    std::vector<double> ms;
    std::vector<double> slopes;  // of each edge; 0 for a vertical step
    // Parameters of the other kinds, in the order of makeNamedShape.
    std::array<double, 4> p{};

    double membership(double x) const;
    bool piecewiseLinear() const { return kind == ShapeKind::Points; }
    // Abscissas where the shape bends, peaks or jumps, for splitting integrals.
    void features(std::vector<double>& out) const;
    // Smallest interval outside which the shape is constant; false for shapes
    // with unbounded transitions (Gaussian and the like).
    bool extent(double& lo, double& hi) const;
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
// parameters. Linear shapes (Triangle, Trapezoid, Rectangle, Ramp, Discrete)
// become point lists.
NamedShapeResult makeNamedShape(std::string_view name, std::span<const double> params);

}  // namespace ftr
