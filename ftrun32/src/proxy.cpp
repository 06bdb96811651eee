#include "proxy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "roots.h"

namespace ftr {
namespace {

constexpr int N = Proxy::kOrder;
// Per fit, in powers of u: p, its slope, its integral, the integral of u p.
// Then p at kSampleCount evenly spaced u from -1 to 1, which bracket a root
// closely before Newton steps refine it, and a bound on the size of p''
// there, which tells when a Newton step has come close enough.
constexpr int kSampleCount = 33;
constexpr std::size_t kSlope = N, kFirst = kSlope + N - 1, kSecond = kFirst + N + 1;
constexpr std::size_t kSampled = kSecond + N + 2;
constexpr std::size_t kCurve = kSampled + kSampleCount;
constexpr std::size_t kStride = kCurve + 1;
constexpr int kTests = 2 * N;         // interior points where a fit is checked
constexpr double kTolerance = 1e-14;  // largest deviation of an accepted fit, well above rounding
constexpr int kMaxDepth = 48;
constexpr std::size_t kMaxCells = 4096;
// Stand-ins are given up beyond this many coefficients (32 MB): large rule
// bases with many smooth terms integrate the shapes themselves.
constexpr std::size_t kMaxCoefficients = std::size_t{1} << 22;
// The stand-ins answer when their error bound stays below this share of the area.
constexpr double kShare = 1e-11;

// Clenshaw sum of c[0] + c[1] T1(u) + ... + c[n-1] T(n-1)(u).
inline double chebyshev(const double* c, int n, double u) {
    double b1 = 0.0, b2 = 0.0;
    const double u2 = 2.0 * u;
    for (int k = n - 1; k >= 1; --k) {
        const double b0 = c[k] + u2 * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    return c[0] + u * b1 - b2;
}

// a[0] + a[1] u + ... + a[n-1] u^(n-1) by Estrin's scheme, halves combined
// with a power of u so that the steps overlap instead of forming one chain.
// squares[i] is u to the power 2^i.
template <int n>
inline double estrin(const double* a, const double* squares) {
    if constexpr (n == 1) {
        return a[0];
    } else if constexpr (n == 2) {
        return a[0] + squares[0] * a[1];
    } else {
        constexpr unsigned h = std::bit_floor(unsigned(n - 1));
        return estrin<int(h)>(a, squares) +
               squares[std::countr_zero(h)] * estrin<n - int(h)>(a + h, squares);
    }
}

// u to the powers 2^i, shared by the polynomials evaluated at one u.
struct Squares {
    double s[5];
    explicit Squares(double u) : s{u, 0.0, 0.0, 0.0, 0.0} {
        for (int i = 1; i < 5; ++i) s[i] = s[i - 1] * s[i - 1];
    }
};

template <int n>
inline double powers(const double* a, const Squares& q) {
    static_assert(n <= 32);
    return estrin<n>(a, q.s);
}

template <int n>
inline double powers(const double* a, double u) {
    return powers<n>(a, Squares(u));
}

// A fit's p at u, and its slope.
inline double withSlope(const double* m, double u, double& slope) {
    const Squares q(u);
    slope = powers<N - 1>(m + kSlope, q);
    return powers<N>(m, q);
}

// The n coefficients in powers of u of the Chebyshev series c of n terms.
void toPowers(const double* c, int n, double* a) {
    std::array<double, N + 2> prev{}, cur{}, next{};
    std::fill(a, a + n, 0.0);
    prev[0] = 1.0;  // T0
    a[0] = c[0];
    if (n > 1) {
        cur[1] = 1.0;  // T1
        a[1] += c[1];
    }
    for (int k = 2; k < n; ++k) {
        for (int j = 0; j < n; ++j)
            next[std::size_t(j)] =
                (j > 0 ? 2.0 * cur[std::size_t(j - 1)] : 0.0) - prev[std::size_t(j)];
        for (int j = 0; j < n; ++j) a[j] += c[k] * next[std::size_t(j)];
        prev = cur;
        cur = next;
    }
}

// The n + 1 coefficients of the integral from -1 of the series c of n terms.
void integral(const double* c, int n, double* out) {
    double atMinusOne = 0.0;
    for (int k = 1; k <= n; ++k) {
        const double prev = k == 1 ? 2.0 * c[0] : c[k - 1];
        const double next = k + 1 < n ? c[k + 1] : 0.0;
        out[k] = (prev - next) / (2.0 * k);
        atMinusOne += k % 2 ? -out[k] : out[k];
    }
    out[0] = -atMinusOne;
}

// The n + 1 coefficients of u times the series c of n terms.
void timesU(const double* c, int n, double* out) {
    std::fill(out, out + n + 1, 0.0);
    out[1] += c[0];
    for (int k = 1; k < n; ++k) {
        out[k + 1] += 0.5 * c[k];
        out[k - 1] += 0.5 * c[k];
    }
}

struct Nodes {
    std::array<double, N> u;
    std::array<std::array<double, N>, N> cosines;  // cos(pi k (j + 1/2) / N)
    Nodes() {
        for (int j = 0; j < N; ++j) {
            u[std::size_t(j)] = std::cos(std::numbers::pi * (j + 0.5) / N);
            for (int k = 0; k < N; ++k)
                cosines[std::size_t(k)][std::size_t(j)] =
                    std::cos(std::numbers::pi * k * (j + 0.5) / N);
        }
    }
};

const Nodes& nodes() {
    static const Nodes n;
    return n;
}

// Root of g between a and b, where g changes sign. A kink misplaced by e
// moves the integrals by about e squared, so 1e-13 of the cell is ample.
template <typename G>
double root(const G& g, double a, double b, double ga, double gb) {
    return illinois(g, a, b, ga, gb, 60, [](double, double) { return 1e-13; });
}

// Root of g (value and slope) between a and b, where g changes sign:
// Newton steps kept inside the shrinking bracket, from the secant's first
// guess. A kink misplaced by e moves the integrals by about e squared.
// curve bounds |g''| on [a, b] (infinite when g may bend sharply there):
// a step s from a point of slope g' leaves an error of at most about
// curve s^2 / (2 |g'|), and 1e-7 of the half cell is ample.
template <typename G>
double newton(const G& g, double a, double b, double ga, double gb, double curve) {
    constexpr double kClose = 1e-7;
    double x = (a * gb - b * ga) / (gb - ga);
    if (!(x > a && x < b)) x = 0.5 * (a + b);
    for (int i = 0; i < 40; ++i) {
        double slope = 0.0;
        const double gx = g(x, slope);
        if (gx == 0.0) return x;
        if ((gx < 0.0) == (ga < 0.0)) {
            a = x;
            ga = gx;
        } else {
            b = x;
            gb = gx;
        }
        double next = slope != 0.0 ? x - gx / slope : 0.5 * (a + b);
        if (!(next > a && next < b)) {
            next = 0.5 * (a + b);
        } else {
            const double step = next - x;
            if (curve * step * step <= 2.0 * kClose * std::abs(slope)) return next;
        }
        // Newton squares the error at each step: after a step of 1e-5 the
        // error left is near 1e-10, and the integrals feel its square.
        if (std::abs(next - x) <= 1e-5 || b - a <= 1e-10) return next;
        x = next;
    }
    return x;
}

// The u of sample j.
constexpr double sampleAt(int j) {
    return -1.0 + 2.0 * j / (kSampleCount - 1);
}

}  // namespace

Proxy::Proxy(const OutputVariable& v) {
    terms_ = v.terms.size();
    const bool smooth = std::any_of(v.terms.begin(), v.terms.end(), [](const Term& t) {
        return !t.shape.piecewiseLinear() && t.shape.kind != ShapeKind::Singleton;
    });
    // The stand-ins follow the standard shapes at full height; others integrate the shapes.
    const bool followed = std::all_of(v.terms.begin(), v.terms.end(), [](const Term& t) {
        const ShapeKind k = t.shape.kind;
        return t.shape.height == 1.0 && k != ShapeKind::Spike && k != ShapeKind::Concave &&
               k != ShapeKind::SigmoidDifference && k != ShapeKind::SigmoidProduct;
    });
    if (!(v.hi > v.lo) || !smooth || !followed) return;
    centre_ = 0.5 * (v.lo + v.hi);
    width_ = v.hi - v.lo;
    errors_.assign(terms_, 0.0);
    // Cells end at every feature, so that each term rises or falls on each cell.
    std::vector<double> features, cuts{v.lo, v.hi};
    for (const Term& t : v.terms) t.shape.features(features);
    for (double x : features)
        if (x > v.lo && x < v.hi) cuts.push_back(x);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    if ((cuts.size() - 1) * terms_ * kStride > kMaxCoefficients) return;
    for (std::size_t c = 0; c + 1 < cuts.size() && monotone_; ++c)
        build(v, cuts[c], cuts[c + 1], 0);
    usable_ = monotone_;
    // The terms' bounds on each cell, side by side, which each cell reads.
    lows_.resize(fits_.size());
    highs_.resize(fits_.size());
    for (std::size_t i = 0; i < fits_.size(); ++i) {
        lows_[i] = std::min(fits_[i].pa, fits_[i].pb);
        highs_[i] = std::max(fits_[i].pa, fits_[i].pb);
    }
}

void Proxy::build(const OutputVariable& v, double a, double b, int depth) {
    if ((cells_.size() + 1) * terms_ * kStride > kMaxCoefficients) {
        monotone_ = false;  // too large to keep: never used
        return;
    }
    const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
    const Nodes& nd = nodes();
    constexpr std::size_t kSeries = 3 * N + 3;  // Chebyshev series of p and its two integrals
    std::vector<double> series(terms_ * kSeries), local(terms_ * kStride), errors(terms_);
    double worst = 0.0;
    bool monotone = true;
    for (std::size_t t = 0; t < terms_; ++t) {
        const Shape& shape = v.terms[t].shape;
        double* c = &series[t * kSeries];
        double* m = &local[t * kStride];
        std::array<double, N> f;
        for (std::size_t j = 0; j < N; ++j) f[j] = shape.membership(mid + half * nd.u[j]);
        for (std::size_t k = 0; k < N; ++k) {
            double sum = 0.0;
            for (std::size_t j = 0; j < N; ++j) sum += f[j] * nd.cosines[k][j];
            c[k] = (k == 0 ? 1.0 : 2.0) * sum / N;
        }
        toPowers(c, N, m);
        bool rises = false, falls = false;
        double previous = 0.0;
        for (int i = 0; i < kTests; ++i) {
            const double u = -1.0 + (2.0 * i + 1.0) / kTests;
            const double exact = shape.membership(mid + half * u);
            errors[t] = std::max(errors[t], std::abs(exact - powers<N>(m, u)));
            if (i > 0) {
                rises = rises || exact > previous + 1e-13;
                falls = falls || exact < previous - 1e-13;
            }
            previous = exact;
        }
        monotone = monotone && !(rises && falls);
        worst = std::max(worst, errors[t]);
    }
    const bool canSplit = depth < kMaxDepth && cells_.size() < kMaxCells && mid > a && mid < b;
    if ((worst > kTolerance || !monotone) && canSplit) {
        build(v, a, mid, depth + 1);
        build(v, mid, b, depth + 1);
        return;
    }
    monotone_ = monotone_ && monotone;
    cells_.push_back({mid, half});
    for (std::size_t t = 0; t < terms_; ++t) {
        double* c = &series[t * kSeries];
        double* i1 = c + N;
        double* i2 = i1 + N + 1;
        integral(c, N, i1);
        std::array<double, N + 1> uc;
        timesU(c, N, uc.data());
        integral(uc.data(), N + 1, i2);
        double* m = &local[t * kStride];
        for (int k = 1; k < N; ++k) m[kSlope + std::size_t(k - 1)] = k * m[k];
        toPowers(i1, N + 1, m + kFirst);
        toPowers(i2, N + 2, m + kSecond);
        for (int j = 0; j < kSampleCount; ++j)
            m[kSampled + std::size_t(j)] = powers<N>(m, sampleAt(j));
        // p'' sampled densely: a polynomial of degree N - 3 does not rise far
        // between such samples, and the margin covers it.
        std::array<double, N - 2> bend;
        for (int k = 2; k < N; ++k) bend[std::size_t(k - 2)] = double(k) * double(k - 1) * m[k];
        double curve = 0.0;
        for (int i = 0; i <= 8 * N; ++i)
            curve = std::max(curve, std::abs(powers<N - 2>(bend.data(), -1.0 + 2.0 * i / (8 * N))));
        m[kCurve] = 1.5 * curve;
        // The integrals in powers of u must hold the series' accuracy too.
        double drift = 0.0;
        for (int i = 0; i <= kTests; ++i) {
            const double u = -1.0 + 2.0 * i / kTests;
            drift =
                std::max({drift, std::abs(powers<N + 1>(m + kFirst, u) - chebyshev(i1, N + 1, u)),
                          std::abs(powers<N + 2>(m + kSecond, u) - chebyshev(i2, N + 2, u))});
        }
        fits_.push_back({powers<N>(m, -1.0), powers<N>(m, 1.0), powers<N + 1>(m + kFirst, 1.0),
                         powers<N + 2>(m + kSecond, 1.0), coef_.size()});
        coef_.insert(coef_.end(), m, m + kStride);
        errors_[t] = std::max(errors_[t], 2.0 * std::max(errors[t], drift) + 1e-17);
    }
}

// Integrates the aggregated function of one evaluation cell by cell.
class ProxyEvaluator {
  public:
    ProxyEvaluator(const Proxy& p, std::span<const Activation> acts, ProxyWork& work)
        : p_(p), acts_(acts), work_(work) {
        const std::size_t n = acts.size();
        if (work_.values.size() < 2 * n) work_.values.resize(2 * n);
        if (work_.terms.size() < n) work_.terms.resize(n);
        cap_ = work_.values.data();
        factor_ = cap_ + n;
        term_ = work_.terms.data();
        for (std::size_t k = 0; k < n; ++k) {
            const bool clip = acts[k].act == TNorm::Min;
            cap_[k] = clip ? acts[k].degree : std::numeric_limits<double>::infinity();
            factor_[k] = clip ? 1.0 : acts[k].degree;
            term_[k] = acts[k].term;
        }
        work_.candidates.clear();
    }

