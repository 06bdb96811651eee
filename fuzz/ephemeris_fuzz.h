#pragma once
// What the CCSDS ephemeris reader targets check over any text: the reader reads or refuses
// with a message naming the file, never anything else; a file that reads answers at its first
// and last instants (and may refuse in a gap inside its span), and refuses instants outside it.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/types.h"

namespace fuzz {

// read(text, name) gives the ephemeris; at(ephemeris, t) asks it for instant t and checks
// the answer.
template <class Read, class At>
void CheckEphemerisReader(std::string_view text, std::string_view name, Read read, At at) {
    try {
        const auto ephemeris = read(text, name);
        if (!(ephemeris.Start() <= ephemeris.Stop())) std::abort();
        at(ephemeris, ephemeris.Start());
        at(ephemeris, ephemeris.Stop());
        const double span = ephemeris.Stop() - ephemeris.Start();
        for (double f : {0.013, 0.37, 0.5, 0.999}) {
            try {
                at(ephemeris, ephemeris.Start() + f * span);
            } catch (const orvex::InputError&) {
            }
        }
        for (double t : {ephemeris.Start() - 1.0, ephemeris.Stop() + 1.0, std::nan("")}) {
            try {
                at(ephemeris, t);
            } catch (const orvex::InputError&) {
                continue;
            }
            std::abort();
        }
    } catch (const orvex::InputError& e) {
        if (std::string_view(e.what()).substr(0, name.size()) != name) std::abort();
    }
}

}  // namespace fuzz
