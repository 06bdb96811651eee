#pragma once
// Where a server listens, written "host:port": an IPv4 address, an IPv6 address in brackets
// or a host name, then the port. A port alone means loopback (127.0.0.1): a server is reached
// from other machines only when an address says so.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace remoting::tls {

inline constexpr std::string_view kLoopbackHost = "127.0.0.1";

struct HostPort {
    std::string host;  // an IPv6 address without its brackets
    std::uint16_t port = 0;
    bool operator==(const HostPort&) const = default;
};

// Throws TlsError "listen address "<text>": ..." for anything else: an empty text or host, an
// IPv6 address without brackets, a port that is missing, not decimal or above 65535, a name
// with characters or labels DNS does not allow, a numeric host that is not an IPv4 address.
// Port 0 asks the system for a free port.
HostPort ParseHostPort(std::string_view text);

// The text ParseHostPort reads back to `where` (IPv6 in brackets).
std::string HostPortText(const HostPort& where);

// An acceptor listening on `where`; a host name is resolved and the first of its addresses
// taken. Throws TlsError naming the address and the system's reason.
boost::asio::ip::tcp::acceptor Listen(boost::asio::io_context& io, const HostPort& where);

}  // namespace remoting::tls
