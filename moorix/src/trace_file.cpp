/*
 * Makes a line-by-line text file writer available as an automation class: the registration object
 * supplies a factory under the class name, and the member table maps the names callers use to
 * methods.
 */
#include "moorix/trace_file.h"

#include "moorix/class_names.h"

namespace moorix {

void TraceFile::Writeline(const automation::Variant& s) {
    // A value that already holds text takes the direct path and skips the conversion below.
    if (const std::string* text = s.Get<std::string>()) {
        WriteLine(*text);
        return;
    }
    // The file is created before the value is turned into text, so a null fails afterwards.
    EnsureStarted();
    Append(s.ToText());
}

namespace {
const automation::ClassRegistration kTraceFileClass(kTraceFileClassName,
                                                    [] { return std::make_shared<TraceFile>(); });
}  // namespace

const automation::MemberTableBase* TraceFile::Members() const {
    // Built on the first call and shared by all TraceFile objects, so the returned pointer
    // outlives each of them.
    static const auto table = automation::MemberTable<TraceFile>()
                                  .Put("TraceFilePath", &TraceFile::SetTraceFilePath)
                                  .Method("Initialize", &TraceFile::Initialize)
                                  .Method("Writeline", &TraceFile::Writeline)
                                  .Method("CloseFile", &TraceFile::CloseFile);
    return &table;
}

}  // namespace moorix