    double area = 0.0, moment = 0.0;

    // The larger of the activations on one cell. Only activations whose top
    // passes the floor (the largest bottom there) may show; the best is the
    // first at the floor. Choices are selected rather than branched on, which
    // the data would mispredict.
    void cellMax(std::size_t cell) {
        const std::size_t n = acts_.size();
        const double* __restrict low = p_.lows_.data() + cell * p_.terms_;
        const double* __restrict high = p_.highs_.data() + cell * p_.terms_;
        // Even and odd activations in two runs, whose chains overlap; the
        // best is the first at the floor in either.
        constexpr double kNone = -std::numeric_limits<double>::infinity();
        double floors[2] = {kNone, kNone};
        std::size_t bests[2] = {n - 1, n - 1};
        const auto bottom = [&](std::size_t k) {
            return std::min(cap_[k], factor_[k] * low[term_[k]]);
        };
        std::size_t pairs = 0;
        for (; pairs + 1 < n; pairs += 2) {
            const double b0 = bottom(pairs), b1 = bottom(pairs + 1);
            bests[0] = b0 > floors[0] ? pairs : bests[0];
            floors[0] = std::max(floors[0], b0);
            bests[1] = b1 > floors[1] ? pairs + 1 : bests[1];
            floors[1] = std::max(floors[1], b1);
        }
        if (pairs < n) {
            const double b0 = bottom(pairs);
            bests[0] = b0 > floors[0] ? pairs : bests[0];
            floors[0] = std::max(floors[0], b0);
        }
        const double floor = std::max(floors[0], floors[1]);
        const std::size_t best = floors[0] > floors[1]   ? bests[0]
                                 : floors[1] > floors[0] ? bests[1]
                                                         : std::min(bests[0], bests[1]);
        const auto tops = [&](std::size_t k) {
            return std::min(cap_[k], factor_[k] * high[term_[k]]) > floor;
        };
        // The first other activation that tops the floor, and how many do.
        std::size_t others = 0, second = best;
        for (std::size_t k = n; k-- > 0;) {
            const bool shows = k != best && tops(k);
            second = shows ? k : second;
            others += shows;
        }
        if (others == 0) {
            term(cell, best, -1.0, 1.0, fit(cell, best).pa, fit(cell, best).pb);
        } else if (others == 1) {
            pair(cell, best, second, -1.0, 1.0);
        } else {
            auto& pool = work_.candidates;
            const std::size_t begin = pool.size();
            for (std::size_t k = 0; k < n; ++k)
                if (k == best || tops(k)) pool.push_back({k, fit(cell, k).pa, fit(cell, k).pb});
            many(cell, begin, pool.size(), -1.0, 1.0, 0);
            pool.resize(begin);
        }
    }

