#pragma once
// Shared by the engine's command fuzz targets.
#include <string>
#include <string_view>

#include "automation/object.h"

namespace fuzz {

// Commands that read or write files (the fuzzers must not touch the file system), found
// anywhere in the command whatever its letter case.
inline bool TouchesFiles(std::string_view command) {
    const std::string folded = automation::FoldCase(command);
    for (const char* word : {"save", "load", "tlefileload", "setstate", "setattitude",
                             "earthorientation", "gis", "snapframe"}) {
        if (folded.find(word) != std::string::npos) return true;
    }
    return false;
}

}  // namespace fuzz
