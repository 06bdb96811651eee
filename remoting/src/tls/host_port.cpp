#include "tls/host_port.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>
#include <charconv>

#include "tls/error.h"

namespace remoting::tls {
namespace {

namespace ip = boost::asio::ip;

constexpr std::size_t kMaxNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
constexpr std::size_t kMaxPortDigits = 5;

[[noreturn]] void Refuse(std::string_view text, std::string_view reason) {
    std::string message = "listen address \"";
    // The text is shown as given up to a length that keeps the message readable.
    message += text.substr(0, 300);
    message += "\": ";
    message += reason;
    throw TlsError(message);
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool IsLabelCharacter(char c) noexcept {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::uint16_t ParsePort(std::string_view text, std::string_view port) {
    if (port.empty()) Refuse(text, "the port is missing");
    if (port.size() > kMaxPortDigits || !std::all_of(port.begin(), port.end(), IsDigit)) {
        Refuse(text, "the port must be a decimal number from 0 to 65535");
    }
    unsigned value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    if (value > 65535) Refuse(text, "the port must be a decimal number from 0 to 65535");
    return static_cast<std::uint16_t>(value);
}

// A DNS name: labels of letters, digits and hyphens, none empty, none starting or ending with
// a hyphen; the last not all digits (that is a malformed IPv4 address, not a name).
void CheckName(std::string_view text, std::string_view name) {
    if (name.size() > kMaxNameLength) Refuse(text, "the host name is longer than 253 characters");
    std::string_view label;
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        label = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty()) Refuse(text, "the host name has an empty label");
        if (label.size() > kMaxLabelLength) {
            Refuse(text, "a label of the host name is longer than 63 characters");
        }
        if (!std::all_of(label.begin(), label.end(), IsLabelCharacter) || label.front() == '-' ||
            label.back() == '-') {
            Refuse(text, "the host is neither an IP address nor a host name");
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (std::all_of(label.begin(), label.end(), IsDigit)) {
        Refuse(text, "the host is not a valid IPv4 address");
    }
}

}  // namespace

HostPort ParseHostPort(std::string_view text) {
    if (text.empty()) Refuse(text, "empty");
    if (std::all_of(text.begin(), text.end(), IsDigit)) {
        return HostPort{std::string(kLoopbackHost), ParsePort(text, text)};
    }
    HostPort where;
    std::string_view port;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            Refuse(text, "the '[' of an IPv6 address is not closed");
        where.host = std::string(text.substr(1, close - 1));
        boost::system::error_code error;
        ip::make_address_v6(where.host, error);
        if (error || where.host.empty())
            Refuse(text, "the host in brackets is not an IPv6 address");
        const std::string_view after = text.substr(close + 1);
        if (after.empty() || after.front() != ':') {
            Refuse(text, "the port is missing: \":<port>\" expected after the brackets");
        }
        port = after.substr(1);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos)
            Refuse(text, "the port is missing: host:port expected");
        const std::string_view host = text.substr(0, colon);
        if (host.find(':') != std::string_view::npos) {
            Refuse(text, "an IPv6 address must be in brackets: [address]:port");
        }
        if (host.empty()) Refuse(text, "the host is missing (a port alone means loopback)");
        if (std::all_of(host.begin(), host.end(), [](char c) { return IsDigit(c) || c == '.'; })) {
            boost::system::error_code error;
            ip::make_address_v4(std::string(host), error);
            if (error) Refuse(text, "the host is not a valid IPv4 address");
        } else {
            CheckName(text, host);
        }
        where.host = std::string(host);
        port = text.substr(colon + 1);
    }
    where.port = ParsePort(text, port);
    return where;
}

std::string HostPortText(const HostPort& where) {
    const bool v6 = where.host.find(':') != std::string::npos;
    return (v6 ? "[" + where.host + "]" : where.host) + ":" + std::to_string(where.port);
}

ip::tcp::acceptor Listen(boost::asio::io_context& io, const HostPort& where) {
    try {
        ip::tcp::resolver resolver(io);
        const auto found =
            resolver.resolve(where.host, std::to_string(where.port),
                             ip::tcp::resolver::passive | ip::tcp::resolver::numeric_service);
        if (found.empty()) throw TlsError(HostPortText(where) + ": the host has no address");
        const ip::tcp::endpoint endpoint = *found.begin();
        ip::tcp::acceptor acceptor(io);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(ip::tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        return acceptor;
    } catch (const boost::system::system_error& error) {
        throw TlsError("cannot listen on " + HostPortText(where) + ": " + error.code().message());
    }
}

}  // namespace remoting::tls
