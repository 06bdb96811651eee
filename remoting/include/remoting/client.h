#pragma once
// Clients of a served application: a proxy of its served object, an automation::ObjectRef
// whose calls go over the connection. Every wait is bounded: the connection and handshake by
// connect_timeout, each call by reply_timeout. The proxies may be used from several threads
// at once; their calls share one connection, each reply reaching its caller.
#include <chrono>
#include <string>

#include "automation/object.h"
#include "remoting/export.h"

namespace remoting {

struct ClientOptions {
    // Connecting and the handshake together.
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
    // Each call: a command may run long (a recorded video), hence ten minutes by default.
    std::chrono::milliseconds reply_timeout{std::chrono::minutes(10)};
    // Left empty for a local connection.
    std::string access_token;
    // For a network address: the access file (token and pinned fingerprint); empty: the one
    // $ORVEX_ACCESS_FILE names.
    std::string access_file;
};

// A proxy of the object served at a local socket; automation::Error kConnectFailed when it
// cannot be reached.
REMOTING_API automation::ObjectRef ConnectLocal(const std::string& socket_path,
                                                const ClientOptions& options = {});

// Whether the object is a proxy of a served object.
REMOTING_API bool IsRemote(const automation::ObjectRef& object);

// Asks the program serving the proxy's application to end; the served object's "Quit" method
// does the same. Raises kQuitRefused when the server does not take it.
REMOTING_API void RequestQuit(const automation::ObjectRef& proxy);

}  // namespace remoting
