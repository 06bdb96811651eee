// The exported C interface: handle table, shell values and load diagnostics.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "fcl_parser.h"
#include "ftrun32/ftrun32.h"
#include "inference.h"

namespace {

struct LastError {
    std::string file, expected, found, message;
    FtrDiagnostic view{"", 0, 0, "", "", ""};

    void reset(const char* path) {
        file = path ? path : "";
        expected.clear();
        found.clear();
        message.clear();
        view = {file.c_str(), 0, 0, "", "", ""};
    }

    void set(int line, int column, std::string what, std::string got) {
        expected = std::move(what);
        found = std::move(got);
        message = file;
        if (line > 0) message += ":" + std::to_string(line) + ":" + std::to_string(column);
        message += ": expected " + expected + ", found " + found;
        view = {file.c_str(), line, column, expected.c_str(), found.c_str(), message.c_str()};
    }
};

thread_local LastError tLastError;

// Handles are never reused while the process runs, so a stale handle stays unknown.
std::mutex gMutex;
std::unordered_map<int32_t, std::shared_ptr<ftr::Runtime>> gHandles;
int32_t gNextHandle = 1;

std::shared_ptr<ftr::Runtime> lookup(int32_t handle) {
    if (handle == 0) return nullptr;
    const std::lock_guard lock(gMutex);
    const auto it = gHandles.find(handle);
    return it == gHandles.end() ? nullptr : it->second;
}

// Reads at most the parser's limit; false with the error set otherwise.
bool readFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        tLastError.set(0, 0, "a readable rule file", std::strerror(errno));
        return false;
    }
    constexpr std::size_t kChunk = 1 << 16;
    char buf[kChunk];
    while (in) {
        in.read(buf, kChunk);
        text.append(buf, std::size_t(in.gcount()));
        if (text.size() > ftr::kMaxFileBytes) {
            tLastError.set(0, 0, "a rule file of at most 16 MiB", "a larger file");
            return false;
        }
    }
    if (in.bad() || (in.fail() && !in.eof())) {
        tLastError.set(0, 0, "a readable rule file", std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

int32_t ftrOpen(int32_t /*reserved*/, const char* path, int32_t* handle) {
    tLastError.reset(path);
    try {
        if (!path) {
            tLastError.set(0, 0, "a rule file path", "a null pointer");
            return 0;
        }
        if (!handle) {
            tLastError.set(0, 0, "a place for the handle", "a null pointer");
            return 0;
        }
        std::string text;
        if (!readFile(path, text)) return 0;
        ftr::ParseOutcome parsed = ftr::parseFcl(text);
        if (!parsed.ok) {
            tLastError.set(parsed.error.line, parsed.error.column, parsed.error.expected,
                           parsed.error.found);
            return 0;
        }
        auto runtime = std::make_shared<ftr::Runtime>(std::move(parsed.model));
        const std::lock_guard lock(gMutex);
        while (gNextHandle <= 0 || gHandles.count(gNextHandle)) {
            gNextHandle = gNextHandle <= 0 ? 1 : gNextHandle + 1;
        }
        const int32_t h = gNextHandle;
        gNextHandle = h == INT32_MAX ? 1 : h + 1;
        gHandles.emplace(h, std::move(runtime));
        *handle = h;
        return 1;
    } catch (const std::bad_alloc&) {
        tLastError.set(0, 0, "memory for the rule base", "none left");
    } catch (...) {
        tLastError.set(0, 0, "a rule base that loads", "an internal failure");
    }
    return 0;
}

int32_t ftrSetShellValue(int32_t handle, int32_t index, double value) {
    const auto rt = lookup(handle);
    return rt && index >= 0 && rt->set(std::size_t(index), value) ? 1 : 0;
}

int32_t ftrGetShellValue(int32_t handle, int32_t index, double* value, int32_t* flag) {
    const auto rt = lookup(handle);
    if (!rt || index < 0) return 0;
    try {
        double v = 0.0;
        bool fired = false;
        if (!rt->get(std::size_t(index), v, fired)) return 0;
        if (value) *value = v;
        if (flag) *flag = fired ? 1 : 0;
        return 1;
    } catch (...) {
        return 0;  // scratch growth failed; nothing written
    }
}

int32_t ftrClose(int32_t handle) {
    std::shared_ptr<ftr::Runtime> released;  // freed outside the lock
    const std::lock_guard lock(gMutex);
    const auto it = gHandles.find(handle);
    if (it == gHandles.end()) return 0;
    released = std::move(it->second);
    gHandles.erase(it);
    return 1;
}

const FtrDiagnostic* ftrLastError(void) {
    return &tLastError.view;
}

int32_t ftrShellCount(int32_t handle, int32_t* inputs, int32_t* outputs) {
    const auto rt = lookup(handle);
    if (!rt) return 0;
    if (inputs) *inputs = int32_t(rt->inputCount());
    if (outputs) *outputs = int32_t(rt->outputCount());
    return 1;
}

const char* ftrShellName(int32_t handle, int32_t index) {
    const auto rt = lookup(handle);
    if (!rt || index < 0 || std::size_t(index) >= rt->inputCount() + rt->outputCount())
        return nullptr;
    return rt->name(std::size_t(index)).c_str();
}

}  // extern "C"
