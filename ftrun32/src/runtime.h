// Evaluation of a loaded rule base: fuzzification, rule inference and
// accumulation, handing each output to defuzzification or generated code.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "defuzzify.h"
#include "formula.h"
#include "linear_table.h"
#include "model.h"
#include "native.h"
#include "proxy.h"

namespace ftr {

// fuzzylite triggers a rule only above this degree (times its weight).
inline constexpr double kFires = 1e-6;

// Whether a compares to b as a Threshold activation asks.
inline bool compare(Comparison c, double a, double b) {
    switch (c) {
        case Comparison::Less:
            return a < b;
        case Comparison::LessEqual:
            return a <= b;
        case Comparison::Equal:
            return a == b;
        case Comparison::NotEqual:
            return a != b;
        case Comparison::GreaterEqual:
            return a >= b;
        case Comparison::Greater:
            return a > b;
    }
    return false;
}

// The degree a rule of degree a concludes c with: times c's weight, then c's
// modifiers.
double concludedDegree(const Conclusion& c, double a);

class Runtime {
  public:
    explicit Runtime(Model model);

    std::size_t inputCount() const { return m_.inputs.size(); }
    std::size_t outputCount() const { return m_.outputs.size(); }
    const std::string& name(std::size_t index) const;
    // Outputs evaluated by generated code.
    std::size_t compiledOutputs() const {
        return std::size_t(std::count_if(
            out_.begin(), out_.end(), [](const OutputState& st) { return st.native != nullptr; }));
    }

    // False when index is not an input.
    bool set(std::size_t index, double value) {
        // With generated code for every output an input is only stored.
        if (index < plainInputs_) [[likely]] {
            // An unchanged value (the same bits) keeps the outputs' values.
            double& input = inputs_[index];
            if (std::bit_cast<std::uint64_t>(input) != std::bit_cast<std::uint64_t>(value)) {
                input = value;
                degreesStale_ = true;
                ++version_;
            }
            return true;
        }
        return setInput(index, value);
    }
    // False when index is neither input nor output.
    bool get(std::size_t index, double& value, bool& fired) {
        const std::size_t o = index - inputCount_;  // wraps for an input
        if (o >= outputCount_) return getInput(index, value, fired);
        OutputState& st = out_[o];
        if (st.version != version_ && !(st.entry && runNative(st))) update(o);
        value = st.value;
        fired = st.fired;
        return true;
    }

  private:
    // Antecedents as three-address code over regs_, which holds the degree of
    // every input term first, then the constant 1, then one value per step.
    struct Step {
        enum Code : std::uint8_t {
            Not,
            Min,
            Prod,
            BoundedDifference,
            Max,
            AlgebraicSum,
            BoundedSum,
            OtherTNorm,  // the rarer norms, named by norm
            OtherSNorm,
            Very,
            Somewhat,
            Extremely,
            Seldom,
        } code;
        std::uint8_t norm;  // OtherTNorm and OtherSNorm: the TNorm or SNorm
        std::uint32_t dst, a, b;
    };
    struct RuleCode {
        std::uint32_t first = 0, count = 0;  // its steps in code_
        std::uint32_t result = 0;            // its degree in regs_
    };
    // One conclusion on an output, in the order of rules and conclusions.
    struct Firing {
        std::uint32_t reg;  // the rule's degree in regs_, General blocks only
        std::uint32_t block, rule, term;
        std::uint32_t conclusion;  // its place among the rule's conclusions
        double weight;
        TNorm act;
        bool general;  // the block's activation method is General
        bool hedged;   // the conclusion has hedges or NOT of its own
    };
    // A point-list input term, evaluated without a search: with i the number
    // of abscissas below x, its degree is m[i] + (x - x[i]) slope[i].
    struct PointTerm {
        static constexpr std::size_t kMax = 8;
        std::uint32_t n = 0;
        double xs[kMax + 1];  // padded with +inf
        double x[kMax + 1], m[kMax + 1], slope[kMax + 1];
    };
    struct InputTerm {
        // How fuzzify() takes the degree of a finite input: from a PointTerm,
        // an S or Z shape inline (a, b, height its parameters) or the Shape.
        enum class Form : std::uint8_t { General, Point, Rising, Falling };
        Form form = Form::General;
        std::uint32_t point = 0;  // Point: its index in points_
        const Shape* shape = nullptr;
        double a = 0.0, b = 0.0, height = 1.0;
    };
    // A Takagi-Sugeno output whose rules are all in General blocks, none with
    // hedged conclusions, weighs each rule's value without a branch on
    // whether it fired: the term values it needs are computed first, the
    // conclusions then summed in the order of rules and conclusions.
    struct WeightedConclusion {
        std::uint32_t reg;   // the rule's degree in regs_
        std::uint32_t term;  // its value in WeightedPlan::values
        double weight;
        const Formula* onlyWhenFired;  // a slower formula, evaluated only for a rule that fires
    };
    struct LinearValue {  // constant + the first count coefficients times the inputs
        std::uint32_t term, count;
        const double* coefficients;
        double constant;
    };
    struct FormulaValue {
        std::uint32_t term;
        const Formula* formula;
    };
    struct WeightedPlan {
        bool usable = false;
        std::vector<double> values;         // per term: constants from the load, others recomputed
        std::vector<LinearValue> linear;    // Linear terms in use
        std::vector<FormulaValue> formula;  // quick Function terms in use
        std::vector<WeightedConclusion> conclusions;
    };
    struct OutputState {
        // What a read of a compiled output touches comes first.
        std::uint64_t version = 0;            // inputs' version the value was computed from
        native::Code::Entry entry = nullptr;  // native's, when there is code
        double value = 0.0;
        bool fired = false;
        bool clamped = false;   // a fired value is held to [lo, hi]
        bool keepLast = false;  // else a value where no rule fired is the default
        double lo = 0.0, hi = 0.0, defaultValue = 0.0;
        std::size_t maxActivations = 0;
        std::vector<Step> code;   // antecedents of its rules in General blocks
        bool selectable = false;  // every rule in a General block, no conclusion hedged
        std::vector<Firing> firings;
        // For MAX, per term its largest clipped degree, then its largest scaled one.
        std::vector<double> best;
        native::Code::Entry degrees = nullptr;  // the rules and best as machine code
        bool mergeable = true;                  // every block concluding here clips or scales
        WeightedPlan weighted;
        std::unique_ptr<native::Code> native;  // the output, or its best degrees, as machine code
        // The variable defuzzified: the output's own, or a scaled copy in
        // scaled_ whose results are times unscale.
        const OutputVariable* defuzzified = nullptr;
        double unscale = 1.0;
    };

