#pragma once
// Writer of a comma-separated trace or record file: each Writeline is one line, nothing added.
#include <string>

#include "moorix/text_file.h"

namespace moorix {

class MOORIX_API TraceFile : public LineFileWriter {
  public:
    // The path used the next time the file is created; nothing else.
    void SetTraceFilePath(const std::string& T_Path) { SetPath(T_Path); }

    // Writes s converted to text as one line (a number as its number text, empty as an empty
    // line; a null fails after the file was created); the first line creates the file.
    void Writeline(const automation::Variant& s);

    std::string_view ClassName() const override { return "TraceFile"; }
    const automation::MemberTableBase* Members() const override;
};

}  // namespace moorix
