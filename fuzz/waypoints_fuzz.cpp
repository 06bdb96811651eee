// The waypoint loader over any file: it answers true or false and never raises, a load that
// fails keeps the waypoints read before the failure, and a parse error is described.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "moorix/waypoint.h"

namespace {

// In memory where the machine has a memory file system: the loader reads a file per input.
const std::string& ScratchFile() {
    static const std::string path =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/waypoints-fuzz-" +
        std::to_string(::getpid()) + ".xml";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(ScratchFile().c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    moorix::colWaypoint list;
    int32_t first_added = -1;
    for (int load = 1; load <= 2; ++load) {
        const int32_t before = list.Count();
        std::string serr;
        bool ok = false;
        try {
            ok = list.LoadXMLWaypoints(ScratchFile(), serr);
        } catch (...) {
            std::abort();
        }
        // A load only appends, and the same file appends the same waypoints each time.
        const int32_t added = list.Count() - before;
        if (added < 0 || (first_added >= 0 && added != first_added)) std::abort();
        first_added = added;
        if (!serr.empty() && (ok || serr.rfind("XML Error: \r\n", 0) != 0)) std::abort();
    }
    // Walk the list to its end.
    if (list.Count() > 0 && list.Count() < 1000) {
        list.FirstWayPoint();
        while (!list.LastWayPoint()) list.NextWayPoint();
    }
    return 0;
}
