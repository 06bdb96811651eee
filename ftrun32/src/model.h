// A loaded rule base: variables, terms and compiled rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shapes.h"

namespace ftr {

enum class TNorm { Min, Prod, BoundedDifference };
enum class SNorm { Max, AlgebraicSum, BoundedSum };
enum class Accumulation { Max, BoundedSum, NormalizedSum };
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
};

// Antecedents are compiled to postfix code run on a small value stack.
struct Op {
    // Hedge modifies the value on top (term holds the Hedge); Any pushes 1.
    enum Kind : std::uint8_t { Degree, Not, And, Or, HedgeOp, Any } kind;
    bool negate = false;  // Degree only: `IS NOT`
    std::uint32_t variable = 0;
    std::uint32_t term = 0;
};

struct Conclusion {
    std::uint32_t output = 0;
    std::uint32_t term = 0;
    double weight = 1.0;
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
    TNorm activation = TNorm::Min;  // Min or Prod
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
};

}  // namespace ftr
