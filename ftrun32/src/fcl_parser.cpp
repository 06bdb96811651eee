/*
 * Turns the text of a rule file, in FCL or in fuzzylite's FLL, into a Model, or into a diagnostic
 * with the place of the first mistake and what was expected and found there. Parser pulls tokens
 * from Lexer through a window of two and descends through the grammar, filling the model as it
 * goes; names are resolved at once, so a variable and its terms have to be declared before a rule
 * uses them. What depends on several blocks, such as ACCU, the kind of an output and the numbering
 * of outputs in conditions, is noted on the way and settled in finish(). A mistake throws a
 * Failure, which ends the parse and is caught in parseFcl or parseFll.
 */
#include "fcl_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "formula.h"
#include "tsukamoto.h"

namespace ftr {
namespace {

// Signs are tokens of their own, so a Number is unsigned and number() puts the sign back. There is
// no kind for `<`, `>`, `=` or `!`, nor for the operators of formulas: those parts are read as raw
// text through rawFrom().
enum class Tok {
    End,
    Invalid,
    Ident,
    Number,
    Assign,
    Colon,
    Semi,
    Comma,
    LParen,
    RParen,
    DotDot,
    Minus,
    Plus,
    Bar
};

// The text is a view into the caller's buffer, so a token must not outlive it; names that go into
// the model are copied to strings. The offset counts bytes from the start of the buffer and lets
// the lexer be rewound to a token already read.
struct Token {
    Tok kind = Tok::End;
    std::string_view text;
    double number = 0.0;
    int line = 1;
    int column = 1;
    std::size_t offset = 0;
    const char* problem = "";  // Invalid only: what the lexer expected
};

// The exception of this parser. It does not derive from std::exception, so it has to be caught by
// its own type; other exceptions, such as std::bad_alloc, pass through the entry functions to
// their caller.
struct Failure {
    Diagnostic diagnostic;
};

// Prepares file text for a message: bytes outside printable ASCII become escapes, so 0xC3 shows as
// \xc3, and the text is cut after 40 bytes. Since the bytes of a multibyte character are escaped
// one by one, the cut cannot leave half a character behind.
std::string quote(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string out = "'";
    for (char c : text.substr(0, kShown)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    // The limit counts bytes of the source, not of the escaped result: a 45 byte name shows its
    // first 40 bytes and then the dots.
    if (text.size() > kShown) out += "...";
    return out + "'";
}

std::string describe(const Token& t) {
    return t.kind == Tok::End ? "end of file" : quote(t.text);
}

// Plain ASCII tests rather than std::isalpha, so that names do not depend on the locale and a
// negative char is harmless.
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Splits the text into tokens on demand, skipping blanks and both comment forms.
class Lexer {
  public:
    // Skipping the mark moves the offset to 3 but leaves the column at 1, so positions in the
    // first line count from the visible text.
    explicit Lexer(std::string_view s) : s_(s) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // byte order mark
    }

    Token next() {
        // After an invalid token the lexer answers End until restartAt() or rawFrom() clears the
        // flag. The parser reads ahead, so the bad text may turn out to belong to a formula, a
        // description or a comparison, and is then read again as raw text.
        if (failed_) return at(Tok::End, pos_, 0);
        if (auto bad = skipBlanks()) return *bad;
        if (pos_ >= s_.size()) return at(Tok::End, pos_, 0);
        const char c = s_[pos_];
        if (isAlpha(c)) {
            std::size_t n = 1;
            while (pos_ + n < s_.size()) {
                const char d = s_[pos_ + n];
                // A hyphen joins names such as `simple-dimmer`, never a name and a number.
                if (isAlpha(d) || isDigit(d) ||
                    (d == '-' && pos_ + n + 1 < s_.size() && isAlpha(s_[pos_ + n + 1])))
                    ++n;
                else
                    break;
            }
            return take(Tok::Ident, n);
        }
        // A point starts a number only with a digit behind it: `.5` is a number, while `..` falls
        // through to the range dots below.
        if (isDigit(c) || (c == '.' && isDigit(peekc(1)))) return numberToken();
        if (c == ':' && peekc(1) == '=') return take(Tok::Assign, 2);
        if (c == '.' && peekc(1) == '.') return take(Tok::DotDot, 2);
        switch (c) {
            case ':':
                return take(Tok::Colon, 1);
            case ';':
                return take(Tok::Semi, 1);
            case ',':
                return take(Tok::Comma, 1);
            case '(':
                return take(Tok::LParen, 1);
            case ')':
                return take(Tok::RParen, 1);
            case '-':
                return take(Tok::Minus, 1);
            case '+':
                return take(Tok::Plus, 1);
            case '|':
                return take(Tok::Bar, 1);
            default:
                break;
        }
        return invalid(pos_, 1, "a keyword, name, number or punctuation");
    }

    // Position, line and column must describe the same place, as nothing here recomputes them.
    // Tokens the parser has already read ahead are stale afterwards and have to be fetched again.
    void restartAt(std::size_t offset, int line, int column) {
        pos_ = offset;
        line_ = line;
        column_ = column;
        failed_ = false;
    }

    // The text from token `from` up to (not including) the first ';' or end
    // of line, blanks trimmed; the lexer continues at that stop.
    std::string_view rawFrom(const Token& from, bool toLineEnd = false) {
        // Rewinds to the token, because the lookahead has moved the lexer past it. Clearing the
        // failure matters as well: text such as `a * b` has stopped the lexer at the `*` already.
        pos_ = from.offset;
        line_ = from.line;
        column_ = from.column;
        failed_ = false;
        std::size_t end = pos_;
        while (end < s_.size() && (toLineEnd || s_[end] != ';') && s_[end] != '\n' &&
               s_[end] != '\r')
            ++end;
        // The view still includes trailing blanks at first; they are trimmed from the result only,
        // and the lexer advances over the untrimmed length so that it ends exactly at the stop
        // character.
        std::string_view raw = s_.substr(pos_, end - pos_);
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);
        advance(end - pos_);
        return raw;
    }

  private:
    char peekc(std::size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }

    // The one place that counts lines and columns while moving forward, so consumed text has to
    // pass through it. Columns are bytes, a tab counts as one, and a line ends at '\n'; the '\r'
    // of a '\r\n' pair is just one more column.
    void advance(std::size_t n) {
        for (std::size_t i = 0; i < n && pos_ < s_.size(); ++i, ++pos_) {
            if (s_[pos_] == '\n') {
                ++line_;
                column_ = 1;
            } else {
                ++column_;
            }
        }
    }

    // Line and column are those of the lexer's present position, so start has to be pos_ and the
    // call has to come before advance().
    Token at(Tok kind, std::size_t start, std::size_t n) const {
        Token t;
        t.kind = kind;
        t.text = s_.substr(start, n);
        t.line = line_;
        t.column = column_;
        t.offset = start;
        return t;
    }

    Token take(Tok kind, std::size_t n) {
        Token t = at(kind, pos_, n);
        advance(n);
        return t;
    }

    // Does not advance: the token keeps the place of the offending text, and the failure flag
    // keeps the lexer from reading on.
    Token invalid(std::size_t start, std::size_t n, const char* problem) {
        Token t = at(Tok::Invalid, start, n);
        t.problem = problem;
        failed_ = true;
        return t;
    }

    std::optional<Token> skipBlanks() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                advance(1);
            } else if ((c == '/' && peekc(1) == '/') || (c == '#' && hashComments_)) {
                while (pos_ < s_.size() && s_[pos_] != '\n') advance(1);
            } else if (c == '(' && peekc(1) == '*') {
                // The search starts behind the opening two characters, so `(*)` does not close
                // itself. Comments do not nest: the first `*)` ends the comment whatever was
                // opened inside it.
                const std::size_t close = s_.find("*)", pos_ + 2);
                if (close == std::string_view::npos) {
                    Token t = invalid(pos_, 2, "'*)' closing the comment");
                    // The empty text makes fail() say that the end of the file was found, while
                    // line and column still point at the opening `(*`, which is the place to mend.
                    t.text = {};  // reported as end of file
                    t.kind = Tok::Invalid;
                    return t;
                }
                advance(close + 2 - pos_);
            } else {
                break;
            }
        }
        return std::nullopt;
    }

    Token numberToken() {
        std::size_t n = 0;
        while (isDigit(peekc(n))) ++n;
        // The digit behind the point is required so that `0..10` splits into 0, `..` and 10
        // instead of taking the first dot into the number.
        if (peekc(n) == '.' && isDigit(peekc(n + 1))) {
            ++n;
            while (isDigit(peekc(n))) ++n;
        }
        // The exponent is taken only when digits follow, so `2e` yields the number 2 and a name
        // `e`. The step of 2 covers the letter and either the sign or the first digit; the loop
        // then takes the rest, possibly nothing.
        if ((peekc(n) == 'e' || peekc(n) == 'E') &&
            (isDigit(peekc(n + 1)) ||
             ((peekc(n + 1) == '+' || peekc(n + 1) == '-') && isDigit(peekc(n + 2))))) {
            n += 2;
            while (isDigit(peekc(n))) ++n;
        }
        Token t = at(Tok::Number, pos_, n);
        // from_chars reads the C form whatever the locale says.
        const auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.number);
        // A value such as 1e999 has the form of a number but no double, and is reported with its
        // whole text. That is why advance() waits until the conversion has succeeded.
        if (r.ec != std::errc() || !std::isfinite(t.number))
            return invalid(pos_, n, "a number within the range of a double");
        advance(n);
        return t;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    // Set by invalid(), cleared by restartAt() and rawFrom().
    bool failed_ = false;

  public:
    bool hashComments_ = false;  // FLL: `#` starts a comment
};

