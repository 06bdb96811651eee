// A loaded rule base: variables, terms and compiled rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shapes.h"

namespace ftr {

// Norms by fuzzylite's names; their formulas are in norms.h. Its
// NormalizedSum, (a + b) / max(1, a + b), is the bounded sum and is read as it.
enum class TNorm {
    Min,
    Prod,
    BoundedDifference,
    DrasticProduct,
    EinsteinProduct,
    HamacherProduct,
    NilpotentMinimum,
};
enum class SNorm {
    Max,
    AlgebraicSum,
    BoundedSum,
    DrasticSum,
    EinsteinSum,
    HamacherSum,
    NilpotentMaximum,
    UnboundedSum,
};
// The first three are the ones the exact and proxy paths handle.
enum class Accumulation {
    Max,
    BoundedSum,
    UnboundedSum,
    AlgebraicSum,
    DrasticSum,
    EinsteinSum,
    HamacherSum,
    NilpotentMaximum,
};
enum class Method {
    Cog,
    Cogs,
    Coa,
    LeftMost,
    RightMost,
    MeanOfMaxima,
    WeightedAverage,  // Takagi-Sugeno: sum of w z over sum of w
    WeightedSum,      // Takagi-Sugeno: sum of w z
};

// Which of a rule block's rules conclude, from their degrees.
enum class ActivationMethod { General, First, Last, Highest, Lowest, Proportional, Threshold };
enum class Comparison { Less, LessEqual, Equal, NotEqual, GreaterEqual, Greater };

// Modifiers of a degree in a rule's proposition.
enum class Hedge : std::uint32_t { Very, Somewhat, Extremely, Seldom };

struct Term {
    std::string name;
    Shape shape;
};

struct InputVariable {
    std::string name;
    std::vector<Term> terms;
    double lo = 0.0, hi = 0.0;
    bool lockRange = false;  // values beyond the range are taken at its ends
};

struct OutputVariable {
    std::string name;
    std::vector<Term> terms;
    double lo = 0.0;  // universe of the aggregated function
    double hi = 0.0;
    Method method = Method::Cog;
    Accumulation accumulation = Accumulation::Max;
    double defaultValue = 0.0;
    bool keepLast = false;  // NC: an output no rule fires keeps its last value
    bool lockRange = false;
    bool singletons = false;  // every term is a singleton
    // Every activation counts on its own: constants, Linear and Function terms
    // weighted by their degrees (WeightedAverage or WeightedSum).
    bool takagiSugeno = false;
    // A weighted output (takagiSugeno too) with monotonic shapes among its terms
    // (Tsukamoto): each activation weighs the value where its shape reaches the
    // degree; invertShapes false (fuzzylite's type TakagiSugeno) weighs the
    // membership at the degree instead.
    bool tsukamoto = false;
    bool invertShapes = true;
    // Degrees of one term read in a rule (`IF out IS t`) add up without bound:
    // an output without aggregation or with UnboundedSum, as fuzzylite.
    bool degreesAddUp = false;
};

// Antecedents are compiled to postfix code run on a small value stack.
struct Op {
    // Hedge modifies the value on top (term holds the Hedge); Any pushes 1.
    enum Kind : std::uint8_t { Degree, Not, And, Or, HedgeOp, Any } kind;
    bool negate = false;  // Degree only: `IS NOT`
    // An input, or inputs.size() + o for output o: the degree of its term as
    // concluded by the rules before, in fuzzylite's order.
    std::uint32_t variable = 0;
    std::uint32_t term = 0;
};

struct Conclusion {
    std::uint32_t output = 0;
    std::uint32_t term = 0;
    double weight = 1.0;
    // NOT, hedges and Any on the degree (times the weight), innermost first.
    // As in fuzzylite, a conclusion's modifiers carry over to the ones after
    // it in its rule, so these hold the earlier conclusions' first.
    std::vector<Op> modifiers;
};

struct Rule {
    std::vector<Op> code;
    std::uint32_t stackDepth = 1;
    std::vector<Conclusion> conclusions;
    double weight = 1.0;  // the first conclusion's, which ranks the rule in its block
};

struct RuleBlock {
    std::string name;
    TNorm andOp = TNorm::Min;
    SNorm orOp = SNorm::Max;
    TNorm activation = TNorm::Min;
    ActivationMethod method = ActivationMethod::General;
    std::size_t count = 1;   // First, Last, Highest, Lowest: how many rules
    double threshold = 0.0;  // First, Last, Highest, Lowest, Threshold
    Comparison comparison = Comparison::GreaterEqual;  // Threshold
    std::vector<Rule> rules;
};

struct Model {
    std::string name;
    std::vector<InputVariable> inputs;
    std::vector<OutputVariable> outputs;
    std::vector<RuleBlock> blocks;
    // Some Function term names output variables: outputs are evaluated together,
    // in declaration order, and each one sees the values of the others.
    bool formulasNameOutputs = false;
};

}  // namespace ftr
