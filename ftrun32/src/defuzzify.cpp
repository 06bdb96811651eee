#include "defuzzify.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "norm_aggregate.h"
#include "norms.h"
#include "roots.h"

namespace ftr {

void featureCuts(const OutputVariable& v, std::span<const Activation> acts, Scratch& s) {
    s.cuts.clear();
    s.cuts.push_back(v.lo);
    s.cuts.push_back(v.hi);
    s.xs.clear();
    for (const Activation& a : acts) a.shape->features(s.xs);
    for (double x : s.xs)
        if (x > v.lo && x < v.hi) s.cuts.push_back(x);
    std::sort(s.cuts.begin(), s.cuts.end());
    s.cuts.erase(std::unique(s.cuts.begin(), s.cuts.end()), s.cuts.end());
}

double defuzzifyFactor(const OutputVariable& v) {
    constexpr int kLargest = 500;
    double m = 0.0;
    for (double x : {v.lo, v.hi})
        if (std::isfinite(x)) m = std::max(m, std::abs(x));
    for (const Term& t : v.terms) m = std::max(m, t.shape.magnitude());
    const int e = m > 0.0 ? std::ilogb(m) : 0;
    return e < kLargest ? 1.0 : std::ldexp(1.0, kLargest - 1 - e);
}

OutputVariable scaledOutput(const OutputVariable& v, double factor) {
    OutputVariable s = v;
    s.lo *= factor;
    s.hi *= factor;
    for (Term& t : s.terms) t.shape = t.shape.scaledBy(factor);
    return s;
}

bool singletonPick(const OutputVariable& v, std::span<const std::pair<double, double>> w,
                   double& result) {
    double top = 0.0, sum = 0.0, moment = 0.0;
    for (const auto& [x, d] : w) {
        top = std::max(top, d);
        sum += d;
        moment += d * x;
    }
    if (!(top > 0.0)) return false;
    if (v.method == Method::Cog || v.method == Method::Cogs) {
        result = moment / sum;
        return true;
    }
    // Each position at the top is a stretch of its own: MeanOfMaxima takes the
    // first, as LeftMost.
    double left = std::numeric_limits<double>::infinity(), right = -left;
    for (const auto& [x, d] : w) {
        if (d < top) continue;
        left = std::min(left, x);
        right = std::max(right, x);
    }
    result = v.method == Method::RightMost ? right : left;
    return true;
}

namespace {

using Segment = Scratch::Segment;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

const Shape& shape(const Activation& a) {
    return *a.shape;
}

double activate(const Activation& a, double m) {
    return a.act == TNorm::Min ? std::min(a.degree, m) : a.degree * m;
}

// ---- singletons ------------------------------------------------------------

bool singletonResult(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
                     double& result) {
    auto& w = s.weights;  // (position, accumulated degree), one entry per position
    w.clear();
    for (const Activation& a : acts) w.emplace_back(a.shape->p[0], activate(a, a.shape->height));
    std::sort(w.begin(), w.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (kept > 0 && w[kept - 1].first == w[i].first) {
            double& d = w[kept - 1].second;
            d = v.accumulation == Accumulation::Max ? std::max(d, w[i].second) : d + w[i].second;
        } else {
            w[kept++] = w[i];
        }
    }
    w.resize(kept);
    if (v.accumulation == Accumulation::BoundedSum)
        for (auto& [x, d] : w) d = std::min(1.0, d);
    return singletonPick(v, w, result);
}

// ---- piecewise-linear aggregation, exact ------------------------------------

// Receivers of the aggregated function's linear pieces, in ascending order.
struct SegmentList {
    std::vector<Segment>& out;
    void operator()(double x0, double y0, double x1, double y1) const {
        if (x1 > x0) out.push_back({x0, y0, x1, y1});
    }
};

// Twice the area and six times the first moment, scaled once at the end.
struct Moments {
    double area2 = 0.0, moment6 = 0.0;
    void operator()(double x0, double y0, double x1, double y1) {
        const double h = x1 - x0;
        area2 += h * (y0 + y1);
        moment6 += h * (x0 * (2.0 * y0 + y1) + x1 * (y0 + 2.0 * y1));
    }
};

// Upper envelope on [a, b] of the first n lines, running from ya[k] to yb[k].
template <typename Sink>
void envelope(Scratch& s, std::size_t n, double a, double b, Sink& sink) {
    if (n == 2) {  // the common case: two overlapping terms, at most one crossing
        const double d0 = s.ya[0] - s.ya[1], d1 = s.yb[0] - s.yb[1];
        if (d0 * d1 < 0.0) {
            const double t = d0 / (d0 - d1), xm = a + (b - a) * t;
            const double ym = s.ya[0] + (s.yb[0] - s.ya[0]) * t;
            sink(a, std::max(s.ya[0], s.ya[1]), xm, ym);
            sink(xm, ym, b, std::max(s.yb[0], s.yb[1]));
        } else {
            const std::size_t k = (d0 > 0.0 || (d0 == 0.0 && d1 >= 0.0)) ? 0 : 1;
            sink(a, s.ya[k], b, s.yb[k]);
        }
        return;
    }
    std::size_t cur = 0;
    for (std::size_t k = 1; k < n; ++k) {
        const double sk = s.yb[k] - s.ya[k], sc = s.yb[cur] - s.ya[cur];
        if (s.ya[k] > s.ya[cur] || (s.ya[k] == s.ya[cur] && sk > sc)) cur = k;
    }
    double t = 0.0, yt = s.ya[cur];
    for (std::size_t guard = 0; guard <= n; ++guard) {
        const double sc = s.yb[cur] - s.ya[cur];
        std::size_t nextLine = n;
        double nextT = 1.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double sk = s.yb[k] - s.ya[k];
            if (sk <= sc) continue;
            const double tk = (s.ya[cur] - s.ya[k]) / (sk - sc);
            if (tk > t && (tk < nextT ||
                           (tk == nextT && nextLine < n && sk > s.yb[nextLine] - s.ya[nextLine]))) {
                nextT = tk;
                nextLine = k;
            }
        }
        const double yn = s.ya[cur] + sc * nextT;
        sink(a + (b - a) * t, yt, nextT >= 1.0 ? b : a + (b - a) * nextT, yn);
        if (nextLine == n) break;
        t = nextT;
        yt = yn;
        cur = nextLine;
    }
}

template <typename Sink>
void linearAggregate(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
                     Sink& sink) {
    // Each term gives an ascending run of cuts; the runs are merged in turn.
    s.cuts.assign(1, v.lo);
    for (const Activation& a : acts) {
        const auto& xs = a.shape->xs;
        const auto& ms = a.shape->ms;
        s.xs.clear();
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (xs[i] > v.lo && xs[i] < v.hi) s.xs.push_back(xs[i]);
            // Clipping bends each edge where it crosses the degree.
            if (a.act == TNorm::Min && i + 1 < xs.size() && shape(a).slopes[i] != 0.0 &&
                (ms[i] - a.degree) * (ms[i + 1] - a.degree) < 0.0) {
                const double x = xs[i] + (a.degree - ms[i]) / shape(a).slopes[i];
                if (x > v.lo && x < v.hi) s.xs.push_back(x);
            }
        }
        s.fs.clear();
        std::merge(s.cuts.begin(), s.cuts.end(), s.xs.begin(), s.xs.end(),
                   std::back_inserter(s.fs));
        s.cuts.swap(s.fs);
    }
    s.cuts.push_back(v.hi);
    s.cuts.erase(std::unique(s.cuts.begin(), s.cuts.end()), s.cuts.end());

