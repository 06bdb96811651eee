// Text to date: any text either converts or fails with an automation error, the predicate
// agrees with the conversion, and a converted date's own text reads back to the same date.
#include <cstdlib>

#include "automation/convert.h"
#include "automation/error.h"
#include "fuzz_input.h"

using namespace automation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    Date date;
    bool ok = true;
    try {
        date = TextToDate(text);
    } catch (const Error&) {
        ok = false;
    }
    if (ok != IsDateText(text)) std::abort();
    if (!ok) return 0;
    const std::string written = DateText(date);
    if (TextToDate(written) != date) std::abort();
    FormatDate(date, "D MMM YYYY HH:NN:SS.00");
    return 0;
}
