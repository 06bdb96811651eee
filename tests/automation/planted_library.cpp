// A library planted where a binary must not look: loading it creates the file named by
// TM_PLANTED_MARKER, so a test sees whether it was loaded.
#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor]] void LeaveMarker() {
    if (const char* marker = std::getenv("TM_PLANTED_MARKER")) {
        if (std::FILE* file = std::fopen(marker, "w")) std::fclose(file);
    }
}

}  // namespace