    void cellSum(std::size_t cell, bool bounded) {
        if (!bounded) {
            for (std::size_t k = 0; k < acts_.size(); ++k)
                term(cell, k, -1.0, 1.0, fit(cell, k).pa, fit(cell, k).pb);
            return;
        }
        double low = 0.0, high = 0.0;
        for (std::size_t k = 0; k < acts_.size(); ++k) {
            const double ga = value(k, fit(cell, k).pa), gb = value(k, fit(cell, k).pb);
            low += std::min(ga, gb);
            high += std::max(ga, gb);
        }
        if (low >= 1.0) {
            constant(cell, 1.0, -1.0, 1.0);
            return;
        }
        if (high <= 1.0) {
            sumOfTerms(cell, -1.0, 1.0);
            return;
        }
        const auto excess = [&](double u) {
            double r = -1.0;
            for (std::size_t k = 0; k < acts_.size(); ++k) r += value(k, raw(cell, k, u));
            return r;
        };
        // The sum is smooth between the clipping kinks; on each such piece a
        // few samples bracket where it meets 1.
        std::vector<double> kinks{-1.0, 1.0}, cuts;
        for (std::size_t k = 0; k < acts_.size(); ++k) {
            const Proxy::Fit& f = fit(cell, k);
            const double d = acts_[k].degree;
            if (acts_[k].act != TNorm::Min || (f.pa - d) * (f.pb - d) >= 0.0) continue;
            const double* c = coef(cell, k);
            kinks.push_back(clipRoot(c, d, -1.0, 1.0, f.pa, f.pb));
        }
        std::sort(kinks.begin(), kinks.end());
        constexpr int kSamples = 4;
        for (std::size_t i = 0; i + 1 < kinks.size(); ++i) {
            const double a = kinks[i], b = kinks[i + 1];
            double prev = excess(a), x0 = a;
            cuts.push_back(a);
            for (int j = 1; j <= kSamples; ++j) {
                const double x1 = j == kSamples ? b : a + (b - a) * j / kSamples;
                const double next = excess(x1);
                if (prev * next < 0.0) cuts.push_back(root(excess, x0, x1, prev, next));
                prev = next;
                x0 = x1;
            }
        }
        cuts.push_back(1.0);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const double ua = cuts[i], ub = cuts[i + 1];
            if (!(ub > ua)) continue;
            if (excess(0.5 * (ua + ub)) >= 0.0)
                constant(cell, 1.0, ua, ub);
            else
                sumOfTerms(cell, ua, ub);
        }
    }

