// automationpy.orvexsim: the scriptable double of the simulation application, set up from
// Python tests. Its objects are created by name through automationpy
// ("OrvexSim.Application", or "Orvex.Application" once it replaces the engine).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvexsim/application_double.h"

namespace py = pybind11;

PYBIND11_MODULE(orvexsim, m) {
    m.doc() = "The scriptable double of the simulation application";
    using orvexsim::Script;
    // The shared_ptr holder lets C++ code that takes a shared_ptr<Script> co-own the object with
    // Python. Binding the class before the functions below lets signatures that mention Script
    // show its Python name.
    py::class_<Script, std::shared_ptr<Script>>(m, "Script",
                                                "The double's rules and its record of calls")
        .def(py::init([] { return std::make_shared<Script>(); }))
        .def(
            "Answer",
            [](Script& s, std::string command, orvexsim::Lines lines) -> Script& {
                // Both arguments arrive by value, converted from Python objects, so moving them
                // leaves the caller's data untouched.
                return s.Answer(std::move(command), std::move(lines));
            },
            py::return_value_policy::reference_internal, "Answers a command of exactly this text")
        .def("AnswerPattern", &Script::AnswerPattern, py::return_value_policy::reference_internal,
             "Answers every command that matches this regular expression as a whole")
        .def("Reject", &Script::Reject, py::return_value_policy::reference_internal,
             "Rejects a command with this description")
        .def("RejectPattern", &Script::RejectPattern, py::return_value_policy::reference_internal)
        .def("DefaultReply", &Script::DefaultReply, py::return_value_policy::reference_internal)
        .def("FailMember", &Script::FailMember, py::return_value_policy::reference_internal,
             "Makes a member of the double's objects fail with this description")
        .def("Reset", &Script::Reset, py::return_value_policy::reference_internal)
        .def(
            "Calls",
            [](const Script& s) {
                // Flattens each record into a pair of strings, which pybind11/stl.h turns into a
                // list of tuples. The list is a snapshot: later calls don't appear in it, editing
                // it leaves the Script unchanged, and no recorded calls gives an empty list.
                std::vector<std::pair<std::string, std::string>> calls;
                for (const auto& c : s.Calls()) calls.emplace_back(c.member, c.argument);
                return calls;
            },
            "Every recorded call in order: (member, argument)")
        .def("Commands", &Script::Commands, "The texts of every ExecuteCommand, in order")
        .def("ClearCalls", &Script::ClearCalls);
    // Converted to a Python object once, when the module is imported.
    m.attr("APPLICATION_DOUBLE_CLASS") = orvexsim::kApplicationDoubleClass;
    m.def("RegisterApplicationDouble", &orvexsim::RegisterApplicationDouble,
          "Registers the double as OrvexSim.Application on this script");
    m.def("ReplaceApplicationWithDouble", &orvexsim::ReplaceApplicationWithDouble,
          "Puts the double in front of the embedded engine's Orvex.Application");
    // Like the two functions above, this is bound without a call guard, so it runs with the GIL
    // held.
    m.def("UnregisterApplicationDouble", &orvexsim::UnregisterApplicationDouble);
}
