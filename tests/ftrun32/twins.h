// Twin rule bases for comparisons with fuzzylite: ours in the standard form,
// the twin in fuzzylite's own language.
#pragma once

#include <regex>
#include <string>

#include "rule_file.h"

namespace ftrtwin {

using ftrtest::fill;

// Holds pairs of rule files meant to describe the same fuzzy system, one in the standard form and
// one in fuzzylite's language. The templates carry placeholders for norms and defuzzifier, and
// configure fills either side from one Config, so both twins get matching operators. A separate
// path, toFuzzyliteFcl, rewrites an existing standard rule file by ordered text substitutions
// instead of using a template.
struct Norms {
    const char *ours, *theirs;
};

// The method reuses Norms as a plain pair of spellings. Only fuzzylite's templates contain the
// resolution placeholder, and configure does not read the tolerance, which is left to the
// comparing code.
struct Config {
    Norms act, accu, andOp, orOp;
    Norms method;
    int resolution;
    double tolerance;  // fuzzylite samples; its maxima and bisector move by a step
};

// Inputs a and b on [0, 10]; three overlapping output terms, one concluded twice.
inline const std::string kOursLinear = R"((* twin of the linear rule base *)
FUNCTION_BLOCK linear
VAR_INPUT a : REAL; b : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY a
    RANGE := (0 .. 10);
    TERM low := (0, 1) (2, 1) (6, 0);
    TERM mid := Triangle 2 5 8;
    TERM high := (4, 0) (9, 1);
END_FUZZIFY
FUZZIFY b
    RANGE := (0 .. 10);
    TERM low := Ramp 5 0;
    TERM mid := trape 2 4 6 8;
    TERM high := (5, 0) (7, 0.5) (10, 1);
END_FUZZIFY
DEFUZZIFY y
    RANGE := (0 .. 10);
    TERM small := (0, 0) (2, 1) (5, 0);
    TERM medium := Trapezoid 3 5 6 8;
    TERM large := (5, 0) (8, 1) (10, 1);
    METHOD : {method};
    DEFAULT := NAN;
END_DEFUZZIFY
RULEBLOCK rules
    AND : {and};
    OR : {or};
    ACT : {act};
    ACCU : {accu};
    RULE 1 : IF a IS low AND b IS NOT high THEN y IS small;
    RULE 2 : IF a IS mid OR b IS mid THEN y IS medium WITH 0.8;
    RULE 3 : IF NOT (a IS low) AND b IS high THEN y IS large;
    RULE 4 : IF a IS high OR (b IS low AND a IS NOT mid) THEN y IS large WITH 0.6;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

// Shapes given as points in the other twin become named terms that agree on [0, 10]. The points
// (0, 1) (2, 1) (6, 0) become Trapezoid -1 0 2 6, whose rising edge lies below the range; at a = 4
// both give 0.5. Likewise the falling edge of large, from 10 to 11, lies above it.
inline const std::string kTheirsLinear = R"(Engine: linear
InputVariable: a
  enabled: true
  range: 0.000 10.000
  lock-range: false
  term: low Trapezoid -1 0 2 6
  term: mid Triangle 2 5 8
  term: high Ramp 4 9
InputVariable: b
  enabled: true
  range: 0.000 10.000
  lock-range: false
  term: low Ramp 5 0
  term: mid Trapezoid 2 4 6 8
  term: high Discrete 5 0 7 0.5 10 1
OutputVariable: y
  enabled: true
  range: 0.000 10.000
  lock-range: false
  aggregation: {accu}
  defuzzifier: {method} {resolution}
  default: nan
  lock-previous: false
  term: small Triangle 0 2 5
  term: medium Trapezoid 3 5 6 8
  term: large Trapezoid 5 8 10 11
RuleBlock: rules
  enabled: true
  conjunction: {and}
  disjunction: {or}
  implication: {act}
  activation: General
  rule: if a is low and b is not high then y is small
  rule: if a is mid or b is mid then y is medium with 0.8
  rule: if a is not low and b is high then y is large
  rule: if a is high or (b is low and a is not mid) then y is large with 0.6
)";

