#pragma once
// A scripted stand-in for the fuzzy runtime: outputs come from per-index queues, and every
// call is recorded with its arguments.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#define STANDIN_API __attribute__((visibility("default")))

namespace standin {

struct Call {
    std::string function;  // "open", "set", "get", "close"
    int32_t handle = 0;
    int32_t index = 0;
    double value = 0;
    std::string path;
    friend bool operator==(const Call&, const Call&) = default;
};

// Forgets the script and the calls; ftrOpen then accepts every path but "reject.fcl" and
// writes handle 7.
STANDIN_API void Reset();
STANDIN_API void SetOpenHandle(int32_t handle);
// Values the next reads of an output index return, in order; once used up a read writes 0.
STANDIN_API void QueueOutput(int32_t index, std::vector<double> values);
STANDIN_API const std::vector<Call>& Calls();
STANDIN_API void ClearCalls();

}  // namespace standin
