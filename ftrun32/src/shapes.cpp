/*
 * Builds membership shapes from a name and its parameters, then answers questions about them: the
 * degree at x, the abscissas that matter, the extent, and a copy stretched along x. makeNamedShape
 * takes off an optional trailing height, has unitShape check the remaining values and build the
 * shape, then applies the height. Point lists carry slopes worked out once by pointShape, so code
 * that changes their points or degrees has to build them anew. The other membership curves keep up
 * to four parameters in p, in an order that unitShape sets and the switches over the kind rely on.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ftr {
namespace {

double gaussian(double x, double mean, double sigma) {
    const double d = (x - mean) / sigma;
    return std::exp(-0.5 * d * d);
}

// t (not negative) to the power e: whole powers up to 64 by squaring, which
// is several times quicker than pow and within a few roundings of it.
double power(double t, double e) {
    // The negated test also sends a NaN exponent to pow, so the conversion to unsigned below sees
    // only whole numbers from 1 to 64.
    if (!(e >= 1.0 && e <= 64.0 && e == std::floor(e))) return std::pow(t, e);
    double result = 1.0, square = t;
    for (auto n = unsigned(e); n != 0; n >>= 1) {
        // For e = 5, binary 101, result takes t in the first round and t^4 in the third, giving
        // t^5.
        if (n & 1u) result *= square;
        // The last squaring is never multiplied into result, so an overflow there does not matter.
        square *= square;
    }
    return result;
}

// Equal neighbours pass, which allows vertical sides; callers that need some width compare the
// ends strictly as well.
bool ordered(std::span<const double> v) {
    return std::is_sorted(v.begin(), v.end());
}

}  // namespace

// Expects xs ascending and as long as ms. slopes ends up one shorter than xs, slopes[i] belonging
// to the stretch from xs[i] to xs[i + 1].
Shape pointShape(std::vector<double> xs, std::vector<double> ms) {
    Shape s;
    s.kind = ShapeKind::Points;
    s.xs = std::move(xs);
    s.ms = std::move(ms);
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < s.xs.size(); ++i) {
        const double dx = s.xs[i + 1] - s.xs[i];
        // A vertical step gets slope 0 instead of a division by zero. pointMembership never reads
        // that entry, since no x lies strictly between two equal abscissas.
        s.slopes.push_back(dx > 0.0 ? (s.ms[i + 1] - s.ms[i]) / dx : 0.0);
    }
    return s;
}

Shape singletonShape(double value) {
    Shape s;
    s.kind = ShapeKind::Singleton;
    s.p[0] = value;
    return s;
}

double Shape::membership(double x) const {
    // Without this a NaN would fail each comparison in pointMembership and come back with the
    // first point's degree.
    if (std::isnan(x)) return 0.0;
    // Points skip the factor because makeNamedShape has already multiplied the height into their
    // degrees.
    if (kind == ShapeKind::Points) return pointMembership(x);
    return height * unitMembership(x);
}

// Needs at least one point, as front() and back() are read unchecked. Beyond either end the degree
// of the nearest point holds, which is how a ramp stays at its top.
double Shape::pointMembership(double x) const {
    switch (kind) {
        case ShapeKind::Points: {
            // Point lists are short: a linear scan beats a binary search.
            const std::size_t n = xs.size();
            std::size_t i = 0;
            while (i < n && xs[i] < x) ++i;
            // A rectangle from 2 to 5 has xs 2, 2, 5, 5 and ms 0, 1, 1, 0, so x = 2 and x = 5 both
            // give 1.
            if (i < n && xs[i] == x) {  // on a point, or on a vertical step: the upper value
                double m = ms[i];
                while (++i < n && xs[i] == x) m = std::max(m, ms[i]);
                return m;
            }
            if (i == 0) return ms.front();
            if (i == n) return ms.back();
            // For a triangle 0, 4, 10 and x = 7 the scan stops at i = 2, giving 1 + (7 - 4) *
            // (-1/6) = 0.5.
            return ms[i - 1] + (x - xs[i - 1]) * slopes[i - 1];
        }
        default:
            return 0.0;
    }
}

double Shape::unitMembership(double x) const {
    switch (kind) {
        case ShapeKind::Points:
            return pointMembership(x);
        case ShapeKind::Singleton:
            return x == p[0] ? 1.0 : 0.0;
        case ShapeKind::Gaussian:
            return gaussian(x, p[0], p[1]);
        // Each half is 1 on its inner side, so with p[0] <= p[2] there is a plateau of 1 between
        // the means. With the means crossed both halves apply between them and the peak stays
        // below 1.
        case ShapeKind::GaussianProduct: {
            const double left = x < p[0] ? gaussian(x, p[0], p[1]) : 1.0;
            const double right = x > p[2] ? gaussian(x, p[2], p[3]) : 1.0;
            return left * right;
        }
        case ShapeKind::Bell:
            // The absolute value keeps the base from being negative, as power requires. A slope of
            // 2 gives exponent 4 and goes by squaring; 0.3 gives 0.6 and goes to pow.
            return 1.0 / (1.0 + power(std::abs((x - p[0]) / p[1]), 2.0 * p[2]));
        case ShapeKind::Sigmoid:
            return 1.0 / (1.0 + std::exp(-p[1] * (x - p[0])));
        case ShapeKind::SShape:
            return sShape(x, p[0], p[1]);
        case ShapeKind::ZShape:
            return 1.0 - sShape(x, p[0], p[1]);
        case ShapeKind::PiShape:
            return sShape(x, p[0], p[1]) * (1.0 - sShape(x, p[2], p[3]));
        case ShapeKind::Cosine: {
            const double d = x - p[0];
            // The cosine would repeat with period p[1] without this cut. At exactly half the width
            // it has already come down to 0, so the cut makes no jump.
            if (std::abs(d) > 0.5 * p[1]) return 0.0;
            return 0.5 * (1.0 + std::cos(2.0 * std::numbers::pi * d / p[1]));
        }
        case ShapeKind::Spike:
            return std::exp(-std::abs(10.0 / p[1] * (x - p[0])));
        case ShapeKind::Concave:
            // The degree is 0.5 at the inflection and reaches 1 at the end: for inflection 2 and
            // end 6, x = 2 gives 4 / 8 and x = 4 gives 4 / 6. The second return is the mirror
            // image, for an end left of the inflection.
            if (p[0] <= p[1]) return x < p[1] ? (p[1] - p[0]) / (2.0 * p[1] - p[0] - x) : 1.0;
            return x > p[1] ? (p[0] - p[1]) / (p[0] - 2.0 * p[1] + x) : 1.0;
        case ShapeKind::SigmoidDifference:
        case ShapeKind::SigmoidProduct: {
            const double a = 1.0 / (1.0 + std::exp(-p[1] * (x - p[0])));
            const double b = 1.0 / (1.0 + std::exp(-p[2] * (x - p[3])));
            // abs keeps the difference from going negative whichever sigmoid is higher. With p[1]
            // positive, a hump needs a positive p[2] for the difference but a negative one for the
            // product.
            return kind == ShapeKind::SigmoidProduct ? a * b : std::abs(a - b);
        }
        // These kinds stand for output values, which the runtime works out separately, so they
        // have no degree at any x.
        case ShapeKind::Linear:
        case ShapeKind::Function:
            return 0.0;
    }
    return 0.0;
}

// Appends without clearing out, so the points of several shapes can be gathered in one vector.
// They are neither sorted nor free of duplicates: a rectangle adds each of its ends twice.
void Shape::features(std::vector<double>& out) const {
    switch (kind) {
        case ShapeKind::Points:
            out.insert(out.end(), xs.begin(), xs.end());
            break;
        case ShapeKind::Singleton:
        case ShapeKind::Gaussian:
        case ShapeKind::Bell:
        case ShapeKind::Sigmoid:
            out.push_back(p[0]);
            break;
        case ShapeKind::GaussianProduct:
            out.push_back(p[0]);
            out.push_back(p[2]);
            // The peak is a mean weighted towards the narrower half: with means 6 and 2 and
            // deviations 1 and 2 it lies at (6 * 4 + 2 * 1) / (1 + 4) = 5.2.
            if (p[2] < p[0])  // both halves overlap: the product peaks in between
                out.push_back((p[0] * p[3] * p[3] + p[2] * p[1] * p[1]) /
                              (p[1] * p[1] + p[3] * p[3]));
            break;
        case ShapeKind::SShape:
        case ShapeKind::ZShape:
            out.insert(out.end(), {p[0], 0.5 * (p[0] + p[1]), p[1]});
            break;
        case ShapeKind::PiShape:
            out.insert(out.end(),
                       {p[0], 0.5 * (p[0] + p[1]), p[1], p[2], 0.5 * (p[2] + p[3]), p[3]});
            break;
        case ShapeKind::Cosine:
            out.insert(out.end(), {p[0] - 0.5 * p[1], p[0], p[0] + 0.5 * p[1]});
            break;
        case ShapeKind::Spike:
            out.push_back(p[0]);
            break;
        case ShapeKind::Concave:
            out.insert(out.end(), {p[0], p[1]});
            break;
        case ShapeKind::SigmoidDifference:
        // These are the two inflections; the hump's own peak is not among them.
        case ShapeKind::SigmoidProduct:
            out.insert(out.end(), {p[0], p[3]});
            break;
        case ShapeKind::Linear:
        case ShapeKind::Function:
            break;
    }
}

// Gives the interval in which the degree changes, which is not where it is above zero: an S shape
// keeps its full height beyond hi. For kinds with endless tails, or without a curve, it returns
// false and leaves lo and hi untouched.
bool Shape::extent(double& lo, double& hi) const {
    switch (kind) {
        case ShapeKind::Points:
            lo = xs.front();
            hi = xs.back();
            return true;
        case ShapeKind::Singleton:
            lo = hi = p[0];
            return true;
        case ShapeKind::SShape:
        case ShapeKind::ZShape:
            lo = p[0];
            hi = p[1];
            return true;
        case ShapeKind::PiShape:
            lo = p[0];
            hi = p[3];
            return true;
        case ShapeKind::Cosine:
            lo = p[0] - 0.5 * p[1];
            hi = p[0] + 0.5 * p[1];
            return true;
        default:
            return false;
    }
}

namespace {

// Which parameters of a kind lie along x (the others are slopes, per unit of
// x, or exponents); Points keep theirs in xs, and a Ramp its ends in p.
struct AlongX {
    bool along[4];
    bool inverse[4];  // slopes: divided by the factor
};

// Widths and deviations count as lying along x just as positions do, since they stretch with the
// axis. A bell's exponent is in neither list and so never changes.
AlongX alongX(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::Points:
        case ShapeKind::Gaussian:
        case ShapeKind::SShape:
        case ShapeKind::ZShape:
        case ShapeKind::Cosine:
        case ShapeKind::Spike:
        case ShapeKind::Concave:
        case ShapeKind::Bell:  // centre, width, exponent
            return {{true, true, false, false}, {}};
        case ShapeKind::Singleton:
            return {{true, false, false, false}, {}};
        case ShapeKind::GaussianProduct:
        case ShapeKind::PiShape:
            return {{true, true, true, true}, {}};
        case ShapeKind::Sigmoid:  // inflection, slope
            return {{true, false, false, false}, {false, true, false, false}};
        case ShapeKind::SigmoidDifference:
        case ShapeKind::SigmoidProduct:  // left, rising, falling, right
            return {{true, false, false, true}, {false, true, true, false}};
        case ShapeKind::Linear:
        case ShapeKind::Function:
            break;
    }
    // Linear and Function end here with all flags false, so scaledBy hands back an unchanged copy
    // of them.
    return {};
}

}  // namespace

// Widths count as well as positions: a Gaussian with mean 0 and deviation 50 gives 50. Infinite
// and NaN values are passed over, and the result is 0 when nothing is left.
double Shape::magnitude() const {
    double m = 0.0;
    const auto take = [&m](double x) {
        if (std::isfinite(x)) m = std::max(m, std::abs(x));
    };
    for (double x : xs) take(x);
    const AlongX a = alongX(kind);
    for (std::size_t i = 0; i < p.size(); ++i)
        if (a.along[i] && (kind != ShapeKind::Points || ramp)) take(p[i]);
    return m;
}

// The copy has at x * factor the degree this shape has at x. The factor must be positive: a
// negative one would turn xs into descending order, and zero would divide the slopes by zero.
Shape Shape::scaledBy(double factor) const {
    Shape s = *this;
    if (kind == ShapeKind::Points) {
        std::vector<double> x = xs;
        for (double& v : x) v *= factor;
        // Going through pointShape recomputes the slopes for the new spacing. It starts from a
        // fresh Shape, so ramp, p and height have to be carried over by hand.
        s = pointShape(std::move(x), ms);
        s.ramp = ramp;
        s.p = p;
        s.height = height;
    }
    const AlongX a = alongX(kind);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (a.along[i]) s.p[i] *= factor;
        // A sigmoid's exponent is slope times distance; with distances doubled the slope must
        // halve to give the same degree.
        if (a.inverse[i]) s.p[i] /= factor;
    }
    return s;
}

namespace {

// Builds the shape without its height. A name that no branch matches returns r as constructed,
// with no problem text.
NamedShapeResult unitShape(std::string_view name, std::span<const double> v) {
    NamedShapeResult r;
    // Has to stand before check in each condition: the && then keeps v[i] from being read when
    // there are too few values. The problem text names what was expected, such as "3 parameters
    // (left, top, right)".
    const auto need = [&](std::size_t n, const char* what) {
        if (v.size() == n) return true;
        r.status = NamedShapeStatus::BadParameters;
        r.problem = std::to_string(n) + " parameters (" + what + ")";
        return false;
    };
    const auto check = [&](bool ok, const char* what) {
        if (!ok) {
            r.status = NamedShapeStatus::BadParameters;
            r.problem = what;
        }
        return ok;
    };
    // Copies the values in the order they were given, so that order is the layout of p for the
    // kind. Callers must have limited v to four values, since the copy does not check.
    const auto smooth = [&](ShapeKind kind) {
        r.shape.kind = kind;
        std::copy(v.begin(), v.end(), r.shape.p.begin());
        r.status = NamedShapeStatus::Ok;
    };
    const auto points = [&](std::vector<double> xs, std::vector<double> ms) {
        r.shape = pointShape(std::move(xs), std::move(ms));
        r.status = NamedShapeStatus::Ok;
    };
    const auto is = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(),
                           [&](std::string_view n) { return iequals(n, name); });
    };

    if (is({"TRIANGLE", "TRIAN"})) {
        if (need(3, "left, top, right") && check(ordered(v) && v[0] < v[2], "left <= top <= right"))
            points({v[0], v[1], v[2]}, {0, 1, 0});
    } else if (is({"TRAPEZOID", "TRAPE"})) {
        if (need(4, "four corners from the left") &&
            check(ordered(v) && v[0] < v[3], "corners in ascending order"))
            points({v[0], v[1], v[2], v[3]}, {0, 1, 1, 0});
    } else if (is({"RECTANGLE", "RECT"})) {
        if (need(2, "start, end") && check(v[0] < v[1], "start < end"))
            points({v[0], v[0], v[1], v[1]}, {0, 1, 1, 0});
    } else if (is({"RAMP"})) {
        if (need(2, "start, end") && check(v[0] != v[1], "distinct start and end")) {
            // Points must ascend, so a ramp from 8 down to 3 is stored as xs 3, 8 with degrees 1,
            // 0.
            if (v[0] < v[1])
                points({v[0], v[1]}, {0, 1});
            else
                points({v[1], v[0]}, {1, 0});
            // Set after points(), which replaces the whole shape. p keeps start and end as given,
            // so the ramp's direction is still known.
            r.shape.ramp = true;
            r.shape.p = {v[0], v[1], 0.0, 0.0};
        }
    } else if (is({"DISCRETE"})) {
        // Leaves at once, because the loop below reads v[i + 1] and would run past an odd count.
        if (!check(v.size() >= 2 && v.size() % 2 == 0, "pairs of abscissa and degree")) return r;
        std::vector<double> xs, ms;
        for (std::size_t i = 0; i < v.size(); i += 2) {
            xs.push_back(v[i]);
            ms.push_back(v[i + 1]);
        }
        // Equal abscissas are accepted and form vertical steps. The comparison on the degrees
        // turns down NaN too.
        if (check(ordered(xs), "ascending abscissas") &&
            check(std::all_of(ms.begin(), ms.end(), [](double m) { return m >= 0 && m <= 1; }),
                  "degrees between 0 and 1"))
            points(std::move(xs), std::move(ms));
    } else if (is({"SINGLETON"})) {
        if (need(1, "value")) {
            r.shape = singletonShape(v[0]);
            r.status = NamedShapeStatus::Ok;
        }
    } else if (is({"GAUSSIAN", "GAUSS"})) {
        if (need(2, "mean, deviation") && check(v[1] > 0, "a positive deviation"))
            smooth(ShapeKind::Gaussian);
    } else if (is({"GAUSSIANPRODUCT"})) {
        if (need(4, "left mean, left deviation, right mean, right deviation") &&
            check(v[1] > 0 && v[3] > 0, "positive deviations"))
            smooth(ShapeKind::GaussianProduct);
    } else if (is({"BELL"})) {
        if (need(3, "center, width, slope") &&
            check(v[1] > 0 && v[2] > 0, "positive width and slope"))
            smooth(ShapeKind::Bell);
    } else if (is({"GBELL"})) {
        if (need(3, "width, slope, center") &&
            check(v[0] > 0 && v[1] > 0, "positive width and slope")) {
            // Only the order changes, to BELL's centre, width, slope. The checks come first so
            // that a problem is reported in GBELL's own order.
            const std::array<double, 3> bell{v[2], v[0], v[1]};
            return unitShape("BELL", bell);
        }
    } else if (is({"SIGMOID"})) {
        if (need(2, "inflection, slope")) smooth(ShapeKind::Sigmoid);
    } else if (is({"SIGM"})) {
        if (need(2, "gain, center")) {
            const std::array<double, 2> sig{v[1], v[0]};
            return unitShape("SIGMOID", sig);
        }
    } else if (is({"SSHAPE", "ZSHAPE"})) {
        if (need(2, "start, end") && check(v[0] < v[1], "start < end"))
            smooth(is({"SSHAPE"}) ? ShapeKind::SShape : ShapeKind::ZShape);
    } else if (is({"PISHAPE"})) {
        if (need(4, "bottom left, top left, top right, bottom right") &&
            check(ordered(v) && v[0] < v[1] && v[2] < v[3], "ascending corners with sloped sides"))
            smooth(ShapeKind::PiShape);
    } else if (is({"COSINE"})) {
        if (need(2, "center, width") && check(v[1] > 0, "a positive width"))
            smooth(ShapeKind::Cosine);
    } else if (is({"BINARY"})) {
        // Two points on one abscissa make a step: with start 5 and direction 9 the degree is 0
        // below 5 and 1 from 5 on. Only the side on which the direction lies counts, not its
        // distance.
        if (need(2, "start, direction") && check(v[0] != v[1], "a direction apart from the start"))
            points({v[0], v[0]},
                   v[1] > v[0] ? std::vector<double>{0, 1} : std::vector<double>{1, 0});
    } else if (is({"SPIKE"})) {
        if (need(2, "center, width") && check(v[1] > 0, "a positive width"))
            smooth(ShapeKind::Spike);
    } else if (is({"CONCAVE"})) {
        if (need(2, "inflection, end") && check(v[0] != v[1], "an inflection apart from the end"))
            smooth(ShapeKind::Concave);
    } else if (is({"SIGMOIDDIFFERENCE"})) {
        if (need(4, "left, rising, falling, right")) smooth(ShapeKind::SigmoidDifference);
    } else if (is({"SIGMOIDPRODUCT"})) {
        if (need(4, "left, rising, falling, right")) smooth(ShapeKind::SigmoidProduct);
    } else if (is({"CONSTANT"})) {
        if (need(1, "value")) {
            r.shape = singletonShape(v[0]);
            r.status = NamedShapeStatus::Ok;
        }
    } else if (is({"LINEAR"})) {
        // Takes any number of coefficients, even none.
        r.shape.kind = ShapeKind::Linear;
        r.shape.coefficients.assign(v.begin(), v.end());
        r.status = NamedShapeStatus::Ok;
    }
    return r;
}

// Parameters of each named shape before its optional height; 0 for a pair list.
int baseCount(std::string_view name) {
    // A name with an optional height must be listed here as well as in unitShape. CONSTANT and
    // LINEAR are absent and give -1, so their last value is never taken for a height.
    static constexpr std::pair<const char*, int> kCounts[] = {
        {"TRIANGLE", 3},      {"TRIAN", 3},    {"TRAPEZOID", 4}, {"TRAPE", 4},
        {"RECTANGLE", 2},     {"RECT", 2},     {"RAMP", 2},      {"DISCRETE", 0},
        {"SINGLETON", 1},     {"GAUSSIAN", 2}, {"GAUSS", 2},     {"GAUSSIANPRODUCT", 4},
        {"BELL", 3},          {"GBELL", 3},    {"SIGMOID", 2},   {"SIGM", 2},
        {"SSHAPE", 2},        {"ZSHAPE", 2},   {"PISHAPE", 4},   {"COSINE", 2},
        {"BINARY", 2},        {"SPIKE", 2},    {"CONCAVE", 2},   {"SIGMOIDDIFFERENCE", 4},
        {"SIGMOIDPRODUCT", 4}};
    for (const auto& [n, count] : kCounts)
        if (iequals(n, name)) return count;
    return -1;
}

}  // namespace

NamedShapeResult makeNamedShape(std::string_view name, std::span<const double> v) {
    const int base = baseCount(name);
    double height = 1.0;
    // One value more than the base count is the height: TRIANGLE 0, 5, 10, 0.8 has four, so 0.8 is
    // taken off. A pair list shows it by an odd count. Other counts go on unchanged for unitShape
    // to judge.
    if (base >= 0 && !v.empty() &&
        (base == 0 ? v.size() % 2 == 1 : v.size() == std::size_t(base) + 1)) {
        height = v.back();
        v = v.first(v.size() - 1);
        // Written as a negation so that a NaN height is rejected too.
        if (!(height >= 0.0 && height <= 1.0)) {
            NamedShapeResult r;
            r.status = NamedShapeStatus::BadParameters;
            r.problem = "a height between 0 and 1";
            return r;
        }
    }
    NamedShapeResult r = unitShape(name, v);
    if (r.status != NamedShapeStatus::Ok || height == 1.0) return r;
    if (r.shape.kind == ShapeKind::Points) {
        std::vector<double> ms = r.shape.ms;
        // The height goes into the degrees themselves, since membership applies no factor to
        // Points. A triangle 0, 5, 10 with height 0.8 gets degrees 0, 0.8, 0 and, rebuilt, slopes
        // 0.16 and -0.16.
        for (double& m : ms) m *= height;
        // Only xs is moved out of r.shape, so ramp and p can still be read from it before the
        // assignment replaces it.
        Shape scaled = pointShape(std::move(r.shape.xs), std::move(ms));
        scaled.ramp = r.shape.ramp;
        scaled.p = r.shape.p;
        r.shape = std::move(scaled);
    } else {
        r.shape.height = height;
    }
    return r;
}

}  // namespace ftr