// Eight smooth output terms on [0, 10], one of each kind.
inline const std::string kSmoothTerms = R"(    RANGE := (0 .. 10);
    TERM lowG := gauss 2 1.2;
    TERM midB := gbell 1.5 2 5;
    TERM highS := Sigmoid 7 1.5;
    TERM pi := PiShape 1 3 4 6;
    TERM cos := Cosine 7 4;
    TERM z := ZShape 0 3;
    TERM sh := SShape 6 9;
    TERM gp := GaussianProduct 4 0.5 5 0.8;
)";

// One input; smooth terms of every kind on both sides.
inline const std::string kOursSmooth = R"(
FUNCTION_BLOCK smooth
VAR_INPUT a : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY a
    TERM g := Gaussian 3 1.5;
    TERM b := Bell 7 2 3;
    TERM s := sigm 2 5;
END_FUZZIFY
DEFUZZIFY y
)" + kSmoothTerms + R"(    METHOD : {method};
    DEFAULT := NAN;
END_DEFUZZIFY
RULEBLOCK rules
    AND : {and};
    OR : {or};
    ACT : {act};
    ACCU : {accu};
    RULE 1 : IF a IS g THEN y IS lowG;
    RULE 2 : IF a IS b THEN y IS midB;
    RULE 3 : IF a IS s THEN y IS highS WITH 0.7;
    RULE 4 : IF a IS NOT s THEN y IS pi WITH 0.5;
    RULE 5 : IF a IS b AND a IS NOT g THEN y IS cos;
    RULE 6 : IF a IS g OR a IS b THEN y IS z WITH 0.3;
    RULE 7 : IF a IS s THEN y IS sh WITH 0.4;
    RULE 8 : IF a IS g AND a IS s THEN y IS gp;
END_RULEBLOCK
END_FUNCTION_BLOCK
)";

// Parameter order differs for some terms: gbell 1.5 2 5 corresponds to Bell 5 1.5 2, with the
// centre moved to the front, and sigm 2 5 to Sigmoid 5 2. A change to a term must be made in both
// twins in the order its own spelling needs.
inline const std::string kTheirsSmooth = R"(Engine: smooth
InputVariable: a
  enabled: true
  range: 0.000 10.000
  lock-range: false
  term: g Gaussian 3 1.5
  term: b Bell 7 2 3
  term: s Sigmoid 5 2
OutputVariable: y
  enabled: true
  range: 0.000 10.000
  lock-range: false
  aggregation: {accu}
  defuzzifier: {method} {resolution}
  default: nan
  lock-previous: false
  term: lowG Gaussian 2 1.2
  term: midB Bell 5 1.5 2
  term: highS Sigmoid 7 1.5
  term: pi PiShape 1 3 4 6
  term: cos Cosine 7 4
  term: z ZShape 0 3
  term: sh SShape 6 9
  term: gp GaussianProduct 4 0.5 5 0.8
RuleBlock: rules
  enabled: true
  conjunction: {and}
  disjunction: {or}
  implication: {act}
  activation: General
  rule: if a is g then y is lowG
  rule: if a is b then y is midB
  rule: if a is s then y is highS with 0.7
  rule: if a is not s then y is pi with 0.5
  rule: if a is b and a is not g then y is cos
  rule: if a is g or a is b then y is z with 0.3
  rule: if a is s then y is sh with 0.4
  rule: if a is g and a is s then y is gp
)";

// Pass the template that matches the flag: true picks the standard spellings, false fuzzylite's.
// With kMin as act, one side reads "ACT : MIN;" and the other "implication: Minimum". The marks
// include both braces, so filling "act" cannot touch "{accu}", and a placeholder absent from the
// text changes nothing.
inline std::string configure(std::string text, const Config& c, bool ours) {
    const auto pick = [&](const Norms& n) { return std::string(ours ? n.ours : n.theirs); };
    text = fill(text, "method", pick(c.method));
    text = fill(text, "act", pick(c.act));
    text = fill(text, "accu", pick(c.accu));
    text = fill(text, "and", pick(c.andOp));
    text = fill(text, "or", pick(c.orOp));
    return fill(text, "resolution", std::to_string(c.resolution));
}

