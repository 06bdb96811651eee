/*
 * Builds the TLS contexts for server and client and words their handshake failures. Both contexts
 * pass through Harden first. The client's then gets PinnedCertificate as its verify callback,
 * whose error code stays in the connection's verify result, where DescribeHandshakeFailure finds
 * it.
 */
#include "tls/contexts.h"

#include <openssl/err.h>

#include <boost/asio/ssl/verify_context.hpp>
#include <boost/asio/ssl/verify_mode.hpp>

#include "tls/error.h"

namespace remoting::tls {
namespace {

namespace ssl = boost::asio::ssl;

void Harden(ssl::context& context) {
    SSL_CTX* native = context.native_handle();
    if (SSL_CTX_set_min_proto_version(native, TLS1_3_VERSION) != 1) {
        throw TlsError("the TLS context cannot be limited to TLS 1.3");
    }
    SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET);
    // With neither cache nor tickets no session is resumed, so each connection makes a full
    // handshake and the client checks the certificate anew.
    SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_OFF);
}

// The client's check of the server's certificate: the leaf decides alone, by its
// fingerprint; the certificates above it (if the server sends any) are passed over.
class PinnedCertificate {
  public:
    explicit PinnedCertificate(const Fingerprint& pinned) : pinned_(pinned) {}

    bool operator()(bool, ssl::verify_context& verify) const {
        X509_STORE_CTX* store = verify.native_handle();
        // Depth 0 is the leaf. Returning true above it overrides OpenSSL's own verdict, which
        // would otherwise end the handshake over an unknown issuer.
        if (X509_STORE_CTX_get_error_depth(store) != 0) return true;
        X509* presented = X509_STORE_CTX_get_current_cert(store);
        if (presented != nullptr && Matches(presented)) {
            // Clears an error OpenSSL may have recorded, such as self-signed, so the verify result
            // reads as success.
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return true;
        }
        // DescribeHandshakeFailure recognises a wrong pin by exactly this code; change both
        // together.
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        return false;
    }

  private:
    // Called from OpenSSL: nothing may escape, a failed digest is a mismatch.
    bool Matches(X509* presented) const noexcept {
        try {
            return Fingerprint::Of(presented) == pinned_;
        } catch (const TlsError&) {
            return false;
        }
    }

    Fingerprint pinned_;
};

}  // namespace

ssl::context ServerContext(const ServerCertificate& certificate) {
    ssl::context context(ssl::context::tls_server);
    Harden(context);
    SSL_CTX* native = context.native_handle();
    // Under TLS 1.3 SSL_OP_NO_TICKET only switches to stateful tickets; a count of 0 stops them
    // being sent.
    SSL_CTX_set_num_tickets(native, 0);
    if (SSL_CTX_use_certificate(native, certificate.Certificate()) != 1 ||
        SSL_CTX_use_PrivateKey(native, certificate.Key()) != 1 ||
        SSL_CTX_check_private_key(native) != 1) {
        ERR_clear_error();
        throw TlsError("the server's TLS context does not take its certificate and key");
    }
    context.set_verify_mode(ssl::verify_none);
    return context;
}

ssl::context ClientContext(const Fingerprint& pinned) {
    ssl::context context(ssl::context::tls_client);
    Harden(context);
    context.set_verify_mode(ssl::verify_peer);
    // The callback holds its own copy of the fingerprint, so `pinned` need not outlive the
    // context.
    context.set_verify_callback(PinnedCertificate(pinned));
    return context;
}

std::string DescribeHandshakeFailure(SSL* ssl, const boost::system::error_code& error) {
    if (ssl != nullptr && SSL_is_server(ssl) == 0 &&
        SSL_get_verify_result(ssl) == X509_V_ERR_CERT_REJECTED) {
        return "the server's certificate is not the one pinned: its SHA-256 fingerprint differs "
               "from the access file's";
    }
    return "TLS handshake failed: " + error.message();
}

}  // namespace remoting::tls
