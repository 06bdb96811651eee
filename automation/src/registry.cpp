/*
 * Maps class names, without regard to letter case, to factories and creates objects from them,
 * loading a shared library when a class is not yet known. CreateObject looks the class up, loads a
 * library named after the part before the first dot if that fails, then looks again, relying on
 * the library's static ClassRegistration objects to have filled the table meanwhile. One mutex
 * guards the tables; it is held for table access only, never while a library loads or a factory
 * runs.
 */
#include "automation/registry.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace automation {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, ClassFactory> classes;  // folded prog id
    // Classes their libraries registered when loaded; a class registered by RegisterClass
    // stands in front of them until it is unregistered (a library is loaded only once).
    std::unordered_map<std::string, ClassFactory> library_classes;
    std::unordered_map<std::string, std::string> library_files;  // folded library name
};

// Built on first use, because a ClassRegistration in another translation unit may run before this
// file's own statics would be initialized.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Asks the dynamic loader which file holds this very function, and returns its folder. The result
// is empty when the loader cannot tell or the file name has no folder part.
std::string OwnDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) && info.dli_fname) {
        return std::filesystem::path(info.dli_fname).parent_path().string();
    }
    return {};
}

// Lists file names in the order they are tried: a file set by RegisterLibraryFile, then the name
// derived from the library. "ToolLib" gives "libtoollib.so" and then "libtool.so"; the length test
// keeps a library called just "lib" from yielding "lib.so".
std::vector<std::string> CandidateFiles(const std::string& library) {
    Registry& r = TheRegistry();
    std::vector<std::string> files;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.library_files.find(FoldCase(library));
        if (it != r.library_files.end()) files.push_back(it->second);
    }
    std::string folded = FoldCase(library);
    files.push_back("lib" + folded + ".so");
    if (folded.size() > 3 && folded.ends_with("lib")) {
        files.push_back("lib" + folded.substr(0, folded.size() - 3) + ".so");
    }
    return files;
}

// A library name becomes a file name: letters, digits, '_' and '-' only, so it names no
// folder and no path relative to the working directory.
bool IsLibraryName(std::string_view library) {
    return !library.empty() && std::all_of(library.begin(), library.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// Loads the library that should hold the class; its static initializers register it.
std::string LoadLibraryFor(const std::string& library) {
    // An empty result means success; otherwise it holds the loader's message for each failed path.
    // The caller must not hold the registry mutex: the static initializers run inside dlopen and
    // lock it themselves, and std::mutex is not recursive.
    std::string reasons;
    const std::string own = OwnDirectory();
    for (const std::string& file : CandidateFiles(library)) {
        std::vector<std::string> paths{file};
        // A bare file name goes through the loader's search path first and then to the folder of
        // this code; a name with a slash is used as it stands.
        if (!own.empty() && file.find('/') == std::string::npos) paths.push_back(own + "/" + file);
        for (const std::string& path : paths) {
            // The handle is never closed, so the factories the library registered keep pointing at
            // loaded code. RTLD_NOW makes an unresolved function fail here, with a message,
            // instead of at its first call. The search ends at the first file that loads, whether
            // or not it registers the wanted class.
            if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) return {};
            if (const char* why = dlerror()) {
                if (!reasons.empty()) reasons += "; ";
                reasons += why;
            }
        }
    }
    // Keeps a failure from looking like success should the loader give no message.
    return reasons.empty() ? "no library file" : reasons;
}

// Expects a name already folded. Returns a copy of the factory, so the caller can run it after the
// lock is released and the factory may itself create objects or register classes.
ClassFactory FindFactory(const std::string& folded) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.classes.find(folded); it != r.classes.end()) return it->second;
    auto it = r.library_classes.find(folded);
    return it == r.library_classes.end() ? ClassFactory() : it->second;
}

}  // namespace

void RegisterClass(std::string_view prog_id, ClassFactory factory) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.classes[FoldCase(prog_id)] = std::move(factory);
}

// Removes only what RegisterClass added; a library's class of the same name becomes visible again,
// and the result is false if just that one exists.
bool UnregisterClass(std::string_view prog_id) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.classes.erase(FoldCase(prog_id)) != 0;
}

// Looks only at the tables and loads nothing, so a class whose library has not been loaded yet
// counts as not registered.
bool IsClassRegistered(std::string_view prog_id) {
    return static_cast<bool>(FindFactory(FoldCase(prog_id)));
}

// Takes effect the next time a class lookup fails and the library is searched for; a later call
// for the same library replaces the file.
void RegisterLibraryFile(std::string_view library, std::string file) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.library_files[FoldCase(library)] = std::move(file);
}

ObjectRef CreateObject(std::string_view prog_id) {
    const std::string folded = FoldCase(prog_id);
    ClassFactory factory = FindFactory(folded);
    if (!factory) {
        auto dot = prog_id.find('.');
        // The name's form is checked only after the lookup fails, so a class registered under a
        // name without a dot can still be created. "Tool", ".Tool" and "Tool." are refused here.
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == prog_id.size()) {
            throw Error(ErrorCode::CannotCreateObject, "Can't create object: invalid class name '" +
                                                           std::string(prog_id) +
                                                           "' (expected Library.Class)");
        }
        const std::string library(prog_id.substr(0, dot));
        if (!IsLibraryName(library)) {
            throw Error(ErrorCode::CannotCreateObject,
                        "Can't create object: invalid library name '" + library + "' in '" +
                            std::string(prog_id) +
                            "' (a library name has only letters, digits, '_' and '-')");
        }
        std::string failure = LoadLibraryFor(library);
        if (!failure.empty()) {
            throw Error(ErrorCode::CannotCreateObject, "Can't create object: library '" + library +
                                                           "' not found (" + failure + ")");
        }
        // The same folded name is looked up again, since loading has a result only through the
        // tables.
        factory = FindFactory(folded);
        if (!factory) {
            throw Error(ErrorCode::CannotCreateObject,
                        "Can't create object: library '" + library + "' has no class '" +
                            std::string(prog_id.substr(dot + 1)) + "'");
        }
    }
    ObjectRef object = factory();
    if (!object) throw Error(ErrorCode::CannotCreateObject);
    return object;
}

ClassRegistration::ClassRegistration(std::string_view prog_id, ClassFactory factory) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.library_classes[FoldCase(prog_id)] = std::move(factory);
}

}  // namespace automation
