#pragma once
// Shared helpers of the controller's tests: a scratch folder, file contents, and a fixture
// that binds the scripted stand-in runtime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "automation/convert.h"
#include "ftrun32.h"
#include "standin_runtime.h"

namespace moorix_test {

// A folder of its own for each test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "moorix-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines each ended by CR LF.
inline std::string CrLf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Regional settings with the given decimal separator for the guard's lifetime.
class DecimalSeparator {
  public:
    explicit DecimalSeparator(char decimal) : saved_(automation::GetRegionalSettings()) {
        automation::SetRegionalSettings({decimal, decimal == ',' ? '.' : ','});
    }
    ~DecimalSeparator() { automation::SetRegionalSettings(saved_); }
    DecimalSeparator(const DecimalSeparator&) = delete;
    DecimalSeparator& operator=(const DecimalSeparator&) = delete;

  private:
    automation::RegionalSettings saved_;
};

// Binds the scripted runtime for the test and restores the normal search afterwards.
class StandinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        moorix::ftrun32::UseLibraryFile(MOORIX_STANDIN_RUNTIME);
        standin::Reset();
    }
    void TearDown() override { moorix::ftrun32::UseLibraryFile(""); }

    ScratchDir dir_;
};

}  // namespace moorix_test
