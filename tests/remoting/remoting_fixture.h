#pragma once
// What the remoting tests share: a private scratch folder, a served object with its socket,
// clients attached by that socket, and the engine's replies as lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "orvex/application.h"
#include "remoting/running.h"
#include "remoting/server.h"

namespace remoting_test {

// A folder of this test's own, 0700, removed with what it holds.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "remoting-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Runs a test with XDG_RUNTIME_DIR in a scratch folder, so that its registry is its own.
class PrivateRuntime : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_ = old;
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    TempFolder runtime_;

  private:
    std::optional<std::string> saved_;
};

// An object served in this process at a socket of a scratch folder.
class Served {
  public:
    explicit Served(automation::ObjectRef object, remoting::ServerOptions options = {})
        : socket_path_(folder_ / "app.sock"), server_(std::move(object), std::move(options)) {
        EXPECT_TRUE(server_.ListenLocal(socket_path_));
        server_.Start();
    }
    automation::ObjectRef Attach(const remoting::ClientOptions& client = {}) const {
        automation::GetObjectOptions options;
        options.address = "unix:" + socket_path_;
        options.client = client;
        return automation::GetObject(orvex::kApplicationClass, options);
    }
    const std::string& SocketPath() const { return socket_path_; }
    remoting::Server& Server() { return server_; }
    const TempFolder& Folder() const { return folder_; }

  private:
    TempFolder folder_;
    std::string socket_path_;
    remoting::Server server_;
};

// The reply lines of a command, through the application's command object.
inline std::vector<std::string> Execute(const automation::ObjectRef& app,
                                        const std::string& command) {
    const automation::ObjectRef command_object =
        automation::GetProperty(app, "CommandObject").ToObject();
    const automation::ObjectRef result =
        automation::CallMethod(command_object, "ExecuteCommand", command).ToObject();
    std::vector<std::string> lines;
    const int32_t count = automation::GetProperty(result, "Count").ToInt32();
    for (int32_t i = 0; i < count; ++i) {
        lines.push_back(automation::GetProperty(result, "Item", int32_t{i}).ToText());
    }
    return lines;
}

}  // namespace remoting_test
