// The orbit ephemeris reader over any text: it reads or refuses with a message naming the
// file, never anything else; a file that reads answers at its first and last instants, and
// refuses instants outside its span.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "fuzz_input.h"
#include "propagators/ephemeris.h"

namespace {

constexpr std::string_view kName = "fuzz.oem";

bool NamesTheFile(const orvex::InputError& e) {
    return std::string_view(e.what()).substr(0, kName.size()) == kName;
}

void MustRefuse(const orvex::OrbitEphemeris& eph, double t) {
    try {
        eph.StateAt(t);
    } catch (const orvex::InputError&) {
        return;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const orvex::OrbitEphemeris eph = orvex::ReadOemText(fuzz::AsText(data, size), kName);
        if (!(eph.Start() <= eph.Stop())) std::abort();
        eph.StateAt(eph.Start());
        eph.StateAt(eph.Stop());
        // Inside the span a gap between segments may refuse; nothing else may escape.
        const double span = eph.Stop() - eph.Start();
        for (double f : {0.013, 0.37, 0.5, 0.999}) {
            try {
                eph.StateAt(eph.Start() + f * span);
            } catch (const orvex::InputError&) {
            }
        }
        MustRefuse(eph, eph.Start() - 1.0);
        MustRefuse(eph, eph.Stop() + 1.0);
        MustRefuse(eph, std::nan(""));
    } catch (const orvex::InputError& e) {
        if (!NamesTheFile(e)) std::abort();
    }
    return 0;
}