    const std::size_t n = acts.size();
    s.cursor.assign(n, 0);
    s.ya.resize(n);
    s.yb.resize(n);
    for (std::size_t c = 0; c + 1 < s.cuts.size(); ++c) {
        const double a = s.cuts[c], b = s.cuts[c + 1], mid = 0.5 * (a + b);
        std::size_t live = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const Shape& shape = *acts[k].shape;
            const auto& xs = shape.xs;
            const auto& ms = shape.ms;
            std::size_t& i = s.cursor[k];
            while (i < xs.size() && xs[i] <= mid) ++i;
            double va, vb;
            if (i == 0 || i == xs.size()) {
                va = vb = i == 0 ? ms.front() : ms.back();
                if (va == 0.0) continue;
            } else {
                const double slope = shape.slopes[i - 1];
                va = ms[i - 1] + (a - xs[i - 1]) * slope;
                vb = ms[i - 1] + (b - xs[i - 1]) * slope;
            }
            // Only lines above zero on this interval take part.
            const double ya = activate(acts[k], va);
            const double yb = activate(acts[k], vb);
            if (ya > 0.0 || yb > 0.0) {
                s.ya[live] = ya;
                s.yb[live] = yb;
                ++live;
            }
        }
        if (live == 0) continue;
        if (live == 1) {
            sink(a, std::min(s.ya[0], 1.0), b, std::min(s.yb[0], 1.0));
            continue;
        }
        if (v.accumulation == Accumulation::Max) {
            envelope(s, live, a, b, sink);
            continue;
        }
        double sa = 0.0, sb = 0.0;
        for (std::size_t k = 0; k < live; ++k) {
            sa += s.ya[k];
            sb += s.yb[k];
        }
        // An unbounded sum is taken as it is: scaling it to a top of 1 would move no result.
        if (v.accumulation == Accumulation::BoundedSum && (sa - 1.0) * (sb - 1.0) < 0.0) {
            const double xm = a + (b - a) * (1.0 - sa) / (sb - sa);
            sink(a, std::min(sa, 1.0), xm, 1.0);
            sink(xm, 1.0, b, std::min(sb, 1.0));
        } else if (v.accumulation == Accumulation::BoundedSum) {
            sink(a, std::min(sa, 1.0), b, std::min(sb, 1.0));
        } else {
            sink(a, sa, b, sb);
        }
    }
}

