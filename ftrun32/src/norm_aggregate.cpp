#include "norm_aggregate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ftr {

std::uint64_t NormAggregate::regions(double x) const {
    // FNV-1a over the branch of every norm taken, in order.
    std::uint64_t digest = 0xcbf29ce484222325ull;
    const auto mix = [&](std::uint32_t branch) { digest = (digest ^ branch) * 0x100000001b3ull; };
    double r = 0.0;
    for (const Activation& a : acts_) {
        const norms::Value t = norms::tnormBranch(a.act, a.shape->membership(x), a.degree);
        const norms::Value u = norms::snormBranch(accumulation_, r, t.value);
        mix(t.branch);
        mix(u.branch);
        r = u.value;
    }
    return digest;
}

void NormAggregate::cuts(Scratch& s) const {
    // Probes per piece between features, and changes of formula followed in
    // one gap between probes before the rest are left to the integration.
    constexpr int kProbes = 16;
    constexpr int kChangesPerGap = 64;
    featureCuts(v_, acts_, s);

    const std::size_t pieces = s.cuts.size() - 1;
    for (std::size_t c = 0; c < pieces; ++c) {
        const double a = s.cuts[c], b = s.cuts[c + 1];
        // The end probes sit just inside, where the piece's own formulas hold.
        const double inset = (b - a) * 0x1p-40;
        double p = a + inset;
        std::uint64_t rp = regions(p);
        for (int j = 1; j <= kProbes; ++j) {
            const double q = j == kProbes ? b - inset : a + (b - a) * j / kProbes;
            const std::uint64_t rq = regions(q);
            for (int change = 0; rp != rq && change < kChangesPerGap; ++change) {
                // Bisection keeps lo in p's regions and hi outside them.
                double lo = p, hi = q;
                for (int i = 0; i < 2100; ++i) {
                    const double m = 0.5 * (lo + hi);
                    if (!(m > lo && m < hi)) break;
                    (regions(m) == rp ? lo : hi) = m;
                }
                s.cuts.push_back(hi);
                p = hi;
                rp = regions(p);
            }
            p = q;
            rp = rq;
        }
    }
    std::sort(s.cuts.begin(), s.cuts.end());
    s.cuts.erase(std::unique(s.cuts.begin(), s.cuts.end()), s.cuts.end());
}

bool normSingletonResult(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
                         double& result) {
    const SNorm accumulation = norms::accumulationNorm(v.accumulation);
    auto& w = s.weights;  // (position, accumulated degree), one entry per position
    w.clear();
    for (const Activation& a : acts)
        w.emplace_back(a.shape->p[0], norms::tnorm(a.act, a.shape->height, a.degree));
    // Stable: equal positions accumulate in the rules' order.
    std::stable_sort(w.begin(), w.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (kept > 0 && w[kept - 1].first == w[i].first) {
            w[kept - 1].second = norms::snorm(accumulation, w[kept - 1].second, w[i].second);
        } else {
            w[kept++] = {w[i].first, norms::snorm(accumulation, 0.0, w[i].second)};
        }
    }
    w.resize(kept);
    return singletonPick(v, w, result);
}

}  // namespace ftr
