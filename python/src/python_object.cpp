// Python objects as automation objects: see python_object.h.
#include "python_object.h"

#include <Python.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // Lets the Python object go (the cycle collector clears a cycle through it); the adapter
    // then serves None.
    void Release();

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

void Forget(PyObject* target, const PythonObject* adapter) {
    if (!python_objects) return;
    auto it = python_objects->find(target);
    if (it == python_objects->end()) return;
    const std::shared_ptr<PythonObject> known = it->second.lock();
    if (!known || known.get() == adapter) python_objects->erase(it);
}

// Follows the references an object alone owns (see VisitOwnedPython).
class OwnedPython final : public automation::HeldVisitor {
  public:
    OwnedPython(visitproc visit, void* arg) : visit_(visit), arg_(arg) {}

    void Follow(automation::Object* object, long use_count) {
        // Deeper than this the chain is left alone: its cycles stay uncollected.
        constexpr int kMaxDepth = 64;
        if (result_ != 0 || !object || use_count != 1 || depth_ >= kMaxDepth) return;
        if (auto* adapter = dynamic_cast<PythonObject*>(object)) {
            if (visit_) {
                result_ = visit_(adapter->Target().ptr(), arg_);
            } else {
                released_.push_back(
                    std::static_pointer_cast<PythonObject>(adapter->shared_from_this()));
            }
            return;
        }
        ++depth_;
        object->VisitHeld(*this);
        --depth_;
    }
    void Visit(const ObjectRef& held) override { Follow(held.get(), held.use_count()); }

    int Result() const { return result_; }
    // The adapters found when clearing, released once the walk is over (releasing may run
    // Python code that changes what was walked).
    void ReleaseFound() {
        for (const auto& adapter : released_) adapter->Release();
        released_.clear();
    }

  private:
    visitproc visit_;
    void* arg_;
    int result_ = 0;
    int depth_ = 0;
    std::vector<std::shared_ptr<PythonObject>> released_;
};

}  // namespace

void PythonObject::Release() {
    Forget(target_.Get().ptr(), this);
    target_.Reset(py::none());
}

PythonObject::~PythonObject() {
    if (!Py_IsInitialized() || (PythonClosing() && !HoldsGil())) return;
    py::gil_scoped_acquire gil;
    Forget(target_.Get().ptr(), this);
}

int VisitOwnedPython(automation::Object* object, long use_count, visitproc visit, void* arg) {
    OwnedPython owned(visit, arg);
    owned.Follow(object, use_count);
    return owned.Result();
}

void ClearOwnedPython(automation::Object* object, long use_count) {
    OwnedPython owned(nullptr, nullptr);
    owned.Follow(object, use_count);
    owned.ReleaseFound();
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
