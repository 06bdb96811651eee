// Element set text: any input either reads or fails with an InputError; every set read
// either initialises the model or fails with its error code, and every propagation gives a
// finite state or an error code with a zero state.
#include <cmath>
#include <cstdlib>

#include "fuzz_input.h"
#include "propagators/sgp4.h"
#include "propagators/tle.h"

using namespace orvex;

namespace {

std::vector<ElementSet> Read(std::string_view text, bool check_checksums) {
    TleReadOptions options;
    options.check_checksums = check_checksums;
    options.max_file_bytes = 1 << 20;
    try {
        return ReadTleText(text, "fuzz.tle", options);
    } catch (const InputError&) {
        return {};
    }
}

bool Finite(const State& s) {
    return std::isfinite(s.position.x) && std::isfinite(s.position.y) &&
           std::isfinite(s.position.z) && std::isfinite(s.velocity.x) &&
           std::isfinite(s.velocity.y) && std::isfinite(s.velocity.z);
}

void Propagate(const Sgp4& model, double minutes) {
    State s;
    const int code = model.TryPropagate(minutes, s);
    if (code < -1 || code > 6) std::abort();
    if (code == 0 && !Finite(s)) std::abort();
    if (code != 0 && !(s.position == Vec3{} && s.velocity == Vec3{})) std::abort();
    try {
        const State thrown = model.Propagate(minutes);
        if (code != 0 || !(thrown.position == s.position)) std::abort();
    } catch (const Sgp4Error& e) {
        if (e.code() != code) std::abort();
    } catch (const InputError&) {
        if (code != -1) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const std::vector<ElementSet> strict = Read(text, true);
    // Without checksums the mutated sets reach the propagator; checking them only refuses more.
    const std::vector<ElementSet> sets = Read(text, false);
    if (strict.size() > sets.size()) std::abort();
    const GravityModel gravity[] = {GravityModel::Wgs72, GravityModel::Wgs84,
                                    GravityModel::Wgs72Old};
    for (size_t i = 0; i < sets.size() && i < 16; ++i) {
        const ElementSet& set = sets[i];
        const OperationMode mode = i % 2 ? OperationMode::Afspc : OperationMode::Improved;
        try {
            const Sgp4 model(set, gravity[i % 3], mode);
            for (double minutes : {0.0, -1440.0, 97.5, 10080.0, 525960.0,
                                   static_cast<double>(set.revolution_number) - 50000.0,
                                   set.mean_motion_dot * 1e9, std::nan("")}) {
                Propagate(model, minutes);
            }
            if (i == 0) Propagate(model, Sgp4::kMaxMinutes);
        } catch (const Sgp4Error& e) {
            if (e.code() < 1 || e.code() > 6) std::abort();
        }
    }
    return 0;
}
