/*
 * Turns a name or an address into a reference to an object in a running application. An address
 * picks its transport by scheme, local socket or network, while any other name is looked up as a
 * class name in the registry and its instances are tried in turn. The network connector is a
 * replaceable function shared by the whole process and guarded by a mutex.
 */
#include "remoting/running.h"

#include <mutex>

#include "automation/error.h"
#include "remoting/errors.h"
#include "remoting/registry.h"
#include "tls/network_client.h"

namespace automation {
namespace {

constexpr std::string_view kLocalScheme = "unix:";
constexpr std::string_view kNetworkScheme = "orvex://";

std::mutex& ConnectorMutex() {
    static std::mutex mutex;
    return mutex;
}
// Callers hold ConnectorMutex while they use the reference, since SetNetworkConnector may replace
// the value from another thread.
NetworkConnector& Connector() {
    static NetworkConnector connector = remoting::tls::ConnectNetwork;
    return connector;
}

ObjectRef AttachTo(std::string_view address, const remoting::ClientOptions& options) {
    if (address.starts_with(kLocalScheme)) {
        // Only the path is passed on: "unix:/run/a.sock" becomes "/run/a.sock". The network
        // connector below gets its address whole, scheme included.
        return remoting::ConnectLocal(std::string(address.substr(kLocalScheme.size())), options);
    }
    if (address.starts_with(kNetworkScheme)) {
        NetworkConnector connector;
        {
            // The connector is copied under the lock and called after it, so a slow connection
            // holds up nobody who wants to read or replace the connector.
            const std::lock_guard lock(ConnectorMutex());
            connector = Connector();
        }
        if (!connector) {
            throw Error(ErrorCode::CannotCreateObject,
                        "network addresses (orvex://host:port) are not served by this build");
        }
        return connector(address, options);
    }
    throw Error(ErrorCode::InvalidProcedureCall, "not an address of a running application: \"" +
                                                     std::string(address) +
                                                     "\" (unix:/path or orvex://host:port)");
}

}  // namespace

ObjectRef GetObject(std::string_view name, const GetObjectOptions& options) {
    remoting::ClientOptions client = options.client;
    if (!options.access_file.empty()) client.access_file = options.access_file;
    // An address in the options wins over the name, which is then not looked at.
    if (!options.address.empty()) return AttachTo(options.address, client);
    if (name.starts_with(kLocalScheme) || name.starts_with(kNetworkScheme)) {
        return AttachTo(name, client);
    }
    // The list holds live instances, lowest number first, so without a chosen instance the lowest
    // one that accepts is used.
    const std::vector<remoting::InstanceRecord> running = remoting::RunningInstances(name);
    std::optional<Error> last;
    for (const remoting::InstanceRecord& instance : running) {
        if (options.instance && instance.instance != *options.instance) continue;
        try {
            return remoting::ConnectLocal(instance.socket_path, options.client);
        } catch (const Error& e) {
            // An instance may go away between the listing and the connection, so a failure moves
            // on to the next. If none accepts, the caller gets the last failure rather than "no
            // running".
            last = e;
        }
    }
    if (last) throw *last;
    const std::string which =
        options.instance ? " instance " + std::to_string(*options.instance) + " of" : "";
    throw Error(ErrorCode::CannotCreateObject, "no running" + which + " " + std::string(name) +
                                                   " (none registered in " +
                                                   remoting::RuntimeFolder() + ")");
}

// An empty connector switches network addresses off: AttachTo then throws CannotCreateObject for
// them.
void SetNetworkConnector(NetworkConnector connector) {
    const std::lock_guard lock(ConnectorMutex());
    Connector() = std::move(connector);
}

}  // namespace automation
