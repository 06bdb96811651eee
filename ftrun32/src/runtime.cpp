/*
 * Evaluates a fuzzy model over one flat array of registers. The constructor gives each input term
 * a slot, compiles each rule into steps that write registers of their own, and lists for each
 * output the conclusions that bear on it. Setting an input updates the degrees of its terms, or
 * marks them stale when native code serves all outputs, and moves a version number on that
 * outdates the cached rule degrees of blocks. Evaluating an output runs its rules' steps, combines
 * the degrees by a weighted plan or by activations passed to the defuzzifier, and hands the result
 * to settle(). Registers must hold current degrees before steps run, so the paths that need them
 * call refreshDegrees() first.
 */
#include "runtime.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "formula.h"
#include "norms.h"

namespace ftr {

namespace {

// The two-piece hedges meet at 0.5, where both formulas give 0.5, so a degree moving through the
// middle makes no jump. Extremely takes 0.25 to 0.125 and 0.75 to 0.875; Seldom takes 0.125 to
// 0.25.
double hedge(Hedge h, double x) {
    switch (h) {
        case Hedge::Very:
            return x * x;
        case Hedge::Somewhat:
            return std::sqrt(x);
        case Hedge::Extremely:
            return x <= 0.5 ? 2.0 * x * x : 1.0 - 2.0 * (1.0 - x) * (1.0 - x);
        case Hedge::Seldom:
            return x <= 0.5 ? std::sqrt(0.5 * x) : 1.0 - std::sqrt(0.5 * (1.0 - x));
    }
    // A value outside the four hedges leaves the degree as it is.
    return x;
}

}  // namespace

double concludedDegree(const Conclusion& c, double a) {
    double d = a * c.weight;
    for (const Op& op : c.modifiers)
        d = op.kind == Op::Not ? 1.0 - d : op.kind == Op::Any ? 1.0 : hedge(Hedge(op.term), d);
    return d;
}

// The order of the steps matters: input slots, chain slots, the constant register and rule
// registers are appended to regs_ in turn, and compiled code refers to them by index. Term shapes,
// coefficients and formulas are kept as pointers into m_, so its vectors must not reallocate
// afterwards.
Runtime::Runtime(Model model) : m_(std::move(model)) {
    inputs_.assign(m_.inputs.size(), 0.0);
    std::size_t slots = 0;
    for (const InputVariable& in : m_.inputs) {
        termBase_.push_back(slots);
        slots += in.terms.size();
        termEnd_.push_back(slots);
        for (const Term& t : in.terms) {
            InputTerm it;
            it.shape = &t.shape;
            const Shape& sh = t.shape;
            // An empty list, or one longer than kMax, gets no PointTerm, since the fixed arrays
            // could not hold it.
            if (sh.kind == ShapeKind::Points && !sh.xs.empty() && sh.xs.size() <= PointTerm::kMax) {
                PointTerm p;
                const std::size_t n = sh.xs.size();
                p.n = std::uint32_t(n);
                std::fill(std::begin(p.xs), std::end(p.xs),
                          std::numeric_limits<double>::infinity());  // never below x
                std::copy(sh.xs.begin(), sh.xs.end(), p.xs);
                // Below the first abscissa and above the last the degree stays flat.
                p.x[0] = 0.0;
                p.m[0] = sh.ms.front();
                p.slope[0] = 0.0;
                // Entry i describes the piece reached when i abscissas lie below x: it starts at
                // point i - 1. For a triangle over 0, 5, 10 and x = 7, two lie below, so entry 2
                // gives 1 + (7 - 5) * -0.2 = 0.6. Entries 0 and n are the flat ends.
                for (std::size_t i = 1; i < n; ++i) {
                    p.x[i] = sh.xs[i - 1];
                    p.m[i] = sh.ms[i - 1];
                    p.slope[i] = sh.slopes[i - 1];
                }
                p.x[n] = 0.0;
                p.m[n] = sh.ms.back();
                p.slope[n] = 0.0;
                // An index, not a pointer, because points_ still grows and may move.
                it.point = std::uint32_t(points_.size());
                it.form = InputTerm::Form::Point;
                points_.push_back(p);
            } else if (sh.kind == ShapeKind::SShape || sh.kind == ShapeKind::ZShape) {
                // One curve serves both shapes: the falling one is evaluated as 1 minus the rising
                // one over the same two bounds.
                it.form = sh.kind == ShapeKind::SShape ? InputTerm::Form::Rising
                                                       : InputTerm::Form::Falling;
                it.a = sh.p[0];
                it.b = sh.p[1];
                it.height = sh.height;
            }
            inputTerms_.push_back(it);
        }
    }
    regs_.assign(slots, 0.0);
    setUpChains();  // output terms read in conditions take the slots after the inputs'
    // This register holds 1.0 for `any` and for rules without conditions. Compiled steps write
    // just to registers appended later, so they leave it alone.
    one_ = std::uint32_t(regs_.size());
    regs_.push_back(1.0);

    ruleCode_.resize(m_.blocks.size());
    for (std::size_t b = 0; b < m_.blocks.size(); ++b) {
        ruleCode_[b].resize(m_.blocks[b].rules.size());
        for (std::size_t r = 0; r < m_.blocks[b].rules.size(); ++r)
            compileRule(m_.blocks[b].rules[r], m_.blocks[b], ruleCode_[b][r]);
    }
    // The inputs start at 0.0 and setInput() may return early for an unchanged value, so the
    // degrees for 0.0 must already be in place.
    for (std::size_t i = 0; i < m_.inputs.size(); ++i) fuzzify(i);

    out_.resize(m_.outputs.size());
    for (std::uint32_t b = 0; b < m_.blocks.size(); ++b) {
        const RuleBlock& block = m_.blocks[b];
        // Chained rule bases conclude in order (chains.cpp), so that their
        // outputs read each rule's degree from the block's factors.
        const bool general = block.method == ActivationMethod::General && !outputPropositions_;
        for (std::uint32_t r = 0; r < block.rules.size(); ++r) {
            const Rule& rule = block.rules[r];
            const RuleCode& rc = ruleCode_[b][r];
            for (std::size_t o = 0; o < out_.size(); ++o) {
                bool concludes = false;
                for (std::uint32_t k = 0; k < rule.conclusions.size(); ++k) {
                    const Conclusion& c = rule.conclusions[k];
                    if (c.output != o) continue;
                    concludes = true;
                    // One conclusion whose activation is not among the fast ones rules out merging
                    // for the whole output.
                    out_[o].mergeable =
                        out_[o].mergeable && norms::fastActivation(block.activation);
                    out_[o].firings.push_back({rc.result, b, r, c.term, k, c.weight,
                                               block.activation, general, !c.modifiers.empty()});
                    ++out_[o].maxActivations;
                }
                // A rule with several conclusions on the same output has its steps copied once,
                // which is why this waits for the end of the inner loop. Copies made for different
                // outputs write the same registers with the same values. Rules of other blocks are
                // run from code_ by antecedent().
                if (concludes && general)
                    out_[o].code.insert(out_[o].code.end(), code_.begin() + rc.first,
                                        code_.begin() + rc.first + rc.count);
            }
        }
    }
    blockFactors_.resize(m_.blocks.size());
    blockVersion_.assign(m_.blocks.size(), 0);
    // These factors outlive one evaluation, so that outputs concluding from the same block can
    // share them.
    for (std::size_t b = 0; b < m_.blocks.size(); ++b)
        if (m_.blocks[b].method != ActivationMethod::General)
            blockFactors_[b].assign(m_.blocks[b].rules.size(), 0.0);
    scaled_.reserve(out_.size());  // the outputs point into it
    for (std::size_t o = 0; o < out_.size(); ++o) {
        const OutputVariable& v = m_.outputs[o];
        out_[o].value = v.defaultValue;
        // A range clamps when it is locked and not empty; equal bounds count as no range.
        // setInput() applies the same test to inputs.
        out_[o].clamped = v.lockRange && v.hi > v.lo;
        out_[o].keepLast = v.keepLast;
        out_[o].lo = v.lo;
        out_[o].hi = v.hi;
        out_[o].defaultValue = v.defaultValue;
        // Selectable means that each degree can be read straight from a register and multiplied by
        // its weight, with no block selection or modifiers in between. The branch-free loops rely
        // on this.
        out_[o].selectable = std::all_of(out_[o].firings.begin(), out_[o].firings.end(),
                                         [](const Firing& f) { return f.general && !f.hedged; });
        // Merging writes up to two activations per term, one clipped and one scaled, even where
        // there are fewer conclusions than that. It stores before it knows whether the entry
        // counts, so the room must be there.
        out_[o].maxActivations = std::max(out_[o].maxActivations, 2 * v.terms.size());
        // The first half holds each term's best clipped degree, the second half its best scaled
        // one. With three terms, term 1 uses entries 1 and 4.
        out_[o].best.resize(2 * v.terms.size());
        // Defuzzification may run on a copy of the output scaled by this factor, and the result is
        // scaled back: with a factor of 4, a result of 8 becomes 2. Weighted outputs return before
        // that stage and keep 1.
        const double factor = v.takagiSugeno ? 1.0 : defuzzifyFactor(v);
        out_[o].defuzzified = &v;
        if (factor != 1.0) {
            scaled_.push_back(scaledOutput(v, factor));
            out_[o].defuzzified = &scaled_.back();
            out_[o].unscale = 1.0 / factor;
        }
        const OutputVariable& dv = *out_[o].defuzzified;
        // Each output gets an entry in both lists, an empty one where it has no use for it, so
        // that the output's index finds its own.
        proxies_.emplace_back(v.method == Method::Cog && !v.takagiSugeno ? Proxy(dv) : Proxy());
        tables_.emplace_back(v.takagiSugeno || v.singletons ? LinearTable() : LinearTable(dv));
        // The plan reads the firings and the selectable flag, so it comes after both are set.
        planWeighted(o);
    }
    if (nativeWanted()) {
        for (OutputState& st : out_) st.native = nativeCode(std::size_t(&st - out_.data()));
        for (std::size_t o = 0; o < out_.size(); ++o) {
            OutputState& st = out_[o];
            // Native code of a weighted output and of any other output is called through different
            // pointers; the latter fills the best degrees of the terms for inferredValue().
            if (!st.native) continue;
            (m_.outputs[o].takagiSugeno ? st.entry : st.degrees) = st.native->entry();
        }
        // With native code for all outputs the degrees are not needed at once, so setInput() can
        // put off fuzzifying. The test for emptiness is needed because all_of holds for no outputs
        // at all.
        nativeOnly_ = !out_.empty() && std::all_of(out_.begin(), out_.end(), [](const auto& st) {
            return st.native != nullptr;
        });
        const bool ranged = std::any_of(m_.inputs.begin(), m_.inputs.end(), [](const auto& in) {
            return in.lockRange && in.hi > in.lo;
        });
        // One input with a locked range sets the count to 0, because its values need the clamp in
        // setInput().
        plainInputs_ = nativeOnly_ && !ranged ? inputs_.size() : 0;
    }
    inputCount_ = inputs_.size();
    outputCount_ = out_.size();
    // The activations are one scratch array shared by the outputs. Sized here for the largest, it
    // can be filled by index without checks.
    std::size_t most = 0;
    for (const OutputState& st : out_) most = std::max(most, st.maxActivations);
    acts_.resize(most);
}

// Inputs and outputs share one numbering, inputs first: with 3 inputs, index 4 is the second
// output. The caller must keep the index below the total.
const std::string& Runtime::name(std::size_t index) const {
    return index < m_.inputs.size() ? m_.inputs[index].name
                                    : m_.outputs[index - m_.inputs.size()].name;
}

namespace {

// How many abscissas of a point list lie below x, counted without branches.
template <std::size_t n>
std::uint32_t belowOf(const double* xs, double x) {
    // For ascending abscissas the count is also the index of the first one not below x. The
    // comparison is strict, so an x equal to an abscissa stops at it and fuzzify() can detect the
    // exact hit.
    std::uint32_t i = 0;
    for (std::size_t j = 0; j < n; ++j) i += xs[j] < x;
    return i;
}

}  // namespace

[[gnu::always_inline]] inline std::uint32_t Runtime::below(const PointTerm& p, double x) {
    // Short lists (the usual triangles, ramps and trapezoids) compare with
    // four abscissas, the padding never below x; the branch is the same for
    // every evaluation of a term.
    return p.n <= 4 ? belowOf<4>(p.xs, x) : belowOf<PointTerm::kMax>(p.xs, x);
}

// Inlined where set() calls it: once per changed input.
[[gnu::always_inline]] inline void Runtime::fuzzify(std::size_t input) {
    const double x = inputs_[input];
    const std::size_t first = termBase_[input], end = termEnd_[input];
    double* const degrees = regs_.data();
    // Infinite and NaN inputs take the general path, as do exact abscissas
    // (a vertical step takes its upper value there).
    if (!(std::abs(x) <= std::numeric_limits<double>::max())) [[unlikely]] {
        // The condition is negated so that NaN, which fails each comparison, lands here together
        // with the infinities.
        for (std::size_t slot = first; slot < end; ++slot)
            degrees[slot] = inputTerms_[slot].shape->membership(x);
        return;
    }
    for (std::size_t slot = first; slot < end; ++slot) {
        const InputTerm& it = inputTerms_[slot];
        double d;
        switch (it.form) {
            case InputTerm::Form::Point: {
                const PointTerm& p = points_[it.point];
                const std::uint32_t i = below(p, x);
                if (p.xs[i] == x) [[unlikely]]
                    d = it.shape->membership(x);
                else
                    d = p.m[i] + (x - p.x[i]) * p.slope[i];
                break;
            }
            case InputTerm::Form::Rising:
                d = it.height * sShape(x, it.a, it.b);
                break;
            case InputTerm::Form::Falling:
                d = it.height * (1.0 - sShape(x, it.a, it.b));
                break;
            default:
                d = it.shape->membership(x);
                break;
        }
        degrees[slot] = d;
    }
}

// False means that the index is out of range; a value that changes nothing still returns true. NaN
// skips the clamp and is stored as NaN. When formulas name outputs, a repeated value counts as a
// change, since the result then depends on more than the inputs.
bool Runtime::setInput(std::size_t index, double value) {
    if (index >= inputs_.size()) return false;
    const InputVariable& in = m_.inputs[index];
    if (in.lockRange && in.hi > in.lo && !std::isnan(value))
        value = std::clamp(value, in.lo, in.hi);
    // Compare bit patterns so that NaN counts as unchanged only against NaN.
    if (std::memcmp(&inputs_[index], &value, sizeof value) == 0 && !m_.formulasNameOutputs)
        return true;
    inputs_[index] = value;
    if (nativeOnly_)
        degreesStale_ = true;
    else
        fuzzify(index);
    // Outdates the factors of the blocks: each is recomputed when an output next reads it and
    // finds an older version.
    ++version_;
    return true;
}

// One flag covers the inputs together and does not tell which of them changed, so each is
// fuzzified again. Several calls of setInput() in a row thus cost one pass.
void Runtime::refreshDegrees() {
    if (!degreesStale_) return;
    for (std::size_t i = 0; i < inputs_.size(); ++i) fuzzify(i);
    degreesStale_ = false;
}

// For `a AND NOT b` with slots 0 and 3 and ten registers so far, Not writes register 10 from 3,
// And writes 11 from 0 and 10, and the result is 11. A rule with one plain condition produces no
// steps, and its result is the term's slot itself.
void Runtime::compileRule(const Rule& rule, const RuleBlock& block, RuleCode& out) {
    // The postfix code run on a stack of register numbers: each operation
    // writes a register of its own.
    std::vector<std::uint32_t> stack;
    out.first = std::uint32_t(code_.size());
    // The destination is always a new register at the end, so a step reads values written before
    // it and one pass in order is enough.
    const auto fresh = [&](Step::Code code, std::uint32_t a, std::uint32_t b,
                           std::uint8_t norm = 0) {
        const auto dst = std::uint32_t(regs_.size());
        regs_.push_back(0.0);
        code_.push_back({code, norm, dst, a, b});
        return dst;
    };
    // The common norms have steps of their own; the others call norms.h.
    const Step::Code andCode = block.andOp == TNorm::Min                 ? Step::Min
                               : block.andOp == TNorm::Prod              ? Step::Prod
                               : block.andOp == TNorm::BoundedDifference ? Step::BoundedDifference
                                                                         : Step::OtherTNorm;
    const Step::Code orCode = block.orOp == SNorm::Max            ? Step::Max
                              : block.orOp == SNorm::AlgebraicSum ? Step::AlgebraicSum
                              : block.orOp == SNorm::BoundedSum   ? Step::BoundedSum
                                                                  : Step::OtherSNorm;
    for (const Op& op : rule.code) {
        switch (op.kind) {
            case Op::Degree: {
                const auto slot = std::uint32_t(termBase_[op.variable] + op.term);
                // Steps with one operand name it twice, because run() loads both operands whatever
                // the code.
                stack.push_back(op.negate ? fresh(Step::Not, slot, slot) : slot);
                break;
            }
            case Op::Not:
                stack.back() = fresh(Step::Not, stack.back(), stack.back());
                break;
            case Op::And:
            case Op::Or: {
                // In postfix order the right operand is on top, with the left one beneath it.
                const std::uint32_t right = stack.back();
                stack.pop_back();
                const bool isAnd = op.kind == Op::And;
                stack.back() = fresh(isAnd ? andCode : orCode, stack.back(), right,
                                     isAnd ? std::uint8_t(block.andOp) : std::uint8_t(block.orOp));
                break;
            }
            case Op::HedgeOp: {
                const Hedge h = Hedge(op.term);
                const Step::Code code = h == Hedge::Very        ? Step::Very
                                        : h == Hedge::Somewhat  ? Step::Somewhat
                                        : h == Hedge::Extremely ? Step::Extremely
                                                                : Step::Seldom;
                stack.back() = fresh(code, stack.back(), stack.back());
                break;
            }
            case Op::Any:
                stack.push_back(one_);
                break;
        }
    }
    out.count = std::uint32_t(code_.size()) - out.first;
    // A rule without conditions fires fully, at degree 1. Otherwise the postfix code leaves one
    // entry, the rule's degree.
    out.result = stack.empty() ? one_ : stack.front();
}

[[gnu::always_inline]] inline void Runtime::run(const std::vector<Step>& code, std::size_t first,
                                                std::size_t count) {
    // The raw pointer holds because nothing in the loop resizes regs_.
    double* r = regs_.data();
    for (const Step *st = code.data() + first, *end = st + count; st != end; ++st) {
        const double a = r[st->a], b = r[st->b];
        double v;
        switch (st->code) {
            case Step::Not:
                v = 1.0 - a;
                break;
            case Step::Min:
                v = std::min(a, b);
                break;
            case Step::Prod:
                v = a * b;
                break;
            case Step::BoundedDifference:
                v = std::max(0.0, a + b - 1.0);
                break;
            case Step::Max:
                v = std::max(a, b);
                break;
            case Step::AlgebraicSum:
                v = a + b - a * b;
                break;
            case Step::BoundedSum:
                v = std::min(1.0, a + b);
                break;
            case Step::OtherTNorm:
                v = norms::otherTNorm(TNorm(st->norm), a, b);
                break;
            case Step::OtherSNorm:
                v = norms::otherSNorm(SNorm(st->norm), a, b);
                break;
            case Step::Very:
                v = a * a;
                break;
            default:
                // Relies on the step codes from Very on standing in the same order as the Hedge
                // values, so that the difference is the hedge. A new step code must not fall
                // through to here unless it is a hedge.
                v = hedge(Hedge(st->code - Step::Very), a);
                break;
        }
        r[st->dst] = v;
    }
}

// Selection compares degrees multiplied by the rule's weight, while m keeps them without it,
// because each conclusion applies its own weight later. Rules not taken are set to 0, which the
// outputs skip. The input degrees must be current.
void Runtime::activateBlock(std::size_t b) {
    const RuleBlock& block = m_.blocks[b];
    std::vector<double>& m = blockFactors_[b];
    auto& order = blockOrder_;
    order.clear();
    for (std::size_t r = 0; r < block.rules.size(); ++r) {
        m[r] = antecedent(b, r);
        order.emplace_back(m[r] * block.rules[r].weight, r);
    }
    const auto keep = [&](std::size_t r, bool kept) {
        if (!kept) m[r] = 0.0;
    };
    // Selecting methods pass over rules that barely fire, as fuzzylite does
    // (its comparisons hold to 1e-6).
    const auto qualifies = [&](double w) { return w > kFires && w >= block.threshold; };
    switch (block.method) {
        case ActivationMethod::General:
            break;
        case ActivationMethod::First:
        // The order is still that of the rules here, so order[r] belongs to rule r. A rule that
        // does not qualify uses up none of the count: with count 2, threshold 0 and weighted
        // degrees 0, 0.4, 0.3, 0.9, First keeps 0.4 and 0.3, Last keeps 0.9 and 0.3.
        case ActivationMethod::Last: {
            std::size_t taken = 0;
            const std::size_t n = block.rules.size();
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t r = block.method == ActivationMethod::First ? i : n - 1 - i;
                const bool take = taken < block.count && qualifies(order[r].first);
                taken += take;
                keep(r, take);
            }
            break;
        }
        case ActivationMethod::Highest:
        case ActivationMethod::Lowest: {
            // Stable order keeps the earlier of equal rules first, as a file reads.
            if (block.method == ActivationMethod::Highest)
                std::stable_sort(order.begin(), order.end(),
                                 [](const auto& l, const auto& r) { return l.first > r.first; });
            else
                std::stable_sort(order.begin(), order.end(),
                                 [](const auto& l, const auto& r) { return l.first < r.first; });
            // After sorting, the rule number must come from the pair. For Lowest, rules at 0 come
            // first but do not qualify, so degrees 0, 0.2, 0.5 with count 1 and threshold 0 keep
            // 0.2.
            std::size_t taken = 0;
            for (const auto& [w, r] : order) {
                const bool take = taken < block.count && qualifies(w);
                taken += take;
                keep(r, take);
            }
            break;
        }
        case ActivationMethod::Proportional: {
            // The divisor sums weighted degrees and the numerator is unweighted. With weights of
            // 1, degrees 0.6 and 0.2 become 0.75 and 0.25. If nothing fires the sum is 0, and the
            // factors are set to 0 instead of dividing by it.
            double sum = 0.0;
            for (const auto& [w, r] : order) sum += w;
            for (std::size_t r = 0; r < block.rules.size(); ++r)
                m[r] = sum > 0.0 ? m[r] / sum : 0.0;
            break;
        }
        case ActivationMethod::Threshold:
            for (std::size_t r = 0; r < block.rules.size(); ++r)
                keep(r, compare(block.comparison, order[r].first, block.threshold));
            break;
    }
    // Marks the factors as current, so other outputs concluding from this block reuse them until
    // an input changes.
    blockVersion_[b] = version_;
}

