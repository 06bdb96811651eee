#pragma once
// What the extension keeps of the interpreter: Python objects held from C++, the process-long
// references into Python, and the Python exception a callback from C++ raised.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace automationpy {

namespace py = pybind11;

// Python objects held by C++ objects that may outlive the interpreter (registered factories,
// event sinks, objects kept by static tables): they let go only while Python runs.
class HeldPython {
  public:
    explicit HeldPython(py::object object) : object_(new py::object(std::move(object))) {}
    HeldPython(const HeldPython& other) {
        py::gil_scoped_acquire gil;
        object_ = new py::object(*other.object_);
    }
    HeldPython& operator=(const HeldPython&) = delete;
    ~HeldPython() {
        if (!Py_IsInitialized()) return;  // the interpreter has gone: leave it be
        py::gil_scoped_acquire gil;
        delete object_;
    }
    const py::object& Get() const { return *object_; }

  private:
    py::object* object_;
};

// Process-long references into Python, never released (the module lives as long as Python).
struct Statics {
    py::object automation_error;  // automationpy._error.AutomationError
    py::object make_error;        // automationpy._error.make_error
    py::object missing;           // the Missing marker
    py::object epoch;             // datetime(1899, 12, 30)
    py::object utc;               // datetime.timezone.utc
};
extern Statics* statics;

// The marker of an omitted optional argument.
struct MissingMarker {};

// Keeps a Python exception for the caller and turns it into an automation error.
[[noreturn]] void ThrowFromPython(py::error_already_set& e);
// The Python exception a callback raised since the last call, or null; taking it clears it.
std::unique_ptr<py::error_already_set> TakePending();

}  // namespace automationpy
