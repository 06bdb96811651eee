// Text to number: any text either converts or fails with an automation error, the predicate
// agrees with the conversion, and a converted value's number text reads back to it.
#include <cmath>
#include <cstdlib>

#include "automation/convert.h"
#include "automation/error.h"
#include "fuzz_input.h"

using namespace automation;

namespace {

template <typename F>
bool Converts(F convert) {
    try {
        convert();
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    double value = 0;
    const bool ok = Converts([&] { value = TextToDouble(text); });
    if (ok != IsNumericText(text)) std::abort();
    Converts([&] { TextToSingle(text); });
    Converts([&] { TextToInt16(text); });
    Converts([&] { TextToInt32(text); });
    if (!ok) return 0;
    if (!std::isfinite(value)) std::abort();
    // Fifteen significant digits read back to within half a unit of the fifteenth; only at
    // the very top of the range does the rounding step past the largest double.
    const std::string written = NumberText(value);
    double back = 0;
    if (!Converts([&] { back = TextToDouble(written); })) {
        if (std::fabs(value) < 1.79769313486231e308) std::abort();
        return 0;
    }
    // The slack beyond 5e-15 is the binary rounding of the digits read back.
    if (std::fabs(back - value) > 5.5e-15 * std::fabs(value)) std::abort();
    if (NumberText(back) != written) std::abort();
    return 0;
}
