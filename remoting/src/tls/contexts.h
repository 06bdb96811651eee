#pragma once
// The TLS contexts of both ends: TLS 1.3 only, no compression, no renegotiation, no session
// resumption. The client trusts exactly one certificate, the one whose fingerprint it pins;
// no certificate authority and no host name take part.
#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>
#include <string>

#include "tls/certificate.h"

namespace remoting::tls {

// The server's context, presenting `certificate` (its certificate and key are shared, so the
// context may outlive it). Clients are not asked for certificates: they present the token.
boost::asio::ssl::context ServerContext(const ServerCertificate& certificate);

// The client's context: the handshake fails unless the server's certificate has `pinned` as
// its fingerprint, whatever else the certificate says (names, dates, issuer).
boost::asio::ssl::context ClientContext(const Fingerprint& pinned);

// A handshake failure told for people: on a client, a server certificate that is not the
// pinned one is named as such; anything else is "TLS handshake failed: <reason>".
std::string DescribeHandshakeFailure(SSL* ssl, const boost::system::error_code& error);

}  // namespace remoting::tls
