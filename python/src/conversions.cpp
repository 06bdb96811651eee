// Conversions between Python values and automation values: see conversions.h.
#include "conversions.h"

#include <Python.h>
#include <datetime.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "automation/automation.h"
#include "interpreter.h"
#include "python_object.h"

namespace automationpy {

using automation::ObjectRef;
using automation::Variant;

namespace {

// The datetime C API's macros cast in the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
bool IsDatetimeOrDate(PyObject* p) {
    return PyDateTime_Check(p) || PyDate_Check(p);
}

double SerialFromDatetime(py::handle value) {
    py::object dt = py::reinterpret_borrow<py::object>(value);
    if (!PyDateTime_Check(value.ptr())) {
        dt = py::reinterpret_steal<py::object>(PyDateTime_FromDateAndTime(
            PyDateTime_GET_YEAR(value.ptr()), PyDateTime_GET_MONTH(value.ptr()),
            PyDateTime_GET_DAY(value.ptr()), 0, 0, 0, 0));
    } else if (!dt.attr("tzinfo").is_none()) {
        // An aware time is taken in UTC.
        dt = dt.attr("astimezone")(statics->utc).attr("replace")(py::arg("tzinfo") = py::none());
    }
    py::object delta = dt - statics->epoch;
    const double days = PyDateTime_DELTA_GET_DAYS(delta.ptr());
    const double seconds = PyDateTime_DELTA_GET_SECONDS(delta.ptr()) +
                           PyDateTime_DELTA_GET_MICROSECONDS(delta.ptr()) * 1e-6;
    const double total = days + seconds / 86400.0;
    if (total >= 0) return total;
    // Before the zero date the fraction still counts forward from midnight of the day.
    const double day = std::floor(total);
    const double fraction = total - day;
    return day - fraction;
}

py::object DatetimeFromSerial(double serial) {
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6) {
        throw py::value_error("automation date " + std::to_string(serial) +
                              " is outside the dates Python can hold");
    }
    double whole = std::trunc(serial);
    // Milliseconds: what a serial holds exactly over the whole range of dates.
    auto micros = 1000 * static_cast<int64_t>(std::llround(std::fabs(serial - whole) * 86400e3));
    const auto days = static_cast<int>(whole);
    py::object delta = py::reinterpret_steal<py::object>(PyDelta_FromDSU(
        days, static_cast<int>(micros / 1000000), static_cast<int>(micros % 1000000)));
    return statics->epoch + delta;
}

}  // namespace

// Each translation unit that uses the datetime macros imports the API for itself.
void ImportDatetimeApi() {
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
}
#pragma GCC diagnostic pop

std::string TextFromPython(py::handle value) {
    // Lone surrogates (undecodable bytes that came from C++) go back as the bytes they were.
    py::object bytes = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape"));
    if (!bytes) throw py::error_already_set();
    return std::string(PyBytes_AS_STRING(bytes.ptr()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr())));
}

py::object TextToPython(std::string_view text) {
    PyObject* s =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
}

namespace {

// Whether a Python value is a list of rows of texts (a two-dimensional array of texts).
std::optional<automation::TextTable> AsTextTable(py::handle value) {
    if (!PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr())) return std::nullopt;
    py::sequence rows = py::reinterpret_borrow<py::sequence>(value);
    const std::size_t count = rows.size();
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        py::handle row = rows[i];
        if (!PyList_Check(row.ptr()) && !PyTuple_Check(row.ptr())) return std::nullopt;
        const std::size_t n = py::len(row);
        if (i == 0) width = n;
        if (n != width) throw py::value_error("a table of texts needs rows of equal length");
    }
    automation::TextTable table(count, width);
    for (std::size_t i = 0; i < count; ++i) {
        py::sequence row = rows[i];
        for (std::size_t j = 0; j < width; ++j) {
            py::handle cell = row[j];
            if (!PyUnicode_Check(cell.ptr())) {
                throw py::type_error(
                    "a table of texts holds only str, not " +
                    py::cast<std::string>(py::str(cell.get_type().attr("__name__"))));
            }
            table.At(i, j) = TextFromPython(cell);
        }
    }
    return table;
}

}  // namespace

Variant ToVariant(py::handle value) {
    PyObject* p = value.ptr();
    if (p == Py_None) return Variant();
    if (p == statics->missing.ptr()) return Variant::Missing();
    if (PyBool_Check(p)) return Variant(p == Py_True);
    if (PyLong_Check(p) || (!PyFloat_Check(p) && PyIndex_Check(p))) {
        py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(p));
        if (!index) throw py::error_already_set();
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (overflow != 0 || v < INT32_MIN || v > INT32_MAX) {
            PyErr_SetString(PyExc_OverflowError,
                            ("int " + py::cast<std::string>(py::str(index)) +
                             " is outside the automation integers (32 bits: -2147483648 to "
                             "2147483647)")
                                .c_str());
            throw py::error_already_set();
        }
        return Variant(static_cast<int32_t>(v));
    }
    if (PyFloat_Check(p)) return Variant(PyFloat_AS_DOUBLE(p));
    if (PyUnicode_Check(p)) return Variant(TextFromPython(value));
    if (IsDatetimeOrDate(p)) return Variant(automation::Date{SerialFromDatetime(value)});
    if (py::isinstance<automation::Object>(value)) return Variant(py::cast<ObjectRef>(value));
    if (py::isinstance<MissingMarker>(value)) return Variant::Missing();
    // Other numbers (numpy's among them) by their float value.
    if (Py_TYPE(p)->tp_as_number && Py_TYPE(p)->tp_as_number->nb_float && !PyList_Check(p) &&
        !PyTuple_Check(p)) {
        const double d = PyFloat_AsDouble(p);
        if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return Variant(d);
    }
    if (auto table = AsTextTable(value)) return Variant(std::move(*table));
    // Any other Python object serves as an automation object.
    return Variant(AdapterFor(value));
}

py::object ToPython(const Variant& value) {
    switch (value.Type()) {
        case automation::VarType::Empty:
        case automation::VarType::Null:
            return py::none();
        case automation::VarType::Missing:
            return statics->missing;
        case automation::VarType::Int16:
            return py::int_(*value.Get<int16_t>());
        case automation::VarType::Int32:
            return py::int_(*value.Get<int32_t>());
        case automation::VarType::Single:
            return py::float_(static_cast<double>(*value.Get<float>()));
        case automation::VarType::Double:
            return py::float_(*value.Get<double>());
        case automation::VarType::Bool:
            return py::bool_(value.Get<automation::BoolValue>()->bits != 0);
        case automation::VarType::Date:
            return DatetimeFromSerial(value.Get<automation::Date>()->serial);
        case automation::VarType::Text:
            return TextToPython(*value.Get<std::string>());
        case automation::VarType::Object: {
            const ObjectRef& object = *value.Get<ObjectRef>();
            if (!object) return py::none();
            if (const py::object* target = TargetOf(object.get())) return *target;
            return py::cast(object);
        }
        case automation::VarType::TextTable: {
            const automation::TextTable& table = value.ToTextTable();
            py::list rows;
            for (std::size_t i = 0; i < table.Extent(0); ++i) {
                py::list row;
                for (std::size_t j = 0; j < table.Extent(1); ++j)
                    row.append(TextToPython(table.At(i, j)));
                rows.append(row);
            }
            return rows;
        }
    }
    return py::none();
}

}  // namespace automationpy