// Where clipping bends line l inside [a, b]; a when it does not.
inline double kink(const Scratch::Clipped& l, double a, double b) {
    if (l.slope == 0.0 || l.factor != 1.0) return a;
    return std::clamp(l.x0 + (l.cap - l.m0) / l.slope, a, b);
}

inline double clippedAt(const Scratch::Clipped& l, double x) {
    return std::min(l.cap, l.factor * (l.m0 + (x - l.x0) * l.slope));
}

// The larger of two lines on [p, q], from their values at both ends: they
// cross at most once, and the crossing clamped to the ends does for none.
template <typename Sink>
inline void upperOfTwo(double p, double q, double a0, double b0, double a1, double b1, Sink& sink) {
    const double d0 = a0 - a1, d1 = b0 - b1;
    const double t = std::max(0.0, std::min(1.0, d0 / (d0 - d1)));
    const double xm = p + (q - p) * t;
    const double ym = std::max(a0 + (b0 - a0) * t, a1 + (b1 - a1) * t);
    sink(p, std::max(a0, a1), xm, ym);
    sink(xm, ym, q, std::max(b0, b1));
}

// MAX of one or two clipped lines on [a, b], without a search: each bends
// once at most, and between the bends both are straight.
template <typename Sink>
void maxOfFew(const Scratch::Clipped* lines, std::size_t k, double a, double b, Sink& sink) {
    if (k == 1) {
        const Scratch::Clipped& l = lines[0];
        const double x = kink(l, a, b);
        const double ya = std::min(clippedAt(l, a), 1.0), yx = std::min(clippedAt(l, x), 1.0),
                     yb = std::min(clippedAt(l, b), 1.0);
        sink(a, ya, x, yx);
        sink(x, yx, b, yb);
        return;
    }
    const double k0 = kink(lines[0], a, b), k1 = kink(lines[1], a, b);
    const double at[4] = {a, std::min(k0, k1), std::max(k0, k1), b};
    double v0 = clippedAt(lines[0], a), v1 = clippedAt(lines[1], a);
    for (int i = 0; i < 3; ++i) {
        const double w0 = clippedAt(lines[0], at[i + 1]), w1 = clippedAt(lines[1], at[i + 1]);
        upperOfTwo(at[i], at[i + 1], v0, w0, v1, w1, sink);
        v0 = w0;
        v1 = w1;
    }
}

