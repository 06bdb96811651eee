/*
 * Answers three questions with direct system calls: whether a path leads to a listening socket,
 * whether a folder is private to this user, and who is at the other end of a connection. The
 * functions share no state. The probe and the peer lookup report failure through their return
 * value, while the folder check throws.
 */
#include "transport/local_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "automation/error.h"

namespace remoting::transport {

SocketProbe ProbeSocket(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return SocketProbe::Missing;
    if (!S_ISSOCK(info.st_mode)) return SocketProbe::NotSocket;
    sockaddr_un address{};
    // The path and its terminating NUL must both fit, so a path exactly as long as sun_path is
    // already too long.
    if (path.size() >= sizeof address.sun_path) return SocketProbe::Refused;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return SocketProbe::Refused;
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(fd);
    // A full backlog (EAGAIN) still means someone listens.
    if (result == 0 || error == EAGAIN || error == EINPROGRESS) return SocketProbe::Live;
    return SocketProbe::Refused;
}

void CheckPrivateFolder(const std::string& folder) {
    struct stat info {};
    const auto refuse = [&](const std::string& why) {
        throw automation::Error(automation::ErrorCode::PermissionDenied,
                                "the folder " + folder + " " + why);
    };
    // lstat examines the link itself; stat would follow it and the symbolic link test could never
    // succeed.
    if (lstat(folder.c_str(), &info) != 0)
        refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (S_ISLNK(info.st_mode)) refuse("is a symbolic link");
    if (!S_ISDIR(info.st_mode)) refuse("is not a folder");
    if (info.st_uid != getuid()) refuse("belongs to another user");
    // Mode 0750 leaves 050 under this mask and is refused; 0700 leaves 0.
    if ((info.st_mode & 077) != 0) refuse("is open to other users (it must be 0700)");
}

uid_t PeerUid(int socket_fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return static_cast<uid_t>(-1);
    }
    return credentials.uid;
}

}  // namespace remoting::transport
