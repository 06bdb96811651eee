/*
 * Reads values out of a parsed JSON tree while carrying the key path along, so a refusal can say
 * where the value sits. Going down by key or index makes a new field with a longer path; the
 * scalar readers test the JSON type first and hand a mismatch to Fail, which throws. Fields refer
 * into the tree and do not copy it, so the parsed document must outlive them.
 */
#include "storage/json_field.h"

#include <cmath>

namespace orvex {

JsonField JsonField::operator[](const char* key) const {
    if (!value_.is_object()) Fail("not an object");
    const auto it = value_.find(key);
    // At the root the path is empty, so a key stands alone: "motion", and below it "motion.kind".
    const std::string path = path_.empty() ? key : path_ + "." + key;
    if (it == value_.end()) throw InputError(path + ": missing");
    return {*it, path};
}

JsonField JsonField::At(std::size_t index) const {
    if (!value_.is_array()) Fail("not an array");
    const std::string path = path_ + "[" + std::to_string(index) + "]";
    if (index >= value_.size()) throw InputError(path + ": missing");
    return {value_[index], path};
}

std::vector<JsonField> JsonField::Items() const {
    if (!value_.is_array()) Fail("not an array");
    std::vector<JsonField> items;
    items.reserve(value_.size());
    for (std::size_t i = 0; i < value_.size(); ++i)
        items.emplace_back(value_[i], path_ + "[" + std::to_string(i) + "]");
    return items;
}

double JsonField::Number() const {
    if (!value_.is_number()) Fail("not a number");
    return value_.get<double>();
}

double JsonField::Number(void (*check)(double)) const {
    const double value = Number();
    Check([&] { check(value); });
    return value;
}

int64_t JsonField::Integer(int64_t low, int64_t high) const {
    const double value = Number();
    if (value != std::floor(value)) Fail("not a whole number");
    // Tested before the cast, because converting a double beyond int64_t is undefined behaviour.
    if (!(value >= static_cast<double>(low) && value <= static_cast<double>(high)))
        Fail("not from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int64_t>(value);
}

bool JsonField::Flag() const {
    if (!value_.is_boolean()) Fail("not true or false");
    return value_.get<bool>();
}

std::string JsonField::Text() const {
    if (!value_.is_string()) Fail("not a text");
    return value_.get<std::string>();
}

std::string JsonField::Text(void (*check)(std::string_view)) const {
    std::string text = Text();
    Check([&] { check(text); });
    return text;
}

void JsonField::Fail(std::string_view why) const {
    throw InputError((path_.empty() ? std::string() : path_ + ": ") + std::string(why));
}

// Catches InputError alone; other exceptions pass through without the path.
void JsonField::Check(const std::function<void()>& check) const {
    try {
        check();
    } catch (const InputError& e) {
        Fail(e.what());
    }
}

}  // namespace orvex