double Runtime::antecedent(std::size_t block, std::size_t rule) {
    const RuleCode& rc = ruleCode_[block][rule];
    run(code_, rc.first, rc.count);
    return regs_[rc.result];
}

double Runtime::takagiSugenoValue(const Shape& s) const {
    switch (s.kind) {
        case ShapeKind::Linear: {
            const auto& c = s.coefficients;
            // The constant is present when there are more coefficients than inputs. Inputs 2 and 3
            // with coefficients 1, 4, 5 give 5 + 1 * 2 + 4 * 3 = 19. Inputs without a coefficient
            // add nothing.
            double z = c.size() > inputs_.size() ? c.back() : 0.0;
            for (std::size_t i = 0; i < inputs_.size() && i < c.size(); ++i) z += c[i] * inputs_[i];
            return z;
        }
        case ShapeKind::Function:
            // When formulaValues_ is filled it replaces the inputs as the formula's variables.
            return s.formula->eval(formulaValues_.empty() ? inputs_ : formulaValues_);
        default:
            return s.p[0];
    }
}

// Sorts the terms by how often their value must be computed: constants once, here; Linear terms
// and quick formulas at each evaluation; other formulas when a conclusion using them counts.
// Tsukamoto outputs, modifiers and selecting blocks get no plan and go through inferredValue().
void Runtime::planWeighted(std::size_t output) {
    OutputState& st = out_[output];
    const OutputVariable& v = m_.outputs[output];
    WeightedPlan& plan = st.weighted;
    plan.usable = v.takagiSugeno && !v.tsukamoto && st.selectable;
    if (!plan.usable) return;
    plan.values.assign(v.terms.size(), 0.0);
    std::vector<bool> used(v.terms.size(), false);
    for (const Firing& f : st.firings) {
        const Shape& shape = v.terms[f.term].shape;
        const Formula* slow = shape.kind == ShapeKind::Function && !shape.formula->quick()
                                  ? shape.formula.get()
                                  : nullptr;
        plan.conclusions.push_back({f.reg, f.term, f.weight, slow});
        // Several rules may conclude on one term, so its value is planned once while each
        // conclusion keeps its own entry. A slow formula travels with the conclusion instead.
        if (used[f.term] || slow) continue;
        used[f.term] = true;
        if (shape.kind == ShapeKind::Linear) {
            // As takagiSugenoValue: a constant after one coefficient per input.
            const auto& c = shape.coefficients;
            const std::size_t n = inputs_.size();
            plan.linear.push_back({f.term, std::uint32_t(std::min(n, c.size())), c.data(),
                                   c.size() > n ? c.back() : 0.0});
        } else if (shape.kind == ShapeKind::Function) {
            plan.formula.push_back({f.term, shape.formula.get()});
        } else {
            plan.values[f.term] = takagiSugenoValue(shape);
        }
    }
}

