#pragma once
// Python objects as automation objects: C++ code calls an object's public attributes by name,
// without regard to letter case.
#include <Python.h>
#include <pybind11/pybind11.h>

#include "automation/object.h"

namespace automationpy {

namespace py = pybind11;

// Starts the table of adapters; once, when the module starts.
void StartPythonObjects();
// The automation object serving a Python object: one per Python object while C++ code holds it.
automation::ObjectRef AdapterFor(py::handle target);
// The Python object an adapter serves, or null for any other automation object.
const py::object* TargetOf(const automation::Object* object);

// For the cycle collector: the Python objects an automation object alone owns, through the
// objects only it holds (a use count of 1: shared ones are never followed) down to the adapters
// serving them. Visits them (tp_traverse), or lets the adapters drop them (tp_clear). The
// object's own use count is given (its Python wrapper's holder).
int VisitOwnedPython(automation::Object* object, long use_count, visitproc visit, void* arg);
void ClearOwnedPython(automation::Object* object, long use_count);

}  // namespace automationpy
