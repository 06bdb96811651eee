#pragma once
// The refusals of the remote-access module: a file, a certificate, an address or a context
// that cannot be used, described without any secret it holds.
#include <stdexcept>

namespace remoting::tls {

class TlsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace remoting::tls
