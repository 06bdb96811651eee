/*
 * Owns the two threads that serve an object: an I/O thread that accepts connections and moves
 * bytes, and the call queue's executor that carries out calls. ListenLocal binds the socket but
 * accepts nothing until Start launches both threads. Every connection, local or handed in by
 * another transport, becomes a Session in a set that only the I/O thread touches. Stop ends the
 * executor first, then closes acceptor and sessions on the I/O thread, and last removes the socket
 * file.
 */
#include "remoting/server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "automation/error.h"
#include "server/call_queue.h"
#include "server/server_access.h"
#include "server/session.h"
#include "transport/local_socket.h"

namespace remoting {

using boost::asio::local::stream_protocol;

struct Server::Impl {
    Impl(automation::ObjectRef served_object, ServerOptions server_options)
        : options(std::move(server_options)),
          context{io, queue, std::move(served_object), options,
                  [this](const std::shared_ptr<server::Session>& session) {
                      // A session that finishes takes itself out of the set through this callback.
                      sessions.erase(session);
                  }} {}

    // One accept is pending at a time, and its handler asks for the next. A closed acceptor ends
    // the chain, while any other error drops just that connection.
    void Accept() {
        acceptor->async_accept(
            [this](const boost::system::error_code& error, stream_protocol::socket socket) {
                if (error == boost::asio::error::operation_aborted || !acceptor->is_open()) return;
                if (!error) {
                    // The peer is asked for before the socket is moved into the stream. A foreign
                    // user's connection still becomes a session, because the refusal is sent as a
                    // handshake answer.
                    const bool ours = transport::PeerUid(socket.native_handle()) == getuid();
                    auto session = Adopt(transport::MakeByteStream(std::move(socket)));
                    if (!ours) session->Refuse("this application serves only its own user");
                }
                Accept();
            });
    }

    // On the I/O thread.
    std::shared_ptr<server::Session> Adopt(std::unique_ptr<transport::ByteStream> stream,
                                           ConnectionTerms terms = {}) {
        auto session =
            std::make_shared<server::Session>(std::move(stream), context, std::move(terms));
        sessions.insert(session);
        session->Start();
        return session;
    }

    // Members are built in this order, and the context is built from the options, the I/O context
    // and the queue, so these three stay above it. The acceptor stays below the I/O context so
    // that it is destroyed first.
    ServerOptions options;
    boost::asio::io_context io;
    server::CallQueue queue;
    server::SessionContext context;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::optional<stream_protocol::acceptor> acceptor;
    std::string socket_path;
    std::set<std::shared_ptr<server::Session>> sessions;  // I/O thread only
    std::vector<std::function<void()>> stop_hooks;
    std::thread io_thread;
    bool started = false;
    bool stopped = false;
};

Server::Impl& ImplOf(Server& server) {
    return *server.impl_;
}

Server::Server(automation::ObjectRef served, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(served), std::move(options))) {}

Server::~Server() {
    Stop();
}

bool Server::ListenLocal(const std::string& socket_path) {
    if (impl_->acceptor) {
        throw automation::Error(automation::ErrorCode::InvalidProcedureCall,
                                "the server listens already at " + impl_->socket_path);
    }
    const std::filesystem::path path(socket_path);
    // A bare file name has an empty parent path, which stands for the working directory.
    transport::CheckPrivateFolder(path.parent_path().empty() ? "." : path.parent_path().string());
    switch (transport::ProbeSocket(socket_path)) {
        case transport::SocketProbe::Live:
            throw automation::Error(automation::ErrorCode::PermissionDenied,
                                    "an application is served at " + socket_path + " already");
        case transport::SocketProbe::NotSocket:
            throw automation::Error(automation::ErrorCode::PermissionDenied,
                                    socket_path + " exists and is not a socket");
        // A socket file nobody listens on would make bind fail with address_in_use, so it is
        // removed first.
        case transport::SocketProbe::Refused:
            ::unlink(socket_path.c_str());
            break;
        case transport::SocketProbe::Missing:
            break;
    }
    // Built as a local and moved into the server only on success. After a false return the server
    // is still unbound, and Registration can call again with the next path.
    stream_protocol::acceptor acceptor(impl_->io);
    boost::system::error_code error;
    acceptor.open(stream_protocol(), error);
    if (!error) acceptor.bind(stream_protocol::endpoint(socket_path), error);
    if (error == boost::asio::error::address_in_use) return false;
    // The mode is set between bind and listen: until listen the socket takes no connections, so
    // nobody gets in under the wider mode.
    if (!error && ::chmod(socket_path.c_str(), S_IRUSR | S_IWUSR) != 0) {
        error.assign(errno, boost::system::system_category());
    }
    if (!error) acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error) {
        throw automation::Error(automation::ErrorCode::PathNotFound,
                                "cannot listen at " + socket_path + ": " + error.message());
    }
    impl_->acceptor.emplace(std::move(acceptor));
    impl_->socket_path = socket_path;
    return true;
}

void Server::Start() {
    Impl& impl = *impl_;
    if (impl.started) return;
    impl.started = true;
    impl.queue.Start();
    // Keeps io.run() from returning while there is nothing to do, for instance on a server without
    // a local acceptor that waits for AdoptConnection.
    impl.work.emplace(impl.io.get_executor());
    if (impl.acceptor) boost::asio::post(impl.io, [&impl] { impl.Accept(); });
    impl.io_thread = std::thread([&impl] { impl.io.run(); });
}

void Server::Stop() {
    Impl& impl = *impl_;
    if (impl.stopped) return;
    impl.stopped = true;
    // Waits for the running job, unless Stop is itself called from that job, and drops the queued
    // ones.
    impl.queue.Stop();
    boost::asio::post(impl.io, [&impl] {
        for (const auto& hook : impl.stop_hooks) hook();
        if (impl.acceptor) impl.acceptor->close();
        // Close leads to the callback that erases the session from the set, so the loop walks a
        // copy.
        const auto sessions = impl.sessions;
        for (const auto& session : sessions) session->Close();
        impl.sessions.clear();
    });
    // With the guard gone, io.run() returns as soon as the handlers still pending have finished.
    impl.work.reset();
    if (impl.io_thread.joinable()) {
        impl.io_thread.join();
    } else {
        // The server was never started, so no thread runs the handlers. They are run here, so that
        // the hooks and the closing still take place.
        impl.io.run();
    }
    if (!impl.socket_path.empty()) ::unlink(impl.socket_path.c_str());
}

const std::string& Server::SocketPath() const {
    return impl_->socket_path;
}

boost::asio::io_context& ServerIoContext(Server& server) {
    return ImplOf(server).io;
}

void OnStop(Server& server, std::function<void()> hook) {
    // Hooks run in the order they were added.
    ImplOf(server).stop_hooks.push_back(std::move(hook));
}

void AdoptConnection(Server& server, std::unique_ptr<transport::ByteStream> stream,
                     ConnectionTerms terms) {
    Server::Impl& impl = ImplOf(server);
    // Posted because the session set belongs to the I/O thread. The lambda is mutable so that the
    // stream and the terms can be moved out of it.
    boost::asio::post(impl.io,
                      [&impl, stream = std::move(stream), terms = std::move(terms)]() mutable {
                          impl.Adopt(std::move(stream), std::move(terms));
                      });
}

}  // namespace remoting
