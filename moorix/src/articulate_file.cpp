/*
 * Builds the tab-separated lines of an articulation file and hands them to the inherited line
 * writer. MakeArticulation works out the room a line needs, then fills it straight into the
 * writer's buffer or, when it is too long for that, into a string of its own. The base class
 * creates the file on the first line and asks this class for the opening lines.
 */
#include "moorix/articulate_file.h"

#include "line_builder.h"
#include "moorix/class_names.h"

namespace moorix {

// Append rather than WriteLine: the file is already being created here, so the creation check is
// not wanted. The empty string yields a bare CR LF.
void ArticulateFile::WriteOpeningLines() {
    Append("SPREADSHEET");
    Append("");
}

void ArticulateFile::MakeArticulation(double StartTime, double Duration,
                                      std::string_view Articulation, double DEADBANDDURATION,
                                      double ACCELDURATION, double DECELDURATION,
                                      double DUTYCYCLEDELTA, double PERIOD,
                                      std::string_view Transformation, double STARTVALUE,
                                      double ENDVALUE) {
    // The names follow the seven timing numbers in the line.
    auto fill = [&](LineBuilder& line) {
        line.Field("ARTICULATION")
            .Field(StartTime)
            .Field(Duration)
            .Field(DEADBANDDURATION)
            .Field(ACCELDURATION)
            .Field(DECELDURATION)
            .Field(DUTYCYCLEDELTA)
            .Field(PERIOD)
            .Field(Articulation)
            .Field(Transformation)
            .Field(STARTVALUE)
            .Field(ENDVALUE);
    };
    // Upper bound in bytes: 12 for the word ARTICULATION, nine numbers, both names, and 11 tabs
    // between 12 fields. A field added to fill must be counted here too, or the line can outgrow
    // its room.
    const std::size_t max_size =
        12 + 9 * LineBuilder::kNumberRoom + Articulation.size() + Transformation.size() + 11;
    if (max_size <= kMaxLineRoom) {
        WriteFields(*this, max_size, '\t', fill);
        return;
    }
    // BeginLine caps its room at kMaxLineRoom, so a longer line needs its own storage, sized in
    // full beforehand because LineBuilder is given only a pointer.
    std::string text(max_size, '\0');
    LineBuilder line(text.data(), '\t');
    fill(line);
    WriteLine(line.View());
}

namespace {

void MakeArticulationMember(ArticulateFile& f, double StartTime, double Duration,
                            const std::string& Articulation, double DEADBANDDURATION,
                            double ACCELDURATION, double DECELDURATION, double DUTYCYCLEDELTA,
                            double PERIOD, const std::string& Transformation, double STARTVALUE,
                            double ENDVALUE) {
    f.MakeArticulation(StartTime, Duration, Articulation, DEADBANDDURATION, ACCELDURATION,
                       DECELDURATION, DUTYCYCLEDELTA, PERIOD, Transformation, STARTVALUE, ENDVALUE);
}

const automation::ClassRegistration kArticulateFileClass(kArticulateFileClassName, [] {
    return std::make_shared<ArticulateFile>();
});

}  // namespace

const automation::MemberTableBase* ArticulateFile::Members() const {
    static const auto table =
        automation::MemberTable<ArticulateFile>()
            .Put("ArticulationFilePath", &ArticulateFile::SetArticulationFilePath)
            .Method("Initialize", &ArticulateFile::Initialize)
            .Method("MakeArticulation", &MakeArticulationMember, 11)
            .Method("CloseFile", &ArticulateFile::CloseFile);
    return &table;
}

}  // namespace moorix
