// Straight-line programs over doubles, compiled at load into machine code
// for the processor the runtime runs on (x86-64), so that an evaluation runs
// no interpreter. Where no code can be made (another processor, a system that
// refuses executable memory, a program too large) compile() gives nothing and
// the caller keeps its interpreter.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ftr::native {

using Value = std::uint32_t;

// Operations take x86's scalar double semantics; they are written so that
// each gives the same bits as the C++ expression it stands for.
class Program {
  public:
    Value input(std::uint32_t index);  // inputs[index]
    Value constant(double c);

    Value add(Value a, Value b);
    Value sub(Value a, Value b);
    Value mul(Value a, Value b);
    Value div(Value a, Value b);
    Value min(Value a, Value b);  // a < b ? a : b, so b when either is NaN
    Value max(Value a, Value b);  // a > b ? a : b
    Value sqrt(Value a);
    // Masks: every bit set where the comparison holds, else 0.
    Value less(Value a, Value b);
    Value lessEqual(Value a, Value b);
    Value equal(Value a, Value b);
    Value notEqual(Value a, Value b);  // also when unordered
    Value bitAnd(Value a, Value b);
    Value bitAndNot(Value mask, Value a);  // ~mask & a
    Value bitOr(Value a, Value b);
    Value bitXor(Value a, Value b);
    Value call(double (*f)(double), Value a);
    Value call(double (*f)(const void*, double), const void* context, Value a);
    Value call(double (*f)(double, double), Value a, Value b);

    // The degree of a point list at a finite x: with i the number of its n
    // abscissas (at most 8) below x, m[i] + (x - x0[i]) slope[i]. The program
    // falls back where x equals xs[i]. Each array holds 9 entries, xs padded
    // with +infinity.
    static constexpr std::uint32_t kMaxPoints = 8;
    Value pointList(Value x, std::uint32_t n, const double* xs, const double* x0, const double* m,
                    const double* slope);
    // The program falls back unless a is finite.
    void requireFinite(Value a);
    // The last step: the result and whether the low bit of fired is set.
    void finish(Value result, Value fired);
    // Or: results stored at result[slot], then the last step, Fired.
    void store(Value v, std::uint32_t slot);
    void finishStored();

    std::size_t size() const { return nodes_.size(); }
    // Whether v is a constant neither infinite nor NaN.
    bool finiteConstant(Value v) const;

  private:
    enum class Op : std::uint8_t {
        Input,
        Constant,
        Add,
        Sub,
        Mul,
        Div,
        Min,
        Max,
        Sqrt,
        Less,
        LessEqual,
        Equal,
        NotEqual,
        And,
        AndNot,
        Or,
        Xor,
        Call,
        CallWith,
        CallTwo,
        PointList,
        RequireFinite,
        Store,
        Finish,
    };
    struct Node {
        Op op;
        Value a = 0, b = 0;
        std::uint32_t imm = 0;  // Input: index; Constant: place in data; PointList: its table, n
        std::uint32_t count = 0;
        const void* fn = nullptr;
        const void* context = nullptr;
    };
    Value node(Op op, Value a = 0, Value b = 0);
    bool isOne(Value v) const;
    std::uint32_t data(double v);

    std::vector<Node> nodes_;
    std::vector<double> data_;                                    // constants and tables
    std::unordered_map<std::uint64_t, std::uint32_t> constants_;  // by bits, their place in data_
    friend class Compiler;
    friend class Code;
};

class Code {
  public:
    enum Outcome : int { NotFired = 0, Fired = 1, FallBack = 2 };
    // Nothing when this machine cannot run generated code or p is too large.
    static std::unique_ptr<Code> compile(const Program& p);
    ~Code();
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    // The code as a function of the inputs, writing the result; an Outcome.
    using Entry = int (*)(const double* inputs, double* result);
    Entry entry() const { return entry_; }
    int run(const double* inputs, double& result) const { return entry_(inputs, &result); }

  private:
    Code(void* memory, std::size_t size, Entry start)
        : memory_(memory), size_(size), entry_(start) {}
    void* memory_;
    std::size_t size_;
    Entry entry_;
};

}  // namespace ftr::native
