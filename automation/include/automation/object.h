#pragma once
// Objects reached by member name. A class declares its member table once, binding its typed
// C++ members; arguments arrive as variants passed by reference, are converted by the
// runtime's rules, and what a member writes into a reference parameter is written back.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automation/error.h"
#include "automation/export.h"
#include "automation/variant.h"

namespace automation {

enum class CallKind { Method, PropertyGet, PropertyPut };

class MemberTableBase;

// What a member's bound C++ function declares: each parameter's kind and whether it is
// passed by reference (a non-const lvalue reference: what the member writes into it is
// written back to the caller's argument), and the result's kind: "Variant", "String",
// "Boolean", "Double", "Single", "Integer" (16 bits), "Long" (32 bits), "Date", "String()"
// (a table of texts), "Enum", "Object" or "Void".
struct ParameterInfo {
    std::string_view type;
    bool by_reference = false;
};
struct Signature {
    std::vector<ParameterInfo> parameters;
    std::string_view result = "Void";
    bool HasByReference() const {
        for (const ParameterInfo& p : parameters) {
            if (p.by_reference) return true;
        }
        return false;
    }
};

// Sees the objects another object holds (see Object::VisitHeld).
class HeldVisitor {
  public:
    virtual void Visit(const ObjectRef& held) = 0;

