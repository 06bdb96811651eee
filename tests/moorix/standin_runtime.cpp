/*
 * Keeps one process-wide script that a test fills and the C entry points play back. Outputs queued
 * under an index are handed out from the front by later reads of that index, and the test can then
 * inspect the recorded calls. Values that are set are recorded but never affect an output. Queues
 * and calls last until they are reset or cleared, and no lock guards them.
 */
#include "standin_runtime.h"

#include <map>

namespace standin {
namespace {

struct Script {
    int32_t open_handle = 7;
    std::map<int32_t, std::deque<double>> outputs;
    std::vector<Call> calls;
};

Script& TheScript() {
    static Script script;
    return script;
}

}  // namespace

void Reset() {
    TheScript() = Script();
}
void SetOpenHandle(int32_t handle) {
    TheScript().open_handle = handle;
}
void QueueOutput(int32_t index, std::vector<double> values) {
    auto& queue = TheScript().outputs[index];
    queue.insert(queue.end(), values.begin(), values.end());
}
const std::vector<Call>& Calls() {
    return TheScript().calls;
}
void ClearCalls() {
    TheScript().calls.clear();
}

}  // namespace standin

extern "C" {

STANDIN_API int32_t ftrOpen(int32_t, const char* path, int32_t* handle) {
    auto& s = standin::TheScript();
    const std::string file(path ? path : "");
    s.calls.push_back({"open", 0, 0, 0, file});
    if (file.ends_with("reject.fcl")) return 0;
    *handle = s.open_handle;
    return 1;
}

STANDIN_API int32_t ftrSetShellValue(int32_t handle, int32_t index, double value) {
    standin::TheScript().calls.push_back({"set", handle, index, value, {}});
    return 1;
}

STANDIN_API int32_t ftrGetShellValue(int32_t handle, int32_t index, double* value, int32_t* flag) {
    auto& s = standin::TheScript();
    s.calls.push_back({"get", handle, index, 0, {}});
    auto& queue = s.outputs[index];
    // The call is already recorded here. Handle 0 takes nothing from the queue, so its values wait
    // for a later read.
    if (handle == 0 || queue.empty()) return 0;  // writes nothing
    *value = queue.front();
    *flag = 1;
    queue.pop_front();
    return 1;
}

STANDIN_API int32_t ftrClose(int32_t handle) {
    standin::TheScript().calls.push_back({"close", handle, 0, 0, {}});
    return 1;
}

}  // extern "C"
