// _automationpy: the automation runtime seen from Python. Objects of every registered class
// are created by name and called by member name; values convert both ways (conversions.h);
// members that write by-reference arguments return tuples; Python objects serve as
// automation objects (python_object.h).
#include <Python.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/automation.h"
#include "conversions.h"
#include "interpreter.h"
#include "python_object.h"
#include "remoting/running.h"

namespace py = pybind11;
using automation::CallKind;
using automation::MemberTableBase;
using automation::ObjectRef;
using automation::Variant;

namespace automationpy {
namespace {

// ---------------------------------------------------------------------------------------
// Errors

std::string SourceOf(const automation::Object* object, std::string_view member) {
    // Without an object the member text stands alone, as when CreateObject passes the class name.
    // The default member has an empty name and leaves just the class name, without a dot.
    if (!object) return std::string(member);
    std::string source(object->ClassName());
    if (!member.empty()) source += "." + std::string(member);
    return source;
}

// Raises what a failed call leaves: the Python exception a callback raised, else the
// automation error as AutomationError(number, description, source).
[[noreturn]] void RaiseAutomationError(int32_t number, const std::string& description,
                                       const std::string& source) {
    if (std::unique_ptr<py::error_already_set> original = TakePending()) throw std::move(*original);
    py::object error = statics->make_error(number, description, source);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// A pending KeyboardInterrupt or SystemExit reaches the caller before anything else.
void RaisePendingInterrupt() {
    if (InterruptPending()) throw std::move(*TakePending());
}

// After a call that succeeded: a Python exception the C++ code caught and handled itself is
// reported (sys.unraisablehook), never dropped; an interrupt is raised.
void ReportHandledPythonError(const std::string& source) {
    RaisePendingInterrupt();
    std::unique_ptr<py::error_already_set> original = TakePending();
    if (!original) return;
    original->restore();
    py::str context("automation call " + source + " handled this exception of a Python callback");
    PyErr_WriteUnraisable(context.ptr());
}

template <class F>
auto Guarded(const automation::Object* object, std::string_view member, F&& body) {
    StopIfClosing();
    try {
        auto result = body();
        StopIfClosing();
        ReportHandledPythonError(SourceOf(object, member));
        return result;
    } catch (const automation::Error& e) {
        StopIfClosing();
        RaiseAutomationError(e.Number(), e.Description(), SourceOf(object, member));
    } catch (py::error_already_set&) {
        RaisePendingInterrupt();
        TakePending();
        throw;
    } catch (const py::builtin_exception&) {
        RaisePendingInterrupt();
        TakePending();
        throw;
    } catch (const std::exception& e) {
        StopIfClosing();
        RaiseAutomationError(static_cast<int32_t>(automation::ErrorCode::MethodFailed), e.what(),
                             SourceOf(object, member));
    }
}

// ---------------------------------------------------------------------------------------
// Calls by member name

// The signature of the function a call of this kind reaches (as MemberTableBase::Invoke
// chooses it), or null when the entry binds none.
const automation::Signature* SignatureFor(const MemberTableBase::Entry* entry, CallKind kind) {
    if (!entry) return nullptr;
    switch (kind) {
        case CallKind::Method:
            // A method call falls back to a getter and a property read to a method, while a put
            // has no fallback. A choice different from the runtime's would apply the tuple rule to
            // the wrong parameters.
            if (entry->method) return &entry->method_signature;
            if (entry->get) return &entry->get_signature;
            return nullptr;
        case CallKind::PropertyGet:
            if (entry->get) return &entry->get_signature;
            if (entry->method) return &entry->method_signature;
            return nullptr;
        case CallKind::PropertyPut:
            return entry->put ? &entry->put_signature : nullptr;
    }
    return nullptr;
}

// Calls a member and applies the tuple rule: when the function the member binds has
// by-reference parameters, the result is followed by the final value of each of them, in
// order (a by-reference argument left out is passed empty so that its value comes back); a
// member without a result gives the by-reference values alone (one value, or a tuple).
py::object CallMember(const ObjectRef& object, std::string_view name,
                      const MemberTableBase::Entry* entry, CallKind kind, py::args args) {
    const automation::Signature* signature = SignatureFor(entry, kind);
    const bool by_reference =
        kind != CallKind::PropertyPut && signature && signature->HasByReference();
    const std::size_t given = args.size();
    std::size_t count = given;
    // Omitted arguments are padded up to the full parameter list, so that by-reference ones have a
    // slot to be written to. With parameters (in, ref, ref) and one argument given, count becomes
    // 3 and slots 1 and 2 come back as results.
    if (by_reference) count = std::max(count, signature->parameters.size());
    // Up to eight arguments need no heap allocation. values points into one of these two, so both
    // must live until the results have been read.
    std::array<Variant, 8> local;
    std::vector<Variant> heap;
    std::span<Variant> values;
    if (count <= local.size()) {
        values = std::span<Variant>(local.data(), count);
    } else {
        heap.resize(count);
        values = std::span<Variant>(heap);
    }
    for (std::size_t i = 0; i < given; ++i) values[i] = ToVariant(args[i]);
    for (std::size_t i = given; i < count; ++i) {
        // The loop runs only when the padding above raised count, which implies a signature, so
        // the pointer is not null here. By-reference slots stay Empty; the others are marked as
        // omitted.
        if (!signature->parameters[i].by_reference) values[i] = Variant::Missing();
    }
    return Guarded(object.get(), name, [&]() -> py::object {
        // The table's own spelling is passed when the entry is known; otherwise the name goes on
        // as given and the object's Invoke deals with it.
        Variant result = object->Invoke(entry ? std::string_view(entry->name) : name, kind, values);
        if (!by_reference) return ToPython(result);
        const bool has_result = signature->result != "Void";
        py::list items;
        if (has_result) items.append(ToPython(result));
        for (std::size_t i = 0; i < signature->parameters.size() && i < count; ++i) {
            if (signature->parameters[i].by_reference) items.append(ToPython(values[i]));
        }
        // A member without a result and with one by-reference parameter gives that value alone.
        // With two it gives a pair, and a result plus one by-reference value is a pair as well,
        // result first.
        if (!has_result && items.size() == 1) return items[0];
        return py::tuple(items);
    });
}

// A member of an object, bound for calls: obj.Name(...) calls it.
struct BoundMember {
    // Keeps the object alive as long as the bound member, and with it a member table stored inside
    // the object, as PythonObject has.
    ObjectRef object;
    std::string name;
    const MemberTableBase::Entry* entry;  // into the class's member table, which lives on
    CallKind kind;
};

// Null covers two cases, an object without a member table and a name the table lacks. Callers that
// must tell them apart ask Members() as well.
const MemberTableBase::Entry* FindEntry(const automation::Object& object, std::string_view name) {
    const MemberTableBase* members = object.Members();
    return members ? members->Find(name) : nullptr;
}

bool IsDunder(std::string_view name) {
    // The length test keeps the leading and trailing pairs from overlapping, so runs of two to
    // four underscores do not count.
    return name.size() > 4 && name.starts_with("__") && name.ends_with("__");
}

[[noreturn]] void RaiseAttributeError(const automation::Object& object, std::string_view name,
                                      std::string_view why) {
    PyErr_SetString(PyExc_AttributeError, (std::string(object.ClassName()) + " " +
                                           std::string(why) + " '" + std::string(name) + "'")
                                              .c_str());
    throw py::error_already_set();
}

// obj.Name: a method (or an indexed property) gives a bound member, which is kept on the
// wrapper so that the next lookup finds it at once; a property without index arguments
// gives its value.
py::object GetAttribute(py::object self, const std::string& name) {
    const ObjectRef object = py::cast<ObjectRef>(self);
    // Python and its libraries probe objects for special names and expect AttributeError when
    // there is none, so these names are refused before the object is asked.
    if (IsDunder(name)) RaiseAttributeError(*object, name, "has no attribute");
    const MemberTableBase* members = object->Members();
    if (!members) {
        // Without a table there is no telling whether the member exists, so binding succeeds and
        // an unknown name shows up only when it is called.
        return py::cast(BoundMember{object, name, nullptr, CallKind::Method});
    }
    const MemberTableBase::Entry* entry = members->Find(name);
    // AttributeError is what hasattr() and getattr() with a default rely on.
    if (!entry) RaiseAttributeError(*object, name, "has no member");
    if (entry->method || (entry->get && !entry->get_signature.parameters.empty())) {
        py::object bound = py::cast(BoundMember{
            object, entry->name, entry, entry->method ? CallKind::Method : CallKind::PropertyGet});
        // Python calls __getattr__ only when its normal lookup fails, so an entry in the instance
        // dictionary is found first next time. It is written directly because setattr would go
        // through __setattr__ and put a property on the automation object. The bound member refers
        // to the C++ object and not to this wrapper, so no reference cycle arises.
        PyObject* dict = PyObject_GenericGetDict(self.ptr(), nullptr);
        if (dict) {
            // Stored under the spelling that was used, so obj.Name and obj.name get an entry each.
            PyDict_SetItemString(dict, name.c_str(), bound.ptr());
            Py_DECREF(dict);
        } else {
            // Storing the member only saves time, so a wrapper without a dictionary is no error
            // and the lookup is repeated next time.
            PyErr_Clear();
        }
        return bound;
    }
    // A plain property is read anew on each access and not stored, since its value can change.
    if (entry->get)
        return CallMember(object, entry->name, entry, CallKind::PropertyGet, py::args());
    RaiseAttributeError(*object, name, "has a write-only property");
}

// Assigning to an attribute makes no Python attribute on the wrapper; it is sent to the object as
// a property put, so a name the object does not accept fails there.
void SetAttribute(const ObjectRef& object, const std::string& name, py::handle value) {
    std::array<Variant, 1> values{ToVariant(value)};
    Guarded(object.get(), name, [&] {
        object->Invoke(name, CallKind::PropertyPut, values);
        return 0;
    });
}

py::object CallDefault(const ObjectRef& object, CallKind kind, py::args args) {
    return CallMember(object, "", FindEntry(*object, ""), kind, std::move(args));
}

// Python passes obj[1, 2] as one tuple key, which is spread into two arguments; obj[1] becomes a
// single one. A tuple therefore cannot be passed here as one argument.
py::tuple AsArgs(py::handle key) {
    if (PyTuple_Check(key.ptr())) return py::reinterpret_borrow<py::tuple>(key);
    return py::make_tuple(key);
}

py::object Iterate(py::object self);

py::object IterateCollection(const std::shared_ptr<automation::Collection>& collection) {
    // The items are copied to a list first, so adding or removing items inside the Python loop
    // does not disturb the iteration.
    py::list items;
    for (const Variant& item : *collection) items.append(ToPython(item));
    return items.attr("__iter__")();
}

py::object Iterate(py::object self) {
    const ObjectRef object = py::cast<ObjectRef>(self);
    // Tested first, so a collection does not need an enumeration member to be iterated.
    if (auto collection = std::dynamic_pointer_cast<automation::Collection>(object)) {
        return IterateCollection(collection);
    }
    // An object that hands out an enumeration (_NewEnum) is iterated through it.
    for (const char* name : {"_NewEnum", "NewEnum"}) {
        if (const auto* entry = FindEntry(*object, name)) {
            // Asked for as a method, but a getter serves as well through the fallback. What comes
            // back must itself be iterable; an automation object passes through Iterate again.
            py::object items = CallMember(object, name, entry, CallKind::Method, py::args());
            return items.attr("__iter__")();
        }
    }
    PyErr_SetString(PyExc_TypeError, (std::string(object->ClassName()) +
                                      " is not iterable: it is no collection and has no _NewEnum")
                                         .c_str());
    throw py::error_already_set();
}

py::object CollectionItem(const std::shared_ptr<automation::Collection>& collection,
                          py::handle key) {
    // The key is passed on as a variant, number or text, and the collection itself decides what it
    // selects.
    std::array<Variant, 1> index{ToVariant(key)};
    return Guarded(collection.get(), "Item", [&] { return ToPython(collection->Item(index[0])); });
}

// An event sink that calls a Python callable with the event's name and arguments.
automation::EventSource::Cookie Advise(const ObjectRef& object, py::object callback) {
    auto* source = dynamic_cast<automation::EventSource*>(object.get());
    if (!source) {
        PyErr_SetString(PyExc_TypeError,
                        (std::string(object->ClassName()) + " raises no events").c_str());
        throw py::error_already_set();
    }
    HeldPython held(std::move(callback));
    return source->Advise([held](std::string_view event, std::span<Variant> args) {
        PythonCall call;
        try {
            py::tuple values(args.size());
            for (std::size_t i = 0; i < args.size(); ++i) values[i] = ToPython(args[i]);
            held.Get()(py::str(std::string(event)), values);
        } catch (py::error_already_set& e) {
            ThrowFromPython(e);
        }
    });
}

PyTypeObject* bound_member_type = nullptr;

// The use count of a wrapper's object as the cycle collector takes it: 1 when the wrapper
// alone owns the object, that is its holder and the members cached in its own dictionary
// (which nothing else holds) are all the owners.
long UseCountThroughWrapper(PyObject* self, const automation::Object* object, long use_count) {
    long owners = 1;
    PyObject** dict = _PyObject_GetDictPtr(self);
    if (dict && *dict && Py_REFCNT(*dict) == 1) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(*dict, &position, &key, &value)) {
            if (Py_TYPE(value) != bound_member_type || Py_REFCNT(value) != 1) continue;
            auto v_h = reinterpret_cast<py::detail::instance*>(value)->get_value_and_holder();
            if (v_h.value_ptr() && v_h.value_ptr<BoundMember>()->object.get() == object) ++owners;
        }
    }
    return use_count == owners ? 1 : use_count;
}

// The cycle collector sees through a wrapper into its automation object (holder type
// std::shared_ptr<T>): the Python objects the object alone owns (VisitOwnedPython), beside
// pybind11's own attribute dictionary.
template <class T>
void CollectCyclesThrough(PyHeapTypeObject* heap_type) {
    PyTypeObject* type = &heap_type->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
        auto v_h = reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder();
        T* object = nullptr;
        long use_count = 0;
        if (v_h.holder_constructed()) {
            const auto& holder = v_h.holder<std::shared_ptr<T>>();
            object = holder.get();
            // Counted before any visit (a visit may take a reference: gc.get_referents).
            use_count = UseCountThroughWrapper(self, object, holder.use_count());
        }
        if (const int result = py::detail::pybind11_traverse(self, visit, arg)) return result;
        return VisitOwnedPython(object, use_count, visit, arg);
    };
    type->tp_clear = [](PyObject* self) -> int {
        auto v_h = reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder();
        if (v_h.holder_constructed()) {
            const auto& holder = v_h.holder<std::shared_ptr<T>>();
            ClearOwnedPython(holder.get(),
                             UseCountThroughWrapper(self, holder.get(), holder.use_count()));
        }
        return py::detail::pybind11_clear(self);
    };
}

