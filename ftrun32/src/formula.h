// Formulas of Function terms: arithmetic over the inputs, compiled once to
// postfix code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ftr {

namespace native {
class Program;
using Value = std::uint32_t;
}  // namespace native

class Formula {
  public:
    struct Error {
        std::size_t offset = 0;  // byte offset in the formula text
        std::string expected, found;
    };

    // Reads text; names are looked up (any letter case) among variables, whose
    // position is the index of the value eval() receives. False with error set
    // when the text is not a formula.
    static bool compile(std::string_view text, std::span<const std::string> variables, Formula& out,
                        Error& error);

    double eval(std::span<const double> values) const {
        if (depth_ > kSmallStack) return evalDeep(values);
        double stack[kSmallStack];
        return run(values, stack);
    }
    // The formula's steps appended to a program that reads the variables'
    // values (a variable past their end reads 0), its value in out; false
    // when a step has no form there.
    bool lower(native::Program& p, std::span<const native::Value> variables,
               native::Value& out) const;
    // Short arithmetic that calls nothing slower than sin and cos: cheaper to
    // evaluate every time than to branch on whether its value is needed.
    bool quick() const;

    // Operations and stack the formula needs, bounded so that hostile text stays small.
    static constexpr std::size_t kMaxLength = 4096;
    static constexpr int kMaxNesting = 64;

  private:
    struct Op {
        std::uint8_t code;
        std::uint8_t operand = 0;  // of a binary operation: the stack, a constant or a variable
        std::uint32_t index = 0;   // variable or constant
        double (*unary)(double) = nullptr;
        double (*binary)(double, double) = nullptr;
    };
    // Folds operations on constants and takes a constant or variable right
    // operand straight into the operation that uses it.
    void optimise();
    // eval() on a stack of at least depth_ values; evalDeep() makes one.
    double run(std::span<const double> values, double* stack) const;
    double evalDeep(std::span<const double> values) const;

    static constexpr std::size_t kSmallStack = 32;  // held on the machine stack
    static constexpr std::size_t kQuickLength = 16;

    std::vector<Op> code_;
    std::vector<double> constants_;
    std::size_t depth_ = 1;
    friend class FormulaReader;
};

}  // namespace ftr
