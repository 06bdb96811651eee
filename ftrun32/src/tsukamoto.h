// Values that the shape terms of weighted outputs (Tsukamoto) contribute.
#pragma once

#include "shapes.h"

namespace ftr {

// Ramp, Sigmoid, SShape, ZShape and Concave, the shapes a weighted output inverts.
bool monotonicShape(const Shape& s);

// The value a shape term of a weighted output weighs for an activation of
// degree w (0 < w <= 1): where a monotonic shape reaches w when invert is set,
// its membership at w otherwise, as fuzzylite computes them. lo and hi are
// the output's range, which a Sigmoid reaches at degree 1.
double weightedShapeValue(const Shape& s, double w, bool invert, double lo, double hi);

}  // namespace ftr
