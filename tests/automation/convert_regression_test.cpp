// Conversions of texts that once read past their end. Each text is copied into a heap block
// of exactly its size, so that a read beyond it is caught under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "automation/convert.h"
#include "automation/error.h"

namespace automation {
namespace {

class ExactBuffer {
  public:
    explicit ExactBuffer(std::string_view text)
        : size_(text.size()), data_(std::make_unique<char[]>(text.size())) {
        std::memcpy(data_.get(), text.data(), text.size());
    }
    std::string_view View() const { return {data_.get(), size_}; }

  private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

TEST(ConvertRegression, PrefixWithoutKindOrDigitsIsTypeMismatch) {
    for (const std::string_view text : {"&", " &", "& ", "&H", "&O", "-&"}) {
        const ExactBuffer buffer(text);
        try {
            TextToDouble(buffer.View());
            ADD_FAILURE() << '"' << text << "\" converted";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), static_cast<int32_t>(ErrorCode::TypeMismatch)) << text;
        }
        EXPECT_FALSE(IsNumericText(buffer.View())) << text;
    }
}

}  // namespace
}  // namespace automation
