#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "automation/export.h"
#include "automation/types.h"

namespace automation {

class Object;
using ObjectRef = std::shared_ptr<Object>;

namespace detail {
template <class B>
concept IsBool = std::is_same_v<B, bool>;
// The same, constrained further so that it is preferred where both are candidates.
template <class B>
concept IsExactlyBool = IsBool<B> && std::is_same_v < std::remove_cv_t<B>,
bool > ;
}  // namespace detail

enum class VarType {
    Empty,
    Null,
    Int16,
    Int32,
    Single,
    Double,
    Bool,
    Date,
    Text,
    Object,
    Missing,    // an optional argument that was left out
    TextTable,  // a two-dimensional array of texts
};

struct EmptyValue {
    friend bool operator==(EmptyValue, EmptyValue) { return true; }
};
struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
};
struct MissingValue {
    friend bool operator==(MissingValue, MissingValue) { return true; }
};
// A Boolean as callers pass it: any 16-bit value, true when non-zero (kTrue, -1, is what the
// runtime itself writes). Two Booleans are equal when both are true or both false.
struct BoolValue {
    int16_t bits = kFalse;
    explicit operator bool() const { return bits != 0; }
    friend bool operator==(BoolValue a, BoolValue b) { return (a.bits != 0) == (b.bits != 0); }
};

// The tagged value of the automation runtime. Conversions between kinds follow the
// runtime's standard rules (see convert.h): empty gives "", 0 and false; null fails.
class AUTOMATION_API Variant {
  public:
    Variant() = default;
    Variant(EmptyValue) {}
    Variant(NullValue v) : value_(v) {}
    Variant(MissingValue v) : value_(v) {}
    Variant(int16_t v) : value_(v) {}
    Variant(int32_t v) : value_(v) {}
    Variant(float v) : value_(v) {}
    Variant(double v) : value_(v) {}
    // Only a bool makes a Boolean, never a pointer or a number converted on the way, and only
    // when asked for: Variant(flag). A bool never becomes a variant unasked (as a number
    // either), so the first of these, chosen where no explicit constructor may be, is deleted.
    template <detail::IsBool B>
    Variant(B) = delete;
    template <detail::IsExactlyBool B>
    explicit Variant(B v) : value_(BoolValue{v ? kTrue : kFalse}) {}
    explicit Variant(BoolValue v) : value_(v) {}
    Variant(Date v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(ObjectRef v) : value_(std::move(v)) {}
    template <class T>
    requires std::is_base_of_v<Object, T> Variant(std::shared_ptr<T> v)
        : value_(ObjectRef(std::move(v))) {}
    Variant(TextTable v) : value_(std::make_shared<TextTable>(std::move(v))) {}

    static Variant Null() { return Variant(NullValue{}); }
    static Variant Missing() { return Variant(MissingValue{}); }

    VarType Type() const { return static_cast<VarType>(value_.index()); }
    bool IsEmpty() const { return Type() == VarType::Empty; }
    bool IsNull() const { return Type() == VarType::Null; }
    bool IsMissing() const { return Type() == VarType::Missing; }
    bool IsObject() const { return Type() == VarType::Object; }
    bool IsNumeric() const;  // integer, single, double, bool or date

    // Coercions by the runtime's rules; failures raise automation::Error.
    std::string ToText() const;
    double ToDouble() const;
    float ToSingle() const;
    int16_t ToInt16() const;
    int32_t ToInt32() const;
    bool ToBool() const;
    automation::Date ToDate() const;
    // An object reference (possibly empty); "Type mismatch" for anything but an object,
    // empty or missing.
    ObjectRef ToObject() const;
    const TextTable& ToTextTable() const;

    // Direct access to the stored value (no conversion). A Boolean is stored as BoolValue.
    template <class T>
    const T* Get() const {
        static_assert(!std::is_same_v<T, bool>,
                      "a Boolean is stored as BoolValue: Get<BoolValue>()");
        return std::get_if<T>(&value_);
    }
    template <class T>
    T* Get() {
        static_assert(!std::is_same_v<T, bool>,
                      "a Boolean is stored as BoolValue: Get<BoolValue>()");
        return std::get_if<T>(&value_);
    }

    bool operator==(const Variant& other) const;

  private:
    std::variant<EmptyValue, NullValue, int16_t, int32_t, float, double, BoolValue,
                 automation::Date, std::string, ObjectRef, MissingValue, std::shared_ptr<TextTable>>
        value_;
};

AUTOMATION_API std::string_view TypeName(VarType type);

}  // namespace automation
