#pragma once
// The error numbers a remote call raises (as automation::Error) beyond the callee's own.
#include <cstdint>

namespace remoting {

// The application ended or the connection broke: the call in progress and every later call
// on its objects fail with this number and "the application is no longer running".
inline constexpr int32_t kApplicationGone = 30001;
// The peer broke the protocol (a malformed or oversized frame, a wrong handshake) or a value
// cannot travel (text that is not UTF-8, a message above the frame bound).
inline constexpr int32_t kProtocolError = 30002;
// No reply within the reply timeout (ClientOptions::reply_timeout).
inline constexpr int32_t kReplyTimeout = 30003;
// The connection could not be made: no socket, refused, or no handshake within the bound.
inline constexpr int32_t kConnectFailed = 30004;
// An object of the client's own was passed as an argument: only the application's objects
// (proxies of the same connection) can be.
inline constexpr int32_t kObjectNotPassable = 30005;
// The server does not take Quit requests.
inline constexpr int32_t kQuitRefused = 30006;

inline constexpr const char* kApplicationGoneText = "the application is no longer running";

}  // namespace remoting