  protected:
    ~HeldVisitor() = default;
};

// Base of every automation object. Objects are reference counted through ObjectRef.
class AUTOMATION_API Object : public std::enable_shared_from_this<Object> {
  public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // Calls a member by name, without regard to letter case; an empty name is the default
    // member. Arguments are passed by reference. An unknown member raises
    // "Object doesn't support this property or method".
    virtual Variant Invoke(std::string_view member, CallKind kind, std::span<Variant> args);
    virtual std::string_view ClassName() const { return "Object"; }
    // The member table, when the class has one.
    virtual const MemberTableBase* Members() const { return nullptr; }
    // Hands the visitor each object reference this object holds, so that a language runtime
    // with a cycle collector can follow them (cycles through its own objects are collected
    // only where they pass objects that report their references).
    virtual void VisitHeld(HeldVisitor& /*visitor*/) const {}
};

// A character with an ASCII capital folded to lower case.
constexpr char FoldChar(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Lower-case copy (ASCII letters), for comparisons without regard to letter case.
AUTOMATION_API std::string FoldCase(std::string_view text);
AUTOMATION_API bool EqualsNoCase(std::string_view a, std::string_view b);

class AUTOMATION_API MemberTableBase {
  public:
    using Thunk = std::function<Variant(Object&, std::span<Variant>)>;
    struct Entry {
        std::string name;
        Thunk method;
        Thunk get;
        Thunk put;
        std::size_t required_method = 0;  // arguments that may not be omitted
        std::size_t required_get = 0;
        Signature method_signature;
        Signature get_signature;
        Signature put_signature;
    };

    const Entry* Find(std::string_view name) const;
    Variant Invoke(Object& self, std::string_view member, CallKind kind,
                   std::span<Variant> args) const;
    // The exact names of all members, in the order they were declared.
    std::vector<std::string> Names() const;

  protected:
    Entry& Add(std::string_view name);
    void SetDefault(std::string_view name) { default_ = FoldCase(name); }

  private:
    std::unordered_map<std::string, Entry> entries_;
    std::vector<std::string> order_;
    std::string default_;
};

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Variant to a parameter's value type.
template <class V>
V FromVariant(const Variant& v) {
    if constexpr (std::is_same_v<V, Variant>) {
        return v;
    } else if constexpr (std::is_same_v<V, std::string>) {
        return v.ToText();
    } else if constexpr (std::is_same_v<V, bool>) {
        return v.ToBool();
    } else if constexpr (std::is_same_v<V, double>) {
        return v.ToDouble();
    } else if constexpr (std::is_same_v<V, float>) {
        return v.ToSingle();
    } else if constexpr (std::is_same_v<V, int16_t>) {
        return v.ToInt16();
    } else if constexpr (std::is_same_v<V, int32_t>) {
        return v.ToInt32();
    } else if constexpr (std::is_same_v<V, Date>) {
        return v.ToDate();
    } else if constexpr (std::is_same_v<V, TextTable>) {
        return v.ToTextTable();
    } else if constexpr (std::is_enum_v<V>) {
        return static_cast<V>(v.ToInt32());
    } else if constexpr (IsSharedPtr<V>::value) {
        using U = typename V::element_type;
        ObjectRef object = v.ToObject();
        if constexpr (std::is_same_v<U, Object>) {
            return object;
        } else {
            if (!object) return nullptr;
            auto typed = std::dynamic_pointer_cast<U>(object);
            if (!typed) throw Error(ErrorCode::TypeMismatch);
            return typed;
        }
    } else {
        static_assert(sizeof(V) == 0, "no conversion from Variant to this parameter type");
    }
}

// A result or written-back value to a variant.
template <class V>
Variant ToVariant(V&& value) {
    using D = std::remove_cvref_t<V>;
    if constexpr (std::is_enum_v<D>) {
        return Variant(static_cast<int32_t>(value));
    } else if constexpr (IsSharedPtr<D>::value) {
        return Variant(ObjectRef(std::forward<V>(value)));
    } else {
        return Variant(std::forward<V>(value));
    }
}

// Holds one converted argument for the duration of a call.
template <class P>
class ArgHolder {
    using V = std::remove_cvref_t<P>;
    static constexpr bool kVariantRef = std::is_same_v<V, Variant> && std::is_reference_v<P>;
    static constexpr bool kWriteBack = std::is_lvalue_reference_v<P> &&
                                       !std::is_const_v<std::remove_reference_t<P>> &&
                                       !std::is_same_v<V, Variant>;

  public:
    ArgHolder(std::span<Variant> args, std::size_t i)
        : source_(i < args.size() ? &args[i] : nullptr) {
        if constexpr (kVariantRef) {
            if (!source_) local_ = Variant::Missing();
        } else if constexpr (std::is_same_v<V, Variant>) {
            local_ = source_ ? *source_ : Variant::Missing();
        } else {
            if (source_ && !source_->IsMissing()) local_ = FromVariant<V>(*source_);
        }
    }
    decltype(auto) Get() {
        if constexpr (kVariantRef) {
            return source_ ? static_cast<Variant&>(*source_) : static_cast<Variant&>(local_);
        } else {
            return static_cast<V&>(local_);
        }
    }
    void WriteBack() {
        if constexpr (kWriteBack) {
            if (source_ && !source_->IsMissing()) *source_ = ToVariant(local_);
        }
    }

  private:
    Variant* source_;
    std::conditional_t<kVariantRef, Variant, V> local_{};
};

template <class T, class R, class... A, class F, std::size_t... I>
Variant CallWith(T& self, F&& call, std::span<Variant> args, std::index_sequence<I...>) {
    if (args.size() > sizeof...(A)) throw Error(ErrorCode::WrongNumberOfArguments);
    std::tuple<ArgHolder<A>...> holders{ArgHolder<A>(args, I)...};
    struct WriteBackGuard {
        std::tuple<ArgHolder<A>...>& h;
        ~WriteBackGuard() { (std::get<I>(h).WriteBack(), ...); }
    } guard{holders};
    if constexpr (std::is_void_v<R>) {
        call(self, std::get<I>(holders).Get()...);
        return Variant();
    } else {
        return ToVariant(call(self, std::get<I>(holders).Get()...));
    }
}

// The kind a parameter or result type declares, for Signature.
template <class P>
constexpr std::string_view KindOf() {
    using V = std::remove_cvref_t<P>;
    if constexpr (std::is_void_v<V>)
        return "Void";
    else if constexpr (std::is_same_v<V, Variant>)
        return "Variant";
    else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view> ||
                       std::is_same_v<V, const char*>)
        return "String";
    else if constexpr (std::is_same_v<V, bool>)
        return "Boolean";
    else if constexpr (std::is_same_v<V, double>)
        return "Double";
    else if constexpr (std::is_same_v<V, float>)
        return "Single";
    else if constexpr (std::is_same_v<V, int16_t>)
        return "Integer";
    else if constexpr (std::is_same_v<V, int32_t>)
        return "Long";
    else if constexpr (std::is_same_v<V, Date>)
        return "Date";
    else if constexpr (std::is_same_v<V, TextTable>)
        return "String()";
    else if constexpr (std::is_enum_v<V>)
        return "Enum";
    else if constexpr (IsSharedPtr<V>::value)
        return "Object";
    else
        return "Variant";
}

template <class P>
constexpr bool IsByReference() {
    return std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
}

template <class R, class... A>
Signature MakeSignature() {
    return Signature{{ParameterInfo{KindOf<A>(), IsByReference<A>()}...}, KindOf<R>()};
}

template <class T, class F>
struct Binder;

template <class T, class C, class R, class... A>
struct Binder<T, R (C::*)(A...)> {
    static Signature Describe() { return MakeSignature<R, A...>(); }
    static MemberTableBase::Thunk Make(R (C::*pmf)(A...)) {
        return [pmf](Object& object, std::span<Variant> args) {
            T& self = dynamic_cast<T&>(object);
            return CallWith<T, R, A...>(
                self, [pmf](T& s, auto&&... a) -> R { return (s.*pmf)(static_cast<A>(a)...); },
                args, std::index_sequence_for<A...>{});
        };
    }
};
template <class T, class C, class R, class... A>
struct Binder<T, R (C::*)(A...) const> {
    static Signature Describe() { return MakeSignature<R, A...>(); }
    static MemberTableBase::Thunk Make(R (C::*pmf)(A...) const) {
        return [pmf](Object& object, std::span<Variant> args) {
            T& self = dynamic_cast<T&>(object);
            return CallWith<T, R, A...>(
                self, [pmf](T& s, auto&&... a) -> R { return (s.*pmf)(static_cast<A>(a)...); },
                args, std::index_sequence_for<A...>{});
        };
    }
};
// A free function whose first parameter is the object.
template <class T, class R, class... A>
struct Binder<T, R (*)(T&, A...)> {
    static Signature Describe() { return MakeSignature<R, A...>(); }
    static MemberTableBase::Thunk Make(R (*fn)(T&, A...)) {
        return [fn](Object& object, std::span<Variant> args) {
            T& self = dynamic_cast<T&>(object);
            return CallWith<T, R, A...>(
                self, [fn](T& s, auto&&... a) -> R { return fn(s, static_cast<A>(a)...); }, args,
                std::index_sequence_for<A...>{});
        };
    }
};

}  // namespace detail