// The sums of d and of d z over the conclusions that count, d being the
// rule's degree a times the conclusion's weight: fuzzylite triggers only
// those with a > 0 and d > kFires. The others add +0.0 (masked), which
// changes no sum that did not start at -0.0, so no branch decides on them.
// Slower formulas are evaluated only for conclusions that count.
[[gnu::always_inline]] inline void Runtime::weightedSums(
    std::span<const WeightedConclusion> conclusions, const double* r, const double* values,
    std::span<const double> variables, double& weights, double& sum) {
#if defined(__SSE2__)
    // Whole-register operations on values loaded to the low half, the high
    // half staying 0: no shuffles to keep it.
    const __m128d zero = _mm_setzero_pd(), fires = _mm_set_sd(kFires);
    __m128d w = zero, s = zero;
    for (const WeightedConclusion& c : conclusions) {
        // Loading the low half clears the high one, where 0 > 0 then fails, so the mask and both
        // sums stay 0 there.
        const __m128d a = _mm_load_sd(&r[c.reg]), d = _mm_mul_pd(a, _mm_load_sd(&c.weight));
        const __m128d mask = _mm_and_pd(_mm_cmpgt_pd(a, zero), _mm_cmpgt_pd(d, fires));
        __m128d z = _mm_load_sd(&values[c.term]);
        if (c.onlyWhenFired) [[unlikely]]
            z = _mm_set_sd(_mm_movemask_pd(mask) & 1 ? c.onlyWhenFired->eval(variables) : 0.0);
        w = _mm_add_pd(w, _mm_and_pd(d, mask));
        // The mask is applied after the product, because z may be infinite or NaN for a conclusion
        // that does not count, and multiplying by 0 would let NaN into the sum.
        s = _mm_add_pd(s, _mm_and_pd(_mm_mul_pd(d, z), mask));
    }
    weights = _mm_cvtsd_f64(w);
    sum = _mm_cvtsd_f64(s);
#else
    const auto kept = [](double x, bool keep) {
        // Negating 1 as an unsigned number sets all bits and negating 0 sets none, so the value
        // passes whole or becomes +0.0.
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & -std::uint64_t(keep));
    };
    weights = sum = 0.0;
    for (const WeightedConclusion& c : conclusions) {
        const double a = r[c.reg], d = a * c.weight;
        const bool counts = (a > 0.0) & (d > kFires);
        double z = values[c.term];
        if (c.onlyWhenFired) z = counts ? c.onlyWhenFired->eval(variables) : 0.0;
        weights += kept(d, counts);
        sum += kept(d * z, counts);
    }
