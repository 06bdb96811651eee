#pragma once
// The member table of a served object, as its Describe reply gives it: a proxy's members,
// each forwarding to the proxy's Invoke, with the signatures the server's table declares
// (which parameters are by reference, the result's kind).
#include <deque>
#include <string>
#include <vector>

#include "automation/object.h"
#include "wire/member_description.h"

namespace remoting::client {

class RemoteMembers final : public automation::MemberTableBase {
  public:
    // with_quit adds the method Quit of a served object (RemoteObject::Quit) where it has none.
    RemoteMembers(const std::vector<wire::MemberInfo>& members, const std::string& default_member,
                  bool with_quit);

  private:
    automation::Signature Signature(const std::string& text);

    std::deque<std::string> kinds_;  // what the signatures' views point at
};

}  // namespace remoting::client