  private:
    const Proxy::Fit& fit(std::size_t cell, std::size_t k) const {
        return p_.fits_[cell * p_.terms_ + acts_[k].term];
    }
    const double* coef(std::size_t cell, std::size_t k) const {
        return &p_.coef_[fit(cell, k).coef];
    }
    // Stand-in membership of activation k's term at u.
    double raw(std::size_t cell, std::size_t k, double u) const {
        if (u <= -1.0) return fit(cell, k).pa;
        if (u >= 1.0) return fit(cell, k).pb;
        return powers<N>(coef(cell, k), u);
    }
    // Activation k of membership m: min(cap, factor m) covers both MIN
    // (cap d, factor 1) and PROD (no cap, factor d) without a branch.
    double value(std::size_t k, double m) const { return std::min(cap_[k], factor_[k] * m); }

    void constant(std::size_t cell, double c, double ua, double ub) {
        const double h = p_.cells_[cell].half, off = p_.cells_[cell].mid - p_.centre_;
        area += c * h * (ub - ua);
        moment += c * h * (off * (ub - ua) + h * 0.5 * (ub * ub - ua * ua));
    }

    // scale times the stand-in of activation k's term, integrated over [ua, ub].
    void unclipped(std::size_t cell, std::size_t k, double scale, double ua, double ub) {
        const Proxy::Fit& f = fit(cell, k);
        const double* c = coef(cell, k);
        // The integrals of p and of u p from -1 to u, sharing u's powers.
        const auto integrals = [&](double u, double& d0, double& d1) {
            if (u <= -1.0) {
                d0 = d1 = 0.0;
            } else if (u >= 1.0) {
                d0 = f.a0;
                d1 = f.a1;
            } else {
                const Squares q(u);
                d0 = powers<N + 1>(c + kFirst, q);
                d1 = powers<N + 2>(c + kSecond, q);
            }
        };
        double a0, a1, b0, b1;
        integrals(ua, a0, a1);
        integrals(ub, b0, b1);
        const double d0 = b0 - a0, d1 = b1 - a1;
        const double h = p_.cells_[cell].half, off = p_.cells_[cell].mid - p_.centre_;
        area += scale * h * d0;
        moment += scale * h * (off * d0 + h * d1);
    }