#endif
}

[[gnu::always_inline]] inline bool Runtime::weightedValue(std::size_t output, double& value) {
    OutputState& st = out_[output];
    WeightedPlan& plan = st.weighted;
    const std::span<const double> variables = formulaValues_.empty() ? inputs_ : formulaValues_;
    double* const values = plan.values.data();
    // Formulas first: their long chains of dependent steps (a sine) then
    // overlap with the rules' code.
    for (const FormulaValue& f : plan.formula) values[f.term] = f.formula->eval(variables);
    const double* const x = inputs_.data();
    for (const LinearValue& l : plan.linear) {
        double z = l.constant;
        for (std::uint32_t i = 0; i < l.count; ++i) z += l.coefficients[i] * x[i];
        values[l.term] = z;
    }
    run(st.code, 0, st.code.size());
    double weights, sum;
    weightedSums(plan.conclusions, regs_.data(), values, variables, weights, sum);
    // Degrees 0.5 and 0.25 on values 10 and 40 give the sum 15 and the average 15 / 0.75 = 20. If
    // no conclusion counts, the average is 0 / 0, so the value means nothing when this returns
    // false.
    value = m_.outputs[output].method == Method::WeightedSum ? sum : sum / weights;
    return weights > 0.0;
}

// Handles the outputs without a weighted plan. Under MAX, where activations allow it, conclusions
// are folded into one best degree per term; otherwise each becomes an activation of its own, or
// goes into the two running sums if the output is weighted. The result tells whether anything
// fired.
[[gnu::always_inline]] inline bool Runtime::inferredValue(std::size_t output, double& value) {
    OutputState& st = out_[output];
    const OutputVariable& v = m_.outputs[output];
    const OutputVariable& dv = *st.defuzzified;  // v, or v scaled
    const bool merge = v.accumulation == Accumulation::Max && !v.takagiSugeno && st.mergeable;
    // Compiled, the rules write each term's best degrees themselves.
    const bool compiled = merge && st.selectable && st.degrees &&
                          st.degrees(inputs_.data(), st.best.data()) != native::Code::FallBack;
    if (!compiled) {
        refreshDegrees();
        // The best degrees remain from the last evaluation, and the maxima below would otherwise
        // start from them.
        if (merge) std::fill(st.best.begin(), st.best.end(), 0.0);
        run(st.code, 0, st.code.size());
    }
    std::size_t count = 0;
    double tsWeights = 0.0, tsSum = 0.0;
    if (merge && st.selectable && !compiled) {
        // MAX keeps the largest degree of each term: a rule that does not fire
        // offers 0, which changes nothing, so no branch decides on it.
        for (const Firing& f : st.firings) {
            const double a = regs_[f.reg], d = a * f.weight;
            const double offers[2] = {0.0, d};
            double& best = st.best[f.term + (f.act == TNorm::Min ? 0 : v.terms.size())];
            best = std::max(best, offers[(a > 0.0) & (d > 0.0)]);
        }
    }
    for (const Firing& f : st.firings) {
        // Both conditions hold for the whole output, so this leaves at the first firing: the
        // degrees were already folded above or by native code.
        if (st.selectable && merge) break;
        double a;
        if (f.general) {
            a = regs_[f.reg];
        } else {
            // The first output to read the block after a change computes it.
            if (blockVersion_[f.block] != version_) activateBlock(f.block);
            a = blockFactors_[f.block][f.rule];
        }
        // Tested before modifiers apply, so that NOT or `any` cannot raise a rule that did not
        // fire. The negated comparison also drops NaN.
        if (!(a > 0.0)) continue;
        // Weighted outputs count only the rules fuzzylite triggers.
        if (v.takagiSugeno && !(a * f.weight > kFires)) continue;
        const double d =
            f.hedged
                ? concludedDegree(m_.blocks[f.block].rules[f.rule].conclusions[f.conclusion], a)
                : a * f.weight;
        // Needed again after modifiers: NOT on a degree of 1 leaves 0.
        if (!(d > 0.0)) continue;
        if (v.tsukamoto) {
            weigh(v, v.terms[f.term].shape, d, tsWeights, tsSum);
        } else if (v.takagiSugeno) {
            tsWeights += d;
            tsSum += d * takagiSugenoValue(v.terms[f.term].shape);
        } else if (merge) {  // max of clipped (or scaled) copies of one term is one copy
            double& best = st.best[f.term + (f.act == TNorm::Min ? 0 : v.terms.size())];
            best = std::max(best, d);
        } else {
            // The shape comes from dv, so that it is in the same scale as the output passed to
            // defuzzify().
            acts_[count++] = {&dv.terms[f.term].shape, d, f.act, f.term};
        }
    }
    if (merge) {
        for (std::size_t t = 0; t < v.terms.size(); ++t) {
            const auto term = std::uint32_t(t);
            // Written in any case, kept when the term fired.
            const double clipped = st.best[t], scaled = st.best[v.terms.size() + t];
            acts_[count] = {&dv.terms[t].shape, clipped, TNorm::Min, term};
            count += clipped > 0.0;
            acts_[count] = {&dv.terms[t].shape, scaled, TNorm::Prod, term};
            count += scaled > 0.0;
        }
    }
    if (v.takagiSugeno) {
        // As in weightedValue(), an average over no weights is not a number and the caller must go
        // by the returned flag.
        value = v.method == Method::WeightedSum ? tsSum : tsSum / tsWeights;
        return tsWeights > 0.0;
    }
    const bool fired = defuzzify(dv, std::span(acts_.data(), count), scratch_, value,
                                 &proxies_[output], &tables_[output]);
    value *= st.unscale;  // a power of two: exact
    return fired;
}

void Runtime::evaluate(std::size_t output) {
    OutputState& st = out_[output];
    double value = 0.0;
    bool fired;
    if (st.weighted.usable) {
        refreshDegrees();
        fired = weightedValue(output, value);
    } else {
        fired = inferredValue(output, value);
    }
    settle(st, fired, value);
}

// An input has a value at any time, so it reports as fired. The value is the stored one, after any
// clamp. For an index out of range both results are left untouched.
bool Runtime::getInput(std::size_t index, double& value, bool& fired) {
    if (index >= inputs_.size()) return false;
    value = inputs_[index];
    fired = true;
    return true;
}

// In a chained model an output may depend on others, so the whole model is processed rather than
// this output alone.
void Runtime::update(std::size_t output) {
    if (chained_)
        process();
    else
        evaluate(output);
}

}  // namespace ftr
