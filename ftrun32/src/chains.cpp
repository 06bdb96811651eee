// Chained rule bases, evaluated in fuzzylite's order: the rule blocks in turn,
// each one's rules in the order of its activation method, concluding as they
// go (a condition on an output term reads the degree that term has been
// concluded with so far); then the outputs in declaration order (a formula
// naming an output reads its latest value). Also the values of Tsukamoto
// outputs' terms.
#include <algorithm>
#include <cmath>
#include <limits>

#include "norms.h"
#include "runtime.h"
#include "tsukamoto.h"

namespace ftr {
namespace {

// The degree of an output term concluded once more with degree d: combined by
// the output's aggregation norm, or added up without one.
double accumulateDegree(const OutputVariable& v, double a, double d) {
    if (v.degreesAddUp) return a + d;
    return norms::snorm(norms::accumulationNorm(v.accumulation), a, d);
}

}  // namespace

void Runtime::setUpChains() {
    const auto inputs = m_.inputs.size();
    for (const RuleBlock& block : m_.blocks)
        for (const Rule& rule : block.rules)
            for (const Op& op : rule.code)
                if (op.kind == Op::Degree && op.variable >= inputs) outputPropositions_ = true;
    chained_ = outputPropositions_ || m_.formulasNameOutputs;
    if (outputPropositions_) {  // slots of the output terms follow the inputs'
        for (const OutputVariable& out : m_.outputs) {
            termBase_.push_back(regs_.size());
            regs_.resize(regs_.size() + out.terms.size(), 0.0);
        }
    }
    // Before their first evaluation outputs have no value, as in fuzzylite.
    if (chained_) formulaValues_.assign(inputs + m_.outputs.size(), std::nan(""));
}

void Runtime::process() {
    const std::size_t inputs = m_.inputs.size();
    if (outputPropositions_) {
        // The output terms' slots end where the constant 1 is kept.
        std::fill(regs_.begin() + std::ptrdiff_t(termBase_[inputs]),
                  regs_.begin() + std::ptrdiff_t(one_), 0.0);
        for (std::size_t b = 0; b < m_.blocks.size(); ++b) concludeInOrder(b);
    }
    std::copy(inputs_.begin(), inputs_.end(), formulaValues_.begin());
    for (std::size_t o = 0; o < out_.size(); ++o) {
        evaluate(o);
        formulaValues_[inputs + o] = out_[o].value;
    }
}

void Runtime::conclude(const Rule& rule, double factor) {
    if (!(factor > 0.0)) return;  // a rule that does not fire concludes nothing
    const std::size_t inputs = m_.inputs.size();
    for (const Conclusion& c : rule.conclusions) {
        const double d = concludedDegree(c, factor);
        if (!(d > kFires)) continue;
        double& degree = regs_[termBase_[inputs + c.output] + c.term];
        degree = accumulateDegree(m_.outputs[c.output], degree, d);
    }
}

// fuzzylite's General, First, Last and Threshold take each rule in turn, so that
// a rule reads what the rules before it concluded; Highest, Lowest and
// Proportional rank the degrees of the whole block first.
void Runtime::concludeInOrder(std::size_t b) {
    const RuleBlock& block = m_.blocks[b];
    std::vector<double>& factors = blockFactors_[b];
    const std::size_t n = block.rules.size();
    factors.resize(n);
    switch (block.method) {
        case ActivationMethod::Highest:
        case ActivationMethod::Lowest:
        case ActivationMethod::Proportional:
            activateBlock(b);
            for (std::size_t r = 0; r < n; ++r) conclude(block.rules[r], factors[r]);
            return;
        default:
            break;
    }
    std::size_t taken = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = block.method == ActivationMethod::Last ? n - 1 - i : i;
        const Rule& rule = block.rules[r];
        const double a = antecedent(b, r), w = a * rule.weight;
        bool kept = true;
        if (block.method == ActivationMethod::First || block.method == ActivationMethod::Last) {
            kept = taken < block.count && w > kFires && w >= block.threshold;
            taken += kept;
        } else if (block.method == ActivationMethod::Threshold) {
            kept = compare(block.comparison, w, block.threshold);
        }
        factors[r] = kept ? a : 0.0;
        conclude(rule, factors[r]);
    }
    blockVersion_[b] = version_;
}

void Runtime::weigh(const OutputVariable& v, const Shape& s, double degree, double& weights,
                    double& sum) const {
    if (!(degree > kFires)) return;
    const double z = s.takagiSugeno() || s.kind == ShapeKind::Singleton
                         ? takagiSugenoValue(s)
                         : weightedShapeValue(s, degree, v.invertShapes, v.lo, v.hi);
    weights += degree;
    sum += degree * z;
}

}  // namespace ftr
