#include "linear_table.h"

#include <algorithm>
#include <limits>

namespace ftr {

LinearTable::LinearTable(const OutputVariable& v) {
    if (!(v.hi > v.lo)) return;
    std::vector<double> cuts{v.lo, v.hi};
    for (const Term& t : v.terms)
        if (t.shape.kind == ShapeKind::Points)
            for (double x : t.shape.xs)
                if (x > v.lo && x < v.hi) cuts.push_back(x);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const std::size_t intervals = cuts.size() - 1, terms = v.terms.size();
    if (terms == 0 || intervals * terms > kMaxLines) return;
    terms_ = terms;
    lines_.assign(intervals * terms, Line{0.0, 0.0, 0.0});
    first_.assign(terms, std::numeric_limits<std::uint32_t>::max());
    last_.assign(terms, 0);
    for (std::uint32_t t = 0; t < terms; ++t) {
        const Shape& sh = v.terms[t].shape;
        if (sh.kind != ShapeKind::Points || sh.xs.empty()) continue;
        const auto& xs = sh.xs;
        const auto& ms = sh.ms;
        std::size_t i = 0;
        for (std::size_t c = 0; c < intervals; ++c) {
            const double a = cuts[c], b = cuts[c + 1], mid = 0.5 * (a + b);
            while (i < xs.size() && xs[i] <= mid) ++i;
            Line& l = lines_[c * terms + t];
            if (i == 0 || i == xs.size())
                l = {0.0, i == 0 ? ms.front() : ms.back(), 0.0};
            else
                l = {xs[i - 1], ms[i - 1], sh.slopes[i - 1]};
            const double ya = l.m0 + (a - l.x0) * l.slope, yb = l.m0 + (b - l.x0) * l.slope;
            if (ya > 0.0 || yb > 0.0) {
                first_[t] = std::min(first_[t], std::uint32_t(c));
                last_[t] = std::uint32_t(c);
            }
        }
    }
    cuts_ = std::move(cuts);

    // The clips for the centroid of MAX over point lists, while no more than
    // two terms are above zero on any interval: every term's pieces, and the
    // smaller of each pair of terms on the intervals they share.
    if (v.method != Method::Cog || v.accumulation != Accumulation::Max) return;
    for (const Term& t : v.terms)
        if (t.shape.kind != ShapeKind::Points || t.shape.xs.empty()) return;
    centre_ = 0.5 * (v.lo + v.hi);
    std::vector<std::vector<Piece>> termPieces(terms);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::vector<std::vector<Piece>> pairPieces;
    for (std::size_t c = 0; c < intervals; ++c) {
        const double a = cuts_[c], b = cuts_[c + 1];
        std::uint32_t on[2] = {0, 0}, count = 0;
        double ya[2] = {0.0, 0.0}, yb[2] = {0.0, 0.0};
        for (std::uint32_t t = 0; t < terms; ++t) {
            const Line& l = lines_[c * terms + t];
            const double va = l.m0 + (a - l.x0) * l.slope, vb = l.m0 + (b - l.x0) * l.slope;
            if (c < first_[t] || c > last_[t] || !(va > 0.0 || vb > 0.0)) continue;
            if (count == 2) return;  // three terms meet: pieces are merged at each evaluation
            on[count] = t;
            ya[count] = std::max(va, 0.0);
            yb[count] = std::max(vb, 0.0);
            termPieces[t].push_back({a, ya[count], b, yb[count]});
            ++count;
        }
        if (count < 2) continue;
        std::size_t k = 0;
        while (k < pairs.size() && pairs[k] != std::pair{on[0], on[1]}) ++k;
        if (k == pairs.size()) {
            pairs.emplace_back(on[0], on[1]);
            pairPieces.emplace_back();
        }
        // The smaller of two lines bends where they cross.
        const double d0 = ya[0] - ya[1], d1 = yb[0] - yb[1];
        if (d0 * d1 < 0.0) {
            const double xm = a + (b - a) * (d0 / (d0 - d1));
            const double ym = ya[0] + (yb[0] - ya[0]) * (d0 / (d0 - d1));
            pairPieces[k].push_back({a, std::min(ya[0], ya[1]), xm, ym});
            pairPieces[k].push_back({xm, ym, b, std::min(yb[0], yb[1])});
        } else {
            pairPieces[k].push_back({a, std::min(ya[0], ya[1]), b, std::min(yb[0], yb[1])});
        }
    }
    // Each segment of a clip integrates the whole function four times: the
    // square of the pieces bounds the work, kept to a few milliseconds.
    std::size_t work = 0;
    for (const auto* all : {&termPieces, &pairPieces})
        for (const std::vector<Piece>& g : *all) work += g.size() * (2 * g.size() + 1);
    if (work > kMaxClipWork) return;
    std::vector<Clip> termClips, pairClips;
    for (std::uint32_t t = 0; t < terms; ++t) termClips.push_back(addClip(termPieces[t]));
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        Clip clip = addClip(pairPieces[k]);
        clip.term0 = pairs[k].first;
        clip.term1 = pairs[k].second;
        pairClips.push_back(clip);
    }
    // Each pair is looked up from its first term.
    std::stable_sort(pairClips.begin(), pairClips.end(),
                     [](const Clip& l, const Clip& r) { return l.term0 < r.term0; });
    pairStart_.assign(terms + 1, 0);
    for (const Clip& p : pairClips) ++pairStart_[p.term0 + 1];
    for (std::size_t t = 0; t < terms; ++t) pairStart_[t + 1] += pairStart_[t];
    termClips_ = std::move(termClips);
    pairClips_ = std::move(pairClips);
}

