// Triangular norms (AND, implication) and conorms (OR, accumulation) by
// their textbook definitions, as fuzzylite names them. Degrees above 1, which
// an unbounded sum can give, go through the same formulas.
#pragma once

#include <algorithm>
#include <cstdint>

#include "model.h"

namespace ftr::norms {

// The drastic and nilpotent norms compare their arguments with 0 and 1 to
// within 1e-6, as fuzzylite does, so that degrees a rounding away from an
// edge fall on the same side.
constexpr double kNormTolerance = 1e-6;
inline bool near(double a, double b) {
    return a == b || (a > b ? a - b : b - a) < kNormTolerance;
}

// Each norm is one formula on regions of its arguments' plane; `branch`
// names the region, so that callers can tell where an aggregate changes
// formula (and may bend or jump).
struct Value {
    double value;
    std::uint32_t branch;
};

inline Value tnormBranch(TNorm op, double a, double b) {
    switch (op) {
        case TNorm::Min:
            return {std::min(a, b), a < b};
        case TNorm::Prod:
            return {a * b, 0};
        case TNorm::BoundedDifference:
            return a + b - 1.0 > 0.0 ? Value{a + b - 1.0, 1} : Value{0.0, 0};
        case TNorm::DrasticProduct:  // a unit argument gives the other, else 0
            return near(std::max(a, b), 1.0) ? Value{std::min(a, b), a < b ? 2u : 1u}
                                             : Value{0.0, 0};
        case TNorm::EinsteinProduct:
            return {a * b / (2.0 - (a + b - a * b)), 0};
        case TNorm::HamacherProduct:
            return a == 0.0 && b == 0.0 ? Value{0.0, 1} : Value{a * b / (a + b - a * b), 0};
        case TNorm::NilpotentMinimum:
            return a + b > 1.0 && !near(a + b, 1.0) ? Value{std::min(a, b), a < b ? 2u : 1u}
                                                    : Value{0.0, 0};
    }
    return {0.0, 0};
}

inline Value snormBranch(SNorm op, double a, double b) {
    switch (op) {
        case SNorm::Max:
            return {std::max(a, b), a > b};
        case SNorm::AlgebraicSum:
            return {a + b - a * b, 0};
        case SNorm::BoundedSum:
            return a + b < 1.0 ? Value{a + b, 0} : Value{1.0, 1};
        case SNorm::DrasticSum:  // a zero argument gives the other, else 1
            return near(std::min(a, b), 0.0) ? Value{std::max(a, b), a > b ? 2u : 1u}
                                             : Value{1.0, 0};
        case SNorm::EinsteinSum:
            return {(a + b) / (1.0 + a * b), 0};
        case SNorm::HamacherSum:
            return a * b == 1.0 ? Value{1.0, 1} : Value{(a + b - 2.0 * a * b) / (1.0 - a * b), 0};
        case SNorm::NilpotentMaximum:
            return a + b < 1.0 && !near(a + b, 1.0) ? Value{std::max(a, b), a > b ? 2u : 1u}
                                                    : Value{1.0, 0};
        case SNorm::UnboundedSum:
            return {a + b, 0};
    }
    return {0.0, 0};
}

// Out of line, so that the common norms below stay small where they are inlined.
double otherTNorm(TNorm op, double a, double b);
double otherSNorm(SNorm op, double a, double b);

// The values alone, for rules' conditions and aggregates.
inline double tnorm(TNorm op, double a, double b) {
    switch (op) {
        case TNorm::Min:
            return std::min(a, b);
        case TNorm::Prod:
            return a * b;
        case TNorm::BoundedDifference:
            return std::max(0.0, a + b - 1.0);
        default:
            return otherTNorm(op, a, b);
    }
}

inline double snorm(SNorm op, double a, double b) {
    switch (op) {
        case SNorm::Max:
            return std::max(a, b);
        case SNorm::AlgebraicSum:
            return a + b - a * b;
        case SNorm::BoundedSum:
            return std::min(1.0, a + b);
        default:
            return otherSNorm(op, a, b);
    }
}

// The conorm an output accumulates with.
inline SNorm accumulationNorm(Accumulation a) {
    switch (a) {
        case Accumulation::Max:
            return SNorm::Max;
        case Accumulation::BoundedSum:
            return SNorm::BoundedSum;
        case Accumulation::UnboundedSum:
            return SNorm::UnboundedSum;
        case Accumulation::AlgebraicSum:
            return SNorm::AlgebraicSum;
        case Accumulation::DrasticSum:
            return SNorm::DrasticSum;
        case Accumulation::EinsteinSum:
            return SNorm::EinsteinSum;
        case Accumulation::HamacherSum:
            return SNorm::HamacherSum;
        case Accumulation::NilpotentMaximum:
            return SNorm::NilpotentMaximum;
    }
    return SNorm::Max;
}

// The norms that the exact and proxy paths of defuzzification handle: clipping
// or scaling, accumulated by maximum, bounded or plain sum.
inline bool fastActivation(TNorm t) {
    return t == TNorm::Min || t == TNorm::Prod;
}
inline bool fastAccumulation(Accumulation a) {
    return a == Accumulation::Max || a == Accumulation::BoundedSum ||
           a == Accumulation::UnboundedSum;
}

}  // namespace ftr::norms
