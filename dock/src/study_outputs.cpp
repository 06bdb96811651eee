// A study run's output files, placed together: see study.h.
#include <unistd.h>

#include <system_error>

#include "automation/replacing_file.h"
#include "study.h"

namespace dock {

void WriteStudyOutputs(const std::vector<StudyOutput>& outputs) {
    std::vector<automation::ReplacingFile> staged;
    staged.reserve(outputs.size());
    std::size_t placed = 0;
    try {
        for (const StudyOutput& output : outputs) {
            staged.emplace_back(output.path);
            staged.back().Write(output.text);
            staged.back().Close();
        }
        for (automation::ReplacingFile& file : staged) {
            file.Commit();
            ++placed;
        }
    } catch (const std::system_error& e) {
        // The new outputs already in place would stand beside the previous run's.
        for (std::size_t i = 0; i < placed; ++i) ::unlink(outputs[i].path.c_str());
        throw StudyError(e.what());
    }
}

}  // namespace dock