// The same pieces from the output's table: only the clipping points are found
// at run time, inside the intervals of the table.
template <typename Sink>
void tableAggregate(const OutputVariable& v, const LinearTable& table,
                    std::span<const Activation> acts, Scratch& s, Sink& sink) {
    const std::size_t n = acts.size();
    // Other paths clear some of these buffers: each is sized on its own.
    for (auto* buffer : {&s.ya, &s.yb, &s.crossings})
        if (buffer->size() < n) buffer->resize(n);
    if (s.lines.size() < n) s.lines.resize(n);
    Scratch::Clipped* lines = s.lines.data();
    double* ya = s.ya.data();
    double* yb = s.yb.data();
    double* crossings = s.crossings.data();
    std::uint32_t from = std::numeric_limits<std::uint32_t>::max(), to = 0;
    for (const Activation& a : acts) {
        from = std::min(from, table.first(a.term));
        to = std::max(to, table.last(a.term));
    }
    for (std::size_t c = from; c <= to && c < table.intervals(); ++c) {
        const double a = table.cut(c), b = table.cut(c + 1);
        // The lines on this interval; clipping bends one where it crosses its degree.
        std::size_t k = 0, cuts = 0;
        for (const Activation& act : acts) {
            if (c < table.first(act.term) || c > table.last(act.term)) continue;
            const LinearTable::Line& l = table.line(c, act.term);
            const bool clip = act.act == TNorm::Min;
            lines[k++] = {l.x0, l.m0, l.slope, clip ? act.degree : kInfinity,
                          clip ? 1.0 : act.degree};
            if (!clip || l.slope == 0.0) continue;
            const double ma = l.m0 + (a - l.x0) * l.slope, mb = l.m0 + (b - l.x0) * l.slope;
            if ((ma - act.degree) * (mb - act.degree) >= 0.0) continue;
            const double x = l.x0 + (act.degree - l.m0) / l.slope;
            if (!(x > a && x < b)) continue;
            // Insertion keeps the few crossings in order.
            std::size_t j = cuts++;
            for (; j > 0 && crossings[j - 1] > x; --j) crossings[j] = crossings[j - 1];
            crossings[j] = x;
        }
        if (k == 0) continue;
        if (v.accumulation == Accumulation::Max && k <= 2) {
            maxOfFew(lines, k, a, b, sink);
            continue;
        }
        double p = a;
        for (std::size_t i = 0; i <= cuts; ++i) {
            const double q = i < cuts ? crossings[i] : b;
            if (!(q > p)) continue;
            std::size_t live = 0;
            for (std::size_t j = 0; j < k; ++j) {
                const Scratch::Clipped& l = lines[j];
                const double va = std::min(l.cap, l.factor * (l.m0 + (p - l.x0) * l.slope));
                const double vb = std::min(l.cap, l.factor * (l.m0 + (q - l.x0) * l.slope));
                ya[live] = va;
                yb[live] = vb;
                live += va > 0.0 || vb > 0.0;
            }
            if (live == 1) {
                sink(p, std::min(ya[0], 1.0), q, std::min(yb[0], 1.0));
            } else if (live > 1 && v.accumulation == Accumulation::Max) {
                envelope(s, live, p, q, sink);
            } else if (live > 1) {
                double sa = 0.0, sb = 0.0;
                for (std::size_t j = 0; j < live; ++j) {
                    sa += ya[j];
                    sb += yb[j];
                }
                // An unbounded sum is taken as it is: scaling it to a top of 1 would move no
                // result.
                if (v.accumulation == Accumulation::BoundedSum && (sa - 1.0) * (sb - 1.0) < 0.0) {
                    const double xm = p + (q - p) * (1.0 - sa) / (sb - sa);
                    sink(p, std::min(sa, 1.0), xm, 1.0);
                    sink(xm, 1.0, q, std::min(sb, 1.0));
                } else if (v.accumulation == Accumulation::BoundedSum) {
                    sink(p, std::min(sa, 1.0), q, std::min(sb, 1.0));
                } else {
                    sink(p, sa, q, sb);
                }
            }
            p = q;
        }
    }
}

// Adds the area and moment of a function clipped at c, from its clip.
inline void addClip(const LinearTable::ClipSegment* segs, const LinearTable::Clip& clip, double c,
                    double& area, double& moment) {
    if (clip.count == 0) return;
    const LinearTable::ClipSegment* g = segs + clip.first;
    const LinearTable::ClipSegment* last = g + (clip.count - 1);
    while (g != last && c >= g[1].from) ++g;
    const double d = std::min(c - g->from, g->width);
    area += g->area[0] + d * (g->area[1] + d * g->area[2]);
    moment += g->moment[0] + d * (g->moment[1] + d * (g->moment[2] + d * g->moment[3]));
}

// COG of MAX over the fired terms clipped at caps[term] (0 for those not
// fired), from the table's clips: no pieces are built. Each term done is
// marked by its cap's sign.
bool clippedCentroid(const LinearTable& table, std::span<const Activation> acts, double* caps,
                     double& result) {
    const LinearTable::ClipSegment* segs = table.segments();
    // The terms' sums and the pairs' apart, as two independent chains.
    double area = 0.0, moment = 0.0, pairArea = 0.0, pairMoment = 0.0;
    for (const Activation& a : acts) {
        const double c = caps[a.term];
        if (!(c > 0.0)) continue;
        addClip(segs, table.termClips()[a.term], c, area, moment);
        for (const LinearTable::Clip& p : table.pairsOf(a.term))
            addClip(segs, p, std::min(c, std::abs(caps[p.term1])), pairArea, pairMoment);
        caps[a.term] = -c;
    }
    area -= pairArea;
    if (!(area > 0.0)) return false;
    result = table.centre() + (moment - pairMoment) / area;
    return true;
}

// Where the area under a linear piece from y0 (slope k) reaches r.
double areaOffset(double y0, double k, double r) {
    const double disc = std::max(0.0, y0 * y0 + 2.0 * k * r);
    const double den = y0 + std::sqrt(disc);
    return den > 0.0 ? 2.0 * r / den : 0.0;
}

