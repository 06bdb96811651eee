// Outputs run as generated machine code against the interpreter: the same
// bits for every value, fired flag and fall-back case, on rule bases that use
// each step the code generator has a form for, and on some it leaves alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rule_file.h"

namespace {

using ftrtest::RuleBase;

// A Discrete term lists pairs of abscissa and degree: `steps` at 2.5 lies between (2, 0.2) and (3,
// 0.7) and gives 0.45. Both range lines must keep their exact spelling and indent, because
// locked() finds them by text.
const std::string kInputs = R"(Engine: e
InputVariable: a
  enabled: true
  range: 0.000 10.000
  term: low Ramp 8 0
  term: mid Triangle 1 5 9
  term: high Ramp 3 10 0.9
  term: flat Trapezoid 2 4 6 8 0.75
  term: block Rectangle 3 7
  term: steps Discrete 0 0 1 0.2 2 0.2 3 0.7 5 0.7 6 1 8 0.4 9 0
  term: wide Discrete 0 0 1 1 2 0 3 1 4 0 5 1 6 0 7 1 8 0
  term: bell Bell 5 2 3
InputVariable: b
  enabled: true
  range: 0.000 10.000
  term: low ZShape 1 7
  term: high SShape 3 9 0.8
  term: g Gaussian 6 1.5 0.7
  term: sig Sigmoid 5 1.5
  term: cc Concave 3 6
  term: pulse Spike 5 4 0.9
  term: on Binary 4 10
)";

// `options` is pasted in as whole lines, so each must be indented and end in a newline; an empty
// string adds nothing. The term names c1, c2, l1, l2, f1 and f2 are the ones block() concludes
// with, so renaming one here means renaming it there and in mamdani().
std::string output(const std::string& name, const std::string& defuzzifier,
                   const std::string& options) {
    return "OutputVariable: " + name + "\n  enabled: true\n  range: -100.000 100.000\n" + options +
           "  aggregation: none\n  defuzzifier: " + defuzzifier + " TakagiSugeno\n" +
           "  term: c1 Constant 2.5\n  term: c2 Constant -1\n  term: l1 Linear 0.5 -1.25 3\n"
           "  term: l2 Linear 2 0.75\n  term: f1 Function a*sin(b)+2\n"
           "  term: f2 Function -(a - b) / (1 + b*b) + cos(a) * (a > 5) - (b <= 2) + (a == 3)"
           " + (a != 4) * 2 + !(a) + (a < b and b > 1) + (a >= 9 or b < 0.5)\n";
}

// A Mamdani output with the Takagi-Sugeno terms' names, so that block() serves both.
std::string mamdani(const std::string& name, const std::string& aggregation,
                    const std::string& defuzzifier) {
    // This range line has the same text as those of the inputs, so locked() would match it too.
    // Apply locked() to the inputs before appending an output, as cases() does.
    return "OutputVariable: " + name + "\n  enabled: true\n  range: 0.000 10.000\n" +
           "  aggregation: " + aggregation + "\n  defuzzifier: " + defuzzifier +
           "\n  default: nan\n  term: c1 Triangle 0 2 5\n  term: c2 Trapezoid 2 4 6 8 0.8\n"
           "  term: l1 Ramp 5 10\n  term: l2 Rectangle 6 9 0.5\n"
           "  term: f1 Discrete 0 0 3 1 6 0.4 10 0\n  term: f2 Triangle 4 7 10\n";
}

