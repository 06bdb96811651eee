// Reader of the Fuzzy Control Language: FUNCTION_BLOCK with its VAR_INPUT,
// VAR_OUTPUT, FUZZIFY, DEFUZZIFY and RULEBLOCK sections.
#include <array>
#include <limits>
#include <optional>

#include "rule_grammar.h"
#include "rule_readers.h"

namespace ftr {

namespace {

constexpr const char* kFclTNorms = "MIN, PROD, BDIF, DPROD, EPROD, HPROD or NMIN";
constexpr const char* kFclSNorms = "MAX, ASUM, BSUM, DSUM, ESUM, HSUM, NMAX, NSUM or UnboundedSum";

// The conorm paired with a norm, and back; the unbounded sum has no norm.
SNorm DualOf(TNorm t) {
    // Each pair is stated only here; the overload for conorms below searches these results instead
    // of keeping a table of its own.
    switch (t) {
        case TNorm::Min:
            return SNorm::Max;
        case TNorm::Prod:
            return SNorm::AlgebraicSum;
        case TNorm::BoundedDifference:
            return SNorm::BoundedSum;
        case TNorm::DrasticProduct:
            return SNorm::DrasticSum;
        case TNorm::EinsteinProduct:
            return SNorm::EinsteinSum;
        case TNorm::HamacherProduct:
            return SNorm::HamacherSum;
        case TNorm::NilpotentMinimum:
            return SNorm::NilpotentMaximum;
    }
    // Reached only by a value outside the cases above; it gives the function a result on every
    // path.
    return SNorm::Max;
}
// Inverts the overload above by trying each norm and returning the one whose dual is s, so MAX
// leads back to Min. A norm added to the switch must be added to this list too, or its conorm
// finds no partner here.
std::optional<TNorm> DualOf(SNorm s) {
    for (TNorm t : {TNorm::Min, TNorm::Prod, TNorm::BoundedDifference, TNorm::DrasticProduct,
                    TNorm::EinsteinProduct, TNorm::HamacherProduct, TNorm::NilpotentMinimum})
        if (DualOf(t) == s) return t;
    return std::nullopt;
}

// Several spellings may share one method: COG and CENTROID both give Cog, COGSS and WEIGHTEDSUM
// both give WeightedSum. The array's size is written out and has to grow with the list.
constexpr std::array<Named<Method>, 14> kMethods = {{{"COG", Method::Cog},
                                                     {"COGSS", Method::WeightedSum},
                                                     {"WEIGHTEDAVERAGE", Method::WeightedAverage},
                                                     {"WEIGHTEDSUM", Method::WeightedSum},
                                                     {"COGS", Method::Cogs},
                                                     {"COA", Method::Coa},
                                                     {"LM", Method::LeftMost},
                                                     {"RM", Method::RightMost},
                                                     {"MM", Method::MeanOfMaxima},
                                                     {"CENTROID", Method::Cog},
                                                     {"BISECTOR", Method::Coa},
                                                     {"SMALLESTOFMAXIMUM", Method::LeftMost},
                                                     {"LARGESTOFMAXIMUM", Method::RightMost},
                                                     {"MEANOFMAXIMUM", Method::MeanOfMaxima}}};

// Recursive descent with one method per section or statement. Apart from Read(), each method is
// entered with its opening keyword still unread and takes it first, so a caller only peeks before
// it dispatches. Section methods also take their END_ keyword.
class FclReader : RuleGrammar {
  public:
    explicit FclReader(std::string_view text) : RuleGrammar(text, false) {}

    Model Read();