// The member table of class T. Declare it once, for example in a function-local static:
//   static const auto table = MemberTable<Connect>()
//       .Method("GetEpoch", &Connect::GetEpoch)
//       .Property("ScenarioName", &Connect::GetScenarioName, &Connect::SetScenarioName);
template <class T>
class MemberTable : public MemberTableBase {
  public:
    // A method; `required` leading arguments may not be omitted.
    template <class F>
    MemberTable& Method(std::string_view name, F member, std::size_t required = 0) {
        Entry& e = Add(name);
        e.method = detail::Binder<T, F>::Make(member);
        e.method_signature = detail::Binder<T, F>::Describe();
        e.required_method = required;
        return *this;
    }
    template <class F>
    MemberTable& Get(std::string_view name, F getter, std::size_t required = 0) {
        Entry& e = Add(name);
        e.get = detail::Binder<T, F>::Make(getter);
        e.get_signature = detail::Binder<T, F>::Describe();
        e.required_get = required;
        return *this;
    }
    // The setter takes the property's index arguments, if any, then the value.
    template <class F>
    MemberTable& Put(std::string_view name, F setter) {
        Entry& e = Add(name);
        e.put = detail::Binder<T, F>::Make(setter);
        e.put_signature = detail::Binder<T, F>::Describe();
        return *this;
    }
    template <class G, class S>
    MemberTable& Property(std::string_view name, G getter, S setter) {
        Get(name, getter);
        return Put(name, setter);
    }
    // The member that serves calls with an empty name (indexed reads such as rs(0)).
    MemberTable& Default(std::string_view name) {
        SetDefault(name);
        return *this;
    }
};

