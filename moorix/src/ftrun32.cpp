/*
 * Forwards four calls to a runtime library that is loaded on demand instead of linked. Each
 * wrapper asks Get for its function's address. Bind returns the cached one or, under the lock,
 * opens the library, looks the name up and caches the result. Wrappers pass reference arguments on
 * as pointers and return the runtime's result unchanged. UseLibraryFile resets this shared state,
 * so the next call binds afresh.
 */
#include "ftrun32.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "automation/error.h"
#include "ftrun32/ftrun32.h"

namespace moorix::ftrun32 {
namespace {

constexpr const char* kLibraryName = "libftrun32.so";

// The runtime's own functions, whose names the wrappers below share.
using OpenFn = decltype(&::ftrOpen);
using SetFn = decltype(&::ftrSetShellValue);
using GetFn = decltype(&::ftrGetShellValue);
using CloseFn = decltype(&::ftrClose);

// The values index both kFunctionNames and Binding::functions, so the names must stay in this
// order.
enum Function { kOpen, kSet, kGet, kClose, kFunctionCount };
constexpr const char* kFunctionNames[kFunctionCount] = {"ftrOpen", "ftrSetShellValue",
                                                        "ftrGetShellValue", "ftrClose"};

// The mutex guards library_file and library; the addresses are atomic because Bind first reads
// them without the lock.
struct Binding {
    std::mutex mutex;
    std::string library_file;  // empty: search
    void* library = nullptr;
    std::atomic<void*> functions[kFunctionCount] = {};
};

Binding& TheBinding() {
    static Binding binding;
    return binding;
}

std::string OwnDirectory() {
    Dl_info info{};
    // Looks up the module containing this code by the address of one of its functions. A file name
    // without a directory gives an empty result, which ends the search in OpenLibrary.
    if (dladdr(reinterpret_cast<void*>(&UseLibraryFile), &info) && info.dli_fname) {
        return std::filesystem::path(info.dli_fname).parent_path().string();
    }
    return {};
}

void* OpenLibrary(const std::string& library_file) {
    // A chosen file has no fallback: if it fails to open, the search is not tried.
    if (!library_file.empty()) return dlopen(library_file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (void* lib = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL)) return lib;
    const std::string own = OwnDirectory();
    if (own.empty()) return nullptr;
    return dlopen((own + "/" + kLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The address of one function, binding it on its first call.
void* Bind(Function f) {
    Binding& b = TheBinding();
    if (void* fn = b.functions[f].load(std::memory_order_acquire)) return fn;
    std::lock_guard lock(b.mutex);
    // Another thread may have bound the function while this one waited for the lock.
    if (void* fn = b.functions[f].load(std::memory_order_relaxed)) return fn;
    // A failed open leaves library null, so the next call tries again.
    if (!b.library) b.library = OpenLibrary(b.library_file);
    if (!b.library) {
        throw automation::Error(automation::ErrorCode::FileNotFound,
                                std::string("File not found: ") + kLibraryName);
    }
    void* fn = dlsym(b.library, kFunctionNames[f]);
    if (!fn) {
        throw automation::Error(453, std::string("Can't find DLL entry point ") +
                                         kFunctionNames[f] + " in " + kLibraryName);
    }
    b.functions[f].store(fn, std::memory_order_release);
    return fn;
}

// Fn must be the type belonging to f; the cast checks nothing.
template <class Fn>
Fn Get(Function f) {
    return reinterpret_cast<Fn>(Bind(f));
}

}  // namespace

int32_t ftrOpen(int32_t reserved, const std::string& path, int32_t& handle) {
    return Get<OpenFn>(kOpen)(reserved, path.c_str(), &handle);
}

int32_t ftrSetShellValue(int32_t handle, int32_t index, double value) {
    return Get<SetFn>(kSet)(handle, index, value);
}

int32_t ftrGetShellValue(int32_t handle, int32_t index, double& value, int32_t& flag) {
    return Get<GetFn>(kGet)(handle, index, &value, &flag);
}

int32_t ftrClose(int32_t handle) {
    return Get<CloseFn>(kClose)(handle);
}

void UseLibraryFile(const std::string& path) {
    Binding& b = TheBinding();
    std::lock_guard lock(b.mutex);
    b.library_file = path;
    // The library stays loaded: functions bound from it may still be running elsewhere.
    b.library = nullptr;
    // Without this, functions already bound would keep going to the previous library.
    for (auto& fn : b.functions) fn.store(nullptr, std::memory_order_release);
}

}  // namespace moorix::ftrun32
