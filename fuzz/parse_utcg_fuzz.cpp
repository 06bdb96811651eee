// The application's date text: any text gives a date or a described failure, and a parsed
// date written back as date text parses to the same date.
#include <cstdlib>

#include "functions.h"
#include "fuzz_input.h"

using namespace telvane::functions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::AsText(data, size));
    std::string serr;
    const automation::Date date = ParseUTCGText(text, serr);
    if (!serr.empty()) {
        if (date.serial != 0) std::abort();  // a failure gives the zero date
        return 0;
    }
    const std::string written = FormatUTCGText(date);
    const automation::Date back = ParseUTCGText(written, serr);
    if (!serr.empty() || back != date) std::abort();
    TrimTrailingWhiteSpace(text);
    return 0;
}
