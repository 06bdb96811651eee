// The coastline reader over any file: it returns segments of two or more points inside the
// map's range or raises InputError, never anything else; what it read draws on a small map.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/types.h"
#include "output/picture.h"

namespace {

// In memory where the machine has a memory file system: the reader takes a file per input.
std::string ScratchFile(const char* extension) {
    return std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/coastline-fuzz-" +
           std::to_string(::getpid()) + extension;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string coast = ScratchFile(".dat"), picture = ScratchFile(".png");
    FILE* f = std::fopen(coast.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    try {
        const auto segments = orvex::ReadCoastlineFile(coast);
        for (const auto& segment : segments) {
            if (segment.size() < 2) std::abort();
            for (const orvex::MapPoint& p : segment)
                if (!(std::abs(p.lat_deg) <= 90) || !(std::abs(p.lon_deg) <= 540)) std::abort();
        }
    } catch (const orvex::InputError&) {
        // a described refusal is the answer for a bad file
    } catch (...) {
        std::abort();
    }

    // Drawing takes whatever the file holds, or the graticule alone, and never fails.
    orvex::MapScene scene;
    scene.width = 64;
    scene.height = 32;
    scene.coastline_file = coast;
    try {
        orvex::RenderMap(scene, picture);
    } catch (...) {
        std::abort();
    }
    return 0;
}
