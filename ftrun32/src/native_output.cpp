// Takagi-Sugeno outputs as generated code: the steps of the weighted plan
// (fuzzification of the terms the rules read, the rules, the term values and
// the masked sums) in the interpreter's order of operations, so that both
// give the same bits. Anything the program falls back on (an input that is
// not finite, an input on a point list's abscissa) goes to the interpreter.
#include <cstdlib>
#include <cstring>

#include "inference.h"
#include "native.h"
#include "shapes.h"

namespace ftr {
namespace {

double membershipOf(const void* shape, double x) {
    return static_cast<const Shape*>(shape)->membership(x);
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
    const WeightedPlan& plan = st.weighted;
    if (!plan.usable || chained_ || !formulaValues_.empty()) return nullptr;

    native::Program p;
    const Value zero = p.constant(0.0), one = p.constant(1.0), half = p.constant(0.5),
                two = p.constant(2.0);
    std::vector<Value> inputs;
    for (std::size_t i = 0; i < inputs_.size(); ++i) inputs.push_back(p.input(std::uint32_t(i)));

    // Formulas first: their calls then find few values to save.
    constexpr Value kNone = ~Value{0};
    std::vector<Value> termValue(v.terms.size(), kNone);
    for (const FormulaValue& f : plan.formula)
        if (!f.formula->lower(p, inputs, termValue[f.term])) return nullptr;
    // The interpreter evaluates slower formulas only for rules that fire; here
    // they are evaluated always, their value masked like the others.
    for (const WeightedConclusion& c : plan.conclusions)
        if (c.onlyWhenFired && termValue[c.term] == kNone &&
            !c.onlyWhenFired->lower(p, inputs, termValue[c.term]))
            return nullptr;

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

    for (const LinearValue& l : plan.linear) {
        Value z = p.constant(l.constant);
        for (std::uint32_t i = 0; i < l.count; ++i)
            z = p.add(z, p.mul(p.constant(l.coefficients[i]), inputs[i]));
        termValue[l.term] = z;
    }

    // The rules, as run(): std::min(a, b) is b < a ? b : a, std::max(a, b) a < b ? b : a.
    for (const Step& s : st.code) {
        const Value a = degree(s.a), b = degree(s.b);  // b is a for one-operand steps
        if (a == kNone || b == kNone || s.dst >= reg.size()) return nullptr;
        Value r;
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
                r = p.mul(a, a);
                break;
            case Step::Somewhat:
                r = p.sqrt(a);
                break;
            case Step::Extremely: {
                const Value low = p.lessEqual(a, half), rest = p.sub(one, a);
                const Value below = p.mul(p.mul(two, a), a);
                const Value above = p.sub(one, p.mul(p.mul(two, rest), rest));
                r = p.bitOr(p.bitAnd(below, low), p.bitAndNot(low, above));
                break;
            }
            case Step::Seldom: {
                const Value low = p.lessEqual(a, half);
                const Value below = p.sqrt(p.mul(half, a));
                const Value above = p.sub(one, p.sqrt(p.mul(half, p.sub(one, a))));
                r = p.bitOr(p.bitAnd(below, low), p.bitAndNot(low, above));
                break;
            }
            default:
                return nullptr;  // the rarer norms stay with the interpreter
        }
        reg[s.dst] = r;
    }

    // weightedSums(): masked, in order of rules and conclusions.
    const Value fires = p.constant(kFires);
    Value weights = zero, sum = zero;
    for (const WeightedConclusion& c : plan.conclusions) {
        const Value a = degree(c.reg);
        if (a == kNone) return nullptr;
        const Value d = p.mul(a, p.constant(c.weight));
        // With a positive weight, d above kFires already means a above 0.
        const Value mask =
            c.weight > 0.0 ? p.less(fires, d) : p.bitAnd(p.less(zero, a), p.less(fires, d));
        const Value z =
            termValue[c.term] != kNone ? termValue[c.term] : p.constant(plan.values[c.term]);
        weights = p.add(weights, p.bitAnd(d, mask));
        sum = p.add(sum, p.bitAnd(p.mul(d, z), mask));
    }
    const Value value = v.method == Method::WeightedSum ? sum : p.div(sum, weights);
    p.finish(value, p.less(zero, weights));
    return native::Code::compile(p);
}

}  // namespace ftr
