// What both rule-file languages share: tokens taken and failures thrown,
// membership shapes and terms, rule expressions, norm names, and the checks
// across variables and blocks once a file is read.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formula.h"
#include "lexer.h"
#include "model.h"
#include "rule_readers.h"

namespace ftr {

// Thrown at the first error, caught where a reader was started.
struct Failure {
    Diagnostic diagnostic;
};

template <typename T>
struct Named {
    const char* name;
    T value;
};

// Norms by their FCL and their fuzzylite names, in either language.
// fuzzylite's normalised sum, (a + b) / max(1, a + b), is the bounded sum.
inline constexpr std::array<Named<TNorm>, 14> kTNorms = {
    {{"MIN", TNorm::Min},
     {"PROD", TNorm::Prod},
     {"BDIF", TNorm::BoundedDifference},
     {"DPROD", TNorm::DrasticProduct},
     {"EPROD", TNorm::EinsteinProduct},
     {"HPROD", TNorm::HamacherProduct},
     {"NMIN", TNorm::NilpotentMinimum},
     {"MINIMUM", TNorm::Min},
     {"ALGEBRAICPRODUCT", TNorm::Prod},
     {"BOUNDEDDIFFERENCE", TNorm::BoundedDifference},
     {"DRASTICPRODUCT", TNorm::DrasticProduct},
     {"EINSTEINPRODUCT", TNorm::EinsteinProduct},
     {"HAMACHERPRODUCT", TNorm::HamacherProduct},
     {"NILPOTENTMINIMUM", TNorm::NilpotentMinimum}}};
inline constexpr std::array<Named<SNorm>, 17> kSNorms = {
    {{"MAX", SNorm::Max},
     {"ASUM", SNorm::AlgebraicSum},
     {"BSUM", SNorm::BoundedSum},
     {"DSUM", SNorm::DrasticSum},
     {"ESUM", SNorm::EinsteinSum},
     {"HSUM", SNorm::HamacherSum},
     {"NMAX", SNorm::NilpotentMaximum},
     {"NSUM", SNorm::BoundedSum},
     {"UNBOUNDEDSUM", SNorm::UnboundedSum},
     {"MAXIMUM", SNorm::Max},
     {"ALGEBRAICSUM", SNorm::AlgebraicSum},
     {"BOUNDEDSUM", SNorm::BoundedSum},
     {"DRASTICSUM", SNorm::DrasticSum},
     {"EINSTEINSUM", SNorm::EinsteinSum},
     {"HAMACHERSUM", SNorm::HamacherSum},
     {"NILPOTENTMAXIMUM", SNorm::NilpotentMaximum},
     {"NORMALIZEDSUM", SNorm::BoundedSum}}};
inline constexpr std::array<Named<Accumulation>, 17> kAccumulations = {
    {{"MAX", Accumulation::Max},
     {"ASUM", Accumulation::AlgebraicSum},
     {"BSUM", Accumulation::BoundedSum},
     {"DSUM", Accumulation::DrasticSum},
     {"ESUM", Accumulation::EinsteinSum},
     {"HSUM", Accumulation::HamacherSum},
     {"NMAX", Accumulation::NilpotentMaximum},
     {"NSUM", Accumulation::BoundedSum},
     {"UNBOUNDEDSUM", Accumulation::UnboundedSum},
     {"MAXIMUM", Accumulation::Max},
     {"ALGEBRAICSUM", Accumulation::AlgebraicSum},
     {"BOUNDEDSUM", Accumulation::BoundedSum},
     {"DRASTICSUM", Accumulation::DrasticSum},
     {"EINSTEINSUM", Accumulation::EinsteinSum},
     {"HAMACHERSUM", Accumulation::HamacherSum},
     {"NILPOTENTMAXIMUM", Accumulation::NilpotentMaximum},
     {"NORMALIZEDSUM", Accumulation::BoundedSum}}};

// What a reader notes about an output while reading, for the checks at the end.
struct OutputNotes {
    bool defined = false;  // has its DEFUZZIFY block
    bool hasRange = false;
    bool accumulationSet = false;
    Token defuzzify;
    Token method;
    bool takagiSugenoType = false;  // FLL `defuzzifier: WeightedAverage TakagiSugeno`
};

struct BlockNotes {
    bool accumulationSet = false;
    Accumulation accumulation = Accumulation::Max;
    Token accu;
};

// The state and the shared productions of a reader; each language derives
// its own reader from it.
class RuleGrammar {
  protected:
    RuleGrammar(std::string_view text, bool hashComments);

    using Index = std::unordered_map<std::string, int>;

