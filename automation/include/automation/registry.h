#pragma once
// Creation of a class by library and class name ("Telvane.Connect"). A class registers
// itself when its library is loaded; the runtime loads a library by name on first use.
#include <functional>
#include <string>
#include <string_view>

#include "automation/export.h"
#include "automation/object.h"

namespace automation {

using ClassFactory = std::function<ObjectRef()>;

// Registers (or replaces) a class under "Library.Class"; tests may register their own. A
// class so registered stands in front of the class of the same name that its library
// registers (ClassRegistration); unregistering it brings the library's class back.
AUTOMATION_API void RegisterClass(std::string_view prog_id, ClassFactory factory);
AUTOMATION_API bool UnregisterClass(std::string_view prog_id);
AUTOMATION_API bool IsClassRegistered(std::string_view prog_id);
// The shared library file that holds a library's classes. Without an entry the runtime
// tries "lib<library>.so" in lower case, and without a trailing "lib" in the name
// (MoorixLib: libmoorixlib.so, then libmoorix.so), on the loader's path and beside the
// runtime's own library.
AUTOMATION_API void RegisterLibraryFile(std::string_view library, std::string file);

// Creates an object of a registered class, loading its library when needed. A missing
// library or class raises error 429 with a text naming what was missing.
AUTOMATION_API ObjectRef CreateObject(std::string_view prog_id);

// Registers a class from a static initializer in the class's library, for the lifetime of
// the process.
struct AUTOMATION_API ClassRegistration {
    ClassRegistration(std::string_view prog_id, ClassFactory factory);
};

}  // namespace automation
