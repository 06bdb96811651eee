/*
 * Keeps one current caller per thread, which a scope replaces while it lives.
 */
#include "automation/caller.h"

#include <utility>

namespace automation {
namespace {

CallerInfo& ThreadCaller() {
    thread_local CallerInfo caller;
    return caller;
}

}  // namespace

const CallerInfo& CurrentCaller() {
    return ThreadCaller();
}

CallerScope::CallerScope(CallerInfo caller)
    : previous_(std::exchange(ThreadCaller(), std::move(caller))) {}

// Scopes must end innermost first, on the thread that opened them.
CallerScope::~CallerScope() {
    ThreadCaller() = std::move(previous_);
}

}  // namespace automation
