// The orbit ephemeris reader over any text (the checks of ephemeris_fuzz.h).
#include "ephemeris_fuzz.h"
#include "fuzz_input.h"
#include "propagators/ephemeris.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckEphemerisReader(fuzz::AsText(data, size), "fuzz.oem", orvex::ReadOemText,
                               [](const orvex::OrbitEphemeris& eph, double t) { eph.StateAt(t); });
    return 0;
}
