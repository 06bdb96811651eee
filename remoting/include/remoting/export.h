#pragma once
// Symbols of the remoting library seen by the programs and libraries that use it.
#define REMOTING_API __attribute__((visibility("default")))
