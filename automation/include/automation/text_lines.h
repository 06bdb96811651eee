#pragma once
// A result set that can hand over its text lines directly, without one late-bound call per
// line. Readers use it when the object offers it and fall back to the late-bound members
// otherwise; an implementation fails exactly as its Count and its indexed member do.
#include <cstdint>
#include <string>

#include "automation/export.h"

namespace automation {

class AUTOMATION_API TextLines {
  public:
    TextLines() = default;
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;
    virtual ~TextLines();

    // The number of lines, as Count gives it.
    virtual int32_t LineCount() = 0;
    // Line index (from 0), as the indexed member gives it, with the same failures.
    virtual const std::string& LineAt(int32_t index) = 0;
};

}  // namespace automation
