/*
 * Turns the text of a rule base into the model by recursive descent, reading through a window of
 * two tokens. Declarations and shapes fill m_ and, in step with it, name indexes and notes;
 * conditions become lists of operations in postfix order. Finish must come last: it settles what
 * depends on the whole text, such as how each output is defuzzified, which accumulation it takes
 * and which numbers output variables get in conditions. Any error leaves by a thrown Failure that
 * carries the position and what was expected there.
 */
#include "rule_grammar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "formula.h"
#include "tsukamoto.h"

namespace ftr {

namespace {

// Words that ExpectName refuses as names, compared without regard to case. Hedges, ANY, INF and
// FUNCTION are not listed, so they can also be names and the readers decide from the context.
constexpr std::array kReserved = {
    "FUNCTION_BLOCK",
    "END_FUNCTION_BLOCK",
    "VAR_INPUT",
    "VAR_OUTPUT",
    "END_VAR",
    "FUZZIFY",
    "END_FUZZIFY",
    "DEFUZZIFY",
    "END_DEFUZZIFY",
    "RULEBLOCK",
    "END_RULEBLOCK",
    "TERM",
    "RANGE",
    "METHOD",
    "ACCU",
    "ACT",
    "DEFAULT",
    "RULE",
    "IF",
    "THEN",
    "IS",
    "NOT",
    "AND",
    "OR",
    "WITH",
};

// Marks an output variable in a rule's condition until the inputs are all known.
constexpr std::uint32_t kOutputProposition = 1u << 31;

}  // namespace

// Fills the window at once, since Peek and Take rely on both slots holding a token. The second
// slot settles what one token cannot: a sign before INF, a hedge before a term, an AND before a
// colon.
RuleGrammar::RuleGrammar(std::string_view text, bool hashComments) : lex_(text, hashComments) {
    la_[0] = lex_.Next();
    la_[1] = lex_.Next();
}

Token RuleGrammar::Take() {
    Token t = la_[0];
    la_[0] = la_[1];
    la_[1] = lex_.Next();
    return t;
}

// Replaces both slots from where the lexer now stands. Needed after raw text has been taken,
// because the buffered tokens were read from that same text and would otherwise be parsed again.
void RuleGrammar::Refill() {
    la_[0] = lex_.Next();
    la_[1] = lex_.Next();
}

// Does not return: it throws, so callers carry on as if their check had passed. The position comes
// from the token, which is why readers keep a copy of a token before consuming it when a later
// range check may complain about it.
void RuleGrammar::Fail(const Token& at, std::string expected) {
    Failure f;
    f.diagnostic.line = at.line;
    f.diagnostic.column = at.column;
    if (at.kind == Tok::Invalid) {  // the lexer's complaint comes first
        f.diagnostic.expected = at.problem;
        f.diagnostic.found = at.text.empty() ? "end of file" : Quote(at.text);
    } else {
        f.diagnostic.expected = std::move(expected);
        f.diagnostic.found = Describe(at);
    }
    throw f;
}

// Keywords reach the grammar as plain identifiers, so a keyword is recognised by its text alone
// and in any case.
bool RuleGrammar::IsKeyword(const Token& t, std::string_view kw) {
    return t.kind == Tok::Ident && iequals(t.text, kw);
}

// Looks at the text only, not the kind; callers test for Tok::Ident themselves.
bool RuleGrammar::IsReserved(const Token& t) {
    return std::any_of(kReserved.begin(), kReserved.end(),
                       [&](const char* kw) { return iequals(t.text, kw); });
}

bool RuleGrammar::AcceptKeyword(std::string_view kw) {
    if (!IsKeyword(Peek(), kw)) return false;
    Take();
    return true;
}

void RuleGrammar::ExpectKeyword(std::string_view kw) {
    if (!AcceptKeyword(kw)) Fail(Peek(), std::string(kw));
}

Token RuleGrammar::Expect(Tok kind, const char* what) {
    if (Peek().kind != kind) Fail(Peek(), what);
    return Take();
}

// A reserved word in place of a name is refused here, so a forgotten name is reported where it is
// missing instead of swallowing the keyword that follows.
Token RuleGrammar::ExpectName(const std::string& what) {
    if (Peek().kind != Tok::Ident || IsReserved(Peek())) Fail(Peek(), what);
    return Take();
}

// A sign counts as the start of a number; if no number follows it, ReadNumber makes the complaint.
bool RuleGrammar::NumberAhead() const {
    const Tok k = Peek().kind;
    return k == Tok::Number || k == Tok::Minus || k == Tok::Plus;
}

// The sign is a token of its own, so `- 3` reads as -3. One sign at most is taken: `--3` fails at
// the second.
double RuleGrammar::ReadNumber(const char* what) {
    double sign = 1.0;
    if (Peek().kind == Tok::Minus || Peek().kind == Tok::Plus) {
        if (Take().kind == Tok::Minus) sign = -1.0;
    }
    return sign * Expect(Tok::Number, what).number;
}

// Like ReadNumber, but also takes INF with an optional sign. It looks past the sign before
// consuming anything, so that an ordinary number can still be left whole to ReadNumber.
double RuleGrammar::ReadRangeEnd(const char* what) {
    const std::size_t signs = Peek().kind == Tok::Minus || Peek().kind == Tok::Plus ? 1 : 0;
    if (IsKeyword(Peek(int(signs)), "INF")) {
        // The sign is consumed by the Take in this condition, and only if there is one: `+INF`
        // drops the plus and gives false, while a bare `INF` stops at the first test and takes
        // nothing.
        const bool negative = signs == 1 && Take().kind == Tok::Minus;
        Take();
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    return ReadNumber(what);
}

// Names match without regard to case through this key: `Power` and `POWER` both give `POWER`. Only
// ASCII letters change; other bytes are kept as they are.
std::string RuleGrammar::KeyOf(std::string_view name) {
    std::string k(name);
    for (char& ch : k)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return k;
}

// Gives the position in the model's vector, or -1 for an unknown name; callers test the sign
// before casting to an unsigned index.
int RuleGrammar::Find(const Index& index, std::string_view name) {
    const auto it = index.find(KeyOf(name));
    return it == index.end() ? -1 : it->second;
}

// Inputs and outputs share one set of names. A condition looks up inputs first, so an output with
// the name of an input could not be reached there.
Token RuleGrammar::ExpectNewVariable(const std::string& what) {
    const Token name = ExpectName(what);
    if (Find(inputIndex_, name.text) >= 0 || Find(outputIndex_, name.text) >= 0)
        Fail(name, "a variable name not declared before");
    return name;
}

// Grows the index, the model's vector and the side vectors together, so that one number addresses
// the same variable in all of them. The index entry is made first because it stores the size
// before the push.
void RuleGrammar::Declare(const Token& name, bool input) {
    // Formulas that name outputs were compiled against a list with the inputs first and the
    // outputs after them. One more input would shift the place of each output in that list; a
    // further output only extends its end.
    if (input && m_.formulasNameOutputs)
        Fail(name, "input variables declared before the formulas that name output variables");
    if (input) {
        inputIndex_.emplace(KeyOf(name.text), int(m_.inputs.size()));
        m_.inputs.push_back({std::string(name.text), {}});
        inputTerms_.emplace_back();
        fuzzified_.push_back(false);
    } else {
        outputIndex_.emplace(KeyOf(name.text), int(m_.outputs.size()));
        m_.outputs.emplace_back().name = std::string(name.text);
        outputTerms_.emplace_back();
        outputNotes_.emplace_back();
    }
}

// Term names need to be unique within their own variable only, so two variables may both have a
// `low`.
Token RuleGrammar::ExpectNewTerm(const Index& index, const std::string& owner) {
    const Token name = ExpectName("a term name");
    if (Find(index, name.text) >= 0) Fail(name, "a term name not used before in '" + owner + "'");
    return name;
}

// Here `at` is where a complaint about the shape points, while `name` gives the term's key and its
// spelling.
void RuleGrammar::AddTerm(std::vector<Term>& terms, Index& index, const Token& name,
                          const Token& at, Shape s) {
    if (s.takagiSugeno() && IsInputTerms(terms))
        Fail(at, "a membership shape (Linear and Function terms belong to outputs)");
    index.emplace(KeyOf(name.text), int(terms.size()));
    terms.push_back({std::string(name.text), std::move(s)});
}

// Recognises an input's terms by the address of the vector, so callers must pass the vector inside
// m_ itself and not a copy.
bool RuleGrammar::IsInputTerms(const std::vector<Term>& terms) const {
    return std::any_of(m_.inputs.begin(), m_.inputs.end(),
                       [&](const InputVariable& v) { return &v.terms == &terms; });
}

// The first token picks the form: '(' opens a point list, a number or sign is a singleton,
// FUNCTION starts a formula, and any other word must name a shape.
Shape RuleGrammar::ReadShape() {
    const Token& t = Peek();
    if (t.kind == Tok::LParen) {
        std::vector<double> xs, ms;
        while (Peek().kind == Tok::LParen) {
            Take();
            const Token xt = Peek();
            const double x = ReadNumber("an abscissa");
            Expect(Tok::Comma, "','");
            const Token mt = Peek();
            const double m = ReadNumber("a degree");
            Expect(Tok::RParen, "')'");
            // Equal abscissas pass, which allows a vertical step: `(1, 0) (1, 1)` jumps from 0 to
            // 1 at x = 1. Only a step backwards is refused.
            if (!xs.empty() && x < xs.back()) Fail(xt, "an abscissa not below the previous one");
            if (m < 0.0 || m > 1.0) Fail(mt, "a degree between 0 and 1");
            xs.push_back(x);
            ms.push_back(m);
        }
        return pointShape(std::move(xs), std::move(ms));
    }
    if (NumberAhead()) return singletonShape(ReadNumber("a value"));
    if (t.kind != Tok::Ident) Fail(t, "a point list, a singleton value or a shape name");
    if (IsKeyword(t, "FUNCTION")) return ReadFunction();
    // A copy, because reading the parameters moves the window on and the name is still needed to
    // build the shape and to place an error.
    const Token name = Take();
    std::vector<double> params;
    if (Peek().kind == Tok::LParen) {  // Triangle(0, 1, 2)
        Take();
        while (Peek().kind != Tok::RParen) {
            params.push_back(ReadNumber("a shape parameter"));
            if (Peek().kind != Tok::Comma) break;
            Take();
        }
        Expect(Tok::RParen, "')'");
    } else {
        while (NumberAhead()) params.push_back(ReadNumber("a shape parameter"));
    }
    NamedShapeResult r = makeNamedShape(name.text, params);
    if (r.status == NamedShapeStatus::UnknownName)
        Fail(name,
             "a point list, a singleton value or a shape (Triangle, Trapezoid, Rectangle, Ramp, "
             "Discrete, Singleton, Gaussian, GaussianProduct, Bell, Sigmoid, SShape, ZShape, "
             "PiShape, Cosine, Spike, Concave, Binary, SigmoidDifference, SigmoidProduct, "
             "Constant, Linear, Function, trian, trape, gauss, gbell, sigm)");
    if (r.status == NamedShapeStatus::BadParameters)
        Fail(name, r.problem + " for " + std::string(name.text));
    return std::move(r.shape);
}

// The formula has its own syntax, so its text is taken raw from the lexer and handed to
// Formula::compile instead of being read token by token.
Shape RuleGrammar::ReadFunction() {
    Take();
    const Token start = Peek();
    // Must come before Refill: it is the token after the word FUNCTION that marks where the raw
    // text begins, and its position also serves for errors.
    const std::string_view text = lex_.RawFrom(start);
    Refill();
    std::vector<std::string> names;
    for (const InputVariable& in : m_.inputs) names.push_back(in.name);
    auto formula = std::make_shared<Formula>();
    Formula::Error e;
    if (text.empty()) Fail(start, "a formula after Function");
    // Tries the inputs alone first and adds the outputs only if that fails. A formula that needs
    // no output therefore does not set formulasNameOutputs, and inputs may still be declared after
    // it.
    if (!Formula::compile(text, names, *formula, e) &&
        !CompileNamingOutputs(text, names, *formula, e)) {
        // The error's offset counts from the start of the formula, so a formula at column 10 with
        // an error at offset 4 is reported at column 14.
        Token at = start;
        at.kind = Tok::Ident;
        at.column = start.column + int(e.offset);
        Failure f;
        f.diagnostic = {at.line, at.column, e.expected + " in the formula", e.found};
        throw f;
    }
    Shape s;
    s.kind = ShapeKind::Function;
    s.formula = std::move(formula);
    return s;
}

// Reads the method and then the numbers it may take. `First 2 0.5` sets a count of 2 and a
// threshold of 0.5; with `First` alone both keep the values the block already had.
void RuleGrammar::ReadActivation(RuleBlock& b) {
    static constexpr std::array<Named<ActivationMethod>, 7> kMethodsOfActivation = {
        {{"GENERAL", ActivationMethod::General},
         {"FIRST", ActivationMethod::First},
         {"LAST", ActivationMethod::Last},
         {"HIGHEST", ActivationMethod::Highest},
         {"LOWEST", ActivationMethod::Lowest},
         {"PROPORTIONAL", ActivationMethod::Proportional},
         {"THRESHOLD", ActivationMethod::Threshold}}};
    b.method = ReadChoice(kMethodsOfActivation,
                          "General, First, Last, Highest, Lowest, Proportional or Threshold");
    const auto threshold = [&] {
        const Token at = Peek();
        b.threshold = ReadNumber("a threshold");
        if (!(b.threshold >= 0.0 && b.threshold <= 1.0)) Fail(at, "a threshold between 0 and 1");
    };
    switch (b.method) {
        case ActivationMethod::First:
        case ActivationMethod::Last:
        case ActivationMethod::Highest:
        case ActivationMethod::Lowest:
            if (Peek().kind == Tok::Number) {
                const Token at = Peek();
                const double n = ReadNumber("a number of rules");
                // The negated form also refuses a NaN, and the upper bound keeps the cast to
                // std::size_t in range. 2.5 fails the comparison with its floor.
                if (!(n >= 0.0 && n <= 1e9 && n == std::floor(n)))
                    Fail(at, "a whole number of rules");
                b.count = std::size_t(n);
                if (Peek().kind == Tok::Number) threshold();
            }
            break;
        case ActivationMethod::Threshold:
            b.comparison = ReadComparison();
            threshold();
            break;
        default:
            break;
    }
}

// Leaves the window at the token after the operator, ready for the threshold. A number straight
// away means the operator was left out, and >= is assumed.
Comparison RuleGrammar::ReadComparison() {
    const Token t = Peek();
    // The lexer has no '<' or '>': the comparison is read from the text.
    if (t.kind == Tok::Number) return Comparison::GreaterEqual;
    const std::string_view raw = lex_.RawFrom(t);
    std::size_t n = 0;
    // Takes the whole run of operator characters, so `<=` is not read as `<` with a stray `=`. The
    // run must then match an entry exactly: `=>` is refused.
    while (n < raw.size() && (raw[n] == '<' || raw[n] == '>' || raw[n] == '=' || raw[n] == '!'))
        ++n;
    const std::string_view op = raw.substr(0, n);
    static constexpr std::pair<const char*, Comparison> kOps[] = {
        {"<", Comparison::Less},      {"<=", Comparison::LessEqual},    {"==", Comparison::Equal},
        {"!=", Comparison::NotEqual}, {">=", Comparison::GreaterEqual}, {">", Comparison::Greater}};
    for (const auto& [name, c] : kOps) {
        if (op != name) continue;
        // Offset and column move on by the operator's length, so later errors keep their true
        // position: `>=` at column 12 restarts the lexer at column 14. Both slots are then
        // refilled, as they were read before the restart.
        lex_.RestartAt(t.offset + n, t.line, t.column + int(n));
        la_[0] = lex_.Next();
        la_[1] = lex_.Next();
        return c;
    }
    Failure f;
    f.diagnostic = {t.line, t.column, "a comparison (<, <=, ==, !=, >=, >) and a threshold",
                    Quote(raw.substr(0, std::max<std::size_t>(n, 1)))};
    throw f;
}

// Appends to `out` in the order of application, innermost first: `NOT VERY low` adds Very, then
// Not. What `out` already holds stays in front and so applies earlier.
void RuleGrammar::ReadConclusionModifiers(std::vector<Op>& out) {
    std::vector<Op> written;  // outermost first
    for (std::size_t n = 0; n < std::size_t(kMaxNesting); ++n) {
        const Token& h = Peek();
        // A word modifies only if a possible term name comes after it. In `IS very WITH 0.5` the
        // next word is reserved, so `very` is left to be read as the term.
        const bool termFollows = Peek(1).kind == Tok::Ident && !IsReserved(Peek(1));
        if (!termFollows) break;
        const int hedge = HedgeOf(h);
        if (IsKeyword(h, "NOT"))
            written.push_back({Op::Not});
        else if (hedge >= 0)
            written.push_back({Op::HedgeOp, false, 0, std::uint32_t(hedge)});
        else if (IsKeyword(h, "ANY"))
            written.push_back({Op::Any});
        else
            break;
        Take();
    }
    out.insert(out.end(), written.rbegin(), written.rend());
}

// Reads one rule from IF to the optional semicolon. The condition goes to r.code in postfix order;
// names are resolved to indexes at once, so outputs and their terms must be declared before the
// rule.
Rule RuleGrammar::ReadRule() {
    Rule r;
    ExpectKeyword("IF");
    ReadDisjunction(r.code, 0);
    ExpectKeyword("THEN");
    for (;;) {
        const Token out = ExpectName("an output variable");
        const int o = Find(outputIndex_, out.text);
        if (o < 0) Fail(out, "an output variable declared in VAR_OUTPUT");
        ExpectKeyword("IS");
        const OutputVariable& v = m_.outputs[std::size_t(o)];
        // Starts from the modifiers of the conclusion before it, to which its own are added: in `a
        // IS VERY x AND b IS NOT y`, the second conclusion gets Very, then Not.
        Conclusion c{std::uint32_t(o), 0, 1.0,
                     r.conclusions.empty() ? std::vector<Op>{} : r.conclusions.back().modifiers};
        ReadConclusionModifiers(c.modifiers);
        const Token termName = ExpectName("a hedge, NOT or a term of '" + v.name + "'");
        const int t = Find(outputTerms_[std::size_t(o)], termName.text);
        if (t < 0) Fail(termName, "a term of '" + v.name + "'");
        c.term = std::uint32_t(t);
        if (AcceptKeyword("WITH")) {
            const Token w = Peek();
            c.weight = ReadNumber("a weight");
            if (c.weight < 0.0 || c.weight > 1.0) Fail(w, "a weight between 0 and 1");
        }
        r.conclusions.push_back(c);
        // A comma or AND brings another conclusion. An AND followed by a colon is not a
        // connective, so the rule ends there and the token is left for the caller.
        if (Peek().kind == Tok::Comma) {
            Take();
        } else if (IsKeyword(Peek(), "AND") && Peek(1).kind != Tok::Colon) {
            Take();
        } else {
            break;
        }
    }
    if (Peek().kind == Tok::Semi) Take();
    // The loop has stored at least one conclusion by now, so front() exists. Each conclusion also
    // keeps its own weight.
    r.weight = r.conclusions.front().weight;
    // Finds the largest number of degrees held at once when the postfix code runs. Degree and Any
    // push one, And and Or replace two by one, Not and hedges change the top in place. `a AND (b
    // OR c)` goes 1, 2, 3, 2, 1 and needs 3, while `a AND b AND c` needs only 2.
    std::uint32_t depth = 0;
    for (const Op& op : r.code) {
        if (op.kind == Op::Degree || op.kind == Op::Any)
            r.stackDepth = std::max(r.stackDepth, ++depth);
        else if (op.kind == Op::And || op.kind == Op::Or)
            --depth;
    }
    return r;
}

// Has ReadConjunction read each operand, so AND binds tighter than OR: `a OR b AND c` becomes a,
// b, c, And, Or. Operators of one level group from the left, and long chains do not deepen the
// recursion.
void RuleGrammar::ReadDisjunction(std::vector<Op>& code, int depth) {
    ReadConjunction(code, depth);
    while (IsKeyword(Peek(), "OR")) {
        Take();
        ReadConjunction(code, depth);
        code.push_back({Op::Or});
    }
}

// The operator is pushed after its right operand, which keeps the code in postfix order. Operands
// come from ReadUnary, so a leading NOT covers one operand and not the whole chain.
void RuleGrammar::ReadConjunction(std::vector<Op>& code, int depth) {
    ReadUnary(code, depth);
    while (IsKeyword(Peek(), "AND")) {
        Take();
        ReadUnary(code, depth);
        code.push_back({Op::And});
    }
}

// Reads a NOT, a parenthesis or a single `variable IS term`. Each NOT and each parenthesis adds
// one to the depth, and the limit keeps deeply nested text from exhausting the call stack.
void RuleGrammar::ReadUnary(std::vector<Op>& code, int depth) {
    if (depth >= kMaxNesting)
        Fail(Peek(), "at most " + std::to_string(kMaxNesting) + " nested NOT and parentheses");
    if (AcceptKeyword("NOT")) {
        ReadUnary(code, depth + 1);
        code.push_back({Op::Not});
        return;
    }
    if (Peek().kind == Tok::LParen) {
        Take();
        ReadDisjunction(code, depth + 1);
        Expect(Tok::RParen, "')'");
        return;
    }
    const Token var = ExpectName("an input variable, NOT or '('");
    const int i = Find(inputIndex_, var.text);
    const int o = i < 0 ? Find(outputIndex_, var.text) : -1;  // chained: `IF power IS low`
    if (i < 0 && o < 0) Fail(var, "an input variable declared in VAR_INPUT or an output variable");
    ExpectKeyword("IS");
    const std::string& owner =
        i >= 0 ? m_.inputs[std::size_t(i)].name : m_.outputs[std::size_t(o)].name;
    const Index& terms = i >= 0 ? inputTerms_[std::size_t(i)] : outputTerms_[std::size_t(o)];
    // An output's final number is the count of inputs plus its own index, and that count may still
    // grow. The top bit marks it until ResolveOutputPropositions replaces it.
    const std::uint32_t variable =
        i >= 0 ? std::uint32_t(i) : kOutputProposition | std::uint32_t(o);
    // NOT and hedges, outermost first; `any` makes the degree 1 whatever follows.
    std::vector<Op> modifiers;
    bool any = false;
    for (std::size_t n = 0; n < std::size_t(kMaxNesting); ++n) {
        const Token& h = Peek();
        // NOT is reserved and cannot be a term, so unlike a hedge it is taken without looking at
        // the next word.
        if (IsKeyword(h, "NOT")) {
            Take();
            modifiers.push_back({Op::Not});
            continue;
        }
        const bool termFollows = Peek(1).kind == Tok::Ident && !IsReserved(Peek(1));
        // A word is the term itself when no term follows it.
        const int hedge = HedgeOf(h);
        if (hedge >= 0 && termFollows) {
            Take();
            modifiers.push_back({Op::HedgeOp, false, 0, std::uint32_t(hedge)});
            continue;
        }
        // With no term after it, ANY is the keyword only if the variable has no term of that name;
        // a term called `any` wins in `IS any`.
        if (IsKeyword(h, "ANY") && (termFollows || Find(terms, h.text) < 0)) {
            Take();
            any = true;
        }
        break;
    }
    // A term written after ANY is checked to exist but adds nothing to the code. Modifiers written
    // before ANY still apply: `NOT any` gives Any, Not.
    if (any) {
        code.push_back({Op::Any});
        if (Peek().kind == Tok::Ident && !IsReserved(Peek())) {
            const Token termName = Take();
            if (Find(terms, termName.text) < 0) Fail(termName, "a term of '" + owner + "'");
        }
    } else {
        const Token termName = ExpectName("a hedge, NOT or a term of '" + owner + "'");
        const int t = Find(terms, termName.text);
        if (t < 0) Fail(termName, "a term of '" + owner + "'");
        // A lone NOT is folded into the Degree operation as a flag. Beside hedges it stays an
        // operation of its own, since its place among them matters: `NOT VERY low` gives Degree,
        // Very, Not.
        const bool negate = modifiers.size() == 1 && modifiers[0].kind == Op::Not;
        if (negate) modifiers.clear();
        code.push_back({Op::Degree, negate, variable, std::uint32_t(t)});
    }
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) code.push_back(*m);
}

// Gives the hedge's enum value, or -1 if the token is no hedge. The value goes into the operation
// as a number.
int RuleGrammar::HedgeOf(const Token& t) {
    static constexpr std::pair<const char*, Hedge> kHedges[] = {{"VERY", Hedge::Very},
                                                                {"SOMEWHAT", Hedge::Somewhat},
                                                                {"EXTREMELY", Hedge::Extremely},
                                                                {"SELDOM", Hedge::Seldom}};
    if (t.kind != Tok::Ident) return -1;
    for (const auto& [name, h] : kHedges)
        if (iequals(t.text, name)) return int(h);
    return -1;
}

// Sorts each output into one of four kinds: Tsukamoto, Takagi-Sugeno, singletons or plain shapes.
// An output without terms is passed over. Rules must have been read before, since the accumulation
// of a block reaches an output through the rules that conclude on it.
void RuleGrammar::Finish() {
    const std::vector<const BlockNotes*> blockAccu = BlockAccumulations();
    for (std::size_t o = 0; o < m_.outputs.size(); ++o) {
        OutputVariable& v = m_.outputs[o];
        const OutputNotes& notes = outputNotes_[o];
        if (v.terms.empty()) continue;
        const auto singles = std::count_if(v.terms.begin(), v.terms.end(), [](const Term& t) {
            return t.shape.kind == ShapeKind::Singleton;
        });
        const auto ts = std::count_if(v.terms.begin(), v.terms.end(),
                                      [](const Term& t) { return t.shape.takagiSugeno(); });
        // Tried first, because monotone shapes under a weighted method would otherwise reach
        // MakeTakagiSugeno below and be refused as mixed terms.
        if (MakeTsukamoto(v, notes)) continue;
        // fuzzylite writes its weighted outputs of constants as COGS without ACCU.
        const bool weightedConstants = v.method == Method::Cogs && !notes.accumulationSet &&
                                       !blockAccu[o] && singles == std::ptrdiff_t(v.terms.size());
        // One Linear or Function term is enough to come this way; MakeTakagiSugeno then refuses
        // the output if its other terms are neither consequents nor singletons.
        if (ts > 0 || weightedConstants || v.method == Method::WeightedAverage ||
            v.method == Method::WeightedSum) {
            MakeTakagiSugeno(v, notes, singles + ts == std::ptrdiff_t(v.terms.size()));
            continue;
        }
        v.singletons = singles == std::ptrdiff_t(v.terms.size());
        if (singles != 0 && !v.singletons)
            Fail(notes.defuzzify,
                 "terms of '" + v.name + "' that are all singletons or all shapes");
        if (v.method == Method::Cogs && !v.singletons)
            Fail(notes.method, "singleton terms for METHOD COGS");
        if (v.method == Method::Coa && v.singletons)
            Fail(notes.method, "COGS, COG, LM, RM or MM for singleton terms");
        // Without a range, or with an unbounded end, the terms bound the output.
        const bool bounded = std::isfinite(v.lo) && std::isfinite(v.hi);
        // Only an end that is missing or infinite is replaced: a range from 0 to INF with terms
        // spanning 2 to 10 becomes 0 to 10. A range from 20 to INF with the same terms would
        // become 20 to 10 and is refused by the test on lo and hi.
        if ((!notes.hasRange || !bounded) && !v.singletons) {
            double termsLo = std::numeric_limits<double>::infinity(), termsHi = -termsLo;
            for (const Term& t : v.terms) {
                double lo = 0, hi = 0;
                if (!t.shape.extent(lo, hi))
                    Fail(notes.defuzzify, "RANGE for '" + v.name + "', whose terms are unbounded");
                termsLo = std::min(termsLo, lo);
                termsHi = std::max(termsHi, hi);
            }
            if (!notes.hasRange || !std::isfinite(v.lo)) v.lo = termsLo;
            if (!notes.hasRange || !std::isfinite(v.hi)) v.hi = termsHi;
            if (!(v.lo < v.hi))
                Fail(notes.defuzzify, "a RANGE for '" + v.name + "' that its terms overlap");
        }
        // The output's own ACCU takes precedence over that of the blocks. Weighted outputs have
        // left the loop by now and get theirs in WeighDegreesOfTerms.
        if (!notes.accumulationSet && blockAccu[o]) v.accumulation = blockAccu[o]->accumulation;
    }
    // Relies on the takagiSugeno flags set in the loop above.
    WeighDegreesOfTerms(blockAccu);
    ResolveOutputPropositions();
}

// Marks the output as a weighted one. COGS and COG both turn into WeightedAverage, WeightedSum is
// kept, and other methods are refused.
void RuleGrammar::MakeTakagiSugeno(OutputVariable& v, const OutputNotes& notes,
                                   bool allConsequents) {
    if (!allConsequents)
        Fail(notes.defuzzify, "terms of '" + v.name +
                                  "' that are all constants, Linear or Function (Takagi-Sugeno)"
                                  " or all shapes");
    if (v.method == Method::Cogs || v.method == Method::Cog) v.method = Method::WeightedAverage;
    if (v.method != Method::WeightedAverage && v.method != Method::WeightedSum)
        Fail(notes.method,
             "COGS or COGSS (WeightedAverage or WeightedSum) for Takagi-Sugeno "
             "terms");
    // Checked here and not when the term is read, because the number of inputs is settled only at
    // the end. With two inputs a Linear term takes 2 coefficients, or 3 with the constant.
    for (const Term& t : v.terms) {
        const std::size_t n = t.shape.coefficients.size(), inputs = m_.inputs.size();
        if (t.shape.kind == ShapeKind::Linear && n != inputs && n != inputs + 1)
            Fail(notes.defuzzify, "Linear term '" + t.name + "' of '" + v.name + "' with " +
                                      std::to_string(inputs) + " coefficients and a constant");
    }
    v.takagiSugeno = true;
    v.singletons = false;
}

// Returns false with the output unchanged when it is not of this kind. COG is not among the
// methods tested, so Ramp terms under COG go on as ordinary shapes.
bool RuleGrammar::MakeTsukamoto(OutputVariable& v, const OutputNotes& notes) {
    if (v.method != Method::WeightedAverage && v.method != Method::WeightedSum &&
        v.method != Method::Cogs)
        return false;
    if (std::none_of(v.terms.begin(), v.terms.end(),
                     [](const Term& t) { return monotonicShape(t.shape); }))
        return false;
    // One monotone shape has been found, so the remaining terms must be monotone too or be
    // constants, Linear or Function; a mixture with other shapes is an error, not a reason to
    // return false.
    for (const Term& t : v.terms) {
        const Shape& s = t.shape;
        if (!monotonicShape(s) && !s.takagiSugeno() && s.kind != ShapeKind::Singleton)
            Fail(notes.defuzzify,
                 "terms of '" + v.name +
                     "' that are Ramp, Sigmoid, SShape, ZShape or Concave (Tsukamoto), "
                     "constants, Linear or Function, not '" +
                     t.name + "'");
    }
    MakeTakagiSugeno(v, notes, true);
    v.tsukamoto = true;
    v.invertShapes = !notes.takagiSugenoType;
    // A Sigmoid reaches the ends of the range: fuzzylite's are unbounded by default.
    if (!notes.hasRange) {
        v.lo = -std::numeric_limits<double>::infinity();
        v.hi = std::numeric_limits<double>::infinity();
    }
    return true;
}

// Settles accumulation for weighted outputs: their own ACCU stands, else the one of their blocks
// is copied. With neither, degreesAddUp is set. For outputs of other kinds the flag is false.
void RuleGrammar::WeighDegreesOfTerms(const std::vector<const BlockNotes*>& blockAccu) {
    for (std::size_t o = 0; o < m_.outputs.size(); ++o) {
        OutputVariable& v = m_.outputs[o];
        const OutputNotes& notes = outputNotes_[o];
        if (v.takagiSugeno && !notes.accumulationSet && blockAccu[o])
            v.accumulation = blockAccu[o]->accumulation;
        v.degreesAddUp = v.takagiSugeno && !notes.accumulationSet && !blockAccu[o];
    }
}

// Gives marked outputs the numbers after the inputs: with 3 inputs, output 1 becomes variable 4.
// This is the order in which names are listed for formulas, and it is valid only once no input can
// be added.
void RuleGrammar::ResolveOutputPropositions() {
    const auto inputs = std::uint32_t(m_.inputs.size());
    for (RuleBlock& b : m_.blocks)
        for (Rule& r : b.rules)
            for (Op& op : r.code)
                if (op.kind == Op::Degree && (op.variable & kOutputProposition))
                    op.variable = inputs + (op.variable & ~kOutputProposition);
}

// Takes the names by value, so the outputs are appended to a copy. Only outputs declared so far
// can be named. The flag set on success is what makes Declare refuse further inputs.
bool RuleGrammar::CompileNamingOutputs(std::string_view text, std::vector<std::string> names,
                                       Formula& formula, Formula::Error& e) {
    for (const OutputVariable& out : m_.outputs) names.push_back(out.name);
    if (!Formula::compile(text, names, formula, e)) {
        // A prefix test: 18 is the length of `an input variable,`, so the rest of the message is
        // kept behind the new opening. A message that begins otherwise passes unchanged.
        if (e.expected.rfind("an input variable,", 0) == 0)
            e.expected = "an input or output variable," + e.expected.substr(18);
        return false;
    }
    m_.formulasNameOutputs = true;
    return true;
}

// Gives one entry per output: the notes of a block with an ACCU that concludes on it, or null. The
// pointers lead into blockNotes_, so that vector must not grow while they are in use.
std::vector<const BlockNotes*> RuleGrammar::BlockAccumulations() const {
    std::vector<const BlockNotes*> found(m_.outputs.size(), nullptr);
    for (std::size_t b = 0; b < m_.blocks.size(); ++b) {
        const BlockNotes& bn = blockNotes_[b];
        if (!bn.accumulationSet) continue;
        for (const Rule& r : m_.blocks[b].rules) {
            for (const Conclusion& c : r.conclusions) {
                // An output with its own ACCU ignores the blocks, so they may disagree about it
                // without an error.
                if (outputNotes_[c.output].accumulationSet) continue;
                const BlockNotes*& slot = found[c.output];
                // Several blocks may conclude on one output if their ACCU is the same. Blocks
                // without one were skipped above and cause no conflict.
                if (slot && slot->accumulation != bn.accumulation)
                    Fail(bn.accu, "the same ACCU in every rule block concluding on '" +
                                      m_.outputs[c.output].name + "'");
                slot = &bn;
            }
        }
    }
    return found;
}

}  // namespace ftr