py::dict DescribeSignature(const automation::Signature& signature, std::size_t required) {
    py::list parameters;
    for (const auto& p : signature.parameters) {
        // The by-reference flag lets a reader of the description work out which values CallMember
        // adds to the result.
        parameters.append(py::make_tuple(std::string(p.type), p.by_reference));
    }
    py::dict d;
    d["parameters"] = parameters;
    d["result"] = std::string(signature.result);
    d["required"] = required;
    return d;
}

// The member table of an object, for stubs and completion: name to the signatures of its
// method, property get and property put (None where it has none).
py::list DescribeMembers(const ObjectRef& object) {
    py::list out;
    const MemberTableBase* members = object->Members();
    // An object without a member table gives the same empty list as one whose table is empty.
    if (!members) return out;
    for (const std::string& name : members->Names()) {
        const auto* e = members->Find(name);
        py::dict d;
        d["name"] = name;
        d["method"] = e->method
                          ? py::object(DescribeSignature(e->method_signature, e->required_method))
                          : py::none();
        d["get"] =
            e->get ? py::object(DescribeSignature(e->get_signature, e->required_get)) : py::none();
        d["put"] = e->put ? py::object(DescribeSignature(e->put_signature, 0)) : py::none();
        out.append(d);
    }
    return out;
}

}  // namespace
}  // namespace automationpy