// `out` must name an output declared earlier in the text. `implication` stays none for
// Takagi-Sugeno outputs and is named for Mamdani ones. The text ends after a complete rule line,
// so a caller can append further rules to the same block, as the hedged case does. The weights
// include the extremes 0 and 1e-7 beside ordinary ones.
std::string block(const std::string& conjunction, const std::string& disjunction,
                  const std::string& out, const std::string& implication = "none") {
    return "RuleBlock: r\n  enabled: true\n  conjunction: " + conjunction +
           "\n  disjunction: " + disjunction + "\n  implication: " + implication +
           "\n  activation: General\n" + "  rule: if a is low and b is low then " + out +
           " is c1\n" + "  rule: if a is low and b is high then " + out + " is l1 with 0.9\n" +
           "  rule: if a is mid then " + out + " is f1 with 0.7\n" +
           "  rule: if a is high or b is high then " + out + " is l2 with 0.95\n" +
           "  rule: if a is very high and b is not low then " + out + " is c2\n" +
           "  rule: if a is mid and b is high then " + out + " is c2 with 0.5\n" +
           "  rule: if a is somewhat flat or b is extremely g then " + out + " is f2\n" +
           "  rule: if a is seldom block and b is not sig then " + out + " is l1 with 0.25\n" +
           "  rule: if (a is steps or b is cc) and not (a is wide) then " + out + " is f2\n" +
           "  rule: if a is bell and b is pulse then " + out + " is c1 with 1e-7\n" +
           "  rule: if a is any and b is on then " + out + " is l2 with 0\n" +
           "  rule: if a is extremely wide and b is seldom low then " + out + " is c2 with 0.6\n";
}

struct Case {
    const char* name;
    std::string text;
    // A count over the whole base, not a yes or no: the case with two outputs expects 1 because
    // one of them stays interpreted.
    int compiled;  // outputs expected to run as generated code
};

// More values alive at once than there are registers: formulas (with
// calls) or Linear terms, computed before the rules and read at the end,
// and term degrees read again late.
std::string crowded(bool calls, int values = 24) {
    std::string t = "Engine: crowded\n";
    for (const char* in : {"a", "b"}) {
        t += std::string("InputVariable: ") + in + "\n  range: 0 10\n";
        // Triangles one unit apart that overlap their neighbours: at 3.25, t3 has degree 0.75, t4
        // has 0.25 and the rest have 0. Every input in the range thus gives some term a degree
        // above 0.
        for (int k = 0; k < 12; ++k)
            t += "  term: t" + std::to_string(k) + " Triangle " + std::to_string(k - 1) + " " +
                 std::to_string(k) + " " + std::to_string(k + 1) + "\n";
    }
    t += "OutputVariable: z\n  range: -1000 1000\n  default: nan\n"
         "  defuzzifier: WeightedAverage TakagiSugeno\n";
    // `values` sets how many results compete for registers. With k = 11 the term is either
    // `Function a*11 - sin(b*11)/(1+a)`, which needs a call, or `Linear 11 -0.12 2`, which needs
    // none.
    for (int k = 0; k < values; ++k)
        t += "  term: f" + std::to_string(k) +
             (calls ? " Function a*" + std::to_string(k) + " - sin(b*" + std::to_string(k) +
                          ")/(1+a)\n"
                    : " Linear " + std::to_string(k) + " -0." + std::to_string(k + 1) + " 2\n");
    t += "RuleBlock: r\n  conjunction: AlgebraicProduct\n  disjunction: Maximum\n";
    // The multipliers scatter the operands so that degrees and values are needed far from where
    // they were first used. For k = 13 and 24 values the rule reads `if a is t1 and b is t5 or a
    // is t10 then z is f23 with 0.5`. 11 shares no factor with 20, 24 or 40, so the 48 rules use
    // every value at least once; a new count should keep to that and not exceed 48.
    for (int k = 0; k < 48; ++k)
        t += "  rule: if a is t" + std::to_string(k % 12) + " and b is t" +
             std::to_string((k * 5) % 12) + " or a is t" + std::to_string((k * 7 + 3) % 12) +
             " then z is f" + std::to_string((k * 11) % values) + " with 0." +
             std::to_string(k % 9 + 1) + "\n";
    return t;
}

// The inputs held to their ranges, which set() clamps before storing.
std::string locked(std::string text) {
    const std::string range = "  range: 0.000 10.000\n";
    // The search resumes behind the matched line, at the inserted text, which does not itself
    // contain the pattern, so each range line is extended once and the loop ends. Text without a
    // match comes back unchanged.
    for (std::size_t at = text.find(range); at != std::string::npos;
         at = text.find(range, at + range.size()))
        text.insert(at + range.size(), "  lock-range: true\n");
    return text;
}

