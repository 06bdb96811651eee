// Helpers for tests of the fuzzy runtime: rule files written to temporary
// paths and opened through the C interface.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "ftrun32/ftrun32.h"

namespace ftrtest {

inline std::filesystem::path freshPath(const char* suffix = ".fcl") {
    static std::atomic<int> counter{0};
    const auto dir =
        std::filesystem::temp_directory_path() / ("ftrun32-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / ("rules" + std::to_string(counter++) + suffix);
}

inline std::filesystem::path writeFile(const std::string& text) {
    const auto path = freshPath();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct LoadResult {
    bool ok = false;
    int32_t handle = 0;
    int line = 0, column = 0;
    std::string expected, found, message;
};

// Loads text from a temporary file; the file is removed again at once.
inline LoadResult load(const std::string& text) {
    const auto path = writeFile(text);
    LoadResult r;
    r.ok = ftrOpen(0, path.c_str(), &r.handle) != 0;
    const FtrDiagnostic* d = ftrLastError();
    r.line = d->line;
    r.column = d->column;
    r.expected = d->expected;
    r.found = d->found;
    r.message = d->message;
    std::filesystem::remove(path);
    return r;
}

// An open rule base, closed when the test ends.
class RuleBase {
  public:
    explicit RuleBase(const std::string& text) {
        const LoadResult r = load(text);
        EXPECT_TRUE(r.ok) << r.message;
        handle_ = r.ok ? r.handle : 0;
    }
    ~RuleBase() {
        if (handle_) ftrClose(handle_);
    }
    RuleBase(const RuleBase&) = delete;
    RuleBase& operator=(const RuleBase&) = delete;

    int32_t handle() const { return handle_; }
    void set(int32_t index, double value) const {
        EXPECT_NE(ftrSetShellValue(handle_, index, value), 0) << "input " << index;
    }
    double get(int32_t index) const {
        double value = 0.0;
        int32_t flag = 0;
        EXPECT_NE(ftrGetShellValue(handle_, index, &value, &flag), 0) << "shell " << index;
        return value;
    }
    int32_t fired(int32_t index) const {
        double value = 0.0;
        int32_t flag = -1;
        ftrGetShellValue(handle_, index, &value, &flag);
        return flag;
    }

  private:
    int32_t handle_ = 0;
};

// Declarations of one input x, whose term `high` is x / 10 on [0, 10], and
// one output y: the opening that small rule files share.
inline const std::string kRampInput = R"(VAR_INPUT x : REAL; END_VAR
VAR_OUTPUT y : REAL; END_VAR
FUZZIFY x TERM high := (0, 0) (10, 1); END_FUZZIFY
)";

// Replaces every `{key}` in text by value.
inline std::string fill(std::string text, const std::string& key, const std::string& value) {
    const std::string mark = "{" + key + "}";
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

}  // namespace ftrtest
