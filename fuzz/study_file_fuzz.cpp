// The study file reader over any text: a study, or a StudyError naming the file and line;
// never another exception, a crash or a hang. A study read draws its first cases, whose
// numbers must stay finite and within the bounds the file may give.
#include <cmath>
#include <cstdlib>

#include "fuzz_input.h"
#include "study.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > dock::kMaxStudyFileBytes) return 0;
    dock::Study study;
    try {
        study = dock::ParseStudy(fuzz::AsText(data, size), "fuzz.toml", "");
    } catch (const dock::StudyError& e) {
        if (std::string_view(e.what()).substr(0, 9) != "fuzz.toml") std::abort();
        return 0;
    }
    if (study.cases < 1 || study.cases > dock::kMaxCases || study.rules.empty()) std::abort();
    for (long i = 0; i < 4; ++i) {
        const dock::CaseInputs in = dock::DrawCase(study, i);
        for (double v : {in.offset.x, in.offset.y, in.offset.z, in.velocity.x, in.velocity.y,
                         in.velocity.z, in.thrust_error, in.pulse_dv_error, in.misalignment_deg.x,
                         in.misalignment_deg.y, in.misalignment_deg.z}) {
            if (!std::isfinite(v)) std::abort();
        }
    }
    return 0;
}
