#pragma once
// Python objects as automation objects: C++ code calls an object's public attributes by name,
// without regard to letter case.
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

}  // namespace automationpy