PYBIND11_MODULE(_automationpy, m) {
    using namespace automationpy;
    m.doc() = "The automation runtime from Python (see the package automationpy)";
    ImportDatetimeApi();

    statics = new Statics();
    StartPythonObjects();
    StartExitGuard();
    py::module_ datetime = py::module_::import("datetime");
    statics->epoch = datetime.attr("datetime")(1899, 12, 30);
    statics->utc = datetime.attr("timezone").attr("utc");
    py::module_ errors = py::module_::import("automationpy._error");
    statics->automation_error = errors.attr("AutomationError");
    statics->make_error = errors.attr("make_error");

    py::class_<MissingMarker>(m, "MissingType", "The marker of an omitted optional argument")
        .def("__repr__", [](const MissingMarker&) { return "Missing"; })
        .def("__bool__", [](const MissingMarker&) { return false; });
    statics->missing = py::cast(MissingMarker{});
    m.attr("Missing") = statics->missing;
    m.attr("max_callback_nesting") = kMaxPythonNesting;

    py::class_<BoundMember> member(m, "Member",
                                   "A member of an automation object, bound for calls");
    bound_member_type = reinterpret_cast<PyTypeObject*>(member.ptr());
    member
        .def("__call__",
             [](const BoundMember& b, py::args args) {
                 return CallMember(b.object, b.name, b.entry, b.kind, std::move(args));
             })
        .def("__repr__", [](const BoundMember& b) {
            return "<member " + std::string(b.object->ClassName()) + "." + b.name + ">";
        });

    py::class_<automation::Object, std::shared_ptr<automation::Object>>(
        m, "Object", py::dynamic_attr(),
        py::custom_type_setup(&CollectCyclesThrough<automation::Object>),
        "An automation object: members by name without regard to letter case")
        .def("__getattr__", &GetAttribute)
        .def("__setattr__", [](const ObjectRef& self, const std::string& name,
                               py::handle value) { SetAttribute(self, name, value); })
        .def("__call__",
             [](const ObjectRef& self, py::args args) {
                 return CallDefault(self, CallKind::Method, std::move(args));
             })
        .def("__getitem__",
             [](const ObjectRef& self, py::handle key) {
                 return CallDefault(self, CallKind::PropertyGet, AsArgs(key));
             })
        .def("__setitem__",
             [](const ObjectRef& self, py::handle key, py::handle value) {
                 py::list items(AsArgs(key));
                 items.append(value);
                 std::vector<Variant> values;
                 for (py::handle item : items) values.push_back(ToVariant(item));
                 Guarded(self.get(), "", [&] {
                     self->Invoke("", CallKind::PropertyPut, values);
                     return 0;
                 });
             })
        .def("__len__",
             [](const ObjectRef& self) {
                 const auto* entry = FindEntry(*self, "Count");
                 if (!entry && self->Members()) {
                     // TypeError: what Python's protocols expect of an object without length.
                     PyErr_SetString(PyExc_TypeError,
                                     (std::string(self->ClassName()) + " has no Count").c_str());
                     throw py::error_already_set();
                 }
                 py::object count =
                     CallMember(self, "Count", entry, CallKind::PropertyGet, py::args());
                 return py::cast<int64_t>(count);
             })
        .def("__iter__", &Iterate)
        .def("__eq__",
             [](const ObjectRef& self, py::handle other) {
                 return py::isinstance<automation::Object>(other) &&
                        py::cast<ObjectRef>(other) == self;
             })
        .def("__hash__", [](const ObjectRef& self) { return std::hash<const void*>()(self.get()); })
        .def("__dir__",
             [](const ObjectRef& self) {
                 const MemberTableBase* members = self->Members();
                 return members ? members->Names() : std::vector<std::string>();
             })
        .def("__repr__", [](const ObjectRef& self) {
            return "<automation object " + std::string(self->ClassName()) + ">";
        });

    py::class_<automation::Collection, automation::Object, std::shared_ptr<automation::Collection>>(
        m, "Collection", py::dynamic_attr(),
        py::custom_type_setup(&CollectCyclesThrough<automation::Collection>),
        "A collection of values counted from 1, optionally keyed by text")
        .def(py::init([] { return std::make_shared<automation::Collection>(); }))
        .def("__len__", [](const automation::Collection& c) { return c.Count(); })
        .def("__iter__",
             [](const std::shared_ptr<automation::Collection>& c) { return IterateCollection(c); })
        .def("__getitem__", &CollectionItem)
        .def("__contains__", [](const automation::Collection& c,
                                const std::string& key) { return c.Contains(key); })
        .def(
            "keys",
            [](const automation::Collection& c) {
                py::list keys;
                for (std::size_t i = 1; i <= static_cast<std::size_t>(c.Count()); ++i) {
                    if (const auto key = c.KeyAt(i)) keys.append(TextToPython(*key));
                }
                return keys;
            },
            "The keys of the keyed items, in order")
        .def("values", [](const automation::Collection& c) {
            py::list values;
            for (const Variant& item : c) values.append(ToPython(item));
            return values;
        });

    m.def(
        "CreateObject",
        [](const std::string& prog_id) -> ObjectRef {
            return Guarded(nullptr, prog_id, [&] { return automation::CreateObject(prog_id); });
        },
        py::arg("prog_id"), "Creates an object of a registered class by \"Library.Class\"");
    m.def(
        "GetObject",
        [](const std::string& name, std::optional<int> instance,
           std::optional<std::string> access_file) -> ObjectRef {
            automation::GetObjectOptions options;
            options.instance = instance;
            options.access_file = access_file.value_or("");
            return Guarded(nullptr, name, [&] { return automation::GetObject(name, options); });
        },
        py::arg("name"), py::arg("instance") = py::none(), py::arg("access_file") = py::none(),
        "Attaches to a running application by class name (the lowest-numbered instance, or the "
        "one given), or by address (\"unix:/path\", or \"orvex://host:port\" with the access "
        "file given or named by ORVEX_ACCESS_FILE)");
    m.def(
        "GetActiveObject",
        [](const std::string& name) -> ObjectRef {
            return Guarded(nullptr, name, [&] { return automation::GetObject(name); });
        },
        py::arg("name"), "Attaches to the lowest-numbered running instance of a class");
    m.def(
        "call",
        [](const ObjectRef& object, const std::string& name, py::args args) {
            return CallMember(object, name, FindEntry(*object, name), CallKind::Method,
                              std::move(args));
        },
        "Calls a method by name");
    m.def(
        "get_property",
        [](const ObjectRef& object, const std::string& name, py::args index) {
            return CallMember(object, name, FindEntry(*object, name), CallKind::PropertyGet,
                              std::move(index));
        },
        "Reads a property by name, with its index arguments");
    m.def(
        "put_property",
        [](const ObjectRef& object, const std::string& name, py::args index_then_value) {
            return CallMember(object, name, FindEntry(*object, name), CallKind::PropertyPut,
                              std::move(index_then_value));
        },
        "Writes a property by name: its index arguments, then the value");
    m.def("class_name", [](const ObjectRef& object) { return std::string(object->ClassName()); });
    m.def("members", &DescribeMembers, "The member table of an object");
    m.def("to_automation", [](py::handle value) {
        // The automation object that stands for a Python object (or the value's own object).
        Variant v = ToVariant(value);
        if (!v.IsObject()) throw py::type_error("not an object");
        ObjectRef object = v.ToObject();
        return object;
    });
    m.def("_advise", &Advise);
    m.def("_unadvise", [](const ObjectRef& object, automation::EventSource::Cookie cookie) {
        if (auto* source = dynamic_cast<automation::EventSource*>(object.get()))
            source->Unadvise(cookie);
    });
    m.def(
        "_roundtrip", [](py::handle value) { return ToPython(ToVariant(value)); },
        "A value converted to a variant and back (for tests)");
    m.def(
        "_variant_type",
        [](py::handle value) { return std::string(automation::TypeName(ToVariant(value).Type())); },
        "The kind of variant a value converts to");
    m.def("_from_variant_type", [](const std::string& type, double number) -> py::object {
        // A variant of the given kind made from a number, as C++ code would hand it over.
        if (type == "Integer") return ToPython(Variant(automation::ToInt16(number)));
        if (type == "Long") return ToPython(Variant(automation::ToInt32(number)));
        if (type == "Single") return ToPython(Variant(static_cast<float>(number)));
        if (type == "Double") return ToPython(Variant(number));
        if (type == "Date") return ToPython(Variant(automation::Date{number}));
        if (type == "Null") return ToPython(Variant::Null());
        throw py::value_error("unknown kind " + type);
    });
    m.def(
        "register_class",
        [](const std::string& prog_id, py::object factory) {
            HeldPython held(std::move(factory));
            automation::RegisterClass(prog_id, [held]() -> ObjectRef {
                PythonCall call;
                try {
                    py::object made = held.Get()();
                    Variant v = ToVariant(made);
                    return v.ToObject();
                } catch (py::error_already_set& e) {
                    ThrowFromPython(e);
                }
            });
        },
        "Registers a Python class (or factory) under \"Library.Class\"");
    m.def("unregister_class",
          [](const std::string& prog_id) { return automation::UnregisterClass(prog_id); });
}
