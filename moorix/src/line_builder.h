#pragma once
// Composes one output line on the stack: fields of text and number text joined by a
// separator, spilling to the heap only for an unusually long line.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "automation/convert.h"

namespace moorix {

class LineBuilder {
  public:
    explicit LineBuilder(char separator) : separator_(separator) {}

    LineBuilder& Field(std::string_view text) {
        Separate();
        Put(text);
        return *this;
    }
    LineBuilder& Field(double value) {
        Separate();
        if (value == 0) {  // also negative zero
            Put("0");
        } else {
            char text[40];
            Put(std::string_view(text, automation::NumberTextTo(value, text)));
        }
        return *this;
    }
    LineBuilder& Field(int16_t value) {
        Separate();
        char text[8];
        auto r = std::to_chars(text, text + sizeof text, value);
        Put(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
        return *this;
    }

    std::string_view View() const {
        return spill_.empty() ? std::string_view(buffer_, size_) : std::string_view(spill_);
    }

  private:
    void Separate() {
        if (!first_) Put(std::string_view(&separator_, 1));
        first_ = false;
    }
    void Put(std::string_view text) {
        if (spill_.empty() && size_ + text.size() <= sizeof buffer_) {
            std::memcpy(buffer_ + size_, text.data(), text.size());
            size_ += text.size();
            return;
        }
        if (spill_.empty()) spill_.assign(buffer_, size_);
        spill_.append(text);
    }

    char separator_;
    bool first_ = true;
    std::size_t size_ = 0;
    char buffer_[480];
    std::string spill_;
};

}  // namespace moorix
