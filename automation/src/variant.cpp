#include "automation/variant.h"

#include "automation/convert.h"
#include "automation/error.h"
#include "automation/object.h"

namespace automation {
namespace {

[[noreturn]] void Mismatch() {
    throw Error(ErrorCode::TypeMismatch);
}

// An object converts through its default member.
Variant DefaultValue(const ObjectRef& object) {
    // A null reference has no default member to ask, so it raises ObjectNotSet rather than a type
    // mismatch.
    if (!object) throw Error(ErrorCode::ObjectNotSet);
    return object->Invoke("", CallKind::PropertyGet, {});
}

}  // namespace

bool Variant::IsNumeric() const {
    switch (Type()) {
        case VarType::Int16:
        case VarType::Int32:
        case VarType::Single:
        case VarType::Double:
        case VarType::Bool:
        case VarType::Date:
            return true;
        default:
            return false;
    }
}

// Empty becomes an empty string, while Null raises its own error so that the two stay distinct. A
// missing argument or a text table leaves the switch and raises a type mismatch.
std::string Variant::ToText() const {
    switch (Type()) {
        case VarType::Empty:
            return {};
        case VarType::Null:
            throw Error(ErrorCode::InvalidUseOfNull);
        case VarType::Int16:
            return NumberText(*Get<int16_t>());
        case VarType::Int32:
            return NumberText(*Get<int32_t>());
        case VarType::Single:
            return NumberText(*Get<float>());
        case VarType::Double:
            return NumberText(*Get<double>());
        case VarType::Bool:
            return Get<BoolValue>()->bits != 0 ? "True" : "False";
        case VarType::Date:
            return DateText(*Get<automation::Date>());
        case VarType::Text:
            return *Get<std::string>();
        case VarType::Object:
            // The default member may return another object; the recursion then follows that one
            // too, until a plain value or an error ends it.
            return DefaultValue(*Get<ObjectRef>()).ToText();
        case VarType::Missing:
        case VarType::TextTable:
            break;
    }
    Mismatch();
}

// Empty counts as zero, and Null, Missing and text tables raise errors as in ToText. Dates give
// their serial number.
double Variant::ToDouble() const {
    switch (Type()) {
        case VarType::Empty:
            return 0.0;
        case VarType::Null:
            throw Error(ErrorCode::InvalidUseOfNull);
        case VarType::Int16:
            return *Get<int16_t>();
        case VarType::Int32:
            return *Get<int32_t>();
        case VarType::Single:
            return *Get<float>();
        case VarType::Double:
            return *Get<double>();
        case VarType::Bool:
            // The stored bits are passed on as a signed number, not reduced to 0 or 1, so bits of
            // -1 give -1.0.
            return Get<BoolValue>()->bits;
        case VarType::Date:
            return Get<automation::Date>()->serial;
        case VarType::Text:
            return TextToDouble(*Get<std::string>());
        case VarType::Object:
            return DefaultValue(*Get<ObjectRef>()).ToDouble();
        case VarType::Missing:
        case VarType::TextTable:
            break;
    }
    Mismatch();
}

float Variant::ToSingle() const {
    if (Type() == VarType::Single) return *Get<float>();
    if (Type() == VarType::Text) return TextToSingle(*Get<std::string>());
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    return automation::ToSingle(ToDouble());
}

// A Bool or a text is converted directly; the rest, Int32 included, pass through a double, which
// holds each 32-bit integer exactly, and the free ToInt16 narrows the result.
int16_t Variant::ToInt16() const {
    switch (Type()) {
        case VarType::Int16:
            return *Get<int16_t>();
        case VarType::Bool:
            return Get<BoolValue>()->bits;
        case VarType::Text:
            return TextToInt16(*Get<std::string>());
        default:
            return automation::ToInt16(ToDouble());
    }
}

int32_t Variant::ToInt32() const {
    switch (Type()) {
        case VarType::Int16:
            return *Get<int16_t>();
        case VarType::Int32:
            return *Get<int32_t>();
        case VarType::Bool:
            return Get<BoolValue>()->bits;
        case VarType::Text:
            return TextToInt32(*Get<std::string>());
        default:
            return automation::ToInt32(ToDouble());
    }
}

bool Variant::ToBool() const {
    switch (Type()) {
        case VarType::Empty:
            return false;
        case VarType::Bool:
            return Get<BoolValue>()->bits != 0;
        case VarType::Text: {
            const std::string& text = *Get<std::string>();
            std::string folded = FoldCase(text);
            // Only spaces are trimmed, not tabs or line ends: " True " is folded to " true " and
            // matches "true".
            std::size_t first = folded.find_first_not_of(' ');
            std::size_t last = folded.find_last_not_of(' ');
            // With nothing but spaces, first is npos and substr would throw, so that case is made
            // an empty string.
            std::string trimmed =
                first == std::string::npos ? std::string() : folded.substr(first, last - first + 1);
            if (trimmed == "true") return true;
            if (trimmed == "false") return false;
            // Any other text must be a number; the parser gets the original text, not the folded
            // and trimmed copy.
            return TextToDouble(text) != 0.0;
        }
        case VarType::Object:
            return DefaultValue(*Get<ObjectRef>()).ToBool();
        default:
            return ToDouble() != 0.0;
    }
}

automation::Date Variant::ToDate() const {
    switch (Type()) {
        case VarType::Date:
            return *Get<automation::Date>();
        case VarType::Text:
            return TextToDate(*Get<std::string>());
        case VarType::Object:
            return DefaultValue(*Get<ObjectRef>()).ToDate();
        default:
            return automation::Date{ToDouble()};
    }
}

// Empty and a missing argument stand for no object and give a null reference; Null does not, and
// raises a type mismatch like the other types.
ObjectRef Variant::ToObject() const {
    switch (Type()) {
        case VarType::Object:
            return *Get<ObjectRef>();
        case VarType::Empty:
        case VarType::Missing:
            return nullptr;
        default:
            Mismatch();
    }
}

// The reference points into the table the variant shares, so it must not be used once the last
// owner has let go of it. A variant of this type with a null pointer is refused as well.
const TextTable& Variant::ToTextTable() const {
    if (Type() != VarType::TextTable || !*Get<std::shared_ptr<TextTable>>()) Mismatch();
    return **Get<std::shared_ptr<TextTable>>();
}

// Nothing is converted before comparing: an Int16 of 1 and an Int32 of 1 are unequal.
bool Variant::operator==(const Variant& other) const {
    if (Type() != other.Type()) return false;
    if (Type() == VarType::TextTable) {
        const auto& a = *Get<std::shared_ptr<TextTable>>();
        const auto& b = *other.Get<std::shared_ptr<TextTable>>();
        // Tables compare by contents, where comparing the shared pointers alone would tell equal
        // copies apart. Two null pointers are equal; a null and a table are not.
        return a == b || (a && b && *a == *b);
    }
    return value_ == other.value_;
}

// These are the names of the scripting language's types, not of the enumerators: Int16 is
// "Integer" and Int32 is "Long". The views refer to string literals, so they stay valid for the
// whole run.
std::string_view TypeName(VarType type) {
    switch (type) {
        case VarType::Empty:
            return "Empty";
        case VarType::Null:
            return "Null";
        case VarType::Int16:
            return "Integer";
        case VarType::Int32:
            return "Long";
        case VarType::Single:
            return "Single";
        case VarType::Double:
            return "Double";
        case VarType::Bool:
            return "Boolean";
        case VarType::Date:
            return "Date";
        case VarType::Text:
            return "String";
        case VarType::Object:
            return "Object";
        case VarType::Missing:
            return "Error";
        case VarType::TextTable:
            return "String()";
    }
    return "Unknown";
}

}  // namespace automation