    // Activation k alone on [ua, ub], where its term runs from pa to pb.
    void term(std::size_t cell, std::size_t k, double ua, double ub, double pa, double pb) {
        const Activation& a = acts_[k];
        const double d = a.degree;
        if (a.act != TNorm::Min) {
            unclipped(cell, k, d, ua, ub);
        } else if (pa <= d && pb <= d) {
            unclipped(cell, k, 1.0, ua, ub);
        } else if (pa >= d && pb >= d) {
            constant(cell, d, ua, ub);
        } else {  // the term rises or falls through the clipping degree once
            const double* c = coef(cell, k);
            const double r = clipRoot(c, d, ua, ub, pa, pb);
            if (pa > d) {
                constant(cell, d, ua, r);
                unclipped(cell, k, 1.0, r, ub);
            } else {
                unclipped(cell, k, 1.0, ua, r);
                constant(cell, d, r, ub);
            }
        }
    }

    // Where the stand-in c meets degree d between ua and ub.
    static double clipRoot(const double* c, double d, double ua, double ub, double pa, double pb) {
        // The stand-in is monotone on the cell: its samples narrow the bracket
        // to one step of theirs.
        double a = ua, b = ub, ga = pa - d, gb = pb - d;
        narrow([&](int j) { return c[kSampled + std::size_t(j)] - d; }, a, b, ga, gb);
        return newton([&](double u, double& slope) { return withSlope(c, u, slope) - d; }, a, b, ga,
                      gb, c[kCurve]);
    }

