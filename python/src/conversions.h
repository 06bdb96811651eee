#pragma once
// Values both ways between Python and automation: None, bool, int (32 bits), float, str,
// datetime and date, lists of rows of texts, automation objects and any other Python object
// as an automation object.
#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "automation/variant.h"

namespace automationpy {

namespace py = pybind11;

// Loads the datetime C API for the conversions; once, when the module starts.
void ImportDatetimeApi();

std::string TextFromPython(py::handle value);
py::object TextToPython(std::string_view text);
automation::Variant ToVariant(py::handle value);
py::object ToPython(const automation::Variant& value);

}  // namespace automationpy