    static std::uint32_t below(const PointTerm& p, double x);
    void fuzzify(std::size_t input);
    void compileRule(const Rule& rule, const RuleBlock& block, RuleCode& out);
    void run(const std::vector<Step>& code, std::size_t first, std::size_t count);
    // Runs one rule's code: its degree.
    double antecedent(std::size_t block, std::size_t rule);
    // Degrees of a block's rules after its activation method, as factors of
    // each conclusion's weight.
    void activateBlock(std::size_t block);
    double takagiSugenoValue(const Shape& s) const;
    void planWeighted(std::size_t output);
    // The crisp value of an output (false when no rule fired): by its
    // WeightedPlan, or by the activations of its terms in general.
    bool weightedValue(std::size_t output, double& value);
    static void weightedSums(std::span<const WeightedConclusion> conclusions, const double* regs,
                             const double* values, std::span<const double> variables,
                             double& weights, double& sum);
    bool inferredValue(std::size_t output, double& value);
    // Generated code for an output's weighted plan (native_output.cpp);
    // nothing where the plan has steps without a form there.
    std::unique_ptr<native::Code> nativeCode(std::size_t output) const;
    // False when FTRUN32_NATIVE is "0": every output then runs interpreted.
    static bool nativeWanted();
    // Input terms' degrees for the interpreter, when set() left them to the
    // generated code.
    void refreshDegrees();
    // The output's value by its generated code; false when that falls back.
    bool runNative(OutputState& st) {
        double v;
        const int outcome = st.entry(inputs_.data(), &v);
        if (outcome == native::Code::FallBack) [[unlikely]]
            return false;
        settle(st, outcome == native::Code::Fired, v);
        return true;
    }
    // An output's value once evaluated: held to its range when it fired,
    // else its default unless it keeps its last value.
    void settle(OutputState& st, bool fired, double v) const {
        st.fired = fired;
        if (fired)
            st.value = st.clamped ? std::clamp(v, st.lo, st.hi) : v;
        else if (!st.keepLast)
            st.value = st.defaultValue;
        st.version = version_;
    }
    bool setInput(std::size_t index, double value);
    bool getInput(std::size_t index, double& value, bool& fired);
    // An output's value from the interpreter, or of every output when chained.
    void update(std::size_t output);
    void evaluate(std::size_t output);

    // Chained rule bases (chains.cpp): output variables in conditions, and
    // formulas that name outputs, evaluated in fuzzylite's order.
    void setUpChains();
    void process();
    void concludeInOrder(std::size_t block);
    void conclude(const Rule& rule, double factor);
    // Adds what one activation of a term of Tsukamoto output v weighs.
    void weigh(const OutputVariable& v, const Shape& s, double degree, double& weights,
               double& sum) const;

    Model m_;
    std::vector<double> inputs_;
    std::vector<std::size_t> termBase_;  // first slot of each input in regs_
    std::vector<InputTerm> inputTerms_;  // every input's terms, in slot order
    std::vector<std::size_t> termEnd_;   // per input: the slot after its last term
    std::vector<PointTerm> points_;
    std::vector<double> regs_;
    std::uint32_t one_ = 0;  // the slot holding 1
    std::vector<Step> code_;
    std::vector<std::vector<RuleCode>> ruleCode_;  // per block, per rule
    std::vector<OutputState> out_;
    std::vector<OutputVariable> scaled_;             // outputs too wide to defuzzify as they are
    std::vector<Proxy> proxies_;                     // one per output
    std::vector<LinearTable> tables_;                // one per output
    std::uint64_t version_ = 1;                      // counts changes of any input
    std::vector<std::vector<double>> blockFactors_;  // per rule, blocks not General only
    std::vector<std::uint64_t> blockVersion_;
    std::vector<std::pair<double, std::size_t>> blockOrder_;
    std::vector<Activation> acts_;
    Scratch scratch_;
    bool outputPropositions_ = false;    // conditions read output terms: rules run in order
    bool chained_ = false;               // outputs are evaluated together, in order
    std::vector<double> formulaValues_;  // chained: inputs, then outputs' latest values
    std::size_t inputCount_ = 0, outputCount_ = 0;
    bool nativeOnly_ = false;      // every output has generated code: set() only stores
    std::size_t plainInputs_ = 0;  // then the inputs, when none holds to its range
    bool degreesStale_ = false;    // inputs set since the degrees were last computed
};

}  // namespace ftr