// The maxima of linear pieces in ascending order. MeanOfMaxima takes the
// middle of the first stretch at the top, as fuzzylite does (a lone point at
// the top is a stretch of its own); LeftMost and RightMost the ends of all.
bool maximaResult(Method m, std::span<const Segment> segs, double& result) {
    double top = 0.0;
    for (const Segment& g : segs) top = std::max({top, g.y0, g.y1});
    if (!(top > 0.0)) return false;
    const double level = top * (1.0 - 1e-12);
    double left = std::numeric_limits<double>::infinity(), right = -left;
    double firstStart = 0.0, firstEnd = 0.0;
    bool open = false, found = false;  // the first stretch begun, and ended
    const auto close = [&] {
        found = found || open;
        open = false;
    };
    // [x0, x1] at the top: it continues the open stretch, unless a gap (below
    // the top) separates them.
    const auto extend = [&](double x0, double x1) {
        left = std::min(left, x0);
        right = std::max(right, x1);
        if (open && x0 > firstEnd) close();
        if (found) return;
        if (!open) firstStart = x0;
        firstEnd = x1;
        open = true;
    };
    for (const Segment& g : segs) {
        const bool a = g.y0 >= level, b = g.y1 >= level;
        if (a && b) {
            extend(g.x0, g.x1);
        } else if (a) {
            extend(g.x0, g.x0);
            close();
        } else if (b) {
            close();
            extend(g.x1, g.x1);
        } else {
            close();
        }
    }
    if (m == Method::LeftMost)
        result = left;
    else if (m == Method::RightMost)
        result = right;
    else
        result = 0.5 * (firstStart + firstEnd);
    return true;
}

bool segmentResult(Method m, std::span<const Segment> segs, double& result) {
    if (m != Method::Coa) return maximaResult(m, segs, result);
    double area = 0.0;
    for (const Segment& g : segs) area += 0.5 * (g.x1 - g.x0) * (g.y0 + g.y1);
    if (!(area > 0.0)) return false;
    double remaining = 0.5 * area;
    for (const Segment& g : segs) {
        const double h = g.x1 - g.x0, piece = 0.5 * h * (g.y0 + g.y1);
        if (piece >= remaining && piece > 0.0) {
            result = g.x0 + std::min(h, areaOffset(g.y0, (g.y1 - g.y0) / h, remaining));
            return true;
        }
        remaining -= piece;
    }
    result = segs.back().x1;
    return true;
}

// ---- other shapes: adaptive quadrature --------------------------------------

