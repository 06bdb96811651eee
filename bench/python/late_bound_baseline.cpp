// The baseline of bench/python/late_bound_bench.py: Connect::GetEpoch, the C++ function that
// the late-bound c.GetEpoch("") reaches, called directly through pybind11 with the same
// argument and result types (a text in; the result and the by-reference text back).
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <utility>

#include "orvexsim/application_double.h"
#include "telvane/connect.h"

namespace py = pybind11;

namespace {

// A Connect bound by LoadOrvex to the double on its own script.
class DirectConnect {
  public:
    explicit DirectConnect(std::shared_ptr<orvexsim::Script> script)
        : connect_(std::make_shared<telvane::Connect>()) {
        orvexsim::ReplaceApplicationWithDouble(std::move(script));
        connect_->LoadOrvex();
    }
    py::tuple GetEpoch(std::string serr) {
        std::string epoch = connect_->GetEpoch(serr);
        return py::make_tuple(std::move(epoch), std::move(serr));
    }

  private:
    std::shared_ptr<telvane::Connect> connect_;
};

}  // namespace

PYBIND11_MODULE(_late_bound_baseline, m) {
    py::module_::import("automationpy.orvexsim");  // the Script type
    py::class_<DirectConnect>(m, "DirectConnect")
        .def(py::init<std::shared_ptr<orvexsim::Script>>())
        .def("GetEpoch", &DirectConnect::GetEpoch);
}
