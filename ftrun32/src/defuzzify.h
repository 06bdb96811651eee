// Crisp values of an output from the activations of its terms: singletons,
// exact piecewise-linear aggregation, tabled point lists, adaptive quadrature
// of other shapes, and the maxima.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "linear_table.h"
#include "model.h"
#include "proxy.h"

namespace ftr {

// Work buffers reused from one evaluation to the next.
struct Scratch {
    struct Segment {
        double x0, y0, x1, y1;
    };
    struct Leaf {
        double a, b, area;
    };
    struct Clipped {  // a line m0 + (x - x0) slope, activated as min(cap, factor m)
        double x0, m0, slope, cap, factor;
    };
    struct Estimate {  // quadrature of one panel
        double area, moment, areaError, momentError;
    };
    std::vector<double> cuts, ya, yb, xs, fs, m0, m1, v0, v1, crossings;
    std::vector<std::size_t> cursor;
    std::vector<Segment> segments;
    std::vector<Clipped> lines;
    std::vector<Leaf> leaves;
    std::vector<Estimate> estimates;
    std::vector<std::pair<double, double>> weights;
    ProxyWork proxyWork;
    std::vector<double> caps;  // per output term, its clipping degree
};

// Crisp value of output v for the given activations; false when the
// aggregated set is empty (no rule fired, or nothing inside the range).
// A usable proxy takes over the centroid of smooth shapes; a usable table the
// pieces of point lists, and its clips the centroid of clipped ones.
bool defuzzify(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
               double& result, const Proxy* proxy = nullptr, const LinearTable* table = nullptr);

// Outputs whose range or terms reach 2^500 or beyond are defuzzified on a copy
// scaled along x by a power of two, where products of two positions (moments,
// squared distances) stay finite; the result is scaled back exactly. The
// factor for v: 1 when it needs none.
double defuzzifyFactor(const OutputVariable& v);
// v with its range and terms along x times factor.
OutputVariable scaledOutput(const OutputVariable& v, double factor);

// The output's range split at the shapes' features inside it, ascending and without repeats,
// in s.cuts (s.xs is used on the way).
void featureCuts(const OutputVariable& v, std::span<const Activation> acts, Scratch& s);
// The result of singleton outputs from their (position, accumulated degree) pairs in
// ascending position: the weighted mean (COGS), or the leftmost or rightmost position at the
// top degree. False when no degree is above 0.
bool singletonPick(const OutputVariable& v, std::span<const std::pair<double, double>> w,
                   double& result);

}  // namespace ftr