// Gauss-Kronrod 7/15 nodes and weights on [-1, 1] (node 7 is the centre).
constexpr double kNodes[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr double kKronrod[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr double kGauss[4] = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

class Aggregate {
  public:
    // With general, its norms take the place of clipping or scaling and MAX, BSUM or sum.
    Aggregate(const OutputVariable& v, std::span<const Activation> acts,
              const NormAggregate* general = nullptr)
        : v_(v), acts_(acts), general_(general) {}

    double operator()(double x) const {
        if (general_) return (*general_)(x);
        double r = 0.0;
        for (const Activation& a : acts_) {
            const double m = activate(a, a.shape->membership(x));
            r = v_.accumulation == Accumulation::Max ? std::max(r, m) : r + m;
        }
        return v_.accumulation == Accumulation::BoundedSum ? std::min(r, 1.0) : r;
    }

    using Estimate = Scratch::Estimate;

    // Moments are taken about `centre` to keep their scale near the area's.
    // Errors follow the usual Kronrod estimate, which credits the 15-point rule
    // with the accuracy it has on smooth pieces rather than that of the 7-point one.
    Estimate rule(double a, double b, double centre) const {
        const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
        double fx[15], xs[15], wk[15];
        double ka = 0.0, km = 0.0, ga = 0.0, gm = 0.0;
        int j = 0;
        for (int i = 0; i < 8; ++i) {
            const int reps = i == 7 ? 1 : 2;
            for (int side = 0; side < reps; ++side, ++j) {
                xs[j] = mid + (side == 0 ? 1.0 : -1.0) * half * kNodes[i];
                fx[j] = (*this)(xs[j]);
                wk[j] = kKronrod[i];
                ka += kKronrod[i] * fx[j];
                km += kKronrod[i] * fx[j] * (xs[j] - centre);
                if (i % 2 == 1) {
                    ga += kGauss[i / 2] * fx[j];
                    gm += kGauss[i / 2] * fx[j] * (xs[j] - centre);
                }
            }
        }
        // Spread of the integrands about their means, as the error scale.
        double sa = 0.0, sm = 0.0;
        for (int k = 0; k < 15; ++k) {
            sa += wk[k] * std::abs(fx[k] - 0.5 * ka);
            sm += wk[k] * std::abs(fx[k] * (xs[k] - centre) - 0.5 * km);
        }
        const auto scaled = [](double diff, double spread) {
            if (!(spread > 0.0)) return diff;
            return spread * std::min(1.0, std::pow(200.0 * diff / spread, 1.5));
        };
        Estimate e{};
        e.area = ka * half;
        e.moment = km * half;
        e.areaError = scaled(std::abs(ka - ga) * half, sa * half);
        e.momentError = scaled(std::abs(km - gm) * half, sm * half);
        return e;
    }

  private:
    const OutputVariable& v_;
    std::span<const Activation> acts_;
    const NormAggregate* general_;
};

struct Integral {
    double area = 0.0, moment = 0.0;
};

constexpr int kMaxDepth = 40;
constexpr std::size_t kMaxLeaves = 1 << 16;

void adapt(const Aggregate& f, double a, double b, const Aggregate::Estimate& e, double centre,
           double scale, double tolPerUnit, int depth, Scratch& s, Integral& sum) {
    const double tol = tolPerUnit * (b - a);
    if ((e.areaError <= tol && e.momentError <= tol * scale) || depth >= kMaxDepth ||
        s.leaves.size() >= kMaxLeaves) {
        s.leaves.push_back({a, b, e.area});
        sum.area += e.area;
        sum.moment += e.moment;
        return;
    }
    const double m = 0.5 * (a + b);
    adapt(f, a, m, f.rule(a, m, centre), centre, scale, tolPerUnit, depth + 1, s, sum);
    adapt(f, m, b, f.rule(m, b, centre), centre, scale, tolPerUnit, depth + 1, s, sum);
}

// Root of g between p and q, where g changes sign.
template <typename G>
double crossing(const G& g, double p, double q) {
    return illinois(g, p, q, g(p), g(q), 100,
                    [](double a, double b) { return 1e-15 * (std::abs(a) + std::abs(b)); });
}

// Splits the range where the aggregated function bends: at the shapes'
// features, where a clipped shape meets its degree, where the largest
// activation changes hands (MAX) and where the sum meets 1 (BSUM). Kinks left
// inside a panel could slip between the quadrature nodes unnoticed.
void smoothCuts(const OutputVariable& v, std::span<const Activation> acts, Scratch& s) {
    constexpr int kProbes = 8;
    featureCuts(v, acts, s);

    s.xs.clear();  // probe points
    for (std::size_t c = 0; c + 1 < s.cuts.size(); ++c)
        for (int j = 0; j < kProbes; ++j)
            s.xs.push_back(s.cuts[c] + (s.cuts[c + 1] - s.cuts[c]) * j / kProbes);
    s.xs.push_back(v.hi);
    const std::size_t n = acts.size();
    const auto value = [&](std::size_t k, double x) {
        return activate(acts[k], acts[k].shape->membership(x));
    };
    // Degrees and activations at the previous probe (m0, v0) and this one (m1, v1).
    s.m0.resize(n);
    s.m1.resize(n);
    s.v0.resize(n);
    s.v1.resize(n);
    const auto probe = [&](double x, std::vector<double>& m, std::vector<double>& val) {
        std::size_t best = 0;
        double total = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            m[k] = acts[k].shape->membership(x);
            val[k] = activate(acts[k], m[k]);
            total += val[k];
            if (val[k] > val[best]) best = k;
        }
        return std::pair{best, total};
    };
    const std::size_t first = s.cuts.size();
    auto [top0, sum0] = probe(s.xs[0], s.m0, s.v0);
    for (std::size_t j = 0; j + 1 < s.xs.size(); ++j) {
        const double p = s.xs[j], q = s.xs[j + 1];
        const auto [top1, sum1] = probe(q, s.m1, s.v1);
        for (std::size_t k = 0; k < n; ++k) {
            const double d = acts[k].degree;
            if (acts[k].act != TNorm::Min || (s.m0[k] - d) * (s.m1[k] - d) >= 0.0) continue;
            const auto g = [&](double x) { return acts[k].shape->membership(x) - d; };
            s.cuts.push_back(crossing(g, p, q));
        }
        if (v.accumulation == Accumulation::Max && top0 != top1) {
            const std::size_t i = top0, k = top1;
            const auto g = [&](double x) { return value(i, x) - value(k, x); };
            if ((s.v0[i] - s.v0[k]) * (s.v1[i] - s.v1[k]) < 0.0)
                s.cuts.push_back(crossing(g, p, q));
        } else if (v.accumulation == Accumulation::BoundedSum &&
                   (sum0 - 1.0) * (sum1 - 1.0) < 0.0) {
            const auto g = [&](double x) {
                double r = 0.0;
                for (std::size_t k = 0; k < n; ++k) r += value(k, x);
                return r - 1.0;
            };
            s.cuts.push_back(crossing(g, p, q));
        }
        s.m0.swap(s.m1);
        s.v0.swap(s.v1);
        top0 = top1;
        sum0 = sum1;
    }
    if (s.cuts.size() > first) {
        std::sort(s.cuts.begin(), s.cuts.end());
        s.cuts.erase(std::unique(s.cuts.begin(), s.cuts.end()), s.cuts.end());
    }
}

// Bisection for the boundary between x_in (f >= level) and x_out (f < level).
double boundary(const Aggregate& f, double xIn, double xOut, double level) {
    for (int i = 0; i < 200 && xIn != xOut; ++i) {
        const double m = 0.5 * (xIn + xOut);
        if (m == xIn || m == xOut) break;
        (f(m) >= level ? xIn : xOut) = m;
    }
    return xIn;
}

double goldenPeak(const Aggregate& f, double a, double b) {
    constexpr double kInv = 0.6180339887498949;
    double c = b - kInv * (b - a), d = a + kInv * (b - a), fc = f(c), fd = f(d);
    for (int i = 0; i < 200 && b - a > 1e-15 * (std::abs(a) + std::abs(b) + 1e-300); ++i) {
        if (fc >= fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - kInv * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + kInv * (b - a);
            fd = f(d);
        }
    }
    return fc >= fd ? c : d;
}

bool smoothMaxima(const Aggregate& f, Method m, Scratch& s, double& result) {
    constexpr int kSamples = 64;
    s.xs.clear();
    s.fs.clear();
    for (std::size_t c = 0; c + 1 < s.cuts.size(); ++c) {
        const double a = s.cuts[c], b = s.cuts[c + 1];
        for (int j = c == 0 ? 0 : 1; j <= kSamples; ++j) {
            const double x = j == kSamples ? b : a + (b - a) * j / kSamples;
            s.xs.push_back(x);
            s.fs.push_back(f(x));
        }
    }
    const std::size_t n = s.xs.size();
    double top = *std::max_element(s.fs.begin(), s.fs.end());
    // Refine interior peaks that sampling can only bracket.
    s.ya.clear();
    for (std::size_t j = 1; j + 1 < n; ++j) {
        if (s.fs[j] > 0.0 && s.fs[j] >= s.fs[j - 1] && s.fs[j] >= s.fs[j + 1] &&
            (s.fs[j] > s.fs[j - 1] || s.fs[j] > s.fs[j + 1])) {
            const double x = goldenPeak(f, s.xs[j - 1], s.xs[j + 1]);
            s.ya.push_back(x);
            top = std::max(top, f(x));
        }
    }
    if (!(top > 0.0)) return false;
    const double level = top * (1.0 - 1e-15);
    // MeanOfMaxima: the middle of the first stretch at the top, as fuzzylite.
    double left = std::numeric_limits<double>::infinity(), right = -left, firstEnd = left;
    const auto add = [&](double l, double r) {
        if (l < left) firstEnd = r;
        left = std::min(left, l);
        right = std::max(right, r);
    };
    for (std::size_t j = 0; j < n;) {
        if (s.fs[j] < level) {
            ++j;
            continue;
        }
        std::size_t k = j;
        while (k + 1 < n && s.fs[k + 1] >= level) ++k;
        const double l = j == 0 ? s.xs[0] : boundary(f, s.xs[j], s.xs[j - 1], level);
        const double r = k + 1 == n ? s.xs[k] : boundary(f, s.xs[k], s.xs[k + 1], level);
        add(l, r);
        j = k + 1;
    }
    for (double x : s.ya) {
        if (f(x) < level) continue;
        const auto it = std::upper_bound(s.xs.begin(), s.xs.end(), x);
        const double lo = it == s.xs.begin() ? x : *(it - 1);
        const double hi = it == s.xs.end() ? x : *it;
        if (f(lo) >= level || f(hi) >= level) continue;  // part of a sampled plateau
        const double l = boundary(f, x, lo, level), r = boundary(f, x, hi, level);
        if (r > l)
            add(l, r);
        else
            add(x, x);
    }
    if (m == Method::LeftMost)
        result = left;
    else if (m == Method::RightMost)
        result = right;
    else
        result = 0.5 * (left + firstEnd);
    return true;
}

bool smoothResult(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
                  double& result, const NormAggregate* general = nullptr) {
    const Aggregate f(v, acts, general);
    if (general)
        general->cuts(s);
    else
        smoothCuts(v, acts, s);
    if (v.method != Method::Cog && v.method != Method::Coa)
        return smoothMaxima(f, v.method, s, result);
    const double centre = 0.5 * (v.lo + v.hi), scale = 0.5 * (v.hi - v.lo);
    // A first pass estimates the area; the adaptive pass then aims at 1e-12 of it.
    std::vector<Scratch::Estimate>& first = s.estimates;
    first.clear();
    double estimate = 0.0;
    for (std::size_t c = 0; c + 1 < s.cuts.size(); ++c) {
        first.push_back(f.rule(s.cuts[c], s.cuts[c + 1], centre));
        estimate += std::abs(first.back().area);
    }
    if (!(estimate > 0.0)) estimate = 1e-300;
    const double tolPerUnit = 1e-12 * estimate / (v.hi - v.lo);
    s.leaves.clear();
    Integral sum;
    for (std::size_t c = 0; c + 1 < s.cuts.size(); ++c)
        adapt(f, s.cuts[c], s.cuts[c + 1], first[c], centre, scale, tolPerUnit, 0, s, sum);
    if (!(sum.area > 0.0)) return false;
    if (v.method == Method::Cog) {
        result = centre + sum.moment / sum.area;
        return true;
    }
    double remaining = 0.5 * sum.area;
    for (const auto& leaf : s.leaves) {
        if (leaf.area < remaining || !(leaf.area > 0.0)) {
            remaining -= leaf.area;
            continue;
        }
        // Newton steps on the running area, kept inside the leaf by bisection.
        double lo = leaf.a, hi = leaf.b, t = leaf.a + (leaf.b - leaf.a) * remaining / leaf.area;
        for (int i = 0; i < 100; ++i) {
            const double g = f.rule(leaf.a, t, centre).area - remaining;
            (g > 0.0 ? hi : lo) = t;
            const double ft = f(t);
            double next = ft > 0.0 ? t - g / ft : 0.5 * (lo + hi);
            if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
            if (std::abs(next - t) <= 1e-15 * (std::abs(t) + scale)) {
                t = next;
                break;
            }
            t = next;
        }
        result = t;
        return true;
    }
    result = v.hi;
    return true;
}

// Norms the paths above do not handle: the aggregate evaluated point by
// point, exact on linear pieces and integrated adaptively on the others.
bool normResult(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
                double& result) {
    if (v.singletons) return normSingletonResult(v, acts, s, result);
    if (!(v.hi > v.lo)) return false;
    const NormAggregate general(v, acts);
    return smoothResult(v, acts, s, result, &general);
}

}  // namespace

