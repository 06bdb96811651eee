#pragma once
// For other transports in the build tree (a TLS listener): the server's I/O context, on
// which they accept, and the way to hand it a connection once their handshake is done.
#include <functional>
#include <memory>
#include <string_view>

#include "automation/caller.h"
#include "remoting/server.h"
#include "transport/asio.h"
#include "transport/byte_stream.h"

namespace remoting {

boost::asio::io_context& ServerIoContext(Server& server);
// What one connection is held to, beyond the server's own options.
struct ConnectionTerms {
    // Decides its token instead of ServerOptions::accept_token.
    std::function<bool(std::string_view token)> accept_token;
    // The caller its calls run as: confined to a folder for clients of other machines.
    automation::CallerInfo caller;
};

// Called on the I/O thread when the server stops, before it closes its connections: another
// transport closes its acceptor there. Before Stop.
void OnStop(Server& server, std::function<void()> hook);

// Serves a connection from its protocol handshake on; safe from any thread.
void AdoptConnection(Server& server, std::unique_ptr<transport::ByteStream> stream,
                     ConnectionTerms terms = {});

}  // namespace remoting
