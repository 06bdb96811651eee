// The rule file reader (FCL, or FLL by its content): any text is either a rule base or a diagnostic
// with a position, and never a crash, a hang or unbounded growth.
#include <cstdlib>

#include "fuzz_input.h"
#include "rule_readers.h"
#include "runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ftr::ParseOutcome parsed = ftr::ParseRules(fuzz::AsText(data, size));
    if (!parsed.ok) {
        if (parsed.error.expected.empty() || parsed.error.line < 0 || parsed.error.column < 0)
            std::abort();
        return 0;
    }
    // A rule base that loads can be opened by the runtime.
    const ftr::Runtime runtime(parsed.model);
    if (runtime.inputCount() != parsed.model.inputs.size()) std::abort();
    return 0;
}
