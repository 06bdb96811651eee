#pragma once
// The running applications of this user: a folder ($XDG_RUNTIME_DIR/orvex, else
// /tmp/orvex-<uid>), made 0700 and checked to be the user's own and no symbolic link, holding
// per instance a socket <class>.<n>.sock (0600) and a record <class>.<n>.record (instance
// number, pid, scenario name, socket path). An instance takes the lowest free number. Records
// of processes that are gone, or whose socket refuses connections, are removed when found.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remoting/export.h"
#include "remoting/server.h"

namespace remoting {

struct InstanceRecord {
    int instance = 0;
    int64_t pid = 0;
    std::string scenario;
    std::string socket_path;
};

// The registry's folder, made and checked; raises automation::Error (70, "Permission
// denied") when it is not safe to use.
REMOTING_API std::string RuntimeFolder();

// The live instances of a class, lowest number first; stale ones are cleaned on the way.
REMOTING_API std::vector<InstanceRecord> RunningInstances(std::string_view class_name);

// One registered instance: the server listens at its socket while it lives; the destructor
// removes the record (the server removes its socket when it stops).
class REMOTING_API Registration {
  public:
    // Takes the lowest free number for the class and has the server listen at its socket.
    Registration(std::string_view class_name, Server& server, std::string_view scenario);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    const InstanceRecord& Record() const { return record_; }

  private:
    InstanceRecord record_;
    std::string record_path_;
};

}  // namespace remoting