// Calls a member of an object by name. An empty reference raises
// "Object variable or With block variable not set".
AUTOMATION_API Variant Invoke(const ObjectRef& object, std::string_view member, CallKind kind,
                              std::span<Variant> args);

namespace detail {

// Whether an argument of type A (as forwarded) is a variable the callee may write into. A
// read-only view of text (const char*, std::string_view) is only ever an input.
template <class A>
inline constexpr bool kReceives =
    std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>> &&
    !std::is_same_v<std::remove_cvref_t<A>, const char*> &&
    !std::is_same_v<std::remove_cvref_t<A>, std::string_view>;

// Value types a written-back variant converts to.
template <class D>
inline constexpr bool kConvertsBack =
    std::is_same_v<D, Variant> || std::is_same_v<D, std::string> || std::is_same_v<D, bool> ||
    std::is_same_v<D, double> || std::is_same_v<D, float> || std::is_same_v<D, int16_t> ||
    std::is_same_v<D, int32_t> || std::is_same_v<D, Date> || std::is_same_v<D, TextTable> ||
    std::is_enum_v<D> || IsSharedPtr<D>::value;

template <class A>
void WriteBack(A&& arg, const Variant& value) {
    if constexpr (kReceives<A&&>) {
        using D = std::remove_cvref_t<A>;
        if constexpr (std::is_same_v<D, Variant>) {
            arg = value;
        } else {
            arg = FromVariant<D>(value);
        }
    }
}

// After a failed call: what converts is written back, the rest is left as it was.
template <class A>
void WriteBackQuietly(A&& arg, const Variant& value) noexcept {
    try {
        WriteBack(std::forward<A>(arg), value);
    } catch (...) {
    }
}

template <class... A, std::size_t... I>
Variant InvokeWriteBack(const ObjectRef& object, std::string_view member, CallKind kind,
                        std::index_sequence<I...>, A&&... args) {
    // A variable passed by name receives what the callee writes into it; one of a type the
    // runtime cannot convert to would silently lose that, so it is refused here.
    static_assert((... && (!kReceives<A&&> || kConvertsBack<std::remove_cvref_t<A>>)),
                  "an argument variable of this type cannot receive what the callee writes: "
                  "pass a Variant, std::string, bool, double, float, int16_t, int32_t, Date, "
                  "TextTable, enumeration or object reference variable, or a value (a copy "
                  "or std::as_const)");
    std::array<Variant, sizeof...(A)> values{ToVariant(std::as_const(args))...};
    Variant result;
    try {
        result = Invoke(object, member, kind, std::span<Variant>(values.data(), values.size()));
    } catch (...) {
        (WriteBackQuietly(std::forward<A>(args), values[I]), ...);
        throw;
    }
    (WriteBack(std::forward<A>(args), values[I]), ...);
    return result;
}
}  // namespace detail

// Late-bound call helpers. Arguments that are variables (non-const lvalues) receive what the
// callee wrote, converted back to their type ("Type mismatch" when it does not convert); a
// variable of a type the runtime cannot convert to does not compile.
template <class... A>
Variant CallMethod(const ObjectRef& object, std::string_view member, A&&... args) {
    return detail::InvokeWriteBack(object, member, CallKind::Method,
                                   std::index_sequence_for<A...>{}, std::forward<A>(args)...);
}
template <class... A>
Variant GetProperty(const ObjectRef& object, std::string_view member, A&&... index) {
    return detail::InvokeWriteBack(object, member, CallKind::PropertyGet,
                                   std::index_sequence_for<A...>{}, std::forward<A>(index)...);
}
template <class... A>
void PutProperty(const ObjectRef& object, std::string_view member, A&&... index_then_value) {
    detail::InvokeWriteBack(object, member, CallKind::PropertyPut, std::index_sequence_for<A...>{},
                            std::forward<A>(index_then_value)...);
}

}  // namespace automation
