/*
 * Turns calls on a proxy into requests and their replies into results, changed arguments or
 * errors. Invoke, Members and Quit each send through Connection::Request and decode the payload on
 * the calling thread, with ClientHandles translating between proxies and handles both ways. Each
 * proxy shares ownership of the connection and gives its handle back when destroyed.
 */
#include "client/remote_object.h"

#include "automation/error.h"
#include "remoting/errors.h"
#include "wire/limits.h"

namespace remoting::client {
namespace {

// A payload that cannot be decoded fails only the call that asked for it; the connection is not
// broken by it.
wire::ReplyMessage ReadReplyOf(const std::vector<uint8_t>& payload, ClientHandles& handles) {
    try {
        wire::ByteReader in(payload);
        return wire::ReadReply(in, handles);
    } catch (const wire::WireError& e) {
        throw automation::Error(kProtocolError,
                                std::string("the application's reply is malformed: ") + e.what());
    }
}

}  // namespace

RemoteObject::RemoteObject(std::shared_ptr<Connection> connection, uint64_t handle)
    : connection_(std::move(connection)), handle_(handle) {}

RemoteObject::~RemoteObject() {
    // On a broken connection Release returns without sending.
    connection_->Release(handle_);
}

automation::Variant RemoteObject::Invoke(std::string_view member, automation::CallKind kind,
                                         std::span<automation::Variant> args) {
    // Only a Quit method call without arguments on the served object becomes a Quit request; with
    // arguments, or on another object, it travels as an ordinary Call.
    if (handle_ == wire::kServedHandle && kind == automation::CallKind::Method && args.empty() &&
        automation::EqualsNoCase(member, "Quit")) {
        Quit();
        return {};
    }
    ClientHandles handles(connection_);
    const std::vector<uint8_t> payload = connection_->Request(
        wire::MessageKind::Call,
        [&](wire::ByteWriter& out) { wire::WriteCall(out, handle_, member, kind, args, handles); });
    wire::ReplyMessage reply = ReadReplyOf(payload, handles);
    // Compared before anything is written back: a reply with 2 arguments for a call of 3 raises
    // the error and leaves args as they were, and the loop below cannot run past the reply.
    if (reply.arguments.size() != args.size()) {
        throw automation::Error(kProtocolError, "the application's reply holds " +
                                                    std::to_string(reply.arguments.size()) +
                                                    " arguments for " +
                                                    std::to_string(args.size()));
    }
    for (std::size_t i = 0; i < args.size(); ++i) args[i] = std::move(reply.arguments[i]);
    if (!reply.ok) throw automation::Error(reply.error_number, std::move(reply.error_description));
    return std::move(reply.result);
}

const automation::MemberTableBase* RemoteObject::Members() const {
    // Exceptions are caught inside the callable because call_once would otherwise leave the flag
    // unset and ask again on the next use. A failed or empty description thus leaves members_ null
    // for the proxy's lifetime.
    std::call_once(described_, [this] {
        try {
            ClientHandles handles(connection_);
            const std::vector<uint8_t> payload = connection_->Request(
                wire::MessageKind::Describe, [this](wire::ByteWriter& out) { out.U64(handle_); });
            const wire::ReplyMessage reply = ReadReplyOf(payload, handles);
            if (!reply.ok || reply.result.Type() != automation::VarType::TextTable) return;
            std::string default_member;
            const std::vector<wire::MemberInfo> members =
                wire::ReadMemberDescription(reply.result.ToTextTable(), default_member);
            members_ = std::make_unique<RemoteMembers>(members, default_member,
                                                       handle_ == wire::kServedHandle);
        } catch (const std::exception&) {
            // Without a table the members are still called by name.
        }
    });
    return members_.get();
}

void RemoteObject::Quit() {
    ClientHandles handles(connection_);
    const wire::ReplyMessage reply = ReadReplyOf(
        connection_->Request(wire::MessageKind::Quit, [](wire::ByteWriter&) {}), handles);
    if (!reply.ok) throw automation::Error(reply.error_number, reply.error_description);
}

uint64_t ClientHandles::HandleOf(const automation::ObjectRef& object) {
    // Handle 0 stands for a null reference, here and in ObjectOf.
    if (!object) return 0;
    const auto* proxy = dynamic_cast<const RemoteObject*>(object.get());
    // A handle has meaning only in its own connection's table: handle 5 of another connection
    // could name a different object here, so the channel is compared as well as the type.
    if (!proxy || proxy->Channel() != connection_) {
        throw automation::Error(kObjectNotPassable,
                                "only the application's own objects can be passed to it, not "
                                "an object of the calling process (" +
                                    std::string(object->ClassName()) + ")");
    }
    return proxy->Handle();
}

automation::ObjectRef ClientHandles::ObjectOf(uint64_t handle) {
    if (handle == 0) return nullptr;
    return std::make_shared<RemoteObject>(connection_, handle);
}

}  // namespace remoting::client