namespace {

// Area and moment about `centre` of min(c, g) for g given by its pieces.
void clippedIntegral(std::span<const LinearTable::Piece> g, double c, double centre, double& area,
                     double& moment) {
    double area2 = 0.0, moment6 = 0.0;
    const auto add = [&](double x0, double y0, double x1, double y1) {
        const double h = x1 - x0, u0 = x0 - centre, u1 = x1 - centre;
        area2 += h * (y0 + y1);
        moment6 += h * (u0 * (2.0 * y0 + y1) + u1 * (y0 + 2.0 * y1));
    };
    for (const LinearTable::Piece& p : g) {
        if (!(p.x1 > p.x0)) continue;
        if ((p.y0 - c) * (p.y1 - c) < 0.0) {  // the clip bends the piece
            const double xk = p.x0 + (p.x1 - p.x0) * ((c - p.y0) / (p.y1 - p.y0));
            add(p.x0, std::min(p.y0, c), xk, c);
            add(xk, c, p.x1, std::min(p.y1, c));
        } else {
            add(p.x0, std::min(p.y0, c), p.x1, std::min(p.y1, c));
        }
    }
    area = 0.5 * area2;
    moment = moment6 / 6.0;
}

}  // namespace

LinearTable::Clip LinearTable::addClip(const std::vector<Piece>& g) {
    Clip clip;
    clip.first = std::uint32_t(segments_.size());
    // Between consecutive degrees of g at its bends, the set where g is above
    // c has ends that move linearly with c: the clipped area is quadratic in c
    // there, its moment cubic, and four samples fix both.
    std::vector<double> degrees{0.0};
    for (const Piece& p : g) {
        degrees.push_back(p.y0);
        degrees.push_back(p.y1);
    }
    std::sort(degrees.begin(), degrees.end());
    degrees.erase(std::unique(degrees.begin(), degrees.end()), degrees.end());
    for (std::size_t j = 0; j + 1 < degrees.size(); ++j) {
        const double from = degrees[j], h = degrees[j + 1] - from;
        const double z[4] = {0.0, h / 3.0, 2.0 * h / 3.0, h};
        double fa[4], fm[4];
        for (int k = 0; k < 4; ++k)
            clippedIntegral(g, k == 3 ? degrees[j + 1] : from + z[k], centre_, fa[k], fm[k]);
        // The cubic through the four samples, from Newton's divided differences;
        // on a segment too short for them to hold, the straight line between its
        // ends is within rounding.
        const bool tiny = !(h > 1e-9);
        const auto cubic = [&](const double(&f)[4], double(&out)[4]) {
            out[0] = f[0];
            out[1] = (f[3] - f[0]) / h;
            out[2] = out[3] = 0.0;
            if (tiny) return;
            const double d01 = (f[1] - f[0]) / (z[1] - z[0]), d12 = (f[2] - f[1]) / (z[2] - z[1]),
                         d23 = (f[3] - f[2]) / (z[3] - z[2]);
            const double d012 = (d12 - d01) / (z[2] - z[0]), d123 = (d23 - d12) / (z[3] - z[1]);
            const double d0123 = (d123 - d012) / (z[3] - z[0]);
            out[1] = d01 - d012 * z[1] + d0123 * z[1] * z[2];
            out[2] = d012 - d0123 * (z[1] + z[2]);
            out[3] = d0123;
        };
        double area[4], moment[4];
        cubic(fa, area);
        cubic(fm, moment);
        // The area's cubic term is 0 but for rounding: its slope, the length
        // where g is above c, is linear in c.
        const ClipSegment seg{
            from, h, {area[0], area[1], area[2]}, {moment[0], moment[1], moment[2], moment[3]}};
        segments_.push_back(seg);
    }
    clip.count = std::uint32_t(segments_.size()) - clip.first;
    return clip;
}

}  // namespace ftr