// Calling nothing, with term degrees read again after the others: some
// values go below the stack pointer, where code that calls nothing keeps them.
std::string reread() {
    constexpr int kTerms = 14;
    std::string t = "Engine: reread\nInputVariable: a\n  range: 0 14\n";
    for (int k = 0; k < kTerms; ++k)
        t += "  term: t" + std::to_string(k) + " Triangle " + std::to_string(k - 1) + " " +
             std::to_string(k) + " " + std::to_string(k + 1) + "\n";
    t += "InputVariable: b\n  range: 0 10\n  term: low Ramp 6 1\n"
         "OutputVariable: z\n  range: -10 10\n  default: nan\n"
         "  defuzzifier: WeightedSum TakagiSugeno\n  term: c0 Constant 1.5\n"
         "  term: c1 Constant -2\n  term: l Linear 0.25 1 -3\nRuleBlock: r\n";
    // The first pass uses each degree of a once, in order, with conclusions alternating between c0
    // and c1.
    for (int k = 0; k < kTerms; ++k)
        t +=
            "  rule: if a is t" + std::to_string(k) + " then z is c" + std::to_string(k % 2) + "\n";
    t += "  rule: if b is low then z is l\n";
    // The second pass needs every degree again, paired with the one five terms further on,
    // wrapping at 14: k = 10 pairs t10 with t1. Values from the first pass must therefore outlive
    // the whole of it.
    for (int k = 0; k < kTerms; ++k)
        t += "  rule: if a is t" + std::to_string(k) + " and a is not t" +
             std::to_string((k + 5) % kTerms) + " then z is l with 0.5\n";
    return t;
}

// In each case the output name given to output() or mamdani() must match the one given to block().
// The inputs a and b come first in every base, so the tests can set indexes 0 and 1 without
// asking. The last case gives w a block of its own with activation Highest 2, beside the General
// one for z, and expects a single compiled output.
std::vector<Case> cases() {
    return {
        {"inputs held to their ranges",
         locked(kInputs) + output("z", "WeightedAverage", "") + block("Minimum", "Maximum", "z"),
         1},
        {"more values than registers, with calls", crowded(true), 1},
        {"more values than registers, calling nothing", crowded(false, 20), 1},
        {"calling nothing, more values than fit below the stack pointer", crowded(false, 40), 1},
        {"calling nothing, a few values below the stack pointer", reread(), 1},
        {"calling nothing, all in registers",
         "Engine: plain\nInputVariable: a\n  range: 0 10\n  term: low Ramp 8 0\n"
         "  term: mid Triangle 1 5 9\n  term: high Trapezoid 4 7 9 10 0.8\n"
         "InputVariable: b\n  range: 0 10\n  term: low ZShape 1 7\n  term: high SShape 3 9\n"
         "OutputVariable: z\n  range: -10 10\n  default: nan\n"
         "  defuzzifier: WeightedAverage TakagiSugeno\n  term: c1 Constant 2.5\n"
         "  term: c2 Constant -1\n  term: l1 Linear 0.5 -1.25 3\n"
         "RuleBlock: r\n  conjunction: Minimum\n  disjunction: Maximum\n"
         "  rule: if a is low and b is low then z is c1\n"
         "  rule: if a is mid or b is high then z is l1 with 0.6\n"
         "  rule: if a is very high and b is not low then z is c2\n",
         1},
        {"min and max, weighted average",
         kInputs + output("z", "WeightedAverage", "") + block("Minimum", "Maximum", "z"), 1},
        {"product and algebraic sum, weighted sum",
         kInputs + output("z", "WeightedSum", "") + block("AlgebraicProduct", "AlgebraicSum", "z"),
         1},
        {"bounded norms, range and default",
         kInputs + output("z", "WeightedAverage", "  lock-range: true\n  default: 7.5\n") +
             block("BoundedDifference", "BoundedSum", "z"),
         1},
        {"last value kept",
         kInputs + output("z", "WeightedAverage", "  lock-previous: true\n  default: nan\n") +
             block("Minimum", "Maximum", "z"),
         1},
        {"Mamdani, clipped, centroid",
         kInputs + mamdani("m", "Maximum", "Centroid 100") +
             block("Minimum", "Maximum", "m", "Minimum"),
         1},
        {"Mamdani, scaled, bisector, rarer norms",
         kInputs + mamdani("m", "Maximum", "Bisector 100") +
             block("EinsteinProduct", "BoundedSum", "m", "AlgebraicProduct"),
         1},
        {"Mamdani, summed, stays interpreted",
         kInputs + mamdani("m", "AlgebraicSum", "Centroid 100") +
             block("Minimum", "Maximum", "m", "Minimum"),
         0},
        {"rarer norms, called",
         kInputs + output("z", "WeightedAverage", "") +
             block("EinsteinProduct", "HamacherSum", "z"),
         1},
        {"Einstein's sum, Hamacher's product",
         kInputs + output("z", "WeightedAverage", "") +
             block("HamacherProduct", "EinsteinSum", "z"),
         1},
        {"unbounded sum",
         kInputs + output("z", "WeightedAverage", "") + block("Minimum", "UnboundedSum", "z"), 1},
        {"drastic product, nilpotent maximum",
         kInputs + output("z", "WeightedAverage", "") +
             block("DrasticProduct", "NilpotentMaximum", "z"),
         1},
        {"drastic and nilpotent norms, called",
         kInputs + output("z", "WeightedSum", "") + block("NilpotentMinimum", "DrasticSum", "z"),
         1},
        {"hedged conclusions",
         kInputs + output("z", "WeightedAverage", "") + block("Minimum", "Maximum", "z") +
             "  rule: if a is low then z is very c1\n"
             "  rule: if b is g then z is not extremely l1 with 0.8\n"
             "  rule: if a is mid then z is somewhat seldom f1\n"
             "  rule: if a is flat and b is sig then z is any c2 with 0.3\n",
         1},
        {"two outputs, one interpreted",
         kInputs + output("z", "WeightedAverage", "") + output("w", "WeightedSum", "") +
             block("Minimum", "Maximum", "z") +
             "RuleBlock: s\n  enabled: true\n  conjunction: Minimum\n  disjunction: Maximum\n"
             "  activation: Highest 2\n  rule: if a is low or b is high then w is c1\n"
             "  rule: if a is mid then w is f2\n  rule: if b is g then w is l1\n",
         1},
    };
}

