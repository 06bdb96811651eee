#pragma once
// Serves one automation object to the clients of a local socket. Each connection has its own
// handle table (handle 1 is the served object; objects its calls return get new handles,
// dropped on Release and when the connection ends). The calls of all connections are carried
// out one at a time, in the order they arrive, on one executor thread; reading and writing
// runs on one I/O thread, asynchronously, so that a slow client holds up no other.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "automation/object.h"
#include "remoting/export.h"

namespace remoting {

struct ServerOptions {
    // How long a frame may take to arrive once its first byte is in.
    std::chrono::milliseconds frame_timeout{std::chrono::seconds(30)};
    // How long a new connection may take to send its handshake.
    std::chrono::milliseconds handshake_timeout{std::chrono::seconds(10)};
    // Called (on the executor thread, after the calls before it) for a Quit request; without
    // it Quit is refused.
    std::function<void()> on_quit;
    // Decides a connection's access token; without it only an empty token is taken.
    std::function<bool(std::string_view token)> accept_token;
};

class REMOTING_API Server {
  public:
    explicit Server(automation::ObjectRef served, ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens at a socket (made 0600) in a folder that must be the user's own and closed to
    // others (0700). A socket file that refuses connections is stale and replaced; a live one
    // or another file raises automation::Error. Returns false (and changes nothing) when
    // another process took the path first.
    bool ListenLocal(const std::string& socket_path);
    // Starts the I/O and executor threads.
    void Start();
    // Closes every connection, ends the threads and removes the socket file. Calls in
    // progress finish first; calls still queued are dropped.
    void Stop();
    const std::string& SocketPath() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    friend Impl& ImplOf(Server& server);
};

}  // namespace remoting
