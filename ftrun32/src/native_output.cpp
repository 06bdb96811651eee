// Takagi-Sugeno outputs as generated code: fuzzification of the terms the
// rules read, the rules, the term values and the masked sums, in the
// interpreter's order of operations, so that both give the same bits.
// Anything the program falls back on (an input that is not finite, an input
// on a point list's abscissa) goes to the interpreter.
#include <cstdlib>
#include <cstring>

#include "native.h"
#include "norms.h"
#include "runtime.h"
#include "shapes.h"

namespace ftr {
namespace {

double membershipOf(const void* shape, double x) {
    return static_cast<const Shape*>(shape)->membership(x);
}

// The rarer norms, called as run() calls them: one function for each.
template <TNorm n>
double tnormOf(double a, double b) {
    return norms::otherTNorm(n, a, b);
}
template <SNorm n>
double snormOf(double a, double b) {
    return norms::otherSNorm(n, a, b);
}

using Norm = double (*)(double, double);

Norm otherTNormFunction(TNorm n) {
    switch (n) {
        case TNorm::DrasticProduct:
            return tnormOf<TNorm::DrasticProduct>;
        case TNorm::EinsteinProduct:
            return tnormOf<TNorm::EinsteinProduct>;
        case TNorm::HamacherProduct:
            return tnormOf<TNorm::HamacherProduct>;
        case TNorm::NilpotentMinimum:
            return tnormOf<TNorm::NilpotentMinimum>;
        default:
            return nullptr;
    }
}

Norm otherSNormFunction(SNorm n) {
    switch (n) {
        case SNorm::DrasticSum:
            return snormOf<SNorm::DrasticSum>;
        case SNorm::EinsteinSum:
            return snormOf<SNorm::EinsteinSum>;
        case SNorm::HamacherSum:
            return snormOf<SNorm::HamacherSum>;
        case SNorm::NilpotentMaximum:
            return snormOf<SNorm::NilpotentMaximum>;
        case SNorm::UnboundedSum:
            return snormOf<SNorm::UnboundedSum>;
        default:
            return nullptr;
    }
}

}  // namespace

bool Runtime::nativeWanted() {
    const char* setting = std::getenv("FTRUN32_NATIVE");
    return !(setting && std::strcmp(setting, "0") == 0);
}

std::unique_ptr<native::Code> Runtime::nativeCode(std::size_t output) const {
    using native::Value;
    const OutputState& st = out_[output];
    const OutputVariable& v = m_.outputs[output];
    // Takagi-Sugeno: every rule in a General block; hedged conclusions are
    // taken as inferredValue() takes them, the others as weightedSums().
    // Otherwise, outputs whose rules merge by MAX with no branch
    // (inferredValue()) get code for their terms' best degrees.
    const bool general = std::all_of(st.firings.begin(), st.firings.end(),
                                     [](const Firing& f) { return f.general; });
    const bool sugeno = v.takagiSugeno;
    if (sugeno ? v.tsukamoto || !general
               : v.accumulation != Accumulation::Max || !st.mergeable || !st.selectable)
        return nullptr;
    if (chained_ || !formulaValues_.empty()) return nullptr;

    native::Program p;
    const Value zero = p.constant(0.0), one = p.constant(1.0), half = p.constant(0.5),
                two = p.constant(2.0);
    std::vector<Value> inputs;
    for (std::size_t i = 0; i < inputs_.size(); ++i) inputs.push_back(p.input(std::uint32_t(i)));

    // Term values as takagiSugenoValue(), formulas first: their calls then
    // find few values to save. The interpreter evaluates slower formulas only
    // for rules that fire; here every formula is evaluated, its value masked
    // like the others.
    constexpr Value kNone = ~Value{0};
    std::vector<Value> termValue(v.terms.size(), kNone);
    for (const Firing& f : st.firings) {
        const Shape& shape = v.terms[f.term].shape;
        if (sugeno && shape.kind == ShapeKind::Function && termValue[f.term] == kNone &&
            !shape.formula->lower(p, inputs, termValue[f.term]))
            return nullptr;
    }
    // Degrees of input terms, computed where first read.
    const std::size_t termSlots = termEnd_.empty() ? 0 : termEnd_.back();
    std::vector<Value> reg(regs_.size(), kNone);
    reg[one_] = one;
    std::vector<bool> checked(inputs.size(), false);
    const auto sShapeOf = [&](Value x, double a, double b) {
        const Value t = p.min(p.max(p.div(p.sub(x, p.constant(a)), p.constant(b - a)), zero), one);
        const Value u = p.sub(one, t);
        const Value rising = p.mul(p.mul(two, t), t);
        const Value settling = p.sub(one, p.mul(p.mul(two, u), u));
        const Value low = p.lessEqual(t, half);
        return p.bitOr(p.bitAnd(rising, low), p.bitAndNot(low, settling));
    };
    const auto degree = [&](std::uint32_t slot) -> Value {
        if (slot < reg.size() && reg[slot] != kNone) return reg[slot];
        if (slot >= termSlots) return kNone;
        std::size_t in = 0;
        while (termEnd_[in] <= slot) ++in;
        const Value x = inputs[in];
        if (!checked[in]) {
            p.requireFinite(x);
            checked[in] = true;
        }
        const InputTerm& it = inputTerms_[slot];
        Value d;
        switch (it.form) {
            case InputTerm::Form::Point: {
                const PointTerm& pt = points_[it.point];
                d = p.pointList(x, pt.n, pt.xs, pt.x, pt.m, pt.slope);
                break;
            }
            case InputTerm::Form::Rising:
                d = p.mul(p.constant(it.height), sShapeOf(x, it.a, it.b));
                break;
            case InputTerm::Form::Falling:
                d = p.mul(p.constant(it.height), p.sub(one, sShapeOf(x, it.a, it.b)));
                break;
            default:
                d = p.call(membershipOf, it.shape, x);
                break;
        }
        return reg[slot] = d;
    };
    // Terms of other shapes are called: before the rest, for the same reason.
    for (const Step& s : st.code)
        for (const std::uint32_t r : {s.a, s.b})
            if (r < termSlots && inputTerms_[r].form == InputTerm::Form::General) degree(r);

    for (const Firing& f : st.firings) {
        const Shape& shape = v.terms[f.term].shape;
        if (!sugeno || termValue[f.term] != kNone) continue;
        if (shape.kind == ShapeKind::Linear) {
            // A constant after one coefficient per input.
            const auto& c = shape.coefficients;
            const std::size_t n = std::min(inputs.size(), c.size());
            Value z = p.constant(c.size() > inputs.size() ? c.back() : 0.0);
            for (std::size_t i = 0; i < n; ++i) z = p.add(z, p.mul(p.constant(c[i]), inputs[i]));
            termValue[f.term] = z;
        } else {
            termValue[f.term] = p.constant(takagiSugenoValue(shape));
        }
    }

    const auto hedged = [&](Hedge h, Value a) {
        switch (h) {
            case Hedge::Very:
                return p.mul(a, a);
            case Hedge::Somewhat:
                return p.sqrt(a);
            case Hedge::Extremely: {
                const Value low = p.lessEqual(a, half), rest = p.sub(one, a);
                const Value below = p.mul(p.mul(two, a), a);
                const Value above = p.sub(one, p.mul(p.mul(two, rest), rest));
                return p.bitOr(p.bitAnd(below, low), p.bitAndNot(low, above));
            }
            case Hedge::Seldom:
                break;
        }
        const Value low = p.lessEqual(a, half);
        const Value below = p.sqrt(p.mul(half, a));
        const Value above = p.sub(one, p.sqrt(p.mul(half, p.sub(one, a))));
        return p.bitOr(p.bitAnd(below, low), p.bitAndNot(low, above));
    };

    // The rules, as run(): std::min(a, b) is b < a ? b : a, std::max(a, b) a < b ? b : a.
    for (const Step& s : st.code) {
        const Value a = degree(s.a), b = degree(s.b);  // b is a for one-operand steps
        if (a == kNone || b == kNone || s.dst >= reg.size()) return nullptr;
        Value r = kNone;
        switch (s.code) {
            case Step::Not:
                r = p.sub(one, a);
                break;
            case Step::Min:
                r = p.min(b, a);
                break;
            case Step::Prod:
                r = p.mul(a, b);
                break;
            case Step::BoundedDifference:
                r = p.max(p.sub(p.add(a, b), one), zero);
                break;
            case Step::Max:
                r = p.max(b, a);
                break;
            case Step::AlgebraicSum:
                r = p.sub(p.add(a, b), p.mul(a, b));
                break;
            case Step::BoundedSum:
                r = p.min(p.add(a, b), one);
                break;
            case Step::Very:
            case Step::Somewhat:
            case Step::Extremely:
            case Step::Seldom:
                r = hedged(Hedge(s.code - Step::Very), a);
                break;
            case Step::OtherTNorm:
            case Step::OtherSNorm: {
                // Einstein's norms and the unbounded sum are single formulas
                // (as tnormBranch() and snormBranch() write them); the others call.
                if (s.code == Step::OtherTNorm && TNorm(s.norm) == TNorm::EinsteinProduct) {
                    const Value ab = p.mul(a, b);
                    r = p.div(ab, p.sub(two, p.sub(p.add(a, b), ab)));
                    break;
                }
                if (s.code == Step::OtherSNorm && SNorm(s.norm) == SNorm::EinsteinSum) {
                    r = p.div(p.add(a, b), p.add(one, p.mul(a, b)));
                    break;
                }
                if (s.code == Step::OtherSNorm && SNorm(s.norm) == SNorm::UnboundedSum) {
                    r = p.add(a, b);
                    break;
                }
                const Norm f = s.code == Step::OtherTNorm ? otherTNormFunction(TNorm(s.norm))
                                                          : otherSNormFunction(SNorm(s.norm));
                if (!f) return nullptr;
                r = p.call(f, a, b);
                break;
            }
        }
        reg[s.dst] = r;
    }

    if (!sugeno) {
        // As the MAX merge of inferredValue(): a rule that does not fire
        // offers +0; std::max(best, x) is x > best ? x : best.
        const std::size_t terms = v.terms.size();
        std::vector<Value> best(2 * terms, zero);
        for (const Firing& f : st.firings) {
            const Value a = degree(f.reg);
            if (a == kNone) return nullptr;
            const Value d = p.mul(a, p.constant(f.weight));
            // With a positive weight, d above 0 already means a above 0.
            const Value mask =
                f.weight > 0.0 ? p.less(zero, d) : p.bitAnd(p.less(zero, a), p.less(zero, d));
            Value& b = best[f.term + (f.act == TNorm::Min ? 0 : terms)];
            b = p.max(p.bitAnd(d, mask), b);
        }
        for (std::size_t k = 0; k < best.size(); ++k) p.store(best[k], std::uint32_t(k));
        p.finishStored();
        return native::Code::compile(p);
    }

    // The sums in order of rules and conclusions, each conclusion masked by
    // whether it counts: a > 0 and a times its weight above kFires, and for a
    // hedged one its degree (concludedDegree()) above 0 too.
    const Value fires = p.constant(kFires);
    Value weights = zero, sum = zero;
    for (const Firing& f : st.firings) {
        const Value a = degree(f.reg);
        if (a == kNone) return nullptr;
        const Value weighted = p.mul(a, p.constant(f.weight));
        Value d = weighted, mask;
        if (f.hedged) {
            const Conclusion& c = m_.blocks[f.block].rules[f.rule].conclusions[f.conclusion];
            for (const Op& op : c.modifiers)
                d = op.kind == Op::Not   ? p.sub(one, d)
                    : op.kind == Op::Any ? one
                                         : hedged(Hedge(op.term), d);
            mask = p.bitAnd(p.bitAnd(p.less(zero, a), p.less(fires, weighted)), p.less(zero, d));
        } else {
            // With a positive weight, d above kFires already means a above 0.
            mask = f.weight > 0.0 ? p.less(fires, d) : p.bitAnd(p.less(zero, a), p.less(fires, d));
        }
        const Value z = termValue[f.term];
        if (p.finiteConstant(z)) {
            // (d & mask) z is (d z) & mask but for the sign of a zero, which
            // changes no sum that starts at +0.
            const Value counted = p.bitAnd(d, mask);
            weights = p.add(weights, counted);
            sum = p.add(sum, p.mul(counted, z));
        } else {
            weights = p.add(weights, p.bitAnd(d, mask));
            sum = p.add(sum, p.bitAnd(p.mul(d, z), mask));
        }
    }
    const Value value = v.method == Method::WeightedSum ? sum : p.div(sum, weights);
    p.finish(value, p.less(zero, weights));
    return native::Code::compile(p);
}

}  // namespace ftr