bool defuzzify(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
               double& result, const Proxy* proxy, const LinearTable* table) {
    if (acts.empty()) return false;
    // The table's clips serve COG of MAX over clipped point lists, before the
    // general dispatch: such activations need no norms of their own.
    if (table && table->clipped()) {
        // Clipped copies of one term merge into the copy clipped highest. The
        // caps are 0 between calls, for every term.
        if (s.caps.size() < table->terms()) s.caps.resize(table->terms(), 0.0);
        double* caps = s.caps.data();
        bool clipped = true;
        for (const Activation& a : acts) {
            clipped = clipped && a.act == TNorm::Min && a.degree <= 1.0;
            caps[a.term] = std::max(caps[a.term], a.degree);
        }
        const bool fired = clipped && clippedCentroid(*table, acts, caps, result);
        for (const Activation& a : acts) caps[a.term] = 0.0;
        if (clipped) return fired;
    }
    if (needsNormAggregate(v, acts)) return normResult(v, acts, s, result);
    if (v.singletons) return singletonResult(v, acts, s, result);
    if (!(v.hi > v.lo)) return false;
    const bool linear = std::all_of(acts.begin(), acts.end(),
                                    [](const Activation& a) { return a.shape->piecewiseLinear(); });
    if (!linear && proxy && proxy->usable() && v.method == Method::Cog) {
        const ProxyResult r = proxy->centroid(v, acts, s.proxyWork, result);
        if (r != ProxyResult::Unsure) return r == ProxyResult::Fired;
    }
    if (!linear) return smoothResult(v, acts, s, result);
    const bool tabled = table && table->usable();
    const auto aggregate = [&](auto& sink) {
        if (tabled)
            tableAggregate(v, *table, acts, s, sink);
        else
            linearAggregate(v, acts, s, sink);
    };
    if (v.method == Method::Cog) {  // the centroid needs no list of pieces
        Moments m;
        aggregate(m);
        if (!(m.area2 > 0.0)) return false;
        result = m.moment6 / (3.0 * m.area2);
        return true;
    }
    s.segments.clear();
    SegmentList list{s.segments};
    aggregate(list);
    return !s.segments.empty() && segmentResult(v.method, s.segments, result);
}

}  // namespace ftr
