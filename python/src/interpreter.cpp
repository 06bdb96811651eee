// The pending Python exception of a callback: see interpreter.h.
#include "interpreter.h"

#include <string>
#include <utility>

#include "automation/error.h"

namespace automationpy {

Statics* statics = nullptr;

namespace {

// A Python exception raised inside a callback from C++ (an event handler, a method of a
// Python-implemented object). It crosses the C++ code as an automation::Error; when the call
// that Python made comes back, the original exception is raised again, or reported if the
// C++ code handled the error itself.
// One per thread (another Python thread may run while C++ code calls back into Python);
// never destroyed at exit, when Python may have gone already.
thread_local py::error_already_set* pending_python_error = nullptr;

void KeepPending(py::error_already_set& e) {
    if (!pending_python_error) pending_python_error = new py::error_already_set(std::move(e));
}

std::string DescribePythonError(const py::error_already_set& e, int32_t& number) {
    number = static_cast<int32_t>(automation::ErrorCode::MethodFailed);
    if (statics && e.matches(statics->automation_error)) {
        py::object value = e.value();
        number = py::cast<int32_t>(value.attr("number"));
        return py::cast<std::string>(value.attr("description"));
    }
    std::string type = py::cast<std::string>(e.type().attr("__name__"));
    return "Python " + type + ": " + py::cast<std::string>(py::str(e.value()));
}

}  // namespace

std::unique_ptr<py::error_already_set> TakePending() {
    std::unique_ptr<py::error_already_set> taken(pending_python_error);
    pending_python_error = nullptr;
    return taken;
}

[[noreturn]] void ThrowFromPython(py::error_already_set& e) {
    int32_t number = 0;
    std::string description = DescribePythonError(e, number);
    KeepPending(e);
    throw automation::Error(number, std::move(description));
}

}  // namespace automationpy
