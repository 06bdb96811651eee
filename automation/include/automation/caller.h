#pragma once
// Who is calling: a thread's caller context. A server that carries out calls for clients on
// other machines sets it around each call (CallerScope); what the call reaches reads it
// (CurrentCaller) to decide what the caller may do. Without a scope a thread's caller is
// local and not confined.
#include <string>

#include "automation/export.h"

namespace automation {

struct CallerInfo {
    // The folder the caller's file paths must stay within (an absolute path); empty: not
    // confined.
    std::string confined_to;

    bool Confined() const { return !confined_to.empty(); }
};

// The caller of the calls running on this thread now.
AUTOMATION_API const CallerInfo& CurrentCaller();

// Makes `caller` this thread's caller until the scope ends, then restores the one before
// (scopes nest). Other threads keep their own.
class AUTOMATION_API CallerScope {
  public:
    explicit CallerScope(CallerInfo caller);
    ~CallerScope();
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;

  private:
    CallerInfo previous_;
};

}  // namespace automation
