#pragma once
// A proxy of an object the server holds for this connection: its calls go over the
// connection; objects in replies become further proxies; the handle is released when the
// proxy goes.
#include <cstdint>
#include <memory>
#include <mutex>

#include "automation/object.h"
#include "client/connection.h"
#include "client/remote_members.h"
#include "wire/values.h"

namespace remoting::client {

class RemoteObject final : public automation::Object {
  public:
    RemoteObject(std::shared_ptr<Connection> connection, uint64_t handle);
    ~RemoteObject() override;

    // Raises the server's error with its number and description; what the callee wrote into
    // the arguments is written back to args, after a failure too.
    automation::Variant Invoke(std::string_view member, automation::CallKind kind,
                               std::span<automation::Variant> args) override;
    std::string_view ClassName() const override { return "RemoteObject"; }
    // The served object's member table, asked for once (none when it has none or the asking
    // fails), so that a language runtime finds properties and by-reference parameters.
    const automation::MemberTableBase* Members() const override;

    const std::shared_ptr<Connection>& Channel() const { return connection_; }
    uint64_t Handle() const { return handle_; }
    // Asks the serving program to end.
    void Quit();

  private:
    std::shared_ptr<Connection> connection_;
    uint64_t handle_;
    mutable std::once_flag described_;
    mutable std::unique_ptr<RemoteMembers>
        members_;  // its own type: the base has no virtual destructor
};

// Objects of one connection as handles, on the client: proxies of the same connection are
// sent as their handles, other objects are refused; received handles become proxies.
class ClientHandles final : public wire::ObjectHandles {
  public:
    explicit ClientHandles(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}
    uint64_t HandleOf(const automation::ObjectRef& object) override;
    automation::ObjectRef ObjectOf(uint64_t handle) override;

  private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace remoting::client
