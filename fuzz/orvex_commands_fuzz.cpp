// The engine's command reader and handlers: each input line is a command. A command either
// answers or is refused with a description naming it, and a refused command leaves the
// scenario exactly as it was. Commands that read or write files are skipped.
#include "engine_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RunCommands(fuzz::AsText(data, size), [](orvex::Engine&) {});
    return 0;
}
