#include "tls/network_client.h"

#include <boost/asio/ssl.hpp>
#include <cstdlib>

#include "client/connection.h"
#include "client/remote_object.h"
#include "tls/access_file.h"
#include "tls/contexts.h"
#include "tls/error.h"
#include "tls/host_port.h"
#include "wire/limits.h"

namespace remoting::tls {

using boost::asio::ip::tcp;

automation::ObjectRef ConnectNetwork(std::string_view address, const ClientOptions& options) {
    const std::string target(address.substr(address.find("//") + 2));
    std::string access_path = options.access_file;
    if (const char* variable = std::getenv(kAccessFileVariable); access_path.empty() && variable) {
        access_path = variable;
    }
    if (access_path.empty()) {
        client::ConnectFailed(target + " needs an access file (GetObjectOptions::access_file or " +
                              kAccessFileVariable + ")");
    }
    AccessFile access;
    HostPort where;
    try {
        access = ReadAccessFile(access_path);
        where = ParseHostPort(target);
    } catch (const TlsError& e) {
        client::ConnectFailed(e.what());
    }
    ClientOptions with_token = options;
    with_token.access_token = access.token;
    auto connection = std::make_shared<client::Connection>(with_token);
    const auto deadline = client::Connection::Clock::now() + options.connect_timeout;
    boost::asio::io_context& io = connection->IoContext();
    boost::asio::ssl::context context = ClientContext(access.fingerprint);
    boost::asio::ssl::stream<tcp::socket> stream(io, context);
    tcp::resolver resolver(io);
    boost::system::error_code error;
    bool done = false;
    const auto finish = [&](const boost::system::error_code& e) {
        error = e;
        done = true;
    };
    const auto close = [&] {
        resolver.cancel();
        boost::system::error_code ignored;
        stream.lowest_layer().close(ignored);
    };
    const auto run = [&](const char* step) {
        if (!connection->RunUntil(done, deadline, close)) {
            client::ConnectFailed(std::string("no ") + step + " with " + target +
                                  " within the connect timeout");
        }
        done = false;
    };
    tcp::resolver::results_type found;
    resolver.async_resolve(where.host, std::to_string(where.port),
                           [&](const boost::system::error_code& e, tcp::resolver::results_type r) {
                               found = std::move(r);
                               finish(e);
                           });
    run("address");
    if (error) client::ConnectFailed(target + ": " + error.message());
    boost::asio::async_connect(
        stream.lowest_layer(), found,
        [&](const boost::system::error_code& e, const tcp::endpoint&) { finish(e); });
    run("connection");
    if (error) client::ConnectFailed(target + ": " + error.message());
    stream.async_handshake(boost::asio::ssl::stream_base::client, finish);
    run("TLS handshake");
    if (error) {
        client::ConnectFailed(target + ": " +
                              DescribeHandshakeFailure(stream.native_handle(), error));
    }
    connection->Open(transport::MakeByteStream(std::move(stream)), deadline);
    return std::make_shared<client::RemoteObject>(std::move(connection), wire::kServedHandle);
}

}  // namespace remoting::tls
