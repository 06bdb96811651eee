#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "automation/export.h"

namespace automation {

// A modal message box with an OK button; returns when the user has closed it. By default,
// on a terminal it prints the message and waits for Enter; otherwise it writes the message
// to standard error and returns at once.
using MessageBoxHandler = std::function<void(std::string_view text, std::string_view title)>;
AUTOMATION_API void MessageBox(std::string_view text, std::string_view title);
// Installs a handler (tests install their own); returns the previous one. An empty handler
// restores the default.
AUTOMATION_API MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The clock the runtime reads (the current year of a date text without one). By default the
// system clock; SetClock installs another (tests fix the time) and returns the previous one;
// an empty one restores the system clock.
using ClockSource = std::function<std::chrono::system_clock::time_point()>;
AUTOMATION_API std::chrono::system_clock::time_point Now();
AUTOMATION_API ClockSource SetClock(ClockSource clock);

// The process's current working directory.
AUTOMATION_API std::string CurrentDirectory();

}  // namespace automation