// Words that cannot name a variable or a term, in FLL as well as in FCL, because both use
// expectName(). The condition and conclusion readers also rely on them: THEN, AND, OR and WITH
// after a word show that the word is itself the term and not a hedge. Words such as LOCK,
// ACTIVATION, VERY or ANY are left out and stay usable as names.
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

// An entry of the tables searched by choice(). The names are compared in full and without regard
// to case, so the order of entries does not matter, and several names may lead to one value.
template <typename T>
struct Named {
    const char* name;
    T value;
};

// Norms by their FCL and their fuzzylite names, in either language.
// fuzzylite's normalised sum, (a + b) / max(1, a + b), is the bounded sum.
constexpr std::array<Named<TNorm>, 14> kTNorms = {{{"MIN", TNorm::Min},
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
// Holds the same names as kAccumulations below, which maps them to the enum of an output's
// accumulation; a name added to one table is usually wanted in the other.
constexpr std::array<Named<SNorm>, 17> kSNorms = {{{"MAX", SNorm::Max},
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
constexpr std::array<Named<Accumulation>, 17> kAccumulations = {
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
// The texts choice() reports when no name matches. They list the names usual in the language being
// read, although the tables accept those of the other language too.
constexpr const char* kFclTNorms = "MIN, PROD, BDIF, DPROD, EPROD, HPROD or NMIN";
constexpr const char* kFclSNorms = "MAX, ASUM, BSUM, DSUM, ESUM, HSUM, NMAX, NSUM or UnboundedSum";
constexpr const char* kFllTNorms =
    "Minimum, AlgebraicProduct, BoundedDifference, DrasticProduct, EinsteinProduct, "
    "HamacherProduct, NilpotentMinimum or none";
constexpr const char* kFllSNorms =
    "Maximum, AlgebraicSum, BoundedSum, DrasticSum, EinsteinSum, HamacherSum, "
    "NilpotentMaximum, NormalizedSum, UnboundedSum or none";

// The conorm paired with a norm, and back; the unbounded sum has no norm.
SNorm dualOf(TNorm t) {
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
    return SNorm::Max;
}
// Inverts the function above by trying the seven norms, so the pairs are kept in one place.
// UnboundedSum matches none of them and gives an empty result, for which the caller needs a
// fallback.
std::optional<TNorm> dualOf(SNorm s) {
    for (TNorm t : {TNorm::Min, TNorm::Prod, TNorm::BoundedDifference, TNorm::DrasticProduct,
                    TNorm::EinsteinProduct, TNorm::HamacherProduct, TNorm::NilpotentMinimum})
        if (dualOf(t) == s) return t;
    return std::nullopt;
}
// For METHOD in FCL, which takes fuzzylite's long names beside the short ones. COGSS goes straight
// to the weighted sum, whereas COGS stays a method of its own until finish() has seen the terms
// and any ACCU.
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

// For the `defuzzifier` key of FLL, without FCL's short names.
constexpr std::array<Named<Method>, 7> kDefuzzifiers = {
    {{"CENTROID", Method::Cog},
     {"BISECTOR", Method::Coa},
     {"SMALLESTOFMAXIMUM", Method::LeftMost},
     {"LARGESTOFMAXIMUM", Method::RightMost},
     {"MEANOFMAXIMUM", Method::MeanOfMaxima},
     {"WEIGHTEDAVERAGE", Method::WeightedAverage},
     {"WEIGHTEDSUM", Method::WeightedSum}}};

// What the checks in finish() need to know about an output beyond the model itself: whether a
// setting was written at all, as opposed to left at its default, and the tokens at which a
// complaint is to be placed. One entry per output, at the same index.
struct OutputNotes {
    bool defined = false;  // has its DEFUZZIFY block
    bool hasRange = false;
    bool accumulationSet = false;
    Token defuzzify;
    Token method;
    bool takagiSugenoType = false;  // FLL `defuzzifier: WeightedAverage TakagiSugeno`
};

// Marks an output variable in a rule's condition until the inputs are all known.
constexpr std::uint32_t kOutputProposition = 1u << 31;

// The ACCU of one rule block, kept beside the model because it belongs to the outputs the block
// concludes on, and these are known only after its rules. The token marks the place for a
// complaint about blocks that disagree.
struct BlockNotes {
    bool accumulationSet = false;
    Accumulation accumulation = Accumulation::Max;
    Token accu;
};

class Parser {
  public:
    // The comment setting has to be in place before the first token is read. Otherwise a `#` at
    // the top of an FLL file would stop the lexer while the lookahead is being filled.
    Parser(std::string_view text, bool fll) : lex_(text) {
        lex_.hashComments_ = fll;
        la_[0] = lex_.next();
        la_[1] = lex_.next();
    }

    // fuzzylite's language: one `key: value` a line, sections opened by
    // Engine, InputVariable, OutputVariable and RuleBlock.
    Model runFll() {
        // The section decides which keys are allowed and what they apply to; it stays open until
        // the next key that opens one, as FLL has no closing words.
        enum class Section { None, Input, Output, Block } section = Section::None;
        // Index of the open variable among the inputs or the outputs, depending on the section. It
        // is meaningful in the two variable sections only, so code that uses it checks the section
        // first.
        int current = -1;
        bool blockEnabled = true;
        while (peek().kind != Tok::End) {
            const Token key = peek();
            if (key.kind != Tok::Ident || peek(1).kind != Tok::Colon)
                fail(key, "a line of the form `key: value`");
            take();
            take();
            // The line of the key bounds its value. The lexer skips line ends like blanks, so
            // optional values are guarded by sameLine(line), without which an empty `Engine:`
            // would swallow the key of the next line.
            const int line = key.line;
            const auto is = [&](const char* k) { return iequals(key.text, k); };
            // Rejects a key outside its section. The message names the section it belongs to, and
            // the position is that of the key, which has been taken already but was copied first.
            const auto in = [&](Section s, const char* where) {
                if (section != s)
                    fail(key, std::string("a key of this section (") + std::string(key.text) +
                                  " belongs to " + where + ")");
            };
            if (is("Engine")) {
                // A second Engine line is caught by the name already set or by a section already
                // open.
                if (section != Section::None || !m_.name.empty())
                    fail(key, "Engine only at the start of the file");
                if (sameLine(line)) m_.name = std::string(take().text);
            } else if (is("description")) {
                if (sameLine(line)) {
                    // Free text may hold characters the lexer rejects, and may have stopped it
                    // already. It is skipped as raw text up to the end of the line, `;` included,
                    // and both lookahead tokens are then read anew.
                    lex_.rawFrom(peek(), true);
                    refill();
                }
            } else if (is("InputVariable") || is("OutputVariable")) {
                const bool input = is("InputVariable");
                const Token name = expectName("a variable name");
                if (find(inputIndex_, name.text) >= 0 || find(outputIndex_, name.text) >= 0)
                    fail(name, "a variable name not declared before");
                // Keeps the input count final once outputs appear, so a formula that numbers the
                // outputs after the inputs stays right.
                if (input && !m_.outputs.empty())
                    fail(key, "input variables before the output variables");
                declare(name, input);
                section = input ? Section::Input : Section::Output;
                current = input ? int(m_.inputs.size()) - 1 : int(m_.outputs.size()) - 1;
                if (!input) {
                    // FLL has no DEFUZZIFY block, so the variable's name serves as the place for
                    // later complaints about its terms; a `defuzzifier` line moves the place for
                    // the method.
                    outputNotes_[std::size_t(current)].defined = true;
                    outputNotes_[std::size_t(current)].defuzzify = name;
                    outputNotes_[std::size_t(current)].method = name;
                }
            } else if (is("RuleBlock")) {
                m_.blocks.emplace_back();
                blockNotes_.emplace_back();
                if (sameLine(line)) m_.blocks.back().name = std::string(take().text);
                section = Section::Block;
                blockEnabled = true;
            } else if (is("enabled")) {
                // Rules of a disabled block are still parsed, so their mistakes are reported, but
                // they are not stored. A variable cannot be switched off: true is accepted without
                // effect and false is refused.
                const bool on = boolean();
                if (section == Section::Block)
                    blockEnabled = on;
                else if (!on)
                    fail(key, "enabled: true (every variable takes part)");
            } else if (is("range")) {
                // Reached with neither kind of variable open, this call is certain to throw; after
                // it the section is one of the two.
                if (section != Section::Input && section != Section::Output)
                    in(Section::Input, "a variable");
                const Token start = peek();
                const double lo = rangeEnd("the lower end of the range");
                const double hi = rangeEnd("the upper end of the range");
                if (!(lo < hi)) fail(start, "a range whose lower end is below its upper end");
                if (section == Section::Input) {
                    m_.inputs[std::size_t(current)].lo = lo;
                    m_.inputs[std::size_t(current)].hi = hi;
                } else {
                    m_.outputs[std::size_t(current)].lo = lo;
                    m_.outputs[std::size_t(current)].hi = hi;
                    outputNotes_[std::size_t(current)].hasRange = true;
                }
            } else if (is("lock-range")) {
                if (section == Section::Input)
                    m_.inputs[std::size_t(current)].lockRange = boolean();
                else if (section == Section::Output)
                    m_.outputs[std::size_t(current)].lockRange = boolean();
                else
                    in(Section::Input, "a variable");
            } else if (is("term")) {
                if (section == Section::Input) {
                    InputVariable& v = m_.inputs[std::size_t(current)];
                    termLine(v.terms, inputTerms_[std::size_t(current)], v.name);
                } else {
                    in(Section::Output, "a variable");
                    OutputVariable& v = m_.outputs[std::size_t(current)];
                    termLine(v.terms, outputTerms_[std::size_t(current)], v.name);
                }
            } else if (is("aggregation")) {
                in(Section::Output, "an output variable");
                OutputVariable& v = m_.outputs[std::size_t(current)];
                // `none` leaves the norm at its default and, more important, leaves the note
                // unset, so finish() still sees an output without an accumulation of its own.
                if (!acceptKeyword("none")) {
                    v.accumulation = choice(kAccumulations, kFllSNorms);
                    outputNotes_[std::size_t(current)].accumulationSet = true;
                }
            } else if (is("defuzzifier")) {
                in(Section::Output, "an output variable");
                OutputVariable& v = m_.outputs[std::size_t(current)];
                outputNotes_[std::size_t(current)].method = peek();
                if (!acceptKeyword("none")) {
                    v.method = choice(kDefuzzifiers,
                                      "Centroid, Bisector, SmallestOfMaximum, LargestOfMaximum, "
                                      "MeanOfMaximum, WeightedAverage or WeightedSum");
                    // The number is tested first; a word on the same line then has to be a type
                    // accepted by weightedType(), which also notes TakagiSugeno. With nothing left
                    // on the line neither branch runs and the notes stay as they are.
                    if (peek().kind == Tok::Number && sameLine(line)) {
                        take();  // resolution: the centroids here are exact
                    } else if (sameLine(line) &&
                               !weightedType(outputNotes_[std::size_t(current)])) {
                        fail(peek(), "a resolution, TakagiSugeno, Tsukamoto or Automatic");
                    }
                }
            } else if (is("default")) {
                in(Section::Output, "an output variable");
                OutputVariable& v = m_.outputs[std::size_t(current)];
                v.defaultValue = acceptKeyword("nan") ? std::numeric_limits<double>::quiet_NaN()
                                                      : number("a default value or nan");
            } else if (is("lock-previous")) {
                in(Section::Output, "an output variable");
                m_.outputs[std::size_t(current)].keepLast = boolean();
            } else if (is("conjunction") || is("disjunction") || is("implication")) {
                in(Section::Block, "a rule block");
                RuleBlock& b = m_.blocks.back();
                if (acceptKeyword("none")) {
                } else if (is("conjunction")) {
                    b.andOp = choice(kTNorms, kFllTNorms);
                } else if (is("disjunction")) {
                    b.orOp = choice(kSNorms, kFllSNorms);
                } else {
                    b.activation = choice(kTNorms, kFllTNorms);
                }
            } else if (is("activation")) {
                in(Section::Block, "a rule block");
                if (!acceptKeyword("none")) activation(m_.blocks.back());
            } else if (is("rule")) {
                in(Section::Block, "a rule block");
                // Reads the same grammar as an FCL rule, and as there the terms are looked up at
                // once, so the variables have to precede the rule block.
                Rule r = rule();
                // A weight at the end of the line weighs the whole rule.
                const double w = r.conclusions.back().weight;
                // With `then p is low and q is high with 0.5` rule() leaves 1 on the first
                // conclusion and 0.5 on the second; here both, and the rule, get 0.5. The rule's
                // weight serves to select rules in the activation methods, the conclusions'
                // weights belong to what is concluded, so both have to be set.
                for (Conclusion& c : r.conclusions) c.weight = w;
                r.weight = w;
                if (blockEnabled) m_.blocks.back().rules.push_back(std::move(r));
            } else {
                fail(key,
                     "a key of fuzzylite's language (Engine, InputVariable, OutputVariable, "
                     "RuleBlock, description, enabled, range, lock-range, term, aggregation, "
                     "defuzzifier, default, lock-previous, conjunction, disjunction, implication, "
                     "activation, rule)");
            }
            // One key to a line: whatever a branch above has not taken is an error, and so is a
            // second key on the same line.
            if (sameLine(line)) fail(peek(), "the end of the line");
        }
        finish();
        return std::move(m_);
    }

    // The blocks may come in any order and more than once, as far as their names are known:
    // FUZZIFY needs its input declared, and a RULEBLOCK needs the terms it mentions, since rule()
    // looks them up while reading.
    Model run() {
        expectKeyword("FUNCTION_BLOCK");
        if (peek().kind == Tok::Ident && !reserved(peek())) m_.name = std::string(take().text);
        for (;;) {
            const Token& t = peek();
            if (isKeyword(t, "VAR_INPUT")) {
                variables(true);
            } else if (isKeyword(t, "VAR_OUTPUT")) {
                variables(false);
            } else if (isKeyword(t, "FUZZIFY")) {
                fuzzify();
            } else if (isKeyword(t, "DEFUZZIFY")) {
                defuzzify();
            } else if (isKeyword(t, "RULEBLOCK")) {
                ruleBlock();
            } else if (isKeyword(t, "END_FUNCTION_BLOCK")) {
                take();
                break;
            } else {
                fail(t,
                     "VAR_INPUT, VAR_OUTPUT, FUZZIFY, DEFUZZIFY, RULEBLOCK or END_FUNCTION_BLOCK");
            }
        }
        // The second `END_FUNCTION_BLOCK` or a further function block ends up here: one file holds
        // one rule base. Blanks and comments after the end are fine, because the lexer has skipped
        // them.
        if (peek().kind != Tok::End) fail(peek(), "end of file after END_FUNCTION_BLOCK");
        finish();
        return std::move(m_);
    }

  private:
    using Index = std::unordered_map<std::string, int>;

    // True when the next token still belongs to the given line. The end of the file counts as
    // another line, even if no line break precedes it.
    bool sameLine(int line) const { return peek().kind != Tok::End && peek().line == line; }

    // Replaces the whole lookahead. Needed after rawFrom(), since both tokens were read from text
    // that has now been consumed in another way.
    void refill() {
        la_[0] = lex_.next();
        la_[1] = lex_.next();
    }

    bool boolean() {
        if (acceptKeyword("true")) return true;
        if (acceptKeyword("false")) return false;
        fail(peek(), "true or false");
    }

    // `term: name Shape parameters...` in FLL.
    void termLine(std::vector<Term>& terms, Index& index, const std::string& owner) {
        const Token name = expectName("a term name");
        // The index gets the position the term is about to have, before its shape is read. That
        // holds because nothing else is appended in between, and a failure in the shape abandons
        // the whole model.
        if (!index.emplace(key(name.text), int(terms.size())).second)
            fail(name, "a term name not used before in '" + owner + "'");
        const Token at = peek();
        Shape s = shape();
        if (s.takagiSugeno() && isInputTerms(terms))
            fail(at, "a membership shape (Linear and Function terms belong to outputs)");
        terms.push_back({std::string(name.text), std::move(s)});
    }

    void declare(const Token& name, bool input) {
        // Formulas refer to variables by position, inputs first and then outputs. With two inputs
        // an output named in a formula stands at position 2 or later; a third input would shift it
        // by one and the formula would read the wrong variable. Formulas naming inputs alone are
        // not affected, as new inputs are appended.
        if (input && m_.formulasNameOutputs)
            fail(name, "input variables declared before the formulas that name output variables");
        // The side tables grow together with the model, so one index serves the variable, its
        // terms and its notes. Anything else that adds variables has to keep them in step.
        if (input) {
            inputIndex_.emplace(key(name.text), int(m_.inputs.size()));
            m_.inputs.push_back({std::string(name.text), {}});
            inputTerms_.emplace_back();
            fuzzified_.push_back(false);
        } else {
            outputIndex_.emplace(key(name.text), int(m_.outputs.size()));
            m_.outputs.emplace_back().name = std::string(name.text);
            outputTerms_.emplace_back();
            outputNotes_.emplace_back();
        }
    }

    // ---- tokens -------------------------------------------------------------
    const Token& peek(int k = 0) const { return la_[k]; }

    // Returns a copy and shifts the window. A reference obtained from peek() before the call shows
    // the following token afterwards, so a token needed later, for its text or for a complaint,
    // has to be copied first.
    Token take() {
        Token t = la_[0];
        la_[0] = la_[1];
        la_[1] = lex_.next();
        return t;
    }

    // Ends the parse with a message at the given token. It has no return, which is why functions
    // with a result may end in it.
    [[noreturn]] static void fail(const Token& at, std::string expected) {
        Failure f;
        f.diagnostic.line = at.line;
        f.diagnostic.column = at.column;
        if (at.kind == Tok::Invalid) {  // the lexer's complaint comes first
            f.diagnostic.expected = at.problem;
            f.diagnostic.found = at.text.empty() ? "end of file" : quote(at.text);
        } else {
            f.diagnostic.expected = std::move(expected);
            f.diagnostic.found = describe(at);
        }
        throw f;
    }

    static bool isKeyword(const Token& t, std::string_view kw) {
        return t.kind == Tok::Ident && iequals(t.text, kw);
    }

    // Compares the text alone; callers have to make sure that the token is a word.
    static bool reserved(const Token& t) {
        return std::any_of(kReserved.begin(), kReserved.end(),
                           [&](const char* kw) { return iequals(t.text, kw); });
    }

    // Takes the word if it is there and otherwise changes nothing, so calls can be chained as
    // alternatives.
    bool acceptKeyword(std::string_view kw) {
        if (!isKeyword(peek(), kw)) return false;
        take();
        return true;
    }

    void expectKeyword(std::string_view kw) {
        if (!acceptKeyword(kw)) fail(peek(), std::string(kw));
    }

    Token expect(Tok kind, const char* what) {
        if (peek().kind != kind) fail(peek(), what);
        return take();
    }

    // A reserved word is refused here, which catches a forgotten name early: `TERM := 3` complains
    // about the name and not about something later.
    Token expectName(const std::string& what) {
        if (peek().kind != Tok::Ident || reserved(peek())) fail(peek(), what);
        return take();
    }

    bool numberAhead() const {
        const Tok k = peek().kind;
        return k == Tok::Number || k == Tok::Minus || k == Tok::Plus;
    }

    // Accepts one sign, with or without blanks behind it: `- 5` is -5, and `--5` fails at the
    // second sign. The range of the value is up to the caller.
    double number(const char* what) {
        double sign = 1.0;
        if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
            if (take().kind == Tok::Minus) sign = -1.0;
        }
        return sign * expect(Tok::Number, what).number;
    }

    // An end of a range: a number, or inf with its sign (fuzzylite's unbounded default).
    double rangeEnd(const char* what) {
        // Looks past a sign with the second lookahead token before taking anything, so that a
        // plain number can still be left to number() with its sign in place.
        const std::size_t signs = peek().kind == Tok::Minus || peek().kind == Tok::Plus ? 1 : 0;
        if (isKeyword(peek(int(signs)), "INF")) {
            // The sign is taken only when there is one, thanks to the order of the test; the next
            // take() removes the word itself. `-inf` thus takes two tokens and `inf` one.
            const bool negative = signs == 1 && take().kind == Tok::Minus;
            take();
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        }
        return number(what);
    }

    // Looks the next word up in a table, takes it and returns its value; anything else fails with
    // the given list of names, without having been taken.
    template <typename T, std::size_t N>
    T choice(const std::array<Named<T>, N>& table, const char* what) {
        const Token& t = peek();
        if (t.kind == Tok::Ident) {
            for (const auto& entry : table) {
                if (iequals(t.text, entry.name)) {
                    take();
                    return entry.value;
                }
            }
        }
        fail(t, what);
    }

    // ---- declarations -------------------------------------------------------
    // Names are looked up by their upper-case form, so that letter case does
    // not matter and large files stay linear.
    static std::string key(std::string_view name) {
        // Both the entries of an Index and the searches have to go through this, or names that
        // differ in case would miss each other. The spelling of the file is kept separately in the
        // model, for messages and for callers.
        std::string k(name);
        for (char& ch : k)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        return k;
    }

    static int find(const Index& index, std::string_view name) {
        const auto it = index.find(key(name));
        return it == index.end() ? -1 : it->second;
    }

    void variables(bool inputs) {
        take();
        while (!acceptKeyword("END_VAR")) {
            const Token name = expectName("a variable name or END_VAR");
            // Names are unique across inputs and outputs together, because a condition may name
            // either and looks for it in both tables.
            if (find(inputIndex_, name.text) >= 0 || find(outputIndex_, name.text) >= 0)
                fail(name, "a variable name not declared before");
            expect(Tok::Colon, "':'");
            if (!isKeyword(peek(), "REAL") && !isKeyword(peek(), "LREAL")) fail(peek(), "REAL");
            take();
            expect(Tok::Semi, "';'");
            declare(name, inputs);
        }
    }

    // Reads `RANGE := (lo .. hi);` into its two arguments. They are written before the order is
    // checked, which is harmless because a failure discards the model. An empty range, with both
    // ends equal, is refused.
    void range(double& lo, double& hi) {
        take();
        expect(Tok::Assign, "':='");
        expect(Tok::LParen, "'('");
        const Token start = peek();
        lo = rangeEnd("the lower end of the range");
        expect(Tok::DotDot, "'..'");
        hi = rangeEnd("the upper end of the range");
        expect(Tok::RParen, "')'");
        expect(Tok::Semi, "';'");
        if (!(lo < hi)) fail(start, "a range whose lower end is below its upper end");
    }

    // Reads what stands for a term in either language, choosing by the first token: `(` opens a
    // point list, a sign or digit a singleton, a word a named shape. It stops behind the shape,
    // leaving a `;` or the end of the line to the caller.
    Shape shape() {
        const Token& t = peek();
        if (t.kind == Tok::LParen) {
            std::vector<double> xs, ms;
            while (peek().kind == Tok::LParen) {
                take();
                // The tokens of both coordinates are copied before the numbers are read, so that a
                // complaint points at the value and not behind it.
                const Token xt = peek();
                const double x = number("an abscissa");
                expect(Tok::Comma, "','");
                const Token mt = peek();
                const double m = number("a degree");
                expect(Tok::RParen, "')'");
                // Equal abscissas are allowed and make a vertical step, as in `(1, 0) (1, 1)`;
                // going backwards, as in `(2, 0) (1, 1)`, is not.
                if (!xs.empty() && x < xs.back())
                    fail(xt, "an abscissa not below the previous one");
                if (m < 0.0 || m > 1.0) fail(mt, "a degree between 0 and 1");
                xs.push_back(x);
                ms.push_back(m);
            }
            return pointShape(std::move(xs), std::move(ms));
        }
        if (numberAhead()) return singletonShape(number("a value"));
        if (t.kind != Tok::Ident) fail(t, "a point list, a singleton value or a shape name");
        // Has to be recognised before the general case, because a formula is raw text and would
        // not survive being read as a list of numbers.
        if (isKeyword(t, "FUNCTION")) return function();
        const Token name = take();
        std::vector<double> params;
        // Parameters may stand in parentheses with commas or, as in FLL, bare and separated by
        // blanks; `Triangle(0, 1, 2)` and `Triangle 0 1 2` give the same list. How many are needed
        // is left to makeNamedShape().
        if (peek().kind == Tok::LParen) {  // Triangle(0, 1, 2)
            take();
            while (peek().kind != Tok::RParen) {
                params.push_back(number("a shape parameter"));
                if (peek().kind != Tok::Comma) break;
                take();
            }
            expect(Tok::RParen, "')'");
        } else {
            while (numberAhead()) params.push_back(number("a shape parameter"));
        }
        // An unknown name and unsuitable parameters are told apart so that the first can list the
        // shapes and the second can say what is wrong with the values. Both point at the name.
        NamedShapeResult r = makeNamedShape(name.text, params);
        if (r.status == NamedShapeStatus::UnknownName)
            fail(
                name,
                "a point list, a singleton value or a shape (Triangle, Trapezoid, Rectangle, Ramp, "
                "Discrete, Singleton, Gaussian, GaussianProduct, Bell, Sigmoid, SShape, ZShape, "
                "PiShape, Cosine, Spike, Concave, Binary, SigmoidDifference, SigmoidProduct, "
                "Constant, Linear, Function, trian, trape, gauss, gbell, sigm)");
        if (r.status == NamedShapeStatus::BadParameters)
            fail(name, r.problem + " for " + std::string(name.text));
        return std::move(r.shape);
    }

    // `Function <formula>` up to the ';' (or the end of the line in FLL).
    Shape function() {
        // Takes the word Function and leaves the window on the first token of the formula, whose
        // offset tells rawFrom() where to start.
        take();
        const Token start = peek();
        // The text ends at a line break in FCL as well, so a formula has to fit on one line.
        // Reading it raw keeps operators that the lexer does not know.
        const std::string_view text = lex_.rawFrom(start);
        refill();
        // The order of this list gives the variables their positions in the compiled formula, so
        // it has to follow the order of the model's inputs.
        std::vector<std::string> names;
        for (const InputVariable& in : m_.inputs) names.push_back(in.name);
        auto formula = std::make_shared<Formula>();
        Formula::Error e;
        if (text.empty()) fail(start, "a formula after Function");
        // The reading with inputs alone is tried first; outputs are added only if it fails. The
        // model is therefore marked as having formulas that name outputs only when one needs them.
        // If both fail, the error is that of the second reading.
        if (!Formula::compile(text, names, *formula, e) &&
            !compileNamingOutputs(text, names, *formula, e)) {
            Token at = start;
            at.kind = Tok::Ident;
            // The formula's error offset counts from its first byte: a formula starting in column
            // 20 with a mistake at offset 5 is reported in column 25. Adding is enough because the
            // text lies on one line.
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

    void term(std::vector<Term>& terms, Index& index, const std::string& owner) {
        take();
        const Token name = expectName("a term name");
        // The name is entered with the position its term will take in the list; rules store that
        // position instead of the name.
        if (!index.emplace(key(name.text), int(terms.size())).second)
            fail(name, "a term name not used before in '" + owner + "'");
        expect(Tok::Assign, "':='");
        const Token at = peek();
        Shape s = shape();
        expect(Tok::Semi, "';'");
        if (s.takagiSugeno() && isInputTerms(terms))
            fail(at, "a membership shape (Linear and Function terms belong to outputs)");
        terms.push_back({std::string(name.text), std::move(s)});
    }

    // Tells by address whether a term list belongs to an input, so it has to be handed the list
    // inside the model and not a copy.
    bool isInputTerms(const std::vector<Term>& terms) const {
        return std::any_of(m_.inputs.begin(), m_.inputs.end(),
                           [&](const InputVariable& v) { return &v.terms == &terms; });
    }

    void fuzzify() {
        take();
        const Token name = expectName("an input variable");
        const int i = find(inputIndex_, name.text);
        if (i < 0) fail(name, "an input variable declared in VAR_INPUT");
        // Input terms come from a single block each, so a second FUZZIFY for the same name is
        // taken as a mistake rather than as an addition.
        if (fuzzified_[std::size_t(i)]) fail(name, "an input variable not fuzzified before");
        fuzzified_[std::size_t(i)] = true;
        InputVariable& v = m_.inputs[std::size_t(i)];
        while (!acceptKeyword("END_FUZZIFY")) {
            if (isKeyword(peek(), "TERM")) {
                term(v.terms, inputTerms_[std::size_t(i)], v.name);
            } else if (isKeyword(peek(), "RANGE")) {
                double lo = 0, hi = 0;  // inputs are used as given, beyond their range too
                range(lo, hi);
            } else {
                fail(peek(), "TERM, RANGE or END_FUZZIFY");
            }
        }
    }

    void defaultValue(OutputVariable& v) {
        take();
        expect(Tok::Assign, "':='");
        // NC alone leaves the default value as the model sets it and asks to keep the last result.
        if (acceptKeyword("NC")) {
            v.keepLast = true;
        } else {
            v.defaultValue = acceptKeyword("NAN") ? std::numeric_limits<double>::quiet_NaN()
                                                  : number("a default value, NAN or NC");
            if (peek().kind == Tok::Bar) {  // `value | NC`: value until a rule has fired
                take();
                expectKeyword("NC");
                v.keepLast = true;
            }
        }
        expect(Tok::Semi, "';'");
    }

    void lock(OutputVariable& v) {
        take();
        expect(Tok::Colon, "':'");
        // Takes settings separated by `|`. The loop condition consumes the bar by its comma
        // expression and then goes on, so a bar with nothing behind it fails in the body.
        do {
            if (acceptKeyword("PREVIOUS"))
                v.keepLast = true;
            else if (acceptKeyword("RANGE"))
                v.lockRange = true;
            else if (!acceptKeyword("NONE"))
                fail(peek(), "PREVIOUS, RANGE or NONE");
        } while (peek().kind == Tok::Bar && (take(), true));
        expect(Tok::Semi, "';'");
    }

    void defuzzify() {
        take();
        const Token name = expectName("an output variable");
        const int o = find(outputIndex_, name.text);
        if (o < 0) fail(name, "an output variable declared in VAR_OUTPUT");
        // References to the notes and the variable stay valid through the block, because no
        // variables can be declared inside it.
        OutputNotes& notes = outputNotes_[std::size_t(o)];
        if (notes.defined) fail(name, "an output variable not defuzzified before");
        notes.defined = true;
        notes.defuzzify = name;
        OutputVariable& v = m_.outputs[std::size_t(o)];
        while (!acceptKeyword("END_DEFUZZIFY")) {
            const Token& t = peek();
            if (isKeyword(t, "TERM")) {
                term(v.terms, outputTerms_[std::size_t(o)], v.name);
            } else if (isKeyword(t, "RANGE")) {
                range(v.lo, v.hi);
                notes.hasRange = true;
            } else if (isKeyword(t, "METHOD")) {
                take();
                expect(Tok::Colon, "':'");
                // Keeps the place of the method's name before choice() takes it. Whether the
                // method suits the terms is checked in finish(), as TERM lines may still follow.
                notes.method = peek();
                v.method = choice(kMethods, "COG, COGS, COGSS, COA, LM, RM or MM");
                expect(Tok::Semi, "';'");
            } else if (isKeyword(t, "ACCU")) {
                take();
                expect(Tok::Colon, "':'");
                v.accumulation = choice(kAccumulations, kFclSNorms);
                notes.accumulationSet = true;
                expect(Tok::Semi, "';'");
            } else if (isKeyword(t, "DEFAULT")) {
                defaultValue(v);
            } else if (isKeyword(t, "LOCK")) {
                lock(v);
            } else {
                fail(t, "TERM, RANGE, METHOD, ACCU, DEFAULT, LOCK or END_DEFUZZIFY");
            }
        }
    }

    // ---- rules --------------------------------------------------------------
    void ruleBlock() {
        take();
        // The block and its notes are added as a pair, so the same index finds both later.
        RuleBlock& b = m_.blocks.emplace_back();
        BlockNotes& notes = blockNotes_.emplace_back();
        if (peek().kind == Tok::Ident && !reserved(peek())) b.name = std::string(take().text);
        bool andSet = false, orSet = false;
        // A setting needs its colon to be recognised, and nothing is taken unless both tokens fit.
        // The second lookahead token exists for decisions of this kind.
        const auto setting = [&](const char* kw) {
            if (!isKeyword(peek(), kw) || peek(1).kind != Tok::Colon) return false;
            take();
            take();
            return true;
        };
        for (;;) {
            if (setting("AND")) {
                b.andOp = choice(kTNorms, kFclTNorms);
                andSet = true;
            } else if (setting("OR")) {
                b.orOp = choice(kSNorms, kFclSNorms);
                orSet = true;
            } else if (setting("ACT")) {
                b.activation = choice(kTNorms, kFclTNorms);
            } else if (setting("ACTIVATION")) {
                activation(b);
            } else if (isKeyword(peek(), "ACCU") && peek(1).kind == Tok::Colon) {
                notes.accu = take();
                take();
                notes.accumulation = choice(kAccumulations, kFclSNorms);
                notes.accumulationSet = true;
            } else if (acceptKeyword("RULE")) {
                // The number is required after RULE but neither stored nor checked: rules keep the
                // order of the file, even if the numbers repeat or run backwards. A rule may also
                // start with IF directly.
                expect(Tok::Number, "a rule number");
                expect(Tok::Colon, "':'");
                // Goes round the `;` check at the end of the loop, as rule() takes an optional one
                // itself.
                b.rules.push_back(rule());
                continue;
            } else if (isKeyword(peek(), "IF")) {
                b.rules.push_back(rule());
                continue;
            } else if (acceptKeyword("END_RULEBLOCK")) {
                break;
            } else {
                fail(peek(), "AND, OR, ACT, ACCU, ACTIVATION, RULE or END_RULEBLOCK");
            }
            expect(Tok::Semi, "';'");
        }
        // One operator given: its dual completes the pair (the unbounded sum has none).
        if (andSet && !orSet) {
            // `AND : PROD` alone thus gives ASUM for OR. With both given nothing is changed, and
            // with neither the model's defaults stay.
            b.orOp = dualOf(b.andOp);
        } else if (orSet && !andSet) {
            // `OR : BSUM` gives BDIF for AND; for UnboundedSum the AND norm stays at its default.
            b.andOp = dualOf(b.orOp).value_or(b.andOp);
        }
    }

    // General, First [n [threshold]], Last .., Highest .., Lowest ..,
    // Proportional, or Threshold [comparison] value.
    void activation(RuleBlock& b) {
        static constexpr std::array<Named<ActivationMethod>, 7> kMethodsOfActivation = {
            {{"GENERAL", ActivationMethod::General},
             {"FIRST", ActivationMethod::First},
             {"LAST", ActivationMethod::Last},
             {"HIGHEST", ActivationMethod::Highest},
             {"LOWEST", ActivationMethod::Lowest},
             {"PROPORTIONAL", ActivationMethod::Proportional},
             {"THRESHOLD", ActivationMethod::Threshold}}};
        b.method = choice(kMethodsOfActivation,
                          "General, First, Last, Highest, Lowest, Proportional or Threshold");
        // Reads the value into the block and then checks it, with the token copied first for the
        // message.
        const auto threshold = [&] {
            const Token at = peek();
            b.threshold = number("a threshold");
            if (!(b.threshold >= 0.0 && b.threshold <= 1.0))
                fail(at, "a threshold between 0 and 1");
        };
        switch (b.method) {
            case ActivationMethod::First:
            case ActivationMethod::Last:
            case ActivationMethod::Highest:
            case ActivationMethod::Lowest:
                if (peek().kind == Tok::Number) {
                    const Token at = peek();
                    const double n = number("a number of rules");
                    // The upper bound keeps the conversion to an integer within range, and the
                    // comparison with floor() refuses 2.5. Without a number the count stays at its
                    // default.
                    if (!(n >= 0.0 && n <= 1e9 && n == std::floor(n)))
                        fail(at, "a whole number of rules");
                    b.count = std::size_t(n);
                    // A further number is the least weighted degree a rule needs: with `FIRST 2
                    // 0.3` a rule at 0.2 is passed over and does not use up one of the two places.
                    if (peek().kind == Tok::Number) threshold();
                }
                break;
            case ActivationMethod::Threshold:
                // The comparison has to be read before the threshold, as it stands first; it also
                // renews the lookahead from which the threshold is then taken.
                b.comparison = comparison();
                threshold();
                break;
            default:
                break;
        }
    }

    Comparison comparison() {
        const Token t = peek();
        // The lexer has no '<' or '>': the comparison is read from the text.
        if (t.kind == Tok::Number) return Comparison::GreaterEqual;
        // For an operator the current token is the lexer's invalid one, and rawFrom() goes back to
        // it and clears the failure. From here until the lookahead is renewed the window is out of
        // date.
        const std::string_view raw = lex_.rawFrom(t);
        std::size_t n = 0;
        while (n < raw.size() && (raw[n] == '<' || raw[n] == '>' || raw[n] == '=' || raw[n] == '!'))
            ++n;
        const std::string_view op = raw.substr(0, n);
        static constexpr std::pair<const char*, Comparison> kOps[] = {
            {"<", Comparison::Less},          {"<=", Comparison::LessEqual},
            {"==", Comparison::Equal},        {"!=", Comparison::NotEqual},
            {">=", Comparison::GreaterEqual}, {">", Comparison::Greater}};
        for (const auto& [name, c] : kOps) {
            if (op != name) continue;
            // Resumes right behind the operator: with `>= 0.5` starting in column 14, n is 2 and
            // the lexer goes on in column 16, so that the next token is 0.5. The whole run of
            // symbols has to match, so `=>` is not read as `=`, then `>`.
            lex_.restartAt(t.offset + n, t.line, t.column + int(n));
            la_[0] = lex_.next();
            la_[1] = lex_.next();
            return c;
        }
        // Thrown directly because fail() would give the lexer's general complaint about an invalid
        // character instead of the list of comparisons. At least one character is quoted, even
        // when none of them is a comparison sign.
        Failure f;
        f.diagnostic = {t.line, t.column, "a comparison (<, <=, ==, !=, >=, >) and a threshold",
                        quote(raw.substr(0, std::max<std::size_t>(n, 1)))};
        throw f;
    }

    // NOT, hedges and `any` before a conclusion's term, appended innermost
    // first (fuzzylite applies them to the rule's degree).
    void conclusionModifiers(std::vector<Op>& out) {
        // In `NOT very low` the words are collected as NOT, very and appended as very, NOT, so
        // that running through the list applies the hedge nearest the term first.
        std::vector<Op> written;  // outermost first
        for (std::size_t n = 0; n < std::size_t(kMaxNesting); ++n) {
            const Token& h = peek();
            // A word counts as a modifier only with another usable name behind it. In `p IS very`
            // with a term called very, the word is left for the caller as the term.
            const bool termFollows = peek(1).kind == Tok::Ident && !reserved(peek(1));
            if (!termFollows) break;
            const int hedge = hedgeOf(h);
            if (isKeyword(h, "NOT"))
                written.push_back({Op::Not});
            else if (hedge >= 0)
                written.push_back({Op::HedgeOp, false, 0, std::uint32_t(hedge)});
            else if (isKeyword(h, "ANY"))
                written.push_back({Op::Any});
            else
                break;
            take();
        }
        out.insert(out.end(), written.rbegin(), written.rend());
    }

    Rule rule() {
        // Reads one rule from IF to its optional `;`. The condition becomes postfix code, operands
        // before their operator, and the conclusions become positions of outputs and terms with
        // their weights and modifiers.
        Rule r;
        expectKeyword("IF");
        disjunction(r.code, 0);
        expectKeyword("THEN");
        for (;;) {
            const Token out = expectName("an output variable");
            const int o = find(outputIndex_, out.text);
            if (o < 0) fail(out, "an output variable declared in VAR_OUTPUT");
            expectKeyword("IS");
            const OutputVariable& v = m_.outputs[std::size_t(o)];
            // A conclusion starts with the modifiers of the one before it and adds its own, since
            // they work on a degree shared along the rule. In `THEN p IS very low AND q IS high`
            // the second conclusion carries very too. The weight is not handed on; it starts at 1.
            Conclusion c{
                std::uint32_t(o), 0, 1.0,
                r.conclusions.empty() ? std::vector<Op>{} : r.conclusions.back().modifiers};
            conclusionModifiers(c.modifiers);
            const Token termName = expectName("a hedge, NOT or a term of '" + v.name + "'");
            const int t = find(outputTerms_[std::size_t(o)], termName.text);
            if (t < 0) fail(termName, "a term of '" + v.name + "'");
            c.term = std::uint32_t(t);
            if (acceptKeyword("WITH")) {
                const Token w = peek();
                c.weight = number("a weight");
                if (c.weight < 0.0 || c.weight > 1.0) fail(w, "a weight between 0 and 1");
            }
            r.conclusions.push_back(c);
            // The colon test separates a further conclusion from a setting of the block: as the
            // `;` after a rule is optional, `AND : PROD` may follow directly and has to be left
            // for ruleBlock().
            if (peek().kind == Tok::Comma) {
                take();
            } else if (isKeyword(peek(), "AND") && peek(1).kind != Tok::Colon) {
                take();
            } else {
                break;
            }
        }
        if (peek().kind == Tok::Semi) take();
        // In FCL a weight belongs to its own conclusion, and the first one's stands for the rule
        // where rules are compared with each other. runFll() overrides this.
        r.weight = r.conclusions.front().weight;
        // Finds how many degrees the code holds at once. Degree and Any add one, And and Or
        // replace two by one, Not and hedges work in place. For `a AND (b OR c)` the depth runs 1,
        // 2, 3, 2, 1, so three places are needed.
        std::uint32_t depth = 0;
        for (const Op& op : r.code) {
            if (op.kind == Op::Degree || op.kind == Op::Any)
                r.stackDepth = std::max(r.stackDepth, ++depth);
            else if (op.kind == Op::And || op.kind == Op::Or)
                --depth;
        }
        return r;
    }

    // OR binds weakest: its operands are whole conjunctions. The operator is appended behind its
    // second operand, so `a OR b AND c` becomes a, b, c, And, Or, and equal operators group from
    // the left.
    void disjunction(std::vector<Op>& code, int depth) {
        conjunction(code, depth);
        while (isKeyword(peek(), "OR")) {
            take();
            conjunction(code, depth);
            code.push_back({Op::Or});
        }
    }

    // The depth is passed on unchanged, here and in disjunction(): long chains of AND and OR loop
    // instead of recursing and need no limit.
    void conjunction(std::vector<Op>& code, int depth) {
        unary(code, depth);
        while (isKeyword(peek(), "AND")) {
            take();
            unary(code, depth);
            code.push_back({Op::And});
        }
    }

    // One operand: a negated operand, a parenthesised condition or `variable IS term`. NOT and
    // parentheses recurse, and the limit on depth keeps a deeply nested file from exhausting the
    // call stack.
    void unary(std::vector<Op>& code, int depth) {
        if (depth >= kMaxNesting)
            fail(peek(), "at most " + std::to_string(kMaxNesting) + " nested NOT and parentheses");
        if (acceptKeyword("NOT")) {
            // NOT takes the next operand only, so `NOT a AND b` is (NOT a) AND b. The operator is
            // appended after its operand, in keeping with the postfix order.
            unary(code, depth + 1);
            code.push_back({Op::Not});
            return;
        }
        if (peek().kind == Tok::LParen) {
            take();
            disjunction(code, depth + 1);
            expect(Tok::RParen, "')'");
            return;
        }
        const Token var = expectName("an input variable, NOT or '('");
        const int i = find(inputIndex_, var.text);
        const int o = i < 0 ? find(outputIndex_, var.text) : -1;  // chained: `IF power IS low`
        if (i < 0 && o < 0)
            fail(var, "an input variable declared in VAR_INPUT or an output variable");
        expectKeyword("IS");
        const std::string& owner =
            i >= 0 ? m_.inputs[std::size_t(i)].name : m_.outputs[std::size_t(o)].name;
        const Index& terms = i >= 0 ? inputTerms_[std::size_t(i)] : outputTerms_[std::size_t(o)];
        // The final position of an output is the number of inputs plus its own, but FCL allows
        // more VAR_INPUT blocks after this rule. The top bit marks the operand until
        // resolveOutputPropositions() can add the final count.
        const std::uint32_t variable =
            i >= 0 ? std::uint32_t(i) : kOutputProposition | std::uint32_t(o);
        // NOT and hedges, outermost first; `any` makes the degree 1 whatever follows.
        std::vector<Op> modifiers;
        bool any = false;
        for (std::size_t n = 0; n < std::size_t(kMaxNesting); ++n) {
            const Token& h = peek();
            // NOT needs no look at the next word, as it is reserved and cannot be a term itself;
            // hedges can, which is what termFollows settles.
            if (isKeyword(h, "NOT")) {
                take();
                modifiers.push_back({Op::Not});
                continue;
            }
            const bool termFollows = peek(1).kind == Tok::Ident && !reserved(peek(1));
            // A word is the term itself when no term follows it.
            const int hedge = hedgeOf(h);
            if (hedge >= 0 && termFollows) {
                take();
                modifiers.push_back({Op::HedgeOp, false, 0, std::uint32_t(hedge)});
                continue;
            }
            // Taken as the hedge if a term follows or if the variable has no term of that name;
            // thus `x IS any` still finds a term called any where there is one. Nothing is read as
            // a modifier after it.
            if (isKeyword(h, "ANY") && (termFollows || find(terms, h.text) < 0)) {
                take();
                any = true;
            }
            break;
        }
        if (any) {
            code.push_back({Op::Any});
            // A term behind `any` is optional and does not change the degree, but a misspelt one
            // is still reported.
            if (peek().kind == Tok::Ident && !reserved(peek())) {
                const Token termName = take();
                if (find(terms, termName.text) < 0) fail(termName, "a term of '" + owner + "'");
            }
        } else {
            const Token termName = expectName("a hedge, NOT or a term of '" + owner + "'");
            const int t = find(terms, termName.text);
            if (t < 0) fail(termName, "a term of '" + owner + "'");
            // A lone NOT is folded into the operand: `IS NOT low` is a single operation. With
            // hedges the order counts, so `IS NOT very low` stays three operations: degree, very,
            // not.
            const bool negate = modifiers.size() == 1 && modifiers[0].kind == Op::Not;
            if (negate) modifiers.clear();
            code.push_back({Op::Degree, negate, variable, std::uint32_t(t)});
        }
        // Reversed, because the words were collected from the outside in and have to be applied
        // from the term outwards.
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) code.push_back(*m);
    }

    // The hedge's enum value, or -1 for any other token; the callers store it as the operand of a
    // HedgeOp.
    static int hedgeOf(const Token& t) {
        static constexpr std::pair<const char*, Hedge> kHedges[] = {{"VERY", Hedge::Very},
                                                                    {"SOMEWHAT", Hedge::Somewhat},
                                                                    {"EXTREMELY", Hedge::Extremely},
                                                                    {"SELDOM", Hedge::Seldom}};
        if (t.kind != Tok::Ident) return -1;
        for (const auto& [name, h] : kHedges)
            if (iequals(t.text, name)) return int(h);
        return -1;
    }

    // ---- checks across blocks -----------------------------------------------
    void finish() {
        // Done first, because the kind of an output below depends on whether any block concluding
        // on it has an ACCU. The pointers lead into blockNotes_, which no longer grows.
        const std::vector<const BlockNotes*> blockAccu = blockAccumulations();
        for (std::size_t o = 0; o < m_.outputs.size(); ++o) {
            OutputVariable& v = m_.outputs[o];
            const OutputNotes& notes = outputNotes_[o];
            // An output without terms passes unchecked; no rule can conclude on it, as a
            // conclusion needs a term.
            if (v.terms.empty()) continue;
            const auto singles = std::count_if(v.terms.begin(), v.terms.end(), [](const Term& t) {
                return t.shape.kind == ShapeKind::Singleton;
            });
            const auto ts = std::count_if(v.terms.begin(), v.terms.end(),
                                          [](const Term& t) { return t.shape.takagiSugeno(); });
            // Has to come before the Takagi-Sugeno test: a weighted output with one Ramp and one
            // constant has only one constant in two terms and would be refused there as a mixture.
            if (tsukamoto(v, notes)) continue;
            // fuzzylite writes its weighted outputs of constants as COGS without ACCU.
            const bool weightedConstants = v.method == Method::Cogs && !notes.accumulationSet &&
                                           !blockAccu[o] &&
                                           singles == std::ptrdiff_t(v.terms.size());
            if (ts > 0 || weightedConstants || v.method == Method::WeightedAverage ||
                v.method == Method::WeightedSum) {
                takagiSugeno(v, notes, singles + ts == std::ptrdiff_t(v.terms.size()));
                continue;
            }
            // From here on the output is an ordinary one: shapes to be aggregated, or singletons
            // throughout.
            v.singletons = singles == std::ptrdiff_t(v.terms.size());
            if (singles != 0 && !v.singletons)
                fail(notes.defuzzify,
                     "terms of '" + v.name + "' that are all singletons or all shapes");
            if (v.method == Method::Cogs && !v.singletons)
                fail(notes.method, "singleton terms for METHOD COGS");
            if (v.method == Method::Coa && v.singletons)
                fail(notes.method, "COGS, COG, LM, RM or MM for singleton terms");
            // Without a range, or with an unbounded end, the terms bound the output.
            const bool bounded = std::isfinite(v.lo) && std::isfinite(v.hi);
            // Triangles over 0 to 10 and 5 to 20 give the output the range 0 to 20. Singletons
            // need no range.
            if ((!notes.hasRange || !bounded) && !v.singletons) {
                double termsLo = std::numeric_limits<double>::infinity(), termsHi = -termsLo;
                for (const Term& t : v.terms) {
                    double lo = 0, hi = 0;
                    // A shape without finite ends, whose extent() is false, cannot supply a bound,
                    // so a finite RANGE is then required.
                    if (!t.shape.extent(lo, hi))
                        fail(notes.defuzzify,
                             "RANGE for '" + v.name + "', whose terms are unbounded");
                    termsLo = std::min(termsLo, lo);
                    termsHi = std::max(termsHi, hi);
                }
                // A finite end given by RANGE is kept and just the open one is filled in. The two
                // may then fail to fit: with `(30 .. inf)` and terms that end at 20 the result
                // would be 30 to 20, which is refused below.
                if (!notes.hasRange || !std::isfinite(v.lo)) v.lo = termsLo;
                if (!notes.hasRange || !std::isfinite(v.hi)) v.hi = termsHi;
                if (!(v.lo < v.hi))
                    fail(notes.defuzzify, "a RANGE for '" + v.name + "' that its terms overlap");
            }
            // Weighted outputs have left the loop by now; weighDegreesOfTerms() gives them their
            // block's ACCU.
            if (!notes.accumulationSet && blockAccu[o]) v.accumulation = blockAccu[o]->accumulation;
        }
        // Has to follow the loop, which decides which outputs are weighted.
        weighDegreesOfTerms(blockAccu);
        resolveOutputPropositions();
    }

    // Constants, Linear and Function terms weighted by their rules' degrees.
    void takagiSugeno(OutputVariable& v, const OutputNotes& notes, bool allConsequents) {
        if (!allConsequents)
            fail(notes.defuzzify, "terms of '" + v.name +
                                      "' that are all constants, Linear or Function (Takagi-Sugeno)"
                                      " or all shapes");
        // COG and COGS are taken to mean the weighted average for such terms; methods that look
        // for an area or a maximum are refused next.
        if (v.method == Method::Cogs || v.method == Method::Cog) v.method = Method::WeightedAverage;
        if (v.method != Method::WeightedAverage && v.method != Method::WeightedSum)
            fail(notes.method,
                 "COGS or COGSS (WeightedAverage or WeightedSum) for Takagi-Sugeno "
                 "terms");
        for (const Term& t : v.terms) {
            const std::size_t n = t.shape.coefficients.size(), inputs = m_.inputs.size();
            // With two inputs a Linear term needs two or three coefficients. The check waits until
            // now because FCL may declare further inputs after the term.
            if (t.shape.kind == ShapeKind::Linear && n != inputs && n != inputs + 1)
                fail(notes.defuzzify, "Linear term '" + t.name + "' of '" + v.name + "' with " +
                                          std::to_string(inputs) + " coefficients and a constant");
        }
        // Constants are singletons in shape, but they are handled by the weighted path, so the two
        // flags exclude each other.
        v.takagiSugeno = true;
        v.singletons = false;
    }

    // ---- Tsukamoto outputs and chained rule bases ---------------------------
    // FLL: the type after WeightedAverage or WeightedSum; Automatic and
    // Tsukamoto invert monotonic shapes, TakagiSugeno takes their membership.
    bool weightedType(OutputNotes& notes) {
        // Takes one word at most and reports whether it was a known type; the caller complains
        // otherwise.
        if (acceptKeyword("TakagiSugeno")) {
            notes.takagiSugenoType = true;
            return true;
        }
        return acceptKeyword("Automatic") || acceptKeyword("Tsukamoto");
    }

    // A weighted output (WeightedAverage, WeightedSum; COGS, COGSS in FCL) with
    // monotonic shapes among its terms: Ramp, Sigmoid, SShape, ZShape and
    // Concave beside constants, Linear and Function terms. False, changing
    // nothing, for any other output.
    bool tsukamoto(OutputVariable& v, const OutputNotes& notes) {
        if (v.method != Method::WeightedAverage && v.method != Method::WeightedSum &&
            v.method != Method::Cogs)
            return false;
        // Without a single monotonic shape the output is left to the other checks, unchanged.
        if (std::none_of(v.terms.begin(), v.terms.end(),
                         [](const Term& t) { return monotonicShape(t.shape); }))
            return false;
        for (const Term& t : v.terms) {
            const Shape& s = t.shape;
            if (!monotonicShape(s) && !s.takagiSugeno() && s.kind != ShapeKind::Singleton)
                fail(notes.defuzzify,
                     "terms of '" + v.name +
                         "' that are Ramp, Sigmoid, SShape, ZShape or Concave (Tsukamoto), "
                         "constants, Linear or Function, not '" +
                         t.name + "'");
        }
        // The terms have just been checked, so the test for constants, Linear and Function terms
        // alone is passed over with true; it would refuse the monotonic shapes. The call sets the
        // method and the weighted flag, which Tsukamoto outputs share.
        takagiSugeno(v, notes, true);
        v.tsukamoto = true;
        v.invertShapes = !notes.takagiSugenoType;
        // A Sigmoid reaches the ends of the range: fuzzylite's are unbounded by default.
        if (!notes.hasRange) {
            v.lo = -std::numeric_limits<double>::infinity();
            v.hi = std::numeric_limits<double>::infinity();
        }
        return true;
    }

    // How the degrees of a term add up when a rule reads it: weighted outputs
    // without aggregation sum them; the rest combine them by their accumulation
    // (UnboundedSum sums too), a weighted output by that of its rule blocks' ACCU.
    void weighDegreesOfTerms(const std::vector<const BlockNotes*>& blockAccu) {
        for (std::size_t o = 0; o < m_.outputs.size(); ++o) {
            OutputVariable& v = m_.outputs[o];
            const OutputNotes& notes = outputNotes_[o];
            // Copies the ACCU that finish() could not hand on, because weighted outputs skip the
            // end of its loop.
            if (v.takagiSugeno && !notes.accumulationSet && blockAccu[o])
                v.accumulation = blockAccu[o]->accumulation;
            // Two rules concluding on one term with 0.6 and 0.7 give it 1.3 when the degrees add
            // up; with MAX it would be 0.7.
            v.degreesAddUp = v.takagiSugeno && !notes.accumulationSet && !blockAccu[o];
        }
    }

    // Output variables in conditions become slots after the inputs'.
    void resolveOutputPropositions() {
        // The number of inputs is final here. With three inputs the marked output 1 becomes
        // variable 4, and from then on a variable at or above the input count is an output.
        const auto inputs = std::uint32_t(m_.inputs.size());
        for (RuleBlock& b : m_.blocks)
            for (Rule& r : b.rules)
                for (Op& op : r.code)
                    if (op.kind == Op::Degree && (op.variable & kOutputProposition))
                        op.variable = inputs + (op.variable & ~kOutputProposition);
    }

    // A formula that names output variables (declared so far) besides the
    // inputs; false with the error of that reading.
    bool compileNamingOutputs(std::string_view text, std::vector<std::string> names,
                              Formula& formula, Formula::Error& e) {
        // The list is the function's own copy. Appending the outputs behind the inputs leaves the
        // inputs' positions as they were and gives the outputs the positions after them.
        for (const OutputVariable& out : m_.outputs) names.push_back(out.name);
        if (!Formula::compile(text, names, formula, e)) {
            // Widens the message to what this reading allows. The prefix `an input variable,` is
            // 18 characters long, so substr(18) keeps the rest of the list.
            if (e.expected.rfind("an input variable,", 0) == 0)
                e.expected = "an input or output variable," + e.expected.substr(18);
            return false;
        }
        // Set only after success; from now on declare() refuses further inputs.
        m_.formulasNameOutputs = true;
        return true;
    }

    // The ACCU of the rule blocks concluding on each output, unless its
    // DEFUZZIFY block names one; blocks that disagree are an error.
    std::vector<const BlockNotes*> blockAccumulations() const {
        std::vector<const BlockNotes*> found(m_.outputs.size(), nullptr);
        for (std::size_t b = 0; b < m_.blocks.size(); ++b) {
            const BlockNotes& bn = blockNotes_[b];
            if (!bn.accumulationSet) continue;
            for (const Rule& r : m_.blocks[b].rules) {
                for (const Conclusion& c : r.conclusions) {
                    // An output with its own ACCU is free of the blocks' settings, so blocks that
                    // differ do no harm there.
                    if (outputNotes_[c.output].accumulationSet) continue;
                    const BlockNotes*& slot = found[c.output];
                    // Blocks without ACCU were skipped above and agree with anything. The
                    // complaint is placed at the later of the two settings.
                    if (slot && slot->accumulation != bn.accumulation)
                        fail(bn.accu, "the same ACCU in every rule block concluding on '" +
                                          m_.outputs[c.output].name + "'");
                    slot = &bn;
                }
            }
        }
        return found;
    }

    Lexer lex_;
    // The lookahead: the next token and the one after it. Two are needed to tell a setting from a
    // conclusion, a hedge from a term, and a signed inf from a number.
    std::array<Token, 2> la_;
    Model m_;
    std::vector<bool> fuzzified_;
    // From upper-case names to positions in the model's lists of inputs and outputs.
    Index inputIndex_, outputIndex_;
    // The term names of each variable, in step with the variables themselves, so equal term names
    // may occur in different variables.
    std::vector<Index> inputTerms_, outputTerms_;
    std::vector<OutputNotes> outputNotes_;
    std::vector<BlockNotes> blockNotes_;
};

}  // namespace

// Decides by the first two tokens with a lexer of its own, so the real parse starts afresh. Other
// keys of FLL in first place do not count; such a file, like an empty one, is read as FCL and
// reported in its terms.
bool looksLikeFll(std::string_view text) {
    Lexer lex(text);
    lex.hashComments_ = true;
    const Token first = lex.next();
    if (first.kind != Tok::Ident || lex.next().kind != Tok::Colon) return false;
    for (const char* k : {"Engine", "InputVariable", "OutputVariable", "RuleBlock", "description"})
        if (iequals(first.text, k)) return true;
    return false;
}

// On failure the result keeps an empty model, since the half-filled one dies with the parser. The
// text has to stay alive during the call only; names and messages are copied.
ParseOutcome parseFll(std::string_view text) {
    ParseOutcome out;
    try {
        Parser p(text, true);
        out.model = p.runFll();
        out.ok = true;
    } catch (Failure& f) {
        out.error = std::move(f.diagnostic);
    }
    return out;
}

// Each text is parsed by one language alone: a mistake in an FLL file is not followed by an
// attempt as FCL, so the diagnostic fits the language the file starts in.
ParseOutcome parseRules(std::string_view text) {
    return looksLikeFll(text) ? parseFll(text) : parseFcl(text);
}

ParseOutcome parseFcl(std::string_view text) {
    ParseOutcome out;
    try {
        Parser p(text, false);
        out.model = p.run();
        out.ok = true;
    } catch (Failure& f) {
        out.error = std::move(f.diagnostic);
    }
    return out;
}

}  // namespace ftr
