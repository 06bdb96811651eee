/*
 * Keeps the per-user folder in which running applications are found by class name and instance
 * number. A Registration claims the lowest number it can by making the server listen on that
 * number's socket, then writes the record that announces it. RunningInstances goes the other way:
 * it lists the record files, reads them back in number order and deletes the stale ones as it
 * goes, so asking also tidies the folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "automation/error.h"
#include "registry/instance_files.h"
#include "remoting/registry.h"
#include "transport/local_socket.h"

namespace remoting {
namespace {

// Instance numbers tried before giving up.
constexpr int kMaxInstances = 1000;

// A relative XDG_RUNTIME_DIR is ignored, since its meaning would change with the working
// directory. The fallback carries the user id, as /tmp is shared: user 1000 gets /tmp/orvex-1000.
std::string BaseFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/orvex";
    return "/tmp/orvex-" + std::to_string(getuid());
}

// The instance number a registry file name holds after "<class>.", or 0.
int InstanceOfFile(std::string_view file, std::string_view class_name) {
    constexpr std::string_view kSuffix = ".record";
    // The size test comes first: it leaves room for at least one digit and keeps the index below
    // in range. For class "Demo.App", "Demo.App.12.record" has 18 characters against 16, which
    // leaves "12". For class "Demo" the same file leaves "App.12", which is refused at the 'A'.
    if (file.size() <= class_name.size() + 1 + kSuffix.size() || !file.starts_with(class_name) ||
        file[class_name.size()] != '.' || !file.ends_with(kSuffix)) {
        return 0;
    }
    const std::string_view digits =
        file.substr(class_name.size() + 1, file.size() - class_name.size() - 1 - kSuffix.size());
    int n = 0;
    for (const char c : digits) {
        // Checking n before it grows keeps the int from overflowing, however many digits the name
        // has: the largest result is 1000 * 10 + 9.
        if (c < '0' || c > '9' || n > kMaxInstances) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::string RuntimeFolder() {
    const std::string folder = BaseFolder();
    // A folder that exists already is fine here, but somebody else may have made it, so it is
    // checked in either case.
    if (mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        throw automation::Error(automation::ErrorCode::PermissionDenied,
                                "cannot make the folder " + folder + ": " + std::strerror(errno));
    }
    transport::CheckPrivateFolder(folder);
    return folder;
}

std::vector<InstanceRecord> RunningInstances(std::string_view class_name) {
    registry::CheckClassName(class_name);
    const std::string folder = RuntimeFolder();
    std::vector<int> numbers;
    std::error_code error;
    // The numbers are gathered before anything is deleted, so the folder is not changed while it
    // is being walked. A folder that cannot be opened gives an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const int n = InstanceOfFile(entry.path().filename().string(), class_name);
        if (n > 0) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<InstanceRecord> live;
    for (const int n : numbers) {
        const std::string record_path = registry::RecordPathOf(folder, class_name, n);
        const std::string socket_path = registry::SocketPathOf(folder, class_name, n);
        std::optional<InstanceRecord> record = registry::ReadRecord(record_path);
        if (record) record->socket_path = socket_path;  // the registry's own path, never another
        // A record whose own number disagrees with its file name counts as stale too.
        if (!record || record->instance != n || registry::IsStale(*record)) {
            registry::RemoveInstance(record_path, socket_path);
            continue;
        }
        live.push_back(std::move(*record));
    }
    return live;
}

Registration::Registration(std::string_view class_name, Server& server, std::string_view scenario) {
    registry::CheckClassName(class_name);
    const std::string folder = RuntimeFolder();
    for (int n = 1; n <= kMaxInstances; ++n) {
        const std::string socket_path = registry::SocketPathOf(folder, class_name, n);
        const std::string record_path = registry::RecordPathOf(folder, class_name, n);
        const transport::SocketProbe probe = transport::ProbeSocket(socket_path);
        // Only a number whose socket is missing or refuses connections can be taken over.
        if (probe == transport::SocketProbe::Live || probe == transport::SocketProbe::NotSocket) {
            continue;
        }
        // Nobody listens: whatever record is left there is stale.
        registry::RemoveInstance(record_path, socket_path);
        // False means that another process bound the path after the probe; the next number is
        // tried.
        if (!server.ListenLocal(socket_path)) continue;
        record_ =
            InstanceRecord{n, static_cast<int64_t>(getpid()), std::string(scenario), socket_path};
        record_path_ = record_path;
        // The record comes after the socket listens. In the other order, RunningInstances in
        // another process could find the record, see no live socket and delete it.
        registry::WriteRecord(record_path_, record_);
        return;
    }
    throw automation::Error(
        automation::ErrorCode::PermissionDenied,
        "no free instance number for " + std::string(class_name) + " in " + folder);
}

Registration::~Registration() {
    // Only the record is removed here; the socket file is unlinked by Server::Stop.
    if (!record_path_.empty()) unlink(record_path_.c_str());
}

}  // namespace remoting
