#pragma once
// A value of a JSON file with its key path ("objects[2].motion.lat_deg"), read as the type
// it must be: every refusal is an InputError "<path>: <why>".
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace orvex {

class JsonField {
  public:
    JsonField(const nlohmann::json& value, std::string path)
        : value_(value), path_(std::move(path)) {}

    const nlohmann::json& Json() const { return value_; }
    const std::string& Path() const { return path_; }
    bool IsNull() const { return value_.is_null(); }
    bool Has(const char* key) const { return value_.is_object() && value_.contains(key); }

    JsonField operator[](const char* key) const;  // a key that must be there
    JsonField At(std::size_t index) const;        // an element of an array that must be there
    std::vector<JsonField> Items() const;         // the elements of an array

    double Number() const;
    double Number(void (*check)(double)) const;  // and passes the check
    // A whole number from low to high; a fraction or a number out of range is refused.
    int64_t Integer(int64_t low, int64_t high) const;
    bool Flag() const;
    std::string Text() const;
    std::string Text(void (*check)(std::string_view)) const;

    [[noreturn]] void Fail(std::string_view why) const;
    // Runs the check; its InputError gets this field's path in front.
    void Check(const std::function<void()>& check) const;

  private:
    const nlohmann::json& value_;
    std::string path_;
};

}  // namespace orvex
