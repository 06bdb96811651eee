#pragma once
// The fuzzy runtime's declarations: four functions of libftrun32.so, each bound by name at
// its first call. The library is looked for on the loader's path and then beside this
// library. A missing library fails the call with "File not found: libftrun32.so", a missing
// function with "Can't find DLL entry point".
#include <cstdint>
#include <string>

#include "moorix/export.h"

namespace moorix::ftrun32 {

int32_t ftrOpen(int32_t reserved, const std::string& path, int32_t& handle);
int32_t ftrSetShellValue(int32_t handle, int32_t index, double value);
int32_t ftrGetShellValue(int32_t handle, int32_t index, double& value, int32_t& flag);
int32_t ftrClose(int32_t handle);

// Binds the functions from this library file from the next call on, instead of searching;
// an empty path restores the search. For tests that stand in a scripted runtime.
MOORIX_API void UseLibraryFile(const std::string& path);

}  // namespace moorix::ftrun32