inline const Norms kMin{"MIN", "Minimum"}, kProd{"PROD", "AlgebraicProduct"},
    kBdif{"BDIF", "BoundedDifference"}, kMax{"MAX", "Maximum"}, kAsum{"ASUM", "AlgebraicSum"},
    kBsum{"BSUM", "BoundedSum"}, kNsum{"NSUM", "NormalizedSum"},
    kUsum{"UnboundedSum", "UnboundedSum"};
// LM and RM pair with the smallest and largest point of the maximum, so swapping them would
// compare opposite ends of a plateau.
inline const Norms kCog{"COG", "Centroid"}, kCoa{"COA", "Bisector"}, kLm{"LM", "SmallestOfMaximum"},
    kRm{"RM", "LargestOfMaximum"};

// A standard rule file that accumulates with MAX, rewritten in the dialect
// fuzzylite reads: no (* *) comments, ACCU in DEFUZZIFY, each rule on one line
// with lower-case keywords, negation on terms.
inline std::string toFuzzyliteFcl(std::string text) {
    // The search resumes at the same position because erasing moves the following text there.
    // Looking for the end from open + 2 keeps "(*)" from closing itself, and an unclosed comment
    // removes the rest of the text.
    for (auto open = text.find("(*"); open != std::string::npos; open = text.find("(*", open)) {
        const auto close = text.find("*)", open + 2);
        text.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    // Line comments must go before lines are joined, or a comment would swallow the continuation
    // pulled up behind it. The newline itself is kept.
    text = std::regex_replace(text, std::regex("//[^\n]*"), "");
    // An indented line that starts with THEN, AND or OR is pulled up onto the one before, because
    // the rule pattern below stops at a newline.
    text = std::regex_replace(text, std::regex(R"(\n\s+(THEN|AND|OR)\b)"), " $1");
    // Removal must precede the insertion on the next line: the inserted ACCU line matches this
    // pattern too and would be deleted again.
    text = std::regex_replace(text, std::regex(R"(\n\s*ACCU\s*:\s*MAX\s*;)"), "");
    text = std::regex_replace(text, std::regex(R"((METHOD\s*:\s*\w+\s*;))"), "$1\n    ACCU : MAX;");
    // fuzzylite negates terms only: NOT (v IS t) becomes v IS NOT t.
    text = std::regex_replace(text, std::regex(R"(NOT \((\w+) IS (\w+)\))"), "$1 IS NOT $2");
    std::string out;
    std::size_t from = 0;
    // Only text from "RULE", a number and a colon to the end of the line is changed, so keywords
    // in declarations keep their capitals. The iterator refers to text, which must stay unmodified
    // during the loop; results therefore collect in out.
    const std::regex rule(R"(RULE \d+ :[^\n]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), rule), end; it != end; ++it) {
        out += text.substr(from, std::size_t(it->position()) - from);
        std::string r = it->str();
        // Word boundaries protect names that merely contain a keyword. "RULE 1 : IF x IS lo THEN y
        // IS a;" becomes "RULE 1 : if x is lo then y is a;".
        for (const char* kw : {"IF", "THEN", "IS", "AND", "OR", "NOT", "WITH"}) {
            std::string lower = kw;
            for (char& ch : lower) ch = char(ch - 'A' + 'a');
            r = std::regex_replace(r, std::regex(std::string("\\b") + kw + "\\b"), lower);
        }
        out += r;
        from = std::size_t(it->position() + it->length());
    }
    // Adds what follows the last rule; without any rule, from is still 0 and the whole text is
    // returned.
    return out + text.substr(from);
}

}  // namespace ftrtwin