    // Narrows the bracket [a, b] of a root of g, where g changes sign, to
    // one step of the samples by bisection among those inside it; sample(j)
    // is g at the sample j.
    template <typename S>
    static void narrow(const S& sample, double& a, double& b, double& ga, double& gb) {
        constexpr int kLast = kSampleCount - 1;
        int lo = std::clamp(int((a + 1.0) * (0.5 * kLast)), 0, kLast);
        while (lo < kLast && sampleAt(lo) <= a) ++lo;
        while (lo > 0 && sampleAt(lo - 1) > a) --lo;
        int hi = std::clamp(int((b + 1.0) * (0.5 * kLast)) + 1, 0, kLast);
        while (hi > 0 && sampleAt(hi) >= b) --hi;
        while (hi < kLast && sampleAt(hi + 1) < b) ++hi;
        const bool negative = ga < 0.0;
        while (lo <= hi) {  // selects rather than branches, which the data would mispredict
            const int mid = (lo + hi) / 2;
            const double g = sample(mid), u = sampleAt(mid);
            const bool below = (g < 0.0) == negative;
            a = below ? u : a;
            ga = below ? g : ga;
            b = below ? b : u;
            gb = below ? gb : g;
            lo = below ? mid + 1 : lo;
            hi = below ? hi : mid - 1;
        }
    }

