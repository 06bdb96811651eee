// The attitude ephemeris reader over any text: it reads or refuses with a message naming the
// file, never anything else; a file that reads answers unit quaternions at its first and last
// instants, and refuses instants outside its span.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "fuzz_input.h"
#include "propagators/attitude.h"

namespace {

constexpr std::string_view kName = "fuzz.aem";

bool NamesTheFile(const orvex::InputError& e) {
    return std::string_view(e.what()).substr(0, kName.size()) == kName;
}

void MustBeUnit(const orvex::Quaternion& q) {
    if (!(std::fabs(orvex::Dot(q, q) - 1.0) < 1e-9)) std::abort();
}

void MustRefuse(const orvex::AttitudeEphemeris& att, double t) {
    try {
        att.At(t);
    } catch (const orvex::InputError&) {
        return;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const orvex::AttitudeEphemeris att = orvex::ReadAemText(fuzz::AsText(data, size), kName);
        if (!(att.Start() <= att.Stop())) std::abort();
        MustBeUnit(att.At(att.Start()));
        MustBeUnit(att.At(att.Stop()));
        // Inside the span a gap between segments may refuse; nothing else may escape.
        const double span = att.Stop() - att.Start();
        for (double f : {0.013, 0.37, 0.5, 0.999}) {
            try {
                MustBeUnit(att.At(att.Start() + f * span));
            } catch (const orvex::InputError&) {
            }
        }
        MustRefuse(att, att.Start() - 1.0);
        MustRefuse(att, att.Stop() + 1.0);
        MustRefuse(att, std::nan(""));
    } catch (const orvex::InputError& e) {
        if (!NamesTheFile(e)) std::abort();
    }
    return 0;
}
