#pragma once
// For other transports in the build tree (a TLS listener): the server's I/O context, on
// which they accept, and the way to hand it a connection once their handshake is done.
#include <memory>

#include "remoting/server.h"
#include "transport/asio.h"
#include "transport/byte_stream.h"

namespace remoting {

boost::asio::io_context& ServerIoContext(Server& server);
// Serves a connection from its protocol handshake on; safe from any thread.
void AdoptConnection(Server& server, std::unique_ptr<transport::ByteStream> stream);

}  // namespace remoting
