// The pending Python exception of a callback, calls from C++ into Python and the exit hook:
// see interpreter.h.
#include "interpreter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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
// Whether it is a KeyboardInterrupt or SystemExit, and its description.
thread_local bool pending_interrupt = false;
thread_local std::string pending_interrupt_text;
// The calls from C++ into Python under way on this thread.
thread_local int nesting = 0;

// Set by the exit hook: from then on only the main thread enters Python from C++.
std::atomic<bool> closing{false};
unsigned long main_thread = 0;
// The calls from C++ into Python under way on other threads than the main one, which the exit
// hook waits for. Never destroyed: threads kept out at exit still hold it.
struct InFlight {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};
InFlight* in_flight = nullptr;
// How long the exit hook waits for them: a callback that never returns does not hold up exit.
constexpr auto kExitWait = std::chrono::seconds(5);

bool Finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

bool IsMainThread() {
    return PyThread_get_thread_ident() == main_thread;
}

bool IsInterrupt(const py::error_already_set& e) {
    return e.matches(PyExc_KeyboardInterrupt) || e.matches(PyExc_SystemExit);
}

void KeepPending(py::error_already_set& e, const std::string& description) {
    const bool interrupt = IsInterrupt(e);
    // The first exception is kept, unless an interrupt comes after an ordinary one.
    if (pending_python_error && (pending_interrupt || !interrupt)) return;
    delete pending_python_error;
    pending_python_error = new py::error_already_set(std::move(e));
    pending_interrupt = interrupt;
    if (interrupt) pending_interrupt_text = description;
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

[[noreturn]] void ThrowShuttingDown() {
    throw automation::Error(automation::ErrorCode::MethodFailed, "Python is shutting down");
}

void Uncount() {
    std::lock_guard lock(in_flight->mutex);
    if (--in_flight->count == 0) in_flight->idle.notify_all();
}

// Keeps this thread out of Python for good: the process is ending.
[[noreturn]] void StopThread() {
    if (HoldsGil()) PyEval_SaveThread();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// The exit hook (atexit, on the main thread, after the other threads that are no daemons
// have ended and before the interpreter finalises).
void OnExit() {
    {
        std::lock_guard lock(in_flight->mutex);
        closing = true;
    }
    py::gil_scoped_release release;
    std::unique_lock lock(in_flight->mutex);
    in_flight->idle.wait_for(lock, kExitWait, [] { return in_flight->count == 0; });
}

}  // namespace

bool HoldsGil() {
    PyThreadState* own = PyGILState_GetThisThreadState();
    return own && own == py::detail::get_thread_state_unchecked();
}

bool PythonClosing() {
    return closing.load() || Finalizing();
}

std::unique_ptr<py::error_already_set> TakePending() {
    std::unique_ptr<py::error_already_set> taken(pending_python_error);
    pending_python_error = nullptr;
    pending_interrupt = false;
    return taken;
}

bool InterruptPending() {
    return pending_interrupt;
}

[[noreturn]] void ThrowFromPython(py::error_already_set& e) {
    int32_t number = 0;
    std::string description = DescribePythonError(e, number);
    KeepPending(e, description);
    throw automation::Error(number, std::move(description));
}

PythonCall::PythonCall() {
    if (Finalizing()) ThrowShuttingDown();
    // The C++ code between here and the Python caller stops at once.
    if (pending_interrupt)
        throw automation::Error(automation::ErrorCode::MethodFailed, pending_interrupt_text);
    if (!IsMainThread()) {
        std::lock_guard lock(in_flight->mutex);
        if (closing) ThrowShuttingDown();
        ++in_flight->count;
        counted_ = true;
    }
    try {
        gil_.emplace();
        if (nesting >= kMaxPythonNesting) {
            PyErr_Format(PyExc_RecursionError,
                         "calls from C++ into Python nested more than %d deep", kMaxPythonNesting);
            py::error_already_set e;
            ThrowFromPython(e);
        }
    } catch (...) {
        if (counted_) Uncount();
        throw;
    }
    ++nesting;
}

PythonCall::~PythonCall() {
    --nesting;
    gil_.reset();
    if (counted_) Uncount();
}

void StopIfClosing() {
    if (!closing.load(std::memory_order_relaxed) || IsMainThread()) return;
    if (nesting == 0) StopThread();
    PyErr_SetString(PyExc_RuntimeError, "Python is shutting down");
    throw py::error_already_set();
}

void StartExitGuard() {
    in_flight = new InFlight();
    main_thread = py::cast<unsigned long>(
        py::module_::import("threading").attr("main_thread")().attr("ident"));
    py::module_::import("atexit").attr("register")(py::cpp_function(&OnExit));
}

}  // namespace automationpy
