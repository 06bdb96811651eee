// Python objects as automation objects: see python_object.h.
#include "python_object.h"

#include <Python.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "automation/automation.h"
#include "conversions.h"
#include "interpreter.h"

namespace automationpy {

using automation::CallKind;
using automation::MemberTableBase;
using automation::ObjectRef;
using automation::Variant;

namespace {

// A member table made at run time from a Python object's public attributes, so that C++
// code that asks whether a member exists (Members()->Find) sees them.
class DynamicMemberTable : public MemberTableBase {
  public:
    using MemberTableBase::Add;
};

bool IsMethod(py::handle value) {
    return PyMethod_Check(value.ptr()) || PyCFunction_Check(value.ptr());
}

class PythonObject final : public automation::Object {
  public:
    explicit PythonObject(py::handle target)
        : target_(py::reinterpret_borrow<py::object>(target)),
          class_name_(py::cast<std::string>(target.get_type().attr("__name__"))) {
        for (py::handle name : py::reinterpret_steal<py::list>(PyObject_Dir(target.ptr()))) {
            std::string text = py::cast<std::string>(name);
            if (text.empty() || text[0] == '_') continue;
            AddEntry(text);
        }
    }
    ~PythonObject() override;

    Variant Invoke(std::string_view member, CallKind kind, std::span<Variant> args) override {
        PythonCall call;
        try {
            return InvokePython(member, kind, args);
        } catch (py::error_already_set& e) {
            ThrowFromPython(e);
        }
    }
    std::string_view ClassName() const override { return class_name_; }
    const MemberTableBase* Members() const override { return &table_; }
    const py::object& Target() const { return target_.Get(); }

  private:
    void AddEntry(const std::string& name) {
        MemberTableBase::Entry& e = table_.Add(name);
        auto forward = [name](CallKind kind) {
            return [name, kind](automation::Object& self, std::span<Variant> args) {
                return self.Invoke(name, kind, args);
            };
        };
        e.method = forward(CallKind::Method);
        e.get = forward(CallKind::PropertyGet);
        e.put = forward(CallKind::PropertyPut);
    }

    // The attribute's own name, found without regard to letter case.
    std::string Resolve(std::string_view member) {
        const py::object& target = target_.Get();
        if (const auto* entry = table_.Find(member)) return entry->name;
        std::string name(member);
        if (PyObject_HasAttrString(target.ptr(), name.c_str())) return name;
        // An attribute made after the object was first handed over.
        for (py::handle candidate : py::reinterpret_steal<py::list>(PyObject_Dir(target.ptr()))) {
            std::string text = py::cast<std::string>(candidate);
            if (automation::EqualsNoCase(text, member)) {
                AddEntry(text);
                return text;
            }
        }
        throw automation::Error(
            automation::ErrorCode::MemberNotSupported,
            "Object doesn't support this property or method: " + class_name_ + "." + name);
    }

    Variant InvokePython(std::string_view member, CallKind kind, std::span<Variant> args) {
        const py::object& target = target_.Get();
        // Trailing omitted arguments are left out, so the Python defaults apply.
        std::size_t count = args.size();
        while (count > 0 && args[count - 1].IsMissing()) --count;
        if (member.empty()) {
            py::tuple values(count);
            for (std::size_t i = 0; i < count; ++i) values[i] = ToPython(args[i]);
            if (kind == CallKind::PropertyPut)
                throw automation::Error(automation::ErrorCode::MemberNotSupported);
            if (count > 0 && PyObject_HasAttrString(target.ptr(), "__getitem__")) {
                return ToVariant(target[count == 1 ? py::object(values[0]) : py::object(values)]);
            }
            return ToVariant(target(*values));
        }
        const std::string name = Resolve(member);
        if (kind == CallKind::PropertyPut) {
            if (count == 0) throw automation::Error(automation::ErrorCode::WrongNumberOfArguments);
            py::object value = ToPython(args[count - 1]);
            if (count == 1) {
                py::setattr(target, name.c_str(), value);
            } else {
                py::tuple index(count - 1);
                for (std::size_t i = 0; i + 1 < count; ++i) index[i] = ToPython(args[i]);
                target.attr(name.c_str())[count == 2 ? py::object(index[0]) : py::object(index)] =
                    value;
            }
            return Variant();
        }
        py::object value = target.attr(name.c_str());
        py::tuple values(count);
        for (std::size_t i = 0; i < count; ++i) values[i] = ToPython(args[i]);
        const bool call =
            kind == CallKind::Method ? PyCallable_Check(value.ptr()) != 0 : IsMethod(value);
        if (call) return ToVariant(value(*values));
        if (count == 0) return ToVariant(value);
        return ToVariant(value[count == 1 ? py::object(values[0]) : py::object(values)]);
    }

    HeldPython target_;
    std::string class_name_;
    DynamicMemberTable table_;
};

// Each Python object has one automation object while any C++ code holds it (guarded by the GIL).
std::unordered_map<PyObject*, std::weak_ptr<PythonObject>>* python_objects = nullptr;

}  // namespace

PythonObject::~PythonObject() {
    if (!Py_IsInitialized() || (PythonClosing() && !HoldsGil())) return;
    py::gil_scoped_acquire gil;
    if (python_objects) {
        auto it = python_objects->find(target_.Get().ptr());
        if (it != python_objects->end() && it->second.expired()) python_objects->erase(it);
    }
}

void StartPythonObjects() {
    python_objects = new std::unordered_map<PyObject*, std::weak_ptr<PythonObject>>();
}

ObjectRef AdapterFor(py::handle target) {
    auto& known = *python_objects;
    if (auto it = known.find(target.ptr()); it != known.end()) {
        if (auto existing = it->second.lock()) return existing;
    }
    auto adapter = std::make_shared<PythonObject>(target);
    known[target.ptr()] = adapter;
    return adapter;
}

const py::object* TargetOf(const automation::Object* object) {
    if (auto* python = dynamic_cast<const PythonObject*>(object)) return &python->Target();
    return nullptr;
}

}  // namespace automationpy
