#pragma once
// What the extension keeps of the interpreter: Python objects held from C++, the process-long
// references into Python, and the Python exception a callback from C++ raised.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace automationpy {

namespace py = pybind11;

// Whether this thread holds the GIL.
bool HoldsGil();
// Whether Python is shutting down: the module's exit hook has run (the threads other than the
// main one are then kept out) or the interpreter is finalising.
bool PythonClosing();

// Python objects held by C++ objects that may outlive the interpreter (registered factories,
// event sinks, objects kept by static tables): they let go only while Python runs (a thread
// that would have to take the GIL while Python shuts down leaves the reference behind).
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
        if (PythonClosing() && !HoldsGil()) return;
        py::gil_scoped_acquire gil;
        delete object_;
    }
    const py::object& Get() const { return *object_; }
    // Holds another object instead (with the GIL held).
    void Reset(py::object object) { std::swap(*object_, object); }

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
// Whether the pending exception is KeyboardInterrupt or SystemExit, which no C++ code may
// handle: it goes back to the Python caller even when the call succeeded.
bool InterruptPending();

// The deepest nesting of calls from C++ into Python on one thread (a re-entrant event handler
// recursing through C++): one more raises RecursionError, before the C stack runs out.
inline constexpr int kMaxPythonNesting = 200;

// One call from C++ into Python (an event handler, a method of a Python-implemented object, a
// registered factory) while it lasts: holds the GIL and counts the nesting. It fails with an
// automation error, without touching Python, once Python shuts down (the main thread: once it
// finalises) or while a KeyboardInterrupt or SystemExit is pending; nested deeper than
// kMaxPythonNesting it raises RecursionError.
class PythonCall {
  public:
    PythonCall();
    ~PythonCall();
    PythonCall(const PythonCall&) = delete;
    PythonCall& operator=(const PythonCall&) = delete;

  private:
    std::optional<py::gil_scoped_acquire> gil_;
    bool counted_ = false;
};

// On the way in from Python and back: once Python shuts down, a thread other than the main
// one stops for good at its outermost call (as the interpreter would stop it on taking the
// GIL, but without unwinding C++ frames); inside a callback the call raises RuntimeError.
void StopIfClosing();

// Registers the exit hook; once, when the module starts. The hook keeps the other threads out
// of Python-implemented objects and waits (a few seconds at most) for the calls already in
// them to return, so that the interpreter never ends a thread inside C++ code.
void StartExitGuard();

}  // namespace automationpy