  private:
    void ReadVariables(bool inputs);
    void ReadRange(double& lo, double& hi);
    void ReadTerm(std::vector<Term>& terms, Index& index, const std::string& owner);
    void ReadFuzzify();
    void ReadDefault(OutputVariable& v);
    void ReadLock(OutputVariable& v);
    void ReadDefuzzify();
    void ReadRuleBlock();
};

// Sections may repeat and come in any order, except that FUZZIFY and DEFUZZIFY look their variable
// up at once and so need its declaration earlier in the text.
Model FclReader::Read() {
    ExpectKeyword("FUNCTION_BLOCK");
    // The name is optional. A reserved word is left unread, so that a VAR_INPUT directly after
    // FUNCTION_BLOCK opens a section and does not become the name.
    if (Peek().kind == Tok::Ident && !IsReserved(Peek())) m_.name = std::string(Take().text);
    for (;;) {
        const Token& t = Peek();
        if (IsKeyword(t, "VAR_INPUT")) {
            ReadVariables(true);
        } else if (IsKeyword(t, "VAR_OUTPUT")) {
            ReadVariables(false);
        } else if (IsKeyword(t, "FUZZIFY")) {
            ReadFuzzify();
        } else if (IsKeyword(t, "DEFUZZIFY")) {
            ReadDefuzzify();
        } else if (IsKeyword(t, "RULEBLOCK")) {
            ReadRuleBlock();
        } else if (IsKeyword(t, "END_FUNCTION_BLOCK")) {
            Take();
            break;
        } else {
            Fail(t, "VAR_INPUT, VAR_OUTPUT, FUZZIFY, DEFUZZIFY, RULEBLOCK or END_FUNCTION_BLOCK");
        }
    }
    if (Peek().kind != Tok::End) Fail(Peek(), "end of file after END_FUNCTION_BLOCK");
    Finish();
    // A member is not moved implicitly on return, hence the explicit move. It leaves the reader
    // spent, so Read() is good for one call.
    return std::move(m_);
}

void FclReader::ReadVariables(bool inputs) {
    Take();
    while (!AcceptKeyword("END_VAR")) {
        // Kept by value, because the tokens up to the semicolon are read before the name is used.
        // The variable is declared only once its whole line has proved well formed.
        const Token name = ExpectNewVariable("a variable name or END_VAR");
        Expect(Tok::Colon, "':'");
        // The type is checked and then dropped: REAL and LREAL lead to the same declaration.
        if (!IsKeyword(Peek(), "REAL") && !IsKeyword(Peek(), "LREAL")) Fail(Peek(), "REAL");
        Take();
        Expect(Tok::Semi, "';'");
        Declare(name, inputs);
    }
}

void FclReader::ReadRange(double& lo, double& hi) {
    Take();
    Expect(Tok::Assign, "':='");
    Expect(Tok::LParen, "'('");
    // Remembered so that a failed check below points at the start of the range and not at the
    // token after the semicolon.
    const Token start = Peek();
    lo = ReadRangeEnd("the lower end of the range");
    Expect(Tok::DotDot, "'..'");
    hi = ReadRangeEnd("the upper end of the range");
    Expect(Tok::RParen, "')'");
    Expect(Tok::Semi, "';'");
    // Equal ends are refused as well: `(5 .. 5)` fails. The negated form would also catch a NaN,
    // which `lo >= hi` would let through. The caller's lo and hi are already overwritten by then.
    if (!(lo < hi)) Fail(start, "a range whose lower end is below its upper end");
}

// terms and index must belong to the same variable, the one called owner. The term is added only
// after its semicolon, with the token where its shape began as its position.
void FclReader::ReadTerm(std::vector<Term>& terms, Index& index, const std::string& owner) {
    Take();
    const Token name = ExpectNewTerm(index, owner);
    Expect(Tok::Assign, "':='");
    const Token at = Peek();
    Shape s = ReadShape();
    Expect(Tok::Semi, "';'");
    AddTerm(terms, index, name, at, std::move(s));
}

void FclReader::ReadFuzzify() {
    Take();
    const Token name = ExpectName("an input variable");
    const int i = Find(inputIndex_, name.text);
    if (i < 0) Fail(name, "an input variable declared in VAR_INPUT");
    // A second FUZZIFY block for the same input is refused, not merged with the first.
    if (fuzzified_[std::size_t(i)]) Fail(name, "an input variable not fuzzified before");
    fuzzified_[std::size_t(i)] = true;
    InputVariable& v = m_.inputs[std::size_t(i)];
    while (!AcceptKeyword("END_FUZZIFY")) {
        if (IsKeyword(Peek(), "TERM")) {
            ReadTerm(v.terms, inputTerms_[std::size_t(i)], v.name);
        } else if (IsKeyword(Peek(), "RANGE")) {
            double lo = 0, hi = 0;  // inputs are used as given, beyond their range too
            // Although the ends are dropped, the statement still has to be well formed and in
            // order: `RANGE := (5 .. 1);` fails for an input too.
            ReadRange(lo, hi);
        } else {
            Fail(Peek(), "TERM, RANGE or END_FUZZIFY");
        }
    }
}

// Takes three forms. `NC` sets keepLast and leaves defaultValue as it was, a number or NAN sets
// defaultValue alone, and `5 | NC` sets both, with defaultValue 5 and keepLast true.
void FclReader::ReadDefault(OutputVariable& v) {
    Take();
    Expect(Tok::Assign, "':='");
    if (AcceptKeyword("NC")) {
        v.keepLast = true;
    } else {
        v.defaultValue = AcceptKeyword("NAN") ? std::numeric_limits<double>::quiet_NaN()
                                              : ReadNumber("a default value, NAN or NC");
        if (Peek().kind == Tok::Bar) {  // `value | NC`: value until a rule has fired
            Take();
            ExpectKeyword("NC");
            v.keepLast = true;
        }
    }
    Expect(Tok::Semi, "';'");
}

void FclReader::ReadLock(OutputVariable& v) {
    Take();
    Expect(Tok::Colon, "':'");
    // Options joined by bars add up: `PREVIOUS | RANGE` sets both flags. NONE changes nothing, so
    // it does not clear a keepLast set by an earlier DEFAULT. The comma expression takes the bar
    // only after the test has seen it, then goes round again.
    do {
        if (AcceptKeyword("PREVIOUS"))
            v.keepLast = true;
        else if (AcceptKeyword("RANGE"))
            v.lockRange = true;
        else if (!AcceptKeyword("NONE"))
            Fail(Peek(), "PREVIOUS, RANGE or NONE");
    } while (Peek().kind == Tok::Bar && (Take(), true));
    Expect(Tok::Semi, "';'");
}

void FclReader::ReadDefuzzify() {
    Take();
    const Token name = ExpectName("an output variable");
    const int o = Find(outputIndex_, name.text);
    if (o < 0) Fail(name, "an output variable declared in VAR_OUTPUT");
    // The notes record what the text actually gave, such as a range or an accumulation, which the
    // values in the model alone would not tell from their initial ones.
    OutputNotes& notes = outputNotes_[std::size_t(o)];
    if (notes.defined) Fail(name, "an output variable not defuzzified before");
    notes.defined = true;
    notes.defuzzify = name;
    OutputVariable& v = m_.outputs[std::size_t(o)];
    while (!AcceptKeyword("END_DEFUZZIFY")) {
        const Token& t = Peek();
        if (IsKeyword(t, "TERM")) {
            ReadTerm(v.terms, outputTerms_[std::size_t(o)], v.name);
        } else if (IsKeyword(t, "RANGE")) {
            // Unlike the range of an input, this one is stored in the variable.
            ReadRange(v.lo, v.hi);
            notes.hasRange = true;
        } else if (IsKeyword(t, "METHOD")) {
            Take();
            Expect(Tok::Colon, "':'");
            // Copied before ReadChoice moves past it, to keep the place where the method was
            // named.
            notes.method = Peek();
            v.method = ReadChoice(kMethods, "COG, COGS, COGSS, COA, LM, RM or MM");
            Expect(Tok::Semi, "';'");
        } else if (IsKeyword(t, "ACCU")) {
            Take();
            Expect(Tok::Colon, "':'");
            v.accumulation = ReadChoice(kAccumulations, kFclSNorms);
            notes.accumulationSet = true;
            Expect(Tok::Semi, "';'");
        } else if (IsKeyword(t, "DEFAULT")) {
            ReadDefault(v);
        } else if (IsKeyword(t, "LOCK")) {
            ReadLock(v);
        } else {
            Fail(t, "TERM, RANGE, METHOD, ACCU, DEFAULT, LOCK or END_DEFUZZIFY");
        }
    }
}

void FclReader::ReadRuleBlock() {
    Take();
    // blocks and blockNotes_ grow together, so one index serves both.
    RuleBlock& b = m_.blocks.emplace_back();
    BlockNotes& notes = blockNotes_.emplace_back();
    if (Peek().kind == Tok::Ident && !IsReserved(Peek())) b.name = std::string(Take().text);
    bool andSet = false, orSet = false;
    // Looks two tokens ahead and takes the keyword and its colon only when both are there.
    // Otherwise nothing is consumed and the next branch sees the same tokens.
    const auto setting = [&](const char* kw) {
        if (!IsKeyword(Peek(), kw) || Peek(1).kind != Tok::Colon) return false;
        Take();
        Take();
        return true;
    };
    for (;;) {
        if (setting("AND")) {
            b.andOp = ReadChoice(kTNorms, kFclTNorms);
            andSet = true;
        } else if (setting("OR")) {
            b.orOp = ReadChoice(kSNorms, kFclSNorms);
            orSet = true;
        } else if (setting("ACT")) {
            b.activation = ReadChoice(kTNorms, kFclTNorms);
        } else if (setting("ACTIVATION")) {
            ReadActivation(b);
        } else if (IsKeyword(Peek(), "ACCU") && Peek(1).kind == Tok::Colon) {
            // Spelled out instead of using setting(), because the ACCU token itself is kept in the
            // notes.
            notes.accu = Take();
            Take();
            notes.accumulation = ReadChoice(kAccumulations, kFclSNorms);
            notes.accumulationSet = true;
        } else if (AcceptKeyword("RULE")) {
            // The number must be present but is not stored; rules keep the order of the text.
            Expect(Tok::Number, "a rule number");
            Expect(Tok::Colon, "':'");
            b.rules.push_back(ReadRule());
            // Skips the semicolon demanded after the settings at the foot of the loop; the end of
            // a rule is left to ReadRule().
            continue;
        } else if (IsKeyword(Peek(), "IF")) {
            // A rule may also start directly with IF, without RULE and a number.
            b.rules.push_back(ReadRule());
            continue;
        } else if (AcceptKeyword("END_RULEBLOCK")) {
            break;
        } else {
            Fail(Peek(), "AND, OR, ACT, ACCU, ACTIVATION, RULE or END_RULEBLOCK");
        }
        Expect(Tok::Semi, "';'");
    }
    // One operator given: its dual completes the pair (the unbounded sum has none).
    if (andSet && !orSet) {
        b.orOp = DualOf(b.andOp);
    } else if (orSet && !andSet) {
        // A conorm without a partner leaves andOp at its initial value.
        b.andOp = DualOf(b.orOp).value_or(b.andOp);
    }
}

}  // namespace

ParseOutcome ParseFcl(std::string_view text) {
    return ReadWith<FclReader>(text);
}

}  // namespace ftr
