/*
 * Turns an object's member table into a table of texts and back. Writing renders each signature as
 * text and each required count as decimal digits; reading checks the shape of the table, then
 * every row, before the members are returned. Signatures stay text in the result: they are parsed
 * on reading only to prove that they are well formed.
 */
#include "wire/member_description.h"

#include <charconv>

#include "wire/byte_codec.h"

namespace remoting::wire {
namespace {

constexpr std::size_t kColumns = 6;
constexpr std::size_t kMaxRequired = 1024;

std::size_t Count(const std::string& text) {
    std::size_t value = 0;
    // from_chars takes no leading space or sign for an unsigned value and reports overflow as an
    // error. Comparing end with the end of the text also refuses trailing characters, as in "12x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > kMaxRequired) {
        throw WireError("member description: \"" + text + "\" is not a count of arguments");
    }
    return value;
}

}  // namespace

// A result R with parameters A and, by reference, B gives "R(A,B&)"; without parameters it is
// "R()".
std::string SignatureText(const automation::Signature& signature) {
    std::string text = std::string(signature.result) + "(";
    for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
        if (i > 0) text += ',';
        text += signature.parameters[i].type;
        if (signature.parameters[i].by_reference) text += '&';
    }
    return text + ")";
}

SignatureParts ReadSignature(const std::string& text) {
    const std::size_t open = text.find('(');
    if (open == std::string::npos || text.empty() || text.back() != ')') {
        throw WireError("member description: \"" + text + "\" is not a signature");
    }
    SignatureParts parts{text.substr(0, open), {}};
    // For "R(A,B&)" open is 1 and the size 7, so 4 characters remain: "A,B&". The opening bracket
    // precedes the closing one, so the subtraction cannot wrap.
    const std::string inside = text.substr(open + 1, text.size() - open - 2);
    std::size_t start = 0;
    // The bound is <= so that a trailing comma is noticed: for "A," start becomes 2, equal to the
    // size, and the empty kind found there is refused. After the last parameter start is size + 1,
    // which ends the loop.
    while (!inside.empty() && start <= inside.size()) {
        const std::size_t comma = std::min(inside.find(',', start), inside.size());
        std::string kind = inside.substr(start, comma - start);
        const bool by_reference = !kind.empty() && kind.back() == '&';
        if (by_reference) kind.pop_back();
        if (kind.empty()) throw WireError("member description: a parameter without a kind");
        parts.parameters.emplace_back(std::move(kind), by_reference);
        start = comma + 1;
    }
    return parts;
}

automation::TextTable DescribeMembers(const automation::MemberTableBase& members) {
    const std::vector<std::string> names = members.Names();
    automation::TextTable table(names.size() + 1, kColumns);
    // The default member is looked up under the empty name; row 0 carries only its name.
    if (const auto* fallback = members.Find("")) table.At(0, 1) = fallback->name;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Dereferenced without a test, so Find must know each name that Names lists.
        const automation::MemberTableBase::Entry& entry = *members.Find(names[i]);
        table.At(i + 1, 0) = entry.name;
        if (entry.method) table.At(i + 1, 1) = SignatureText(entry.method_signature);
        if (entry.get) table.At(i + 1, 2) = SignatureText(entry.get_signature);
        if (entry.put) table.At(i + 1, 3) = SignatureText(entry.put_signature);
        // Written even for a member without a method or get, since the reader demands a number in
        // both columns.
        table.At(i + 1, 4) = std::to_string(entry.required_method);
        table.At(i + 1, 5) = std::to_string(entry.required_get);
    }
    return table;
}

std::vector<MemberInfo> ReadMemberDescription(const automation::TextTable& table,
                                              std::string& default_member) {
    if (table.Extent(0) < 1 || table.Extent(1) != kColumns) {
        throw WireError("member description: a table of " + std::to_string(kColumns) +
                        " columns and a first row was expected");
    }
    // Assigned before the rows are checked, so it may have changed even when this function throws.
    default_member = table.At(0, 1);
    std::vector<MemberInfo> members;
    for (std::size_t i = 1; i < table.Extent(0); ++i) {
        MemberInfo info{table.At(i, 0), table.At(i, 1),        table.At(i, 2),
                        table.At(i, 3), Count(table.At(i, 4)), Count(table.At(i, 5))};
        if (info.name.empty()) throw WireError("member description: a member without a name");
        for (const std::string* signature : {&info.method, &info.get, &info.put}) {
            if (!signature->empty()) ReadSignature(*signature);
        }
        members.push_back(std::move(info));
    }
    return members;
}

}  // namespace remoting::wire
