#include "rule_readers.h"

#include "lexer.h"
#include "model.h"

namespace ftr {

namespace {

// Whether the text opens as FLL does: `Engine:`, `InputVariable:` ...
bool LooksLikeFll(std::string_view text) {
    Lexer lex(text, true);
    const Token first = lex.Next();
    if (first.kind != Tok::Ident || lex.Next().kind != Tok::Colon) return false;
    for (const char* k : {"Engine", "InputVariable", "OutputVariable", "RuleBlock", "description"})
        if (iequals(first.text, k)) return true;
    return false;
}

}  // namespace

ParseOutcome ParseRules(std::string_view text) {
    return LooksLikeFll(text) ? ParseFll(text) : ParseFcl(text);
}

}  // namespace ftr
