// Piecewise Chebyshev stand-ins for the terms of an output with smooth
// shapes, built once when a rule base is loaded. The centroid then integrates
// polynomials exactly, with no shape evaluated at run time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model.h"

namespace ftr {

// One concluded term with the degree its rule gave it.
struct Activation {
    const Shape* shape = nullptr;
    double degree = 0.0;
    TNorm act = TNorm::Min;
    std::uint32_t term = 0;  // index among the output's terms
};

enum class ProxyResult { Fired, Empty, Unsure };

// Scratch space of Proxy::centroid, kept from one evaluation to the next so
// that an evaluation allocates nothing once it has run.
struct ProxyWork {
    std::vector<double> values;        // caps and factors of the activations
    std::vector<std::uint32_t> terms;  // term of each activation
    struct Candidate {                 // an activation that may show on part of a cell
        std::size_t k;
        double pa, pb;  // its term at the part's ends
    };
    std::vector<Candidate> candidates;
};

class Proxy {
  public:
    Proxy() = default;
    // Stand-ins for the terms of v on its range; unusable when v has only
    // piecewise-linear terms or a shape the cells could not follow.
    explicit Proxy(const OutputVariable& v);

    bool usable() const { return usable_; }

    // Centre of gravity of the aggregated function. Unsure when the stand-ins'
    // error could exceed 1e-11 of the area (tiny degrees, far tails): the
    // caller then integrates the shapes themselves.
    // work is scratch space kept from one evaluation to the next.
    ProxyResult centroid(const OutputVariable& v, std::span<const Activation> acts, ProxyWork& work,
                         double& result) const;

    // Chebyshev interpolation order of every cell.
    static constexpr int kOrder = 16;

  private:
    struct Cell {
        double mid, half;
    };
    struct Fit {           // one term on one cell, in the cell's u in [-1, 1]
        double pa, pb;     // values at u = -1 and u = 1
        double a0, a1;     // integrals of p and of u p over [-1, 1]
        std::size_t coef;  // first of p's, then of its two running integrals
    };
    friend class ProxyEvaluator;

    // Fits every term on [a, b], halving the cell until all fits are close.
    void build(const OutputVariable& v, double a, double b, int depth);

    bool usable_ = false;
    bool monotone_ = true;  // every term rises or falls on every cell, within the size limit
    std::size_t terms_ = 0;
    double centre_ = 0.0, width_ = 0.0;
    std::vector<Cell> cells_;
    std::vector<Fit> fits_;             // cell-major: fits_[cell * terms_ + term]
    std::vector<double> lows_, highs_;  // smaller and larger of pa and pb, as fits_
    std::vector<double> coef_;          // kOrder + (kOrder + 1) + (kOrder + 2) per fit
    std::vector<double> errors_;        // largest deviation of each term's stand-in
};

}  // namespace ftr
