// The aggregated function of an output whose norms the exact and proxy paths
// of defuzzification do not handle (implication other than clipping or
// scaling, accumulation other than maximum, bounded or plain sum). It is
// evaluated point by point and integrated adaptively between the places
// where some norm changes formula, so that kinks and jumps fall on cuts.
#pragma once

#include <cstdint>
#include <span>

#include "defuzzify.h"
#include "norms.h"

namespace ftr {

// True when the activations of v need the general path.
inline bool needsNormAggregate(const OutputVariable& v, std::span<const Activation> acts) {
    if (!norms::fastAccumulation(v.accumulation)) return true;
    for (const Activation& a : acts)
        if (!norms::fastActivation(a.act)) return true;
    return false;
}

class NormAggregate {
  public:
    NormAggregate(const OutputVariable& v, std::span<const Activation> acts)
        : v_(v), acts_(acts), accumulation_(norms::accumulationNorm(v.accumulation)) {}

    // Each activation's implication of its term, folded by the accumulation
    // from 0 in the order given.
    double operator()(double x) const {
        double r = 0.0;
        for (const Activation& a : acts_)
            r = norms::snorm(accumulation_, r,
                             norms::tnorm(a.act, a.shape->membership(x), a.degree));
        return r;
    }

    // A digest of the formulas' regions at x: equal digests at two points of
    // one piece between features mean (barring missed double changes) one
    // smooth formula between them.
    std::uint64_t regions(double x) const;

    // s.cuts: the range's ends, the shapes' features inside it and the
    // places where the digest changes, found by probing each piece and
    // bisecting to neighbouring doubles.
    void cuts(Scratch& s) const;

  private:
    const OutputVariable& v_;
    std::span<const Activation> acts_;
    SNorm accumulation_;
};

// Singleton outputs: per position the accumulated implications of its
// height, then COGS or the maxima, as for the other norms.
bool normSingletonResult(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
                         double& result);

}  // namespace ftr
