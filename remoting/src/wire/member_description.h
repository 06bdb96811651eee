#pragma once
// An object's member table as it travels in the reply to a Describe message: a text table,
// row 0 the default member's name (column 1), then a row a member: name, the method's, the
// property get's and the property put's signature ("" when it has none), and the leading
// arguments the method and the get require.
#include <cstddef>
#include <string>
#include <vector>

#include "automation/object.h"

namespace remoting::wire {

// A signature as text: "<result>(<type>,<type>&,...)", '&' marking a by-reference parameter.
struct MemberInfo {
    std::string name;
    std::string method, get, put;
    std::size_t required_method = 0, required_get = 0;
};

automation::TextTable DescribeMembers(const automation::MemberTableBase& members);
// The members and the default member's name; raises WireError for a malformed table.
std::vector<MemberInfo> ReadMemberDescription(const automation::TextTable& table,
                                              std::string& default_member);

std::string SignatureText(const automation::Signature& signature);
// The result kind and the parameters of a signature's text; raises WireError.
struct SignatureParts {
    std::string result;
    std::vector<std::pair<std::string, bool>> parameters;  // kind, by reference
};
SignatureParts ReadSignature(const std::string& text);

}  // namespace remoting::wire
