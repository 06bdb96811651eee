#pragma once
// The embedded simulation engine, as the automation class "Orvex.Application": an
// application object (LoadEnvironment, CommandObject, StartupSwitchA, StartupSwitchB), its
// command object (ExecuteCommand) and the result sets it answers with (Count, Item).
// The class registers itself when liborvex.so is loaded; creating "Orvex.Application" by
// name loads the library when nothing else is registered under that name.
#include "automation/automation.h"

#define ORVEX_API __attribute__((visibility("default")))

namespace orvex {

inline constexpr const char* kApplicationClass = "Orvex.Application";

// A new application object with an empty scenario at the default epoch.
ORVEX_API automation::ObjectRef CreateApplication();

}  // namespace orvex
