/*
 * Gives the runtime a clock, message boxes and the current directory, the first two replaceable by
 * the host. Each setter hands back the previous hook, so a caller can restore it later, and an
 * empty hook means the built-in behaviour.
 */
#include "automation/services.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>

#include "automation/error.h"

namespace automation {
namespace {

void DefaultMessageBox(std::string_view text, std::string_view title) {
    // Waits for Enter only when standard input is a terminal. Otherwise the text goes to standard
    // error and the program runs on.
    if (isatty(STDIN_FILENO)) {
        std::cout << "[" << title << "] " << text << "\n[press Enter] " << std::flush;
        std::string line;
        std::getline(std::cin, line);
    } else {
        std::cerr << "[" << title << "] " << text << std::endl;
    }
}

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

struct ClockHolder {
    std::mutex mutex;
    ClockSource clock;
};
ClockHolder& Clock() {
    static ClockHolder holder;
    return holder;
}

}  // namespace

std::chrono::system_clock::time_point Now() {
    ClockHolder& holder = Clock();
    std::lock_guard lock(holder.mutex);
    // The clock source runs with the mutex held, so it must not call Now or SetClock itself.
    return holder.clock ? holder.clock() : std::chrono::system_clock::now();
}

ClockSource SetClock(ClockSource clock) {
    ClockHolder& holder = Clock();
    std::lock_guard lock(holder.mutex);
    ClockSource previous = std::move(holder.clock);
    holder.clock = std::move(clock);
    return previous;
}

void MessageBox(std::string_view text, std::string_view title) {
    if (Handler()) {
        Handler()(text, title);
    } else {
        DefaultMessageBox(text, title);
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

std::string CurrentDirectory() {
    std::error_code ec;
    auto path = std::filesystem::current_path(ec);
    // The error_code form keeps filesystem exceptions from escaping. Callers see the runtime's own
    // Error instead.
    if (ec) throw Error(ErrorCode::PathNotFound);
    return path.string();
}

}  // namespace automation
