// Evaluation of a loaded rule base: fuzzification, rule inference,
// accumulation and defuzzification.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
    struct Estimate {  // quadrature of one panel
        double area, moment, areaError, momentError;
    };
    std::vector<double> cuts, ya, yb, xs, fs, m0, m1, v0, v1;
    std::vector<std::size_t> cursor;
    std::vector<Segment> segments;
    std::vector<Leaf> leaves;
    std::vector<Estimate> estimates;
    std::vector<std::pair<double, double>> weights;
    std::vector<double> proxyWork;
};

// Crisp value of output v for the given activations; false when the
// aggregated set is empty (no rule fired, or nothing inside the range).
// A usable proxy takes over the centroid of smooth shapes.
bool defuzzify(const OutputVariable& v, std::span<const Activation> acts, Scratch& s,
               double& result, const Proxy* proxy = nullptr);

// fuzzylite triggers a rule only above this degree (times its weight).
inline constexpr double kFires = 1e-6;

// The degree a rule of degree a concludes c with: times c's weight, then c's
// modifiers.
double concludedDegree(const Conclusion& c, double a);

class Runtime {
  public:
    explicit Runtime(Model model);

    std::size_t inputCount() const { return m_.inputs.size(); }
    std::size_t outputCount() const { return m_.outputs.size(); }
    const std::string& name(std::size_t index) const;

    // False when index is not an input.
    bool set(std::size_t index, double value);
    // False when index is neither input nor output.
    bool get(std::size_t index, double& value, bool& fired);

  private:
    struct OutputState {
        double value = 0.0;
        bool fired = false;
        std::uint64_t version = 0;  // inputs' version the value was computed from
        std::size_t maxActivations = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> rules;  // block, rule
        std::vector<double> bestMin, bestProd;                       // per term, for MAX
        bool mergeable = true;  // every block concluding here clips or scales
    };

    void fuzzify(std::size_t input);
    double antecedent(const RuleBlock& block, const Rule& rule);
    void compileChain(Rule& rule) const;
    // Degrees of a block's rules after its activation method, as factors of
    // each conclusion's weight.
    void activateBlock(std::size_t block);
    double takagiSugenoValue(const Shape& s) const;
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
    std::vector<std::size_t> termBase_;  // first slot of each input in degrees_
    std::vector<double> degrees_;        // membership of every input term
    std::vector<OutputState> out_;
    std::vector<Proxy> proxies_;  // one per output
    std::uint64_t version_ = 1;   // counts changes of any input
    std::vector<double> stack_;
    std::vector<std::vector<double>> blockFactors_;  // per rule, blocks not General only
    std::vector<std::uint64_t> blockVersion_;
    std::vector<std::pair<double, std::size_t>> blockOrder_;
    std::vector<Activation> acts_;
    Scratch scratch_;
    bool outputPropositions_ = false;    // conditions read output terms: rules run in order
    bool chained_ = false;               // outputs are evaluated together, in order
    std::vector<double> formulaValues_;  // chained: inputs, then outputs' latest values
};

}  // namespace ftr