// Random states in [-1, 11], and every abscissa, cut and value that takes
// another path: NaN, infinities, signed zeros, exact points of the lists.
std::vector<std::pair<double, double>> states() {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const double specials[] = {nan, inf, -inf, 0.0, -0.0, 1e300, -1e-300, 0.5,  1.0,  2.0,
                               3.0, 4.0, 5.0,  6.0, 7.0,  8.0,   9.0,     10.0, 11.0, 3.5};
    std::vector<std::pair<double, double>> v;
    // All 20 * 20 = 400 pairs, so each special value meets ordinary ones as well as other
    // specials.
    for (double a : specials)
        for (double b : specials) v.emplace_back(a, b);
    // A fixed seed makes each run draw the same numbers, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition; the top 24 bits divided by 2^24 give a fraction below 1,
    // which is stretched to -1 up to but not including 11. The first draw is about 1.865.
    unsigned s = 7;
    const auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return -1.0 + 12.0 * double(s >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 4000; ++i) v.emplace_back(next(), next());
    return v;
}

// Plain == would take 0.0 and -0.0 as equal and NaN as different from itself. Comparing bits
// separates the zeros, while two NaNs match whatever their payload.
bool sameBits(double x, double y) {
    return (std::isnan(x) && std::isnan(y)) ||
           std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

// Opens text with code generation on or off, as FTRUN32_NATIVE says at load.
struct Pair {
    RuleBase compiled, interpreted;
    // Returns the text unchanged; the point is the side effect. As the argument of a member's
    // constructor it runs just before that member loads, so each base sees its own setting. The
    // environment belongs to the whole process, so no other thread should be loading a base
    // meanwhile.
    static std::string opened(const std::string& text, bool native) {
        if (native)
            unsetenv("FTRUN32_NATIVE");
        else
            setenv("FTRUN32_NATIVE", "0", 1);
        return text;
    }
    explicit Pair(const std::string& text)
        : compiled(opened(text, true)), interpreted(opened(text, false)) {
        // Clears the 0 left by the second load, which would otherwise carry over to bases opened
        // later in the process.
        unsetenv("FTRUN32_NATIVE");
    }
};

TEST(GeneratedCode, GivesTheInterpretersBits) {
    const auto grid = states();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Pair p(c.text);
        // The counts start at -1 so that a call that wrote nothing could not pass for a count of
        // 0.
        int32_t compiled = -1, interpreted = -1, inputs = 0, outputs = 0;
        ASSERT_NE(ftrCompiledOutputs(p.compiled.handle(), &compiled), 0);
        ASSERT_NE(ftrCompiledOutputs(p.interpreted.handle(), &interpreted), 0);
        ASSERT_NE(ftrShellCount(p.compiled.handle(), &inputs, &outputs), 0);
#if defined(__x86_64__) && defined(__linux__)
        // The number of compiled outputs is checked on this platform only; the comparison of
        // values below runs everywhere.
        EXPECT_EQ(compiled, c.compiled);
#endif
        EXPECT_EQ(interpreted, 0);
        EXPECT_EQ(ftrCompiledOutputs(0, &compiled), 0) << "no handle";
        int differing = 0, fired = 0;
        for (const auto& [a, b] : grid) {
            // Both bases get every state, in the same order. This matters where the last value is
            // kept: an output may then depend on earlier states as well as the present one.
            for (const RuleBase* rb : {&p.compiled, &p.interpreted}) {
                rb->set(0, a);
                rb->set(1, b);
            }
            // Outputs are numbered after the inputs, so with two inputs a lone output has index 2
            // and a second one has 3.
            for (int32_t o = inputs; o < inputs + outputs; ++o) {
                const double x = p.compiled.get(o), y = p.interpreted.get(o);
                const int32_t fx = p.compiled.fired(o), fy = p.interpreted.fired(o);
                fired += fx;
                if (!sameBits(x, y) || fx != fy) {
                    // Only the first five differences are printed, but all are counted, so one bad
                    // form does not bury the log under thousands of lines.
                    if (++differing <= 5)
                        ADD_FAILURE()
                            << "output " << o << " at a = " << a << ", b = " << b << ": " << x
                            << " (fired " << fx << ") against " << y << " (fired " << fy << ")";
                }
            }
        }
        EXPECT_EQ(differing, 0);
        // Guards against empty agreement: if no rule fired, both sides would return the default
        // and match. The grid holds 400 + 4000 = 4400 states, so more than 2200 firings are
        // required, summed over the outputs.
        EXPECT_GT(fired, int(grid.size()) / 2) << "most states must fire some rule";
    }
}