    // ---- tokens -------------------------------------------------------------
    const Token& Peek(int k = 0) const { return la_[k]; }
    Token Take();
    void Refill();
    [[noreturn]] static void Fail(const Token& at, std::string expected);
    static bool IsKeyword(const Token& t, std::string_view kw);
    static bool IsReserved(const Token& t);
    bool AcceptKeyword(std::string_view kw);
    void ExpectKeyword(std::string_view kw);
    Token Expect(Tok kind, const char* what);
    Token ExpectName(const std::string& what);
    bool NumberAhead() const;
    double ReadNumber(const char* what);
    // An end of a range: a number, or inf with its sign (fuzzylite's unbounded default).
    double ReadRangeEnd(const char* what);
    template <typename T, std::size_t N>
    T ReadChoice(const std::array<Named<T>, N>& table, const char* what) {
        const Token& t = Peek();
        if (t.kind == Tok::Ident) {
            for (const auto& entry : table) {
                if (iequals(t.text, entry.name)) {
                    Take();
                    return entry.value;
                }
            }
        }
        Fail(t, what);
    }

    // ---- declarations -------------------------------------------------------
    // Names are looked up by their upper-case form, so that letter case does
    // not matter and large files stay linear.
    static std::string KeyOf(std::string_view name);
    static int Find(const Index& index, std::string_view name);
    // A variable name not declared before, or a failure expecting `what`.
    Token ExpectNewVariable(const std::string& what);
    void Declare(const Token& name, bool input);
    // A term name not used before in `owner`; then its shape, added by AddTerm.
    Token ExpectNewTerm(const Index& index, const std::string& owner);
    void AddTerm(std::vector<Term>& terms, Index& index, const Token& name, const Token& at,
                 Shape s);
    Shape ReadShape();
    // `Function <formula>` up to the ';' (or the end of the line in FLL).
    Shape ReadFunction();

    // ---- rules --------------------------------------------------------------
    // General, First [n [threshold]], Last .., Highest .., Lowest ..,
    // Proportional, or Threshold [comparison] value.
    void ReadActivation(RuleBlock& b);
    Comparison ReadComparison();
    Rule ReadRule();

    // ---- checks across blocks -----------------------------------------------
    // Completes the model once the file is read: outputs' kinds, ranges and
    // accumulations, and the slots of output variables in conditions.
    void Finish();

    Lexer lex_;
    std::array<Token, 2> la_;
    Model m_;
    std::vector<bool> fuzzified_;
    Index inputIndex_, outputIndex_;
    std::vector<Index> inputTerms_, outputTerms_;
    std::vector<OutputNotes> outputNotes_;
    std::vector<BlockNotes> blockNotes_;

  private:
    bool IsInputTerms(const std::vector<Term>& terms) const;
    // NOT, hedges and `any` before a conclusion's term, appended innermost
    // first (fuzzylite applies them to the rule's degree).
    void ReadConclusionModifiers(std::vector<Op>& out);
    void ReadDisjunction(std::vector<Op>& code, int depth);
    void ReadConjunction(std::vector<Op>& code, int depth);
    void ReadUnary(std::vector<Op>& code, int depth);
    static int HedgeOf(const Token& t);
    // Constants, Linear and Function terms weighted by their rules' degrees.
    void MakeTakagiSugeno(OutputVariable& v, const OutputNotes& notes, bool allConsequents);
    // A weighted output (WeightedAverage, WeightedSum; COGS, COGSS in FCL) with
    // monotonic shapes among its terms: Ramp, Sigmoid, SShape, ZShape and
    // Concave beside constants, Linear and Function terms. False, changing
    // nothing, for any other output.
    bool MakeTsukamoto(OutputVariable& v, const OutputNotes& notes);
    // How the degrees of a term add up when a rule reads it: weighted outputs
    // without aggregation sum them; the rest combine them by their accumulation
    // (UnboundedSum sums too), a weighted output by that of its rule blocks' ACCU.
    void WeighDegreesOfTerms(const std::vector<const BlockNotes*>& blockAccu);
    // Output variables in conditions become slots after the inputs'.
    void ResolveOutputPropositions();
    // A formula that names output variables (declared so far) besides the
    // inputs; false with the error of that reading.
    bool CompileNamingOutputs(std::string_view text, std::vector<std::string> names,
                              Formula& formula, Formula::Error& e);
    // The ACCU of the rule blocks concluding on each output, unless its
    // DEFUZZIFY block names one; blocks that disagree are an error.
    std::vector<const BlockNotes*> BlockAccumulations() const;
};

// Runs a reader over the text: the model it reads, or the diagnostic of its
// first failure.
template <typename Reader>
ParseOutcome ReadWith(std::string_view text) {
    ParseOutcome out;
    try {
        Reader reader(text);
        out.model = reader.Read();
        out.ok = true;
    } catch (Failure& f) {
        out.error = std::move(f.diagnostic);
    }
    return out;
}

}  // namespace ftr
