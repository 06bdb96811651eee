// Reader of fuzzylite's language (FLL): one `key: value` a line, sections
// opened by Engine, InputVariable, OutputVariable and RuleBlock.
#include <array>
#include <limits>

#include "rule_grammar.h"
#include "rule_readers.h"

namespace ftr {

namespace {

// `none` is no entry for ReadChoice() to find: the callers accept it beforehand, and it is listed
// here so that the error text names it.
constexpr const char* kFllTNorms =
    "Minimum, AlgebraicProduct, BoundedDifference, DrasticProduct, EinsteinProduct, "
    "HamacherProduct, NilpotentMinimum or none";
constexpr const char* kFllSNorms =
    "Maximum, AlgebraicSum, BoundedSum, DrasticSum, EinsteinSum, HamacherSum, "
    "NilpotentMaximum, NormalizedSum, UnboundedSum or none";

constexpr std::array<Named<Method>, 7> kDefuzzifiers = {
    {{"CENTROID", Method::Cog},
     {"BISECTOR", Method::Coa},
     {"SMALLESTOFMAXIMUM", Method::LeftMost},
     {"LARGESTOFMAXIMUM", Method::RightMost},
     {"MEANOFMAXIMUM", Method::MeanOfMaxima},
     {"WEIGHTEDAVERAGE", Method::WeightedAverage},
     {"WEIGHTEDSUM", Method::WeightedSum}}};

// Works as one loop over keys, not as nested section methods: a key applies to the section opened
// last, which Read() remembers. Line ends matter here, as they replace the semicolons and END_
// keywords of FCL.
class FllReader : RuleGrammar {
  public:
    explicit FllReader(std::string_view text) : RuleGrammar(text, true) {}

    Model Read();

