// The exported C interface: handle table, shell values and load diagnostics.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "ftrun32/ftrun32.h"
#include "rule_readers.h"
#include "runtime.h"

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
        if (line > 0) {  // appended piece by piece: g++ 12 -O3 warns on "..." + string
            message += ':';
            message += std::to_string(line);
            message += ':';
            message += std::to_string(column);
        }
        message += ": expected " + expected + ", found " + found;
        view = {file.c_str(), line, column, expected.c_str(), found.c_str(), message.c_str()};
    }
};

thread_local LastError tLastError;

// Open rule bases live in a fixed table of slots. A handle names its slot in
// the low bits and the slot's use count above them, so a closed handle stays
// unknown when its slot is taken again; a slot whose count is used up is never
// taken again, so no handle repeats within the process. Lookups take no lock:
// a slot changes only on load and close, and a handle serves one thread at a
// time.
constexpr int kSlotBits = 12;
constexpr int32_t kSlots = 1 << kSlotBits;
#ifdef FTRUN32_SLOT_USES  // a test build's small bound
constexpr int32_t kMaxUses = FTRUN32_SLOT_USES;
#else
constexpr int32_t kMaxUses = INT32_MAX >> kSlotBits;  // handles stay positive
#endif
static_assert(kMaxUses >= 1 && kMaxUses <= (INT32_MAX >> kSlotBits));

struct Slot {
    std::atomic<int32_t> handle{0};
    std::atomic<ftr::Runtime*> runtime{nullptr};
    int32_t uses = 0;  // guarded by gMutex
};

std::mutex gMutex;  // serialises loads and closes
Slot gSlots[kSlots];

ftr::Runtime* lookup(int32_t handle) {
    if (handle <= 0) return nullptr;
    Slot& slot = gSlots[handle & (kSlots - 1)];
    if (slot.handle.load(std::memory_order_acquire) != handle) return nullptr;
    return slot.runtime.load(std::memory_order_acquire);
}

enum class Install { Done, Busy, UsedUp };

// Takes a free slot for rt: Busy when every slot is open, UsedUp when the
// slots not open have given all their handles.
Install install(std::unique_ptr<ftr::Runtime>& rt, int32_t& handle) {
    const std::lock_guard lock(gMutex);
    bool retired = false;
    for (int32_t i = 0; i < kSlots; ++i) {
        Slot& slot = gSlots[i];
        if (slot.runtime.load(std::memory_order_relaxed)) continue;
        if (slot.uses == kMaxUses) {
            retired = true;
            continue;
        }
        handle = (++slot.uses << kSlotBits) | i;
        slot.runtime.store(rt.release(), std::memory_order_release);
        slot.handle.store(handle, std::memory_order_release);
        return Install::Done;
    }
    return retired ? Install::UsedUp : Install::Busy;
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
        ftr::ParseOutcome parsed = ftr::ParseRules(text);
        if (!parsed.ok) {
            tLastError.set(parsed.error.line, parsed.error.column, parsed.error.expected,
                           parsed.error.found);
            return 0;
        }
        auto rt = std::make_unique<ftr::Runtime>(std::move(parsed.model));
        int32_t h = 0;
        const Install outcome = install(rt, h);
        if (outcome == Install::Busy) {
            tLastError.set(0, 0, "at most " + std::to_string(kSlots) + " open rule bases",
                           "all in use");
            return 0;
        }
        if (outcome == Install::UsedUp) {
            tLastError.set(0, 0, "a handle not given before", "every handle used");
            return 0;
        }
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
    ftr::Runtime* const rt = lookup(handle);
    return rt && index >= 0 && rt->set(std::size_t(index), value) ? 1 : 0;
}

int32_t ftrGetShellValue(int32_t handle, int32_t index, double* value, int32_t* flag) {
    ftr::Runtime* const rt = lookup(handle);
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
    if (handle <= 0) return 0;
    std::unique_ptr<ftr::Runtime> released;
    {
        const std::lock_guard lock(gMutex);
        Slot& slot = gSlots[handle & (kSlots - 1)];
        if (slot.handle.load(std::memory_order_relaxed) != handle) return 0;
        slot.handle.store(0, std::memory_order_release);
        released.reset(slot.runtime.exchange(nullptr, std::memory_order_acq_rel));
    }
    return 1;
}

const FtrDiagnostic* ftrLastError(void) {
    return &tLastError.view;
}

int32_t ftrShellCount(int32_t handle, int32_t* inputs, int32_t* outputs) {
    ftr::Runtime* const rt = lookup(handle);
    if (!rt) return 0;
    if (inputs) *inputs = int32_t(rt->inputCount());
    if (outputs) *outputs = int32_t(rt->outputCount());
    return 1;
}

int32_t ftrCompiledOutputs(int32_t handle, int32_t* outputs) {
    ftr::Runtime* const rt = lookup(handle);
    if (!rt) return 0;
    if (outputs) *outputs = int32_t(rt->compiledOutputs());
    return 1;
}

const char* ftrShellName(int32_t handle, int32_t index) {
    ftr::Runtime* const rt = lookup(handle);
    if (!rt || index < 0 || std::size_t(index) >= rt->inputCount() + rt->outputCount())
        return nullptr;
    return rt->name(std::size_t(index)).c_str();
}

}  // extern "C"
