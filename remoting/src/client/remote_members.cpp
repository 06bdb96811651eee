/*
 * Builds a proxy's member table from the descriptions the server sent. Every thunk passes its
 * member name and call kind to Invoke of the object it is called on, so the table holds no
 * connection and no proxy of its own.
 */
#include "client/remote_members.h"

namespace remoting::client {
namespace {

automation::MemberTableBase::Thunk Forward(std::string name, automation::CallKind kind) {
    return [name = std::move(name), kind](automation::Object& self,
                                          std::span<automation::Variant> args) {
        return self.Invoke(name, kind, args);
    };
}

}  // namespace

RemoteMembers::RemoteMembers(const std::vector<wire::MemberInfo>& members,
                             const std::string& default_member, bool with_quit) {
    for (const wire::MemberInfo& info : members) {
        Entry& entry = Add(info.name);
        // An empty signature text means the member has no such use: one with get but no put text
        // gets no put thunk.
        if (!info.method.empty()) {
            entry.method = Forward(info.name, automation::CallKind::Method);
            entry.method_signature = Signature(info.method);
        }
        if (!info.get.empty()) {
            entry.get = Forward(info.name, automation::CallKind::PropertyGet);
            entry.get_signature = Signature(info.get);
        }
        if (!info.put.empty()) {
            entry.put = Forward(info.name, automation::CallKind::PropertyPut);
            entry.put_signature = Signature(info.put);
        }
        entry.required_method = info.required_method;
        entry.required_get = info.required_get;
    }
    if (!default_member.empty()) SetDefault(default_member);
    // Runs after the loop so that a Quit the server described keeps its own entry and signature.
    if (with_quit && !Find("Quit")) {
        Entry& quit = Add("Quit");
        quit.method = Forward("Quit", automation::CallKind::Method);
        quit.method_signature = Signature("Void()");
    }
}

automation::Signature RemoteMembers::Signature(const std::string& text) {
    const wire::SignatureParts parts = wire::ReadSignature(text);
    automation::Signature signature;
    // parts ends with this call, so the kind names are kept in kinds_, a deque because growing it
    // at the end moves no earlier string. A signature with two parameters adds three strings.
    signature.result = kinds_.emplace_back(parts.result);
    for (const auto& [kind, by_reference] : parts.parameters) {
        signature.parameters.push_back({kinds_.emplace_back(kind), by_reference});
    }
    return signature;
}

}  // namespace remoting::client
