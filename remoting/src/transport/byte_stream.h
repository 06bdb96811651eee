#pragma once
// The byte stream a connection runs over, with the stream type hidden: the local transport
// wraps an Asio local stream socket; a TLS transport wraps its ssl::stream the same way
// (AsioByteStream<boost::asio::ssl::stream<tcp::socket>>) once its handshake is done.
#include <sys/socket.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "transport/asio.h"

namespace remoting::transport {

class ByteStream {
  public:
    using Handler = std::function<void(const boost::system::error_code&, std::size_t)>;
    virtual ~ByteStream() = default;
    // Reads what has arrived (at least one byte), as async_read_some.
    virtual void ReadSome(boost::asio::mutable_buffer buffer, Handler handler) = 0;
    // Writes the whole buffer, as async_write.
    virtual void Write(boost::asio::const_buffer buffer, Handler handler) = 0;
    // Ends the connection; outstanding operations complete with an error.
    virtual void Close() = 0;
    // Sends what fits at once, from any thread, without waiting: the bytes sent (0 when
    // none, or when the stream cannot: a TLS stream writes only through Write). The caller
    // keeps it apart from Write and Close.
    virtual std::size_t TrySend(boost::asio::const_buffer /*buffer*/) { return 0; }
};

template <class Stream>
class AsioByteStream final : public ByteStream {
  public:
    explicit AsioByteStream(Stream stream) : stream_(std::move(stream)) {}
    void ReadSome(boost::asio::mutable_buffer buffer, Handler handler) override {
        stream_.async_read_some(buffer, std::move(handler));
    }
    void Write(boost::asio::const_buffer buffer, Handler handler) override {
        boost::asio::async_write(stream_, buffer, std::move(handler));
    }
    void Close() override {
        boost::system::error_code ignored;
        stream_.lowest_layer().shutdown(boost::asio::socket_base::shutdown_both, ignored);
        stream_.lowest_layer().close(ignored);
    }
    std::size_t TrySend(boost::asio::const_buffer buffer) override {
        if constexpr (std::is_same_v<Stream, boost::asio::local::stream_protocol::socket>) {
            // The descriptor itself, so that Asio's state is left to the I/O thread.
            const ssize_t sent = ::send(stream_.native_handle(), buffer.data(), buffer.size(),
                                        MSG_DONTWAIT | MSG_NOSIGNAL);
            return sent > 0 ? static_cast<std::size_t>(sent) : 0;
        } else {
            return 0;
        }
    }
    Stream& Native() { return stream_; }

  private:
    Stream stream_;
};

template <class Stream>
std::unique_ptr<ByteStream> MakeByteStream(Stream stream) {
    return std::make_unique<AsioByteStream<Stream>>(std::move(stream));
}

}  // namespace remoting::transport
