/*
 * Turns the text of an arithmetic and logical formula into a flat list of stack operations and
 * computes its value from the variables' values. FormulaReader parses the text and emits postfix
 * code, so both operands always stand before their operator. compile() then has optimise() fold
 * constants and attach simple right operands to their operations, and measures how deep the stack
 * grows. run() interprets the resulting list, while lower() walks the same list to build
 * operations of a native program instead. The reader, the folding and the interpreter share the
 * numbering of Code and the two function tables, so these must change together.
 */
#include "formula.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numbers>

#include "native.h"
#include "shapes.h"

namespace ftr {
namespace {

// The order is relied upon: Add to LogicalOr must stay contiguous because isBinary() and compile()
// test that range. A function is coded as FirstUnary plus its row in kUnary, or plus kUnaryCount
// and its row in kBinary. Those open-ended codes live only between the reader and optimise(),
// which replaces them with the Call forms or a constant.
enum Code : std::uint8_t {
    Number,
    Variable,
    Neg,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    Less,
    Greater,
    LessEq,
    GreaterEq,
    Equal,
    NotEqual,
    LogicalAnd,
    LogicalOr,
    LogicalNot,
    // Compiled forms of the functions below: sin and cos called directly,
    // the others through a pointer.
    CallSine,
    CallCosine,
    CallUnary,
    CallBinary,
    // One-argument functions follow, then two-argument ones.
    FirstUnary,
};

// Where a binary operation finds its right operand.
enum Operand : std::uint8_t { OnStack, InConstant, InVariable };

// sin and cos of x reduced by a multiple k of pi/2 (returned in quadrant):
// pi/2 is taken in three parts whose leading two multiply by k exactly for
// |k| < 2^20, then Taylor series to the 17th and 16th power on [-pi/4, pi/4]
// hold the result to a few units in the last place.
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kHalfPi1 = 0x1.921fb54400000p+0, kHalfPi2 = 0x1.0b4611a600000p-34,
                 kHalfPi3 = 0x1.3198a2e037073p-69;
// Below 2^19 the multiple k stays under about 333,773, well within the 2^20 that the split of pi/2
// allows.
constexpr double kReducible = 0x1p19;

// For x = 2, x * 2/pi is about 1.273, so k = 1 and the remainder is 2 - pi/2, about 0.429; sin 2
// is then cos 0.429, about 0.909.
inline double reduce(double x, long& quadrant) {
    // At this magnitude neighbouring doubles are 1 apart, so the sum drops the fraction and the
    // subtraction leaves the nearest integer. Arithmetic that reorders or cancels the two steps
    // would lose the rounding.
    constexpr double kRound = 0x1.8p52;  // adding it rounds to an integer
    const double k = (x * kTwoOverPi + kRound) - kRound;
    quadrant = long(k);
    // The largest part goes first, while its product with k is exact, so the cancellation against
    // x loses nothing; the smaller parts then correct the remainder. Grouping the three products
    // together would throw that precision away.
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

// The series of sin r / r and of cos r in powers of z = r^2, to r^17 and
// r^16: row 0 the sine's coefficients after its leading 1, row 1 the
// cosine's.
constexpr double kSeries[2][8] = {
    {-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0, 1.0 / 6227020800.0,
     -1.0 / 1307674368000.0, 1.0 / 355687428096000.0},
    {-1.0 / 2.0, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0,
     -1.0 / 87178291200.0, 1.0 / 20922789888000.0},
};

// Summed by Estrin's scheme: pairs of terms combine with z^2 and z^4 so that
// few steps wait on each other.
inline double estrin8(const double (&c)[8], double z) {
    // The result is c[0] + c[1] z + ... + c[7] z^7. The two halves are independent until the last
    // addition.
    const double z2 = z * z, z4 = z2 * z2;
    return (c[0] + c[1] * z) + z2 * (c[2] + c[3] * z) +
           z4 * ((c[4] + c[5] * z) + z2 * (c[6] + c[7] * z));
}

// The quadrant picks the series (sin r = r + r z S(z), cos r = 1 + z C(z))
// and its sign from tables rather than by branches, which random arguments
// would mispredict; one series is summed.
inline double quadrantValue(double r, long quadrant) {
    // An odd quadrant swaps sine for cosine. Masking also holds for negative quadrants: -1 has
    // both low bits set, giving -cos r, which is sin(r - pi/2).
    const std::size_t odd = std::size_t(quadrant) & 1;
    const double scale[2] = {r, 1.0};
    const double m = scale[odd], z = r * r;
    // One expression serves both series: m is r for the sine, giving r + r z S(z), and 1 for the
    // cosine, giving 1 + z C(z).
    const double v = m + m * z * estrin8(kSeries[odd], z);
    // Bit 1 of the quadrant moves to bit 63, the sign bit of a double, so quadrants 2 and 3 negate
    // the value by the exclusive or.
    const std::uint64_t sign = std::uint64_t(quadrant & 2) << 62;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) ^ sign);
}

double sine(double x) {
    // Written as a negated comparison so that NaN, for which every comparison is false, goes to
    // the library along with infinities and large arguments. reduce() could not convert their
    // quotient to a long.
    if (!(std::abs(x) < kReducible)) return std::sin(x);
    if (x == 0.0) return x;  // keeps the sign of zero
    long q = 0;
    const double r = reduce(x, q);
    return quadrantValue(r, q);
}

double cosine(double x) {
    if (!(std::abs(x) < kReducible)) return std::cos(x);
    long q = 0;
    const double r = reduce(x, q);
    // cos x = sin(x + pi/2), hence one quadrant further on. For x = 0 this selects the cosine
    // series at r = 0 and gives exactly 1.
    return quadrantValue(r, q + 1);
}

using Unary = double (*)(double);
using Binary = double (*)(double, double);

struct UnaryFunction {
    const char* name;
    Unary f;
};
struct BinaryFunction {
    const char* name;
    Binary f;
};

// A row's position is its operation code less FirstUnary, and kUnaryCount shifts the codes of
// kBinary, so rows may be added as long as the highest code fits in a std::uint8_t. Names are
// matched exactly, case included. The sin and cos rows must keep pointing at sine and cosine,
// since optimise() recognises them by address.
const UnaryFunction kUnary[] = {
    {"sin", sine},
    {"cos", cosine},
    {"tan", [](double x) { return std::tan(x); }},
    {"asin", [](double x) { return std::asin(x); }},
    {"acos", [](double x) { return std::acos(x); }},
    {"atan", [](double x) { return std::atan(x); }},
    {"sinh", [](double x) { return std::sinh(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
    {"asinh", [](double x) { return std::asinh(x); }},
    {"acosh", [](double x) { return std::acosh(x); }},
    {"atanh", [](double x) { return std::atanh(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"expm1", [](double x) { return std::expm1(x); }},
    {"log", [](double x) { return std::log(x); }},
    {"log10", [](double x) { return std::log10(x); }},
    {"log1p", [](double x) { return std::log1p(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"cbrt", [](double x) { return std::cbrt(x); }},
    {"abs", [](double x) { return std::abs(x); }},
    {"fabs", [](double x) { return std::abs(x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"floor", [](double x) { return std::floor(x); }},
    {"round", [](double x) { return std::round(x); }},
};
// Arguments arrive in the order written. For min and max that matters with NaN: the first argument
// is returned when the comparison is false, so min(1, NaN) is 1 but min(NaN, 1) is NaN.
const BinaryFunction kBinary[] = {
    {"pow", [](double x, double y) { return std::pow(x, y); }},
    {"atan2", [](double x, double y) { return std::atan2(x, y); }},
    {"fmod", [](double x, double y) { return std::fmod(x, y); }},
    {"min", [](double x, double y) { return std::min(x, y); }},
    {"max", [](double x, double y) { return std::max(x, y); }},
};
constexpr std::size_t kUnaryCount = std::size(kUnary);

bool alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Thrown by FormulaReader::fail() to leave the recursion at once from any depth, and caught in
// compile().
struct Failure {
    Formula::Error error;
};

}  // namespace

// Recursive descent over the text, lowest precedence first:
// or, and, comparisons, + -, * / %, unary - ~ + !, ^ (right to left), atoms.
class FormulaReader {
  public:
    // Keeps views and a reference, no copies: the text, the names and the formula must outlive the
    // reader. Code and constants are appended to out.
    FormulaReader(std::string_view text, std::span<const std::string> names, Formula& out)
        : s_(text), names_(names), out_(out) {}

    void run() {
        orExpr(0);
        skip();
        // A complete expression may be followed only by blanks. In `a b` the parser stops after a
        // and the error points at b.
        if (pos_ < s_.size()) fail("an operator or the end of the formula");
    }

  private:
    // Reports the position held in pos_ at the time of the call, so callers set or leave pos_ at
    // the offending character first.
    [[noreturn]] void fail(const char* expected) const {
        Failure f;
        f.error.offset = pos_;
        f.error.expected = expected;
        f.error.found = pos_ < s_.size() ? "'" + std::string(s_.substr(pos_, 1)) + "'"
                                         : "the end of the formula";
        throw f;
    }

    void skip() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }

    // Consumes op only on a match, but skips blanks either way, so a later failure points at the
    // next visible character. Since it matches prefixes, longer operators must be tried before
    // shorter ones.
    bool accept(std::string_view op) {
        skip();
        if (s_.substr(pos_, op.size()) != op) return false;
        // Words end where a name would; `and` is not the start of `andrew`.
        if (alpha(op[0]) && pos_ + op.size() < s_.size() &&
            (alpha(s_[pos_ + op.size()]) || digit(s_[pos_ + op.size()])))
            return false;
        pos_ += op.size();
        return true;
    }

    // The index means a constant's slot for Number and a variable's position for Variable; other
    // codes from the reader leave it 0.
    void emit(std::uint8_t code, std::uint32_t index = 0) {
        Formula::Op op{code};
        op.index = index;
        out_.code_.push_back(op);
    }

    // Both sides are always evaluated, with no short circuit: `a or b` becomes a, b, LogicalOr.
    // Repeated operators group from the left, as in the other loops below.
    void orExpr(int depth) {
        andExpr(depth);
        while (accept("or") || accept("||")) {
            andExpr(depth);
            emit(LogicalOr);
        }
    }
    void andExpr(int depth) {
        comparison(depth);
        while (accept("and") || accept("&&")) {
            comparison(depth);
            emit(LogicalAnd);
        }
    }
    // Comparisons all share one level and chain from the left on their 0 or 1 results: 3 > 2 > 1
    // is (3 > 2) > 1, that is 1 > 1, which gives 0.
    void comparison(int depth) {
        sum(depth);
        for (;;) {
            std::uint8_t code;
            // The two-character forms come first; otherwise `<=` would be taken as `<` and the
            // operand would start at `=`.
            if (accept("<="))
                code = LessEq;
            else if (accept(">="))
                code = GreaterEq;
            else if (accept("=="))
                code = Equal;
            else if (accept("!="))
                code = NotEqual;
            else if (accept("<"))
                code = Less;
            else if (accept(">"))
                code = Greater;
            else
                return;
            sum(depth);
            emit(code);
        }
    }
    // Emitting as soon as the right side is read makes a - b - c come out as a, b, Sub, c, Sub,
    // which is (a - b) - c.
    void sum(int depth) {
        product(depth);
        for (;;) {
            if (accept("+")) {
                product(depth);
                emit(Add);
            } else if (accept("-")) {
                product(depth);
                emit(Sub);
            } else {
                return;
            }
        }
    }
    void product(int depth) {
        unary(depth);
        for (;;) {
            std::uint8_t code;
            if (accept("*"))
                code = Mul;
            else if (accept("/"))
                code = Div;
            else if (accept("%"))
                code = Mod;
            else
                return;
            unary(depth);
            emit(code);
        }
    }
    void unary(int depth) {
        // Every recursive path, through parentheses, arguments, prefix signs or exponents, comes
        // back here with a greater depth, so this single test bounds the recursion. Long flat
        // chains such as a + b + c do not deepen it.
        if (depth >= Formula::kMaxNesting) fail("a formula nested less deeply");
        if (accept("-") || accept("~")) {
            // The operand includes any power, so -2^2 is -(2^2) = -4, while -a * b negates a
            // before the product.
            unary(depth + 1);
            emit(Neg);
        } else if (accept("+")) {
            unary(depth + 1);
        } else if (accept("!")) {
            unary(depth + 1);
            emit(LogicalNot);
        } else {
            power(depth);
        }
    }
    void power(int depth) {
        atom(depth);
        if (accept("^")) {
            // Going through unary() also lets the exponent carry a sign, as in 2^-1.
            unary(depth + 1);  // right to left: 2^3^2 is 2^9
            emit(Pow);
        }
    }
    void atom(int depth) {
        skip();
        if (pos_ >= s_.size()) fail("a number, name or '('");
        const char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            orExpr(depth + 1);
            if (!accept(")")) fail("')'");
            return;
        }
        if (digit(c) || c == '.') {
            double v = 0.0;
            // Reads a decimal point whatever the locale. A lone `.` does not parse and 1e999 is
            // out of range; both fail with pos_ still at the start of the number, because it
            // advances only after success.
            const auto r = std::from_chars(s_.data() + pos_, s_.data() + s_.size(), v);
            if (r.ec != std::errc() || !std::isfinite(v)) fail("a number");
            constant(v);
            pos_ = std::size_t(r.ptr - s_.data());
            return;
        }
        if (!alpha(c)) fail("a number, name or '('");
        const std::size_t start = pos_;
        while (pos_ < s_.size() && (alpha(s_[pos_]) || digit(s_[pos_]))) ++pos_;
        const std::string_view word = s_.substr(start, pos_ - start);
        // Variables are searched before the constants and functions, so an input named e or min
        // hides the built-in one. With several matching names the first wins.
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (iequals(names_[i], word)) {
                emit(Variable, std::uint32_t(i));
                return;
            }
        }
        if (word == "pi") return constant(std::numbers::pi);
        if (word == "e") return constant(std::numbers::e);
        for (std::size_t i = 0; i < std::size(kUnary); ++i) {
            if (word != kUnary[i].name) continue;
            // The arguments' code must precede the function's code, as the operation takes its
            // values from the stack.
            arguments(depth, 1);
            return emit(std::uint8_t(FirstUnary + i));
        }
        for (std::size_t i = 0; i < std::size(kBinary); ++i) {
            if (word != kBinary[i].name) continue;
            arguments(depth, 2);
            return emit(std::uint8_t(FirstUnary + kUnaryCount + i));
        }
        // Goes back to the start of the word so that the error marks the unknown name rather than
        // what follows it.
        pos_ = start;
        fail("an input variable, a constant (pi, e) or a function");
    }
    // Requires exactly n arguments, each a full expression leaving one value: pow(2) fails for
    // want of a comma, and sin(1, 2) fails at the comma where ')' is expected.
    void arguments(int depth, int n) {
        if (!accept("(")) fail("'('");
        for (int i = 0; i < n; ++i) {
            if (i > 0 && !accept(",")) fail("','");
            orExpr(depth + 1);
        }
        if (!accept(")")) fail("')'");
    }
    void constant(double v) {
        // The index is taken before the push, so it names the slot about to be filled. Equal
        // constants are not merged.
        emit(Number, std::uint32_t(out_.constants_.size()));
        out_.constants_.push_back(v);
    }

    std::string_view s_;
    std::span<const std::string> names_;
    Formula& out_;
    std::size_t pos_ = 0;
};

// Replaces whatever out held. On false, error is filled in and out may contain code emitted before
// the failure, so it is to be evaluated only after a true return.
bool Formula::compile(std::string_view text, std::span<const std::string> variables, Formula& out,
                      Error& error) {
    out = Formula();
    if (text.size() > kMaxLength) {
        error = {kMaxLength, "a formula of at most 4096 characters", "a longer one"};
        return false;
    }
    try {
        FormulaReader(text, variables, out).run();
    } catch (Failure& f) {
        error = std::move(f.error);
        return false;
    }
    // Must come before the depth count, since attaching operands to operations lowers the stack
    // needed.
    out.optimise();
    // A push adds one value and a binary operation on the stack removes one; unary operations and
    // attached operands leave the height alone. For a*2 + b*3 the heights run 1, 1, 2, 2, 1, so
    // depth_ is 2.
    std::size_t depth = 0;
    for (const Op& op : out.code_) {
        if (op.code == Number || op.code == Variable)
            out.depth_ = std::max(out.depth_, ++depth);
        else if (op.operand == OnStack &&
                 (op.code == CallBinary || (op.code >= Add && op.code <= LogicalOr)))
            --depth;
    }
    return true;
}

namespace {

// Meant for the reader's codes. CallBinary lies outside both ranges, so this does not apply to
// optimised code.
bool isBinary(std::uint8_t code) {
    return (code >= Add && code <= LogicalOr) || code >= FirstUnary + kUnaryCount;
}

// Used for folding and by run(), so a folded operation gives the same value as an evaluated one.
// Comparisons and logic yield 1 or 0, and NaN counts as true because it differs from 0. Functions
// do not come here: callers use their pointer.
double binaryValue(std::uint8_t code, double a, double b) {
    switch (code) {
        case Add:
            return a + b;
        case Sub:
            return a - b;
        case Mul:
            return a * b;
        case Div:
            return a / b;
        case Mod:
            return std::fmod(a, b);
        case Pow:
            return std::pow(a, b);
        case Less:
            return a < b;
        case Greater:
            return a > b;
        case LessEq:
            return a <= b;
        case GreaterEq:
            return a >= b;
        case Equal:
            return a == b;
        case NotEqual:
            return a != b;
        case LogicalAnd:
            return a != 0.0 && b != 0.0;
        case LogicalOr:
            return a != 0.0 || b != 0.0;
        default:
            return 0.0;
    }
}

// Serves folding only. Other than Neg and LogicalNot, the code must be FirstUnary plus a row of
// kUnary.
double unaryValue(std::uint8_t code, double a) {
    switch (code) {
        case Neg:
            return -a;
        case LogicalNot:
            return a == 0.0 ? 1.0 : 0.0;
        default:
            return kUnary[code - FirstUnary].f(a);
    }
}

}  // namespace

// Replays the postfix code on a stack that describes values instead of computing them, rewriting
// the code as it goes. For 2*3 + x, the product becomes the constant 6 and the addition takes x
// directly, leaving two operations for five. Folding needs both operands constant, so 1 + 2 + x
// shrinks but x + 1 + 2, grouped as (x + 1) + 2, keeps both additions.
void Formula::optimise() {
    struct Value {
        bool constant;
        double value;
        std::size_t start;  // where its code begins in the output
    };
    std::vector<Value> stack;
    std::vector<Op> out;
    // Folded results go in new slots, so indices already written stay valid; the slots of the
    // original operands remain in constants_.
    const auto number = [&](double v) {
        Op op{Number};
        op.index = std::uint32_t(constants_.size());
        constants_.push_back(v);
        return op;
    };
    for (const Op& op : code_) {
        if (op.code == Number || op.code == Variable) {
            stack.push_back(
                {op.code == Number, op.code == Number ? constants_[op.index] : 0.0, out.size()});
            out.push_back(op);
            continue;
        }
        if (!isBinary(op.code)) {
            Value& a = stack.back();
            if (a.constant) {
                a.value = unaryValue(op.code, a.value);
                // An operand's code is contiguous and ends the output, so cutting back to its
                // start removes exactly that operand.
                out.resize(a.start);
                out.push_back(number(a.value));
            } else if (op.code >= FirstUnary) {
                const Unary f = kUnary[op.code - FirstUnary].f;
                // Comparing addresses finds sin and cos without depending on their rows in the
                // table.
                Op call{f == sine     ? std::uint8_t(CallSine)
                        : f == cosine ? std::uint8_t(CallCosine)
                                      : std::uint8_t(CallUnary)};
                // Set for sine and cosine too: run() calls those directly, but lower() passes this
                // pointer on.
                call.unary = f;
                out.push_back(call);
            } else {
                out.push_back(op);
            }
            continue;
        }
        // The right operand is on top. It is copied before the pop, while the left one is edited
        // in place and becomes the result, keeping its start.
        const Value b = stack.back();
        stack.pop_back();
        Value& a = stack.back();
        const bool function = op.code >= FirstUnary + kUnaryCount;
        const Binary f = function ? kBinary[op.code - FirstUnary - kUnaryCount].f : nullptr;
        if (a.constant && b.constant) {
            a.value = function ? f(a.value, b.value) : binaryValue(op.code, a.value, b.value);
            out.resize(a.start);
            out.push_back(number(a.value));
            continue;
        }
        Op next{function ? std::uint8_t(CallBinary) : op.code};
        next.binary = f;
        // Only a Number or Variable produces a value in a single operation, so length one
        // identifies a plain push. Dropping it leaves the left operand on top at run time: x - 1
        // becomes x, then Sub with a constant.
        if (out.size() == b.start + 1) {  // the right operand is one push: take it directly
            next.operand = out.back().code == Number ? InConstant : InVariable;
            next.index = out.back().index;
            out.pop_back();
        }
        // The left side may have been constant, as in (1 - x) + 2. Left marked so, the next
        // addition would fold the stale 1 with 2 and lose x.
        a.constant = false;
        out.push_back(next);
    }
    code_ = std::move(out);
}

// True only for short code with a shallow stack and no pow, fmod or call through a pointer. Sine
// and cosine are allowed, having operations of their own.
bool Formula::quick() const {
    if (code_.size() > kQuickLength || depth_ > kSmallStack) return false;
    return std::none_of(code_.begin(), code_.end(), [](const Op& op) {
        return op.code == CallUnary || op.code == CallBinary || op.code == Pow || op.code == Mod;
    });
}

namespace {

// One case label per operation and place of its right operand, so that the
// common arithmetic takes a single dispatch.
constexpr unsigned dispatch(std::uint8_t code, Operand operand = OnStack) {
    // Operand has three values, so multiplying by 3 gives every pair its own number: Add with
    // InVariable is 3 * 3 + 2 = 11, and Sub on the stack is 12.
    return code * 3u + operand;
}

}  // namespace

// Allocates the stack on the heap for each call; depth_ slots are what run() can fill at most.
double Formula::evalDeep(std::span<const double> values) const {
    std::vector<double> stack(depth_);
    return run(values, stack.data());
}

double Formula::run(std::span<const double> values, double* st) const {
    // The top of the stack stays in top, the values under it in st: most
    // operations then read and write no memory on the way to the result.
    const auto variable = [&](std::uint32_t i) { return i < values.size() ? values[i] : 0.0; };
    // Constants are indexed without a check, as the indices come from compile(); a variable beyond
    // the given values reads as 0.
    const double* constants = constants_.data();
    double top = 0.0;
    std::size_t under = 0;  // values in st
    for (const Op& op : code_) {
        switch (dispatch(op.code, Operand(op.operand))) {
            case dispatch(Number):
                // The first push stores the initial 0 in st[0], so under equals the number of
                // values including top, and st needs depth_ slots. For (a + 1) * (b - 2) with a =
                // 3 and b = 5, st[1] receives 4, top becomes 3, and the product is 12.
                st[under++] = top;
                top = constants[op.index];
                continue;
            case dispatch(Variable):
                st[under++] = top;
                top = variable(op.index);
                continue;
            case dispatch(Neg):
                top = -top;
                continue;
            case dispatch(LogicalNot):
                top = top == 0.0 ? 1.0 : 0.0;
                continue;
            case dispatch(CallSine):
                top = sine(top);
                continue;
            case dispatch(CallCosine):
                top = cosine(top);
                continue;
            case dispatch(CallUnary):
                top = op.unary(top);
                continue;
            case dispatch(Add, InConstant):
                top += constants[op.index];
                continue;
            case dispatch(Add, InVariable):
                top += variable(op.index);
                continue;
            case dispatch(Sub, InConstant):
                top -= constants[op.index];
                continue;
            case dispatch(Sub, InVariable):
                top -= variable(op.index);
                continue;
            case dispatch(Mul, InConstant):
                top *= constants[op.index];
                continue;
            case dispatch(Mul, InVariable):
                top *= variable(op.index);
                continue;
            case dispatch(Div, InConstant):
                top /= constants[op.index];
                continue;
            case dispatch(Div, InVariable):
                top /= variable(op.index);
                continue;
            case dispatch(Add):
                // The left operand was pushed earlier and so lies in st, while top holds the right
                // one; the order matters for Sub and Div.
                top = st[--under] + top;
                continue;
            case dispatch(Sub):
                top = st[--under] - top;
                continue;
            case dispatch(Mul):
                top = st[--under] * top;
                continue;
            case dispatch(Div):
                top = st[--under] / top;
                continue;
            default:
                break;
        }
        // The rarer operations, with the left operand in place of the top.
        double left = top, right;
        // An attached operand leaves under unchanged, since its left side is already in top.
        if (op.operand == OnStack) {
            right = top;
            left = st[--under];
        } else {
            right = op.operand == InConstant ? constants[op.index] : variable(op.index);
        }
        top = op.code == CallBinary ? op.binary(left, right) : binaryValue(op.code, left, right);
    }
    // A whole formula ends with under at 1; only empty code leaves 0, and its value is then 0.
    return under > 0 ? top : 0.0;
}

// Emits into p the operations that run() would perform, and sets out to the value holding the
// result. It expects code from a successful compile(). On false, out is untouched, though p may
// already have gained operations.
bool Formula::lower(native::Program& p, std::span<const native::Value> variables,
                    native::Value& out) const {
    // The same stack as run(), of program values.
    using native::Value;
    const Value zero = p.constant(0.0);
    const auto variable = [&](std::uint32_t i) {
        return i < variables.size() ? variables[i] : zero;
    };
    // A comparison gives a mask of bits; and-ing it with the bits of 1.0 turns a full mask into
    // 1.0 and an empty one into 0.0, matching run().
    const auto truth = [&](Value mask) { return p.bitAnd(mask, p.constant(1.0)); };
    std::vector<Value> under;
    Value top = zero;
    for (const Op& op : code_) {
        switch (op.code) {
            case Number:
                under.push_back(top);
                top = p.constant(constants_[op.index]);
                continue;
            case Variable:
                under.push_back(top);
                top = variable(op.index);
                continue;
            case Neg:
                // -0.0 has only the sign bit set, so this flips the sign even of zero, which
                // subtracting from 0 would not do.
                top = p.bitXor(top, p.constant(-0.0));
                continue;
            case LogicalNot:
                top = truth(p.equal(top, zero));
                continue;
            case CallSine:
            case CallCosine:
            case CallUnary:
                top = p.call(op.unary, top);
                continue;
            default:
                break;
        }
        Value left = top, right;
        if (op.operand == OnStack) {
            if (under.empty()) return false;
            right = top;
            left = under.back();
            under.pop_back();
        } else {
            right =
                op.operand == InConstant ? p.constant(constants_[op.index]) : variable(op.index);
        }
        switch (op.code) {
            case Add:
                top = p.add(left, right);
                break;
            case Sub:
                top = p.sub(left, right);
                break;
            case Mul:
                top = p.mul(left, right);
                break;
            case Div:
                top = p.div(left, right);
                break;
            case Less:
                top = truth(p.less(left, right));
                break;
            case Greater:
                // Greater is less with its operands exchanged, and GreaterEq below does the same
                // with lessEqual.
                top = truth(p.less(right, left));
                break;
            case LessEq:
                top = truth(p.lessEqual(left, right));
                break;
            case GreaterEq:
                top = truth(p.lessEqual(right, left));
                break;
            case Equal:
                top = truth(p.equal(left, right));
                break;
            case NotEqual:
                top = truth(p.notEqual(left, right));
                break;
            case LogicalAnd:
                // Each side is tested against zero first, because and-ing the bits of the numbers
                // themselves would not tell whether both are nonzero. The masks are combined
                // before the single conversion to 1 or 0.
                top = truth(p.bitAnd(p.notEqual(left, zero), p.notEqual(right, zero)));
                break;
            case LogicalOr:
                top = truth(p.bitOr(p.notEqual(left, zero), p.notEqual(right, zero)));
                break;
            case Mod:
                // Mod and Pow carry no pointer of their own, so one is supplied here, to the same
                // library functions that binaryValue() uses.
                top = p.call([](double x, double y) { return std::fmod(x, y); }, left, right);
                break;
            case Pow:
                top = p.call([](double x, double y) { return std::pow(x, y); }, left, right);
                break;
            case CallBinary:
                top = p.call(op.binary, left, right);
                break;
            default:
                return false;
        }
    }
    // Empty code yields zero, as in run().
    out = under.empty() ? zero : top;
    return true;
}

}  // namespace ftr