    // Activation k at u with its slope in u.
    double valueSlope(std::size_t cell, std::size_t k, double u, double& slope) const {
        const Activation& a = acts_[k];
        const double m = withSlope(coef(cell, k), u, slope);
        if (a.act != TNorm::Min) {
            slope *= a.degree;
            return a.degree * m;
        }
        if (m < a.degree) return m;
        slope = 0.0;
        return a.degree;
    }

    void sumOfTerms(std::size_t cell, double ua, double ub) {
        for (std::size_t k = 0; k < acts_.size(); ++k)
            term(cell, k, ua, ub, raw(cell, k, ua), raw(cell, k, ub));
    }

    // The larger of activations i and k on [ua, ub].
    void pair(std::size_t cell, std::size_t i, std::size_t k, double ua, double ub) {
        const auto diff = [&](double u) {
            return value(i, raw(cell, i, u)) - value(k, raw(cell, k, u));
        };
        const double da = diff(ua), db = diff(ub);
        if (da * db < 0.0) {
            // Clipped at both ends, an activation is flat between them (its
            // term is monotone there): the other one crosses its level.
            const auto flat = [&](std::size_t j) {
                return factor_[j] * raw(cell, j, ua) >= cap_[j] &&
                       factor_[j] * raw(cell, j, ub) >= cap_[j];
            };
            double r;
            if (flat(i) || flat(k)) {
                const std::size_t level = flat(i) ? i : k, other = level == i ? k : i;
                r = clipRoot(coef(cell, other), cap_[level] / factor_[other], ua, ub,
                             raw(cell, other, ua), raw(cell, other, ub));
            } else {
                // Below their caps at both ends, both activations are smooth
                // between them, and their bends bound that of the difference.
                const auto smooth = [&](std::size_t j) {
                    return factor_[j] * raw(cell, j, ua) < cap_[j] &&
                           factor_[j] * raw(cell, j, ub) < cap_[j];
                };
                const double curve =
                    smooth(i) && smooth(k)
                        ? factor_[i] * coef(cell, i)[kCurve] + factor_[k] * coef(cell, k)[kCurve]
                        : std::numeric_limits<double>::infinity();
                const double* sampledI = coef(cell, i) + kSampled;
                const double* sampledK = coef(cell, k) + kSampled;
                double a = ua, b = ub, ga = da, gb = db;
                narrow([&](int j) { return value(i, sampledI[j]) - value(k, sampledK[j]); }, a, b,
                       ga, gb);
                r = newton(
                    [&](double u, double& slope) {
                        double sk = 0.0;
                        const double gi = valueSlope(cell, i, u, slope),
                                     gk = valueSlope(cell, k, u, sk);
                        slope -= sk;
                        return gi - gk;
                    },
                    a, b, ga, gb, curve);
            }
            const std::size_t left = da > 0.0 ? i : k, right = da > 0.0 ? k : i;
            term(cell, left, ua, r, raw(cell, left, ua), raw(cell, left, r));
            term(cell, right, r, ub, raw(cell, right, r), raw(cell, right, ub));
            return;
        }
        const double um = 0.5 * (ua + ub), dm = diff(um);
        if (dm * (da + db) < 0.0) {  // crossed twice: once on each half
            pair(cell, i, k, ua, um);
            pair(cell, i, k, um, ub);
            return;
        }
        const std::size_t top = da + db + dm >= 0.0 ? i : k;
        term(cell, top, ua, ub, raw(cell, top, ua), raw(cell, top, ub));
    }

