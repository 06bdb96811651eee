// The attitude ephemeris reader over any text (the checks of ephemeris_fuzz.h); every answer
// is a unit quaternion.
#include <cmath>
#include <cstdlib>

#include "ephemeris_fuzz.h"
#include "fuzz_input.h"
#include "propagators/attitude.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckEphemerisReader(fuzz::AsText(data, size), "fuzz.aem", orvex::ReadAemText,
                               [](const orvex::AttitudeEphemeris& att, double t) {
                                   const orvex::Quaternion q = att.At(t);
                                   if (!(std::fabs(orvex::Dot(q, q) - 1.0) < 1e-9)) std::abort();
                               });
    return 0;
}