// The generated code falls back to the interpreter for an input on a point
// list's abscissa or one that is not finite; the next state runs the code again.
TEST(GeneratedCode, FallsBackAndReturns) {
    Pair p(kInputs + output("z", "WeightedAverage", "") + block("Minimum", "Maximum", "z"));
    // 5.0 is a point of both `steps` and `wide`, while 2.5 and 2.6 lie between points. The third
    // state changes only b while a stays on the point, NaN and infinity each come on a different
    // input, and each is followed by an ordinary state. The last state repeats the one before it,
    // so an unchanged input is read too.
    const double sequence[][2] = {{2.5, 4.5},  {5.0, 4.5},      {5.0, 4.75}, {NAN, 4.75},
                                  {2.5, 4.75}, {2.5, INFINITY}, {2.6, 3.0},  {2.6, 3.0}};
    for (const auto& s : sequence) {
        p.compiled.set(0, s[0]);
        p.compiled.set(1, s[1]);
        p.interpreted.set(0, s[0]);
        p.interpreted.set(1, s[1]);
        EXPECT_TRUE(sameBits(p.compiled.get(2), p.interpreted.get(2)))
            << s[0] << ", " << s[1] << ": " << p.compiled.get(2) << " against "
            << p.interpreted.get(2);
        EXPECT_EQ(p.compiled.fired(2), p.interpreted.fired(2));
    }
}

}  // namespace
