#include <unistd.h>

#include <boost/asio/ssl.hpp>
#include <set>

#include "automation/error.h"
#include "remoting/network.h"
#include "server/server_access.h"
#include "tls/access_file.h"
#include "tls/contexts.h"
#include "tls/error.h"
#include "tls/failure_limit.h"
#include "tls/host_port.h"
#include "tls/token.h"

namespace remoting {

using boost::asio::ip::tcp;
using TlsStream = boost::asio::ssl::stream<tcp::socket>;

namespace {

// How long a new connection may take over its TLS handshake.
constexpr std::chrono::seconds kTlsHandshakeTimeout(10);

tls::ServerCertificate CertificateOf(const NetworkOptions& options) {
    if (options.certificate_file.empty() != options.key_file.empty()) {
        throw tls::TlsError("a certificate file goes with its key file");
    }
    if (options.certificate_file.empty()) return tls::ServerCertificate::Generate();
    return tls::ServerCertificate::FromFiles(options.certificate_file, options.key_file);
}

}  // namespace

struct NetworkListener::State : std::enable_shared_from_this<State> {
    State(Server& serving, const NetworkOptions& options, const tls::ServerCertificate& cert)
        : server(serving),
          context(tls::ServerContext(cert)),
          acceptor(tls::Listen(ServerIoContext(serving), tls::ParseHostPort(options.listen))),
          confined_to(options.confined_to) {}

    void Accept() {
        acceptor.async_accept(
            [self = shared_from_this()](const boost::system::error_code& error, tcp::socket peer) {
                if (error == boost::asio::error::operation_aborted || !self->acceptor.is_open()) {
                    return;
                }
                if (!error) self->Handshake(std::move(peer));
                self->Accept();
            });
    }

    // A peer refused for its bad tokens is closed before any TLS.
    void Handshake(tcp::socket socket) {
        boost::system::error_code error;
        const boost::asio::ip::address peer = socket.remote_endpoint(error).address();
        if (error || !limit.Admits(peer)) return;
        auto stream = std::make_shared<TlsStream>(std::move(socket), context);
        handshaking.insert(stream);
        auto deadline = std::make_shared<boost::asio::steady_timer>(acceptor.get_executor());
        deadline->expires_after(kTlsHandshakeTimeout);
        deadline->async_wait([stream](const boost::system::error_code& e) {
            boost::system::error_code ignored;
            if (!e) stream->lowest_layer().close(ignored);
        });
        stream->async_handshake(
            boost::asio::ssl::stream_base::server, [self = shared_from_this(), stream, deadline,
                                                    peer](const boost::system::error_code& e) {
                deadline->cancel();
                self->handshaking.erase(stream);
                if (e || !self->acceptor.is_open())
                    return;  // not TLS, or not ours: the socket closes with the stream
                ConnectionTerms terms;
                terms.accept_token = [self, peer](std::string_view presented) {
                    return self->limit.Check(peer, presented, self->token.text);
                };
                terms.caller.confined_to = self->confined_to;
                AdoptConnection(self->server, transport::MakeByteStream(std::move(*stream)),
                                std::move(terms));
            });
    }

    // On the I/O thread: no more connections, and those in their TLS handshake end.
    void Close() {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        for (const auto& stream : handshaking) stream->lowest_layer().close(ignored);
        handshaking.clear();
    }

    Server& server;
    boost::asio::ssl::context context;
    std::set<std::shared_ptr<TlsStream>> handshaking;  // I/O thread only
    tcp::acceptor acceptor;
    tls::FailureLimit limit;
    tls::WipedText token;
    std::string confined_to;
    std::string address;
    std::string access_file;
};

NetworkListener::NetworkListener(Server& server, const NetworkOptions& options) {
    if (options.confined_to.empty() || options.confined_to.front() != '/') {
        throw automation::Error(automation::ErrorCode::InvalidProcedureCall,
                                "remote callers need an absolute folder to be confined to");
    }
    try {
        const tls::ServerCertificate certificate = CertificateOf(options);
        auto state = std::make_shared<State>(server, options, certificate);
        state->token.text = options.token_file.empty() ? tls::GenerateToken()
                                                       : tls::ReadTokenFile(options.token_file);
        const tcp::endpoint bound = state->acceptor.local_endpoint();
        state->address = tls::HostPortText({bound.address().to_string(), bound.port()});
        tls::WriteAccessFile(options.access_file, {state->token.text, certificate.GetFingerprint()},
                             tls::Existing::kReplace);
        state->access_file = options.access_file;
        OnStop(server, [state] { state->Close(); });
        boost::asio::post(ServerIoContext(server), [state] { state->Accept(); });
        state_ = std::move(state);
    } catch (const tls::TlsError& e) {
        throw automation::Error(automation::ErrorCode::PermissionDenied, e.what());
    }
}

NetworkListener::~NetworkListener() {
    ::unlink(state_->access_file.c_str());
    // On the I/O thread, as the acceptor's handlers run there; a stopped server's acceptor
    // goes with its I/O context.
    boost::asio::post(ServerIoContext(state_->server), [state = state_] { state->Close(); });
}

const std::string& NetworkListener::Address() const {
    return state_->address;
}

const std::string& NetworkListener::AccessFile() const {
    return state_->access_file;
}

}  // namespace remoting
