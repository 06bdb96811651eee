#pragma once
// A read from a pipe or socket that waits no longer than a deadline.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace remoting_test {

// Appends what arrives before the deadline; false when nothing did (the wait ran out, or the
// other end closed: then closed is set).
inline bool ReadBefore(int fd, std::chrono::steady_clock::time_point deadline, std::string& into,
                       bool& closed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd poll_fd{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        closed = true;
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace remoting_test
