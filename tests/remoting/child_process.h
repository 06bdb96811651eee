#pragma once
// A child process for the program tests: its standard output read line by line, with
// bounded waits, and killed if still running when the test ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bounded_read.h"

namespace remoting_test {

class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal_number) const { kill(pid_, signal_number); }

    // The next line of its output, or nothing when it ends or the wait runs out.
    std::optional<std::string> Line(std::chrono::milliseconds within = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            const std::size_t end = output_.find('\n');
            if (end != std::string::npos) {
                std::string line = output_.substr(0, end);
                output_.erase(0, end + 1);
                return line;
            }
            if (!ReadSome(deadline)) return std::nullopt;
        }
    }
    // All of its output until it closes the pipe (bounded).
    std::string Rest(std::chrono::milliseconds within = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (ReadSome(deadline)) {
        }
        return std::exchange(output_, {});
    }
    // Its exit status (128 + the signal that ended it), or nothing when it runs on.
    std::optional<int> Exit(std::chrono::milliseconds within = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (!status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else if (std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return status_;
    }

  private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        bool closed = false;
        return ReadBefore(out_, deadline, output_, closed);
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> status_;
};

}  // namespace remoting_test
