#pragma once
// Small helpers the engine's tests share: a command's refusal, a folder's names.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "application/engine.h"
#include "automation/error.h"

namespace orvex {

// The refusal's description, or "accepted".
inline std::string RefusalOf(Engine& engine, const std::string& command) {
    try {
        engine.Execute(command);
        return "accepted";
    } catch (const automation::Error& e) {
        return e.Description();
    }
}

// The names in a folder, sorted.
inline std::vector<std::string> Listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orvex