    // Three or more candidates, work_.candidates[begin, end): halve until at
    // most two remain. The halves list theirs after the end of the pool.
    void many(std::size_t cell, std::size_t begin, std::size_t end, double ua, double ub,
              int depth) {
        auto& pool = work_.candidates;
        const auto lowOf = [&](const ProxyWork::Candidate& c) {
            return std::min(value(c.k, c.pa), value(c.k, c.pb));
        };
        const auto highOf = [&](const ProxyWork::Candidate& c) {
            return std::max(value(c.k, c.pa), value(c.k, c.pb));
        };
        double floor = -std::numeric_limits<double>::infinity();
        std::size_t best = begin;
        for (std::size_t j = begin; j < end; ++j) {
            const double low = lowOf(pool[j]);
            if (low > floor) {
                floor = low;
                best = j;
            }
        }
        std::size_t kept = 1, other = best;
        for (std::size_t j = begin; j < end; ++j)
            if (j != best && highOf(pool[j]) > floor) {
                other = kept == 1 ? j : other;
                ++kept;
            }
        if (kept == 1 || depth >= 30) {
            term(cell, pool[best].k, ua, ub, pool[best].pa, pool[best].pb);
            return;
        }
        if (kept == 2) {
            pair(cell, pool[best].k, pool[other].k, ua, ub);
            return;
        }
        // The halves list the kept candidates, the best first, then the others
        // in their order: the left one runs to the middle, the right one from it.
        const double um = 0.5 * (ua + ub);
        const std::size_t left = pool.size();
        const auto eachKept = [&](const auto& fn) {
            fn(best);
            for (std::size_t j = begin; j < end; ++j)
                if (j != best && highOf(pool[j]) > floor) fn(j);
        };
        eachKept([&](std::size_t j) {
            const ProxyWork::Candidate c = pool[j];
            pool.push_back({c.k, c.pa, raw(cell, c.k, um)});
        });
        const std::size_t right = pool.size();
        eachKept([&](std::size_t j) {
            const ProxyWork::Candidate c = pool[j];
            const double middle = pool[left + pool.size() - right].pb;
            pool.push_back({c.k, middle, c.pb});
        });
        many(cell, left, right, ua, um, depth + 1);
        many(cell, right, pool.size(), um, ub, depth + 1);
        pool.resize(left);
    }

    const Proxy& p_;
    std::span<const Activation> acts_;
    ProxyWork& work_;
    double* cap_ = nullptr;
    double* factor_ = nullptr;
    std::uint32_t* term_ = nullptr;
};

ProxyResult Proxy::centroid(const OutputVariable& v, std::span<const Activation> acts,
                            ProxyWork& work, double& result) const {
    // Each activation errs by at most its term's bound, scaled as it is.
    double bound = 0.0;
    for (const Activation& a : acts)
        bound += (a.act == TNorm::Min ? 1.0 : a.degree) * errors_[a.term];
    bound *= width_;
    ProxyEvaluator e(*this, acts, work);
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        if (v.accumulation == Accumulation::Max)
            e.cellMax(c);
        else
            e.cellSum(c, v.accumulation == Accumulation::BoundedSum);
    }
    if (!(bound <= kShare * e.area))
        return bound == 0.0 && e.area == 0.0 ? ProxyResult::Empty : ProxyResult::Unsure;
    result = centre_ + e.moment / e.area;
    return ProxyResult::Fired;
}

}  // namespace ftr
