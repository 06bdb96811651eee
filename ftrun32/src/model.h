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
enum class Method { Cog, Cogs, Coa, LeftMost, RightMost, MeanOfMaxima };

struct Term {
    std::string name;
    Shape shape;
};

struct InputVariable {
    std::string name;
    std::vector<Term> terms;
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
};

// Antecedents are compiled to postfix code run on a small value stack.
struct Op {
    enum Kind : std::uint8_t { Degree, Not, And, Or } kind;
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
};

struct RuleBlock {
    std::string name;
    TNorm andOp = TNorm::Min;
    SNorm orOp = SNorm::Max;
    TNorm activation = TNorm::Min;  // Min or Prod
    std::vector<Rule> rules;
};

struct Model {
    std::string name;
    std::vector<InputVariable> inputs;
    std::vector<OutputVariable> outputs;
    std::vector<RuleBlock> blocks;
};

}  // namespace ftr