  private:
    // The End token carries the line on which the text stops. Without the test for it, a last line
    // with no newline would seem to have something left on it.
    bool SameLine(int line) const { return Peek().kind != Tok::End && Peek().line == line; }
    bool ReadBoolean();
    // `term: name Shape parameters...` in FLL.
    void ReadTermLine(std::vector<Term>& terms, Index& index, const std::string& owner);
    // FLL: the type after WeightedAverage or WeightedSum; Automatic and
    // Tsukamoto invert monotonic shapes, TakagiSugeno takes their membership.
    bool ReadWeightedType(OutputNotes& notes);
};

// State between keys is the open section, the index of its variable in current, and whether the
// open block takes rules. current means an input or an output depending on section and is -1
// before the first variable, so each branch must check the section before it indexes with it.
Model FllReader::Read() {
    enum class Section { None, Input, Output, Block } section = Section::None;
    int current = -1;
    bool blockEnabled = true;
    while (Peek().kind != Tok::End) {
        // Copied, because the key is compared and reported long after it and its colon have been
        // taken.
        const Token key = Peek();
        if (key.kind != Tok::Ident || Peek(1).kind != Tok::Colon)
            Fail(key, "a line of the form `key: value`");
        Take();
        Take();
        const int line = key.line;
        const auto is = [&](const char* k) { return iequals(key.text, k); };
        // Returns only when the open section is s; otherwise it fails and names the place where
        // the key belongs.
        const auto in = [&](Section s, const char* where) {
            if (section != s)
                Fail(key, std::string("a key of this section (") + std::string(key.text) +
                              " belongs to " + where + ")");
        };
        if (is("Engine")) {
            // Refused once any section has opened or a name has been read.
            if (section != Section::None || !m_.name.empty())
                Fail(key, "Engine only at the start of the file");
            if (SameLine(line)) m_.name = std::string(Take().text);
        } else if (is("description")) {
            if (SameLine(line)) {
                // A description is free text that need not form valid tokens. RawFrom() moves the
                // lexer back to its first token, clears a failure met while looking ahead and
                // passes over the rest of the line. Refill() has to come after it, since the
                // tokens already looked at belong to the skipped text.
                lex_.RawFrom(Peek(), true);
                Refill();
            }
        } else if (is("InputVariable") || is("OutputVariable")) {
            const bool input = is("InputVariable");
            const Token name = ExpectNewVariable("a variable name");
            // The number of inputs is therefore settled when the first output is declared.
            if (input && !m_.outputs.empty())
                Fail(key, "input variables before the output variables");
            Declare(name, input);
            section = input ? Section::Input : Section::Output;
            // The variable just declared is the last of its list.
            current = input ? int(m_.inputs.size()) - 1 : int(m_.outputs.size()) - 1;
            if (!input) {
                // There is no separate defuzzification section here, so declaring an output
                // already defines it. Its name stands in as the position of the method until a
                // defuzzifier key replaces it.
                outputNotes_[std::size_t(current)].defined = true;
                outputNotes_[std::size_t(current)].defuzzify = name;
                outputNotes_[std::size_t(current)].method = name;
            }
        } else if (is("RuleBlock")) {
            m_.blocks.emplace_back();
            blockNotes_.emplace_back();
            if (SameLine(line)) m_.blocks.back().name = std::string(Take().text);
            section = Section::Block;
            // Each block starts enabled, whatever the previous one said.
            blockEnabled = true;
        } else if (is("enabled")) {
            // In a block the flag acts on the rules read after it. Elsewhere only true is
            // accepted, because a variable cannot be switched off.
            const bool on = ReadBoolean();
            if (section == Section::Block)
                blockEnabled = on;
            else if (!on)
                Fail(key, "enabled: true (every variable takes part)");
        } else if (is("range")) {
            if (section != Section::Input && section != Section::Output)
                in(Section::Input, "a variable");
            const Token start = Peek();
            const double lo = ReadRangeEnd("the lower end of the range");
            const double hi = ReadRangeEnd("the upper end of the range");
            if (!(lo < hi)) Fail(start, "a range whose lower end is below its upper end");
            if (section == Section::Input) {
                m_.inputs[std::size_t(current)].lo = lo;
                m_.inputs[std::size_t(current)].hi = hi;
            } else {
                m_.outputs[std::size_t(current)].lo = lo;
                m_.outputs[std::size_t(current)].hi = hi;
                // Only outputs have a note of whether a range was given.
                outputNotes_[std::size_t(current)].hasRange = true;
            }
        } else if (is("lock-range")) {
            if (section == Section::Input)
                m_.inputs[std::size_t(current)].lockRange = ReadBoolean();
            else if (section == Section::Output)
                m_.outputs[std::size_t(current)].lockRange = ReadBoolean();
            else
                in(Section::Input, "a variable");
        } else if (is("term")) {
            if (section == Section::Input) {
                InputVariable& v = m_.inputs[std::size_t(current)];
                ReadTermLine(v.terms, inputTerms_[std::size_t(current)], v.name);
            } else {
                // Must come before the indexing below: with no variable open, current could still
                // be -1.
                in(Section::Output, "a variable");
                OutputVariable& v = m_.outputs[std::size_t(current)];
                ReadTermLine(v.terms, outputTerms_[std::size_t(current)], v.name);
            }
        } else if (is("aggregation")) {
            in(Section::Output, "an output variable");
            OutputVariable& v = m_.outputs[std::size_t(current)];
            // With `none` the accumulation keeps its initial value and is not marked as set.
            if (!AcceptKeyword("none")) {
                v.accumulation = ReadChoice(kAccumulations, kFllSNorms);
                outputNotes_[std::size_t(current)].accumulationSet = true;
            }
        } else if (is("defuzzifier")) {
            in(Section::Output, "an output variable");
            OutputVariable& v = m_.outputs[std::size_t(current)];
            // Copied before the word is consumed, and also when it is `none`.
            outputNotes_[std::size_t(current)].method = Peek();
            if (!AcceptKeyword("none")) {
                v.method = ReadChoice(kDefuzzifiers,
                                      "Centroid, Bisector, SmallestOfMaximum, LargestOfMaximum, "
                                      "MeanOfMaximum, WeightedAverage or WeightedSum");
                // What follows the method is optional. In `Centroid 200` the number is taken and
                // dropped; in `WeightedAverage TakagiSugeno` the word goes to ReadWeightedType();
                // anything else on the line fails.
                if (Peek().kind == Tok::Number && SameLine(line)) {
                    Take();  // resolution: the centroids here are exact
                } else if (SameLine(line) &&
                           !ReadWeightedType(outputNotes_[std::size_t(current)])) {
                    Fail(Peek(), "a resolution, TakagiSugeno, Tsukamoto or Automatic");
                }
            }
        } else if (is("default")) {
            in(Section::Output, "an output variable");
            OutputVariable& v = m_.outputs[std::size_t(current)];
            v.defaultValue = AcceptKeyword("nan") ? std::numeric_limits<double>::quiet_NaN()
                                                  : ReadNumber("a default value or nan");
        } else if (is("lock-previous")) {
            in(Section::Output, "an output variable");
            m_.outputs[std::size_t(current)].keepLast = ReadBoolean();
        } else if (is("conjunction") || is("disjunction") || is("implication")) {
            in(Section::Block, "a rule block");
            RuleBlock& b = m_.blocks.back();
            // Left empty on purpose: the condition has already taken the word, and the operator
            // keeps its initial value.
            if (AcceptKeyword("none")) {
            } else if (is("conjunction")) {
                b.andOp = ReadChoice(kTNorms, kFllTNorms);
            } else if (is("disjunction")) {
                b.orOp = ReadChoice(kSNorms, kFllSNorms);
            } else {
                b.activation = ReadChoice(kTNorms, kFllTNorms);
            }
        } else if (is("activation")) {
            in(Section::Block, "a rule block");
            if (!AcceptKeyword("none")) ReadActivation(m_.blocks.back());
        } else if (is("rule")) {
            in(Section::Block, "a rule block");
            // Rules of a disabled block are read in full and then dropped, so a mistake in them is
            // still reported.
            Rule r = ReadRule();
            // A weight at the end of the line weighs the whole rule.
            const double w = r.conclusions.back().weight;
            // Overwrites the weights of the earlier conclusions. With two conclusions of which the
            // last has weight 0.5, both end at 0.5, and so does the rule. The rule must have at
            // least one conclusion for back() to be valid.
            for (Conclusion& c : r.conclusions) c.weight = w;
            r.weight = w;
            if (blockEnabled) m_.blocks.back().rules.push_back(std::move(r));
        } else {
            Fail(key,
                 "a key of fuzzylite's language (Engine, InputVariable, OutputVariable, "
                 "RuleBlock, description, enabled, range, lock-range, term, aggregation, "
                 "defuzzifier, default, lock-previous, conjunction, disjunction, implication, "
                 "activation, rule)");
        }
        // Enforces one entry a line for every key: whatever a branch left unread on the key's line
        // is an error.
        if (SameLine(line)) Fail(Peek(), "the end of the line");
    }
    Finish();
    return std::move(m_);
}

// Relies on Fail() not returning, as there is no value to return after it.
bool FllReader::ReadBoolean() {
    if (AcceptKeyword("true")) return true;
    if (AcceptKeyword("false")) return false;
    Fail(Peek(), "true or false");
}

void FllReader::ReadTermLine(std::vector<Term>& terms, Index& index, const std::string& owner) {
    const Token name = ExpectNewTerm(index, owner);
    // name and at are copies made before the call, so it does not matter when ReadShape() runs
    // among the arguments. No end mark is read, since Read() checks the end of the line.
    const Token at = Peek();
    AddTerm(terms, index, name, at, ReadShape());
}

// False means that no type was found. Only TakagiSugeno leaves a note; the other two are accepted
// and leave the notes as they are.
bool FllReader::ReadWeightedType(OutputNotes& notes) {
    if (AcceptKeyword("TakagiSugeno")) {
        notes.takagiSugenoType = true;
        return true;
    }
    return AcceptKeyword("Automatic") || AcceptKeyword("Tsukamoto");
}

}  // namespace

ParseOutcome ParseFll(std::string_view text) {
    return ReadWith<FllReader>(text);
}

}  // namespace ftr
