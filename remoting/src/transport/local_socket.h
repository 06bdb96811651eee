#pragma once
// What the local transport checks about sockets, folders and peers.
#include <sys/types.h>

#include <string>

namespace remoting::transport {

enum class SocketProbe { Missing, Live, Refused, NotSocket };

// Whether a socket file accepts connections (a connection is made and dropped at once).
SocketProbe ProbeSocket(const std::string& path);

// Raises automation::Error (70, "Permission denied") unless the folder is a directory, no
// symbolic link, owned by this user and closed to everyone else.
void CheckPrivateFolder(const std::string& folder);

// The user id of the process at the other end of a connected local socket, or -1.
uid_t PeerUid(int socket_fd);

}  // namespace remoting::transport
