#include "formula.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "shapes.h"

namespace ftr {
namespace {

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
    // One-argument functions follow, then two-argument ones.
    FirstUnary,
};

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

const UnaryFunction kUnary[] = {
    {"sin", [](double x) { return std::sin(x); }},
    {"cos", [](double x) { return std::cos(x); }},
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

struct Failure {
    Formula::Error error;
};

}  // namespace

// Recursive descent over the text, lowest precedence first:
// or, and, comparisons, + -, * / %, unary - ~ + !, ^ (right to left), atoms.
class FormulaReader {
  public:
    FormulaReader(std::string_view text, std::span<const std::string> names, Formula& out)
        : s_(text), names_(names), out_(out) {}

    void run() {
        orExpr(0);
        skip();
        if (pos_ < s_.size()) fail("an operator or the end of the formula");
    }

  private:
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

    void emit(std::uint8_t code, std::uint32_t index = 0) { out_.code_.push_back({code, index}); }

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
    void comparison(int depth) {
        sum(depth);
        for (;;) {
            std::uint8_t code;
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
        if (depth >= Formula::kMaxNesting) fail("a formula nested less deeply");
        if (accept("-") || accept("~")) {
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
            arguments(depth, 1);
            return emit(std::uint8_t(FirstUnary + i));
        }
        for (std::size_t i = 0; i < std::size(kBinary); ++i) {
            if (word != kBinary[i].name) continue;
            arguments(depth, 2);
            return emit(std::uint8_t(FirstUnary + kUnaryCount + i));
        }
        pos_ = start;
        fail("an input variable, a constant (pi, e) or a function");
    }
    void arguments(int depth, int n) {
        if (!accept("(")) fail("'('");
        for (int i = 0; i < n; ++i) {
            if (i > 0 && !accept(",")) fail("','");
            orExpr(depth + 1);
        }
        if (!accept(")")) fail("')'");
    }
    void constant(double v) {
        emit(Number, std::uint32_t(out_.constants_.size()));
        out_.constants_.push_back(v);
    }

    std::string_view s_;
    std::span<const std::string> names_;
    Formula& out_;
    std::size_t pos_ = 0;
};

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
    std::size_t depth = 0;
    for (const Op& op : out.code_) {
        if (op.code == Number || op.code == Variable) {
            out.depth_ = std::max(out.depth_, ++depth);
        } else if (op.code >= FirstUnary + kUnaryCount ||
                   (op.code >= Add && op.code <= LogicalOr)) {
            --depth;
        }
    }
    return true;
}

double Formula::eval(std::span<const double> values) const {
    constexpr std::size_t kSmall = 32;
    double small[kSmall];
    std::vector<double> large;
    double* st = small;
    if (depth_ > kSmall) {
        large.resize(depth_);
        st = large.data();
    }
    std::size_t top = 0;
    for (const Op& op : code_) {
        switch (op.code) {
            case Number:
                st[top++] = constants_[op.index];
                continue;
            case Variable:
                st[top++] = op.index < values.size() ? values[op.index] : 0.0;
                continue;
            case Neg:
                st[top - 1] = -st[top - 1];
                continue;
            case LogicalNot:
                st[top - 1] = st[top - 1] == 0.0 ? 1.0 : 0.0;
                continue;
            default:
                break;
        }
        if (op.code >= FirstUnary && op.code < FirstUnary + kUnaryCount) {
            st[top - 1] = kUnary[op.code - FirstUnary].f(st[top - 1]);
            continue;
        }
        const double b = st[--top], a = st[top - 1];
        double& r = st[top - 1];
        switch (op.code) {
            case Add:
                r = a + b;
                break;
            case Sub:
                r = a - b;
                break;
            case Mul:
                r = a * b;
                break;
            case Div:
                r = a / b;
                break;
            case Mod:
                r = std::fmod(a, b);
                break;
            case Pow:
                r = std::pow(a, b);
                break;
            case Less:
                r = a < b;
                break;
            case Greater:
                r = a > b;
                break;
            case LessEq:
                r = a <= b;
                break;
            case GreaterEq:
                r = a >= b;
                break;
            case Equal:
                r = a == b;
                break;
            case NotEqual:
                r = a != b;
                break;
            case LogicalAnd:
                r = (a != 0.0 && b != 0.0);
                break;
            case LogicalOr:
                r = (a != 0.0 || b != 0.0);
                break;
            default:
                r = kBinary[op.code - FirstUnary - kUnaryCount].f(a, b);
                break;
        }
    }
    return top > 0 ? st[0] : 0.0;
}

}  // namespace ftr
