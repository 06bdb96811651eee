#pragma once
// Serving an application to clients of other machines: TLS 1.3 over TCP, each connection
// presenting the access token in its handshake and running its calls confined to a folder.
// Clients attach with automation::GetObject("orvex://host:port") and the access file
// (docs/remote-access.md).
#include <memory>
#include <string>

#include "remoting/export.h"
#include "remoting/server.h"

namespace remoting {

struct NetworkOptions {
    // "host:port"; a port alone is loopback, port 0 a free one.
    std::string listen;
    // A PEM certificate and its unencrypted key (a 0600 file); both empty: a fresh one.
    std::string certificate_file;
    std::string key_file;
    // A 0600 file holding the token; empty: a fresh token.
    std::string token_file;
    // Where the access file (token and certificate fingerprint, 0600) is written; replaced if
    // there, removed when the listener ends.
    std::string access_file;
    // The folder the calls of these connections are confined to (absolute, required).
    std::string confined_to;
};

class REMOTING_API NetworkListener {
  public:
    // Listens on the server's I/O context (accepting once the server is started, until it
    // stops or the listener ends); before Server::Stop. Throws
    // automation::Error saying what cannot be used, never the token.
    NetworkListener(Server& server, const NetworkOptions& options);
    ~NetworkListener();
    NetworkListener(const NetworkListener&) = delete;
    NetworkListener& operator=(const NetworkListener&) = delete;

    // Where it listens, as "host:port" with the port the system gave.
    const std::string& Address() const;
    const std::string& AccessFile() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace remoting
