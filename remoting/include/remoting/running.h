#pragma once
// Attaching to a running application by its class name, as CreateObject makes a new one.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "automation/object.h"
#include "remoting/client.h"
#include "remoting/export.h"

namespace automation {

struct GetObjectOptions {
    // The instance number to attach to; without it the lowest-numbered live one.
    std::optional<int> instance;
    // An explicit address instead of the registry: "unix:/path/to/socket", or a network
    // address ("orvex://host:port") served by the connector set with SetNetworkConnector.
    std::string address;
    remoting::ClientOptions client;
    // For a network address: the access file, in place of client.access_file.
    std::string access_file;
};

// A proxy of the running application registered under the class name ("Orvex.Application").
// A name that is itself an address ("unix:/path") attaches there. automation::Error 429
// when none runs (or the instance asked for does not), kConnectFailed when it cannot be
// reached.
REMOTING_API ObjectRef GetObject(std::string_view name, const GetObjectOptions& options = {});

// Connects to a network address ("orvex://host:port"): by default TLS to the certificate the
// access file pins, presenting its token; another may be set in its place.
using NetworkConnector =
    std::function<ObjectRef(std::string_view address, const remoting::ClientOptions& options)>;
REMOTING_API void SetNetworkConnector(NetworkConnector connector);

}  // namespace automation
