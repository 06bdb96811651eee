#pragma once
// Stopping a long computation from outside it: another thread (or a signal handler) sets the
// flag, the computation checks it at each step and throws Interrupted, an InputError whose
// text is "interrupted".
#include <atomic>

#include "base/types.h"

namespace orvex {

using InterruptFlag = std::atomic<bool>;

class Interrupted : public InputError {
  public:
    Interrupted() : InputError("interrupted") {}
};

// Throws Interrupted when the flag (none: never) is set.
inline void CheckInterrupt(const InterruptFlag* flag) {
    if (flag != nullptr && flag->load(std::memory_order_relaxed)) throw Interrupted();
}

}  // namespace orvex
