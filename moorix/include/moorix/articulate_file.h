#pragma once
// Writer of the articulation file: "SPREADSHEET", an empty line, then tab-separated
// articulation lines, each changing one articulation of the chaser's model at a time.
#include <string>
#include <string_view>

#include "moorix/text_file.h"

namespace moorix {

class MOORIX_API ArticulateFile : public LineFileWriter {
  public:
    // The path used the next time the file is created; nothing else.
    void SetArticulationFilePath(const std::string& A_Path) { SetPath(A_Path); }

    // Writes "ARTICULATION", the seven timing numbers, the names and the two values, joined
    // by tabs; the first line since creation or CloseFile creates the file.
    void MakeArticulation(double StartTime, double Duration, std::string_view Articulation,
                          double DEADBANDDURATION, double ACCELDURATION, double DECELDURATION,
                          double DUTYCYCLEDELTA, double PERIOD, std::string_view Transformation,
                          double STARTVALUE, double ENDVALUE);

    std::string_view ClassName() const override { return "ArticulateFile"; }
    const automation::MemberTableBase* Members() const override;

  protected:
    void WriteOpeningLines() override;
};

}  // namespace moorix
