#pragma once
// The client's side of a network address: TLS to the pinned certificate, then the protocol
// with the access file's token. GetObject's default network connector.
#include <string_view>

#include "automation/object.h"
#include "remoting/client.h"

namespace remoting::tls {

// The environment variable naming the access file when the options name none.
inline constexpr const char* kAccessFileVariable = "ORVEX_ACCESS_FILE";

// `address` is "orvex://host:port". Raises automation::Error kConnectFailed when the access
// file cannot be used, the server cannot be reached, its certificate is not the pinned one or
// it refuses the token.
automation::ObjectRef ConnectNetwork(std::string_view address, const ClientOptions& options);

}  // namespace remoting::tls
