/*
 * Names, writes, reads and clears away the two files that stand for one running instance: a record
 * of key=value lines and the socket beside it. A checked class name and an instance number make up
 * both paths. FormatRecord and ReadRecord are the two ends of one text format, so a change to one
 * needs the same change in the other. IsStale and RemoveInstance both probe the socket, so that a
 * record left by a dead process can be told from a served one.
 */
#include "registry/instance_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "automation/error.h"
#include "transport/local_socket.h"

namespace remoting::registry {
namespace {

constexpr std::size_t kMaxRecordBytes = 8192;
constexpr std::size_t kMaxClassNameBytes = 128;

// Takes the whole text or nothing: "12" gives 12, while "12x", an empty text or a number too large
// for int64_t gives nullopt. A minus sign passes, so callers check the range.
std::optional<int64_t> Number(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

void CheckClassName(std::string_view class_name) {
    // The empty test comes first because front() needs at least one character. With no '/' allowed
    // and no '.' in front, the name cannot lead out of the folder or hide its file.
    bool ok =
        !class_name.empty() && class_name.size() <= kMaxClassNameBytes && class_name.front() != '.';
    for (const char c : class_name) {
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-');
    }
    if (!ok) {
        throw automation::Error(automation::ErrorCode::InvalidProcedureCall,
                                "not a class name of a running application: \"" +
                                    std::string(class_name.substr(0, kMaxClassNameBytes)) + "\"");
    }
}

// For class "Demo.App" and instance 2 this gives "<folder>/Demo.App.2.sock"; the record differs
// only in its ending.
std::string SocketPathOf(const std::string& folder, std::string_view class_name, int instance) {
    return folder + "/" + std::string(class_name) + "." + std::to_string(instance) + ".sock";
}

std::string RecordPathOf(const std::string& folder, std::string_view class_name, int instance) {
    return folder + "/" + std::string(class_name) + "." + std::to_string(instance) + ".record";
}

std::string FormatRecord(const InstanceRecord& record) {
    // A line break inside the scenario would start a new key=value line when read back, so
    // "a\nsocket=b" is stored as "a socket=b". An '=' may stay, since the reader splits at the
    // first one only.
    std::string scenario = record.scenario;
    for (char& c : scenario) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return "instance=" + std::to_string(record.instance) + "\npid=" + std::to_string(record.pid) +
           "\nscenario=" + scenario + "\nsocket=" + record.socket_path + "\n";
}

std::optional<InstanceRecord> ReadRecord(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // One byte more than the limit is asked for, so that a file that is too long shows up as a
    // count of 8193 instead of being cut off unnoticed.
    std::string text(kMaxRecordBytes + 1, '\0');
    const ssize_t count = read(fd, text.data(), text.size());
    close(fd);
    if (count <= 0 || static_cast<std::size_t>(count) > kMaxRecordBytes) return std::nullopt;
    text.resize(static_cast<std::size_t>(count));
    InstanceRecord record;
    bool has_instance = false, has_pid = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        // A line without '=', even a blank one, spoils the whole record. Unknown keys are passed
        // over, and a repeated key keeps its last value.
        if (equals == std::string::npos) return std::nullopt;
        const std::string_view key = std::string_view(line).substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        if (key == "instance") {
            const auto n = Number(value);
            // The upper bound keeps the cast to int below from changing the number.
            if (!n || *n < 1 || *n > INT32_MAX) return std::nullopt;
            record.instance = static_cast<int>(*n);
            has_instance = true;
        } else if (key == "pid") {
            const auto n = Number(value);
            if (!n || *n < 1) return std::nullopt;
            record.pid = *n;
            has_pid = true;
        } else if (key == "scenario") {
            record.scenario = value;
        } else if (key == "socket") {
            record.socket_path = value;
        }
    }
    if (!has_instance || !has_pid || record.socket_path.empty()) return std::nullopt;
    return record;
}

void WriteRecord(const std::string& path, const InstanceRecord& record) {
    // The temporary name ends in ".record.new", so a listing that looks for ".record" at the end
    // passes over it.
    const std::string temporary = path + ".new";
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    const std::string text = FormatRecord(record);
    const bool written =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        throw automation::Error(automation::ErrorCode::DeviceIOError,
                                "cannot write the record " + path);
    }
}

bool IsStale(const InstanceRecord& record) {
    // Signal 0 delivers nothing and only tests that the process exists. A failure other than
    // ESRCH, such as EPERM, still means that it does. The socket is probed as well, because
    // another program may have been given the same pid.
    const bool gone = kill(static_cast<pid_t>(record.pid), 0) != 0 && errno == ESRCH;
    return gone || transport::ProbeSocket(record.socket_path) != transport::SocketProbe::Live;
}

void RemoveInstance(const std::string& record_path, const std::string& socket_path) {
    unlink(record_path.c_str());
    if (transport::ProbeSocket(socket_path) == transport::SocketProbe::Refused) {
        unlink(socket_path.c_str());
    }
}

}  // namespace remoting::registry
