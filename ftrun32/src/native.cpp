// Code generation for straight-line double programs: x86-64 with SSE2, the
// System V calling convention. Values live in the sixteen xmm registers;
// when they run out, the one used furthest ahead is stored to the stack
// (inputs and constants are read again from memory instead). Calls save
// every live value first, since all xmm registers are the callee's to use.
#include "native.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__x86_64__) && defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define FTR_NATIVE_X86_64 1
#endif

namespace ftr::native {

Value Program::node(Op op, Value a, Value b) {
    Node n{op};
    n.a = a;
    n.b = b;
    nodes_.push_back(n);
    return Value(nodes_.size() - 1);
}

std::uint32_t Program::data(double v) {
    const auto [it, added] =
        constants_.try_emplace(std::bit_cast<std::uint64_t>(v), std::uint32_t(data_.size()));
    if (added) data_.push_back(v);
    return it->second;
}

Value Program::input(std::uint32_t index) {
    const Value v = node(Op::Input);
    nodes_[v].imm = index;
    return v;
}

Value Program::constant(double c) {
    const std::uint32_t place = data(c);
    const Value v = node(Op::Constant);
    nodes_[v].imm = place;
    return v;
}

Value Program::add(Value a, Value b) {
    return node(Op::Add, a, b);
}
Value Program::sub(Value a, Value b) {
    return node(Op::Sub, a, b);
}
bool Program::isOne(Value v) const {
    const Node& n = nodes_[v];
    return n.op == Op::Constant &&
           std::bit_cast<std::uint64_t>(data_[n.imm]) == std::bit_cast<std::uint64_t>(1.0);
}

bool Program::finiteConstant(Value v) const {
    const Node& n = nodes_[v];
    return n.op == Op::Constant && std::isfinite(data_[n.imm]);
}

// x * 1 is x for every value an operation computes; an input may be a
// signalling NaN, which the product would quiet, so it is multiplied.
Value Program::mul(Value a, Value b) {
    if (isOne(b) && nodes_[a].op != Op::Input) return a;
    if (isOne(a) && nodes_[b].op != Op::Input) return b;
    return node(Op::Mul, a, b);
}
Value Program::div(Value a, Value b) {
    return node(Op::Div, a, b);
}
Value Program::min(Value a, Value b) {
    return node(Op::Min, a, b);
}
Value Program::max(Value a, Value b) {
    return node(Op::Max, a, b);
}
Value Program::sqrt(Value a) {
    return node(Op::Sqrt, a, a);
}
Value Program::less(Value a, Value b) {
    return node(Op::Less, a, b);
}
Value Program::lessEqual(Value a, Value b) {
    return node(Op::LessEqual, a, b);
}
Value Program::equal(Value a, Value b) {
    return node(Op::Equal, a, b);
}
Value Program::notEqual(Value a, Value b) {
    return node(Op::NotEqual, a, b);
}
Value Program::bitAnd(Value a, Value b) {
    return node(Op::And, a, b);
}
Value Program::bitAndNot(Value mask, Value a) {
    return node(Op::AndNot, mask, a);
}
Value Program::bitOr(Value a, Value b) {
    return node(Op::Or, a, b);
}
Value Program::bitXor(Value a, Value b) {
    return node(Op::Xor, a, b);
}

Value Program::call(double (*f)(double), Value a) {
    const Value v = node(Op::Call, a, a);
    nodes_[v].fn = reinterpret_cast<const void*>(f);
    return v;
}

Value Program::call(double (*f)(const void*, double), const void* context, Value a) {
    const Value v = node(Op::CallWith, a, a);
    nodes_[v].fn = reinterpret_cast<const void*>(f);
    nodes_[v].context = context;
    return v;
}

Value Program::call(double (*f)(double, double), Value a, Value b) {
    const Value v = node(Op::CallTwo, a, b);
    nodes_[v].fn = reinterpret_cast<const void*>(f);
    return v;
}

Value Program::pointList(Value x, std::uint32_t n, const double* xs, const double* x0,
                         const double* m, const double* slope) {
    // Four tables of nine, side by side and never shared, each backwards:
    // entry k at place + 8 - k, read with the negated count as index.
    const auto place = std::uint32_t(data_.size());
    for (const double* table : {xs, x0, m, slope})
        for (int k = 8; k >= 0; --k) data_.push_back(table[k]);
    const Value v = node(Op::PointList, x, x);
    nodes_[v].imm = place;
    nodes_[v].count = std::clamp<std::uint32_t>(n, 1, kMaxPoints);
    return v;
}

void Program::requireFinite(Value a) {
    node(Op::RequireFinite, a, a);
}

void Program::finish(Value result, Value fired) {
    node(Op::Finish, result, fired);
}

void Program::store(Value v, std::uint32_t slot) {
    const Value n = node(Op::Store, v, v);
    nodes_[n].imm = slot;
}

void Program::finishStored() {
    // No operands: the first value stands in for both, and is not read.
    const Value n = node(Op::Finish);
    nodes_[n].count = 1;
}

#if defined(FTR_NATIVE_X86_64)

namespace {

enum Gpr : int { rax = 0, rcx = 1, rdx = 2, rbx = 3, rsp = 4, rbp = 5, rsi = 6, rdi = 7, r12 = 12 };

// A memory operand: base + index * 8 + disp.
struct Mem {
    int base;
    int index;  // -1 for none
    std::int32_t disp;
};

class Assembler {
  public:
    std::vector<std::uint8_t> bytes;

    void byte(unsigned b) { bytes.push_back(std::uint8_t(b)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) byte((v >> (8 * i)) & 0xFF);
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) byte((v >> (8 * i)) & 0xFF);
    }
    void patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t((v >> (8 * i)) & 0xFF);
    }
    std::size_t here() const { return bytes.size(); }

    void rex(bool w, int reg, int index, int base) {
        const unsigned r = 0x40u | (w ? 8u : 0u) | unsigned((reg >> 3) & 1) << 2 |
                           unsigned(((index < 0 ? 0 : index) >> 3) & 1) << 1 |
                           unsigned((base >> 3) & 1);
        if (r != 0x40u || w) byte(r);
    }
    void modrmMem(int reg, const Mem& m) {
        const int base = m.base & 7;
        if (m.index < 0 && base != 4) {
            byte(0x80u | unsigned(reg & 7) << 3 | unsigned(base));
        } else {
            byte(0x80u | unsigned(reg & 7) << 3 | 4u);
            byte(m.index < 0 ? (4u << 3 | unsigned(base))
                             : (3u << 6 | unsigned(m.index & 7) << 3 | unsigned(base)));
        }
        u32(std::uint32_t(m.disp));
    }
    // An SSE operation xmm reg <- xmm rm.
    void sse(unsigned prefix, unsigned op, int reg, int rm, int imm = -1) {
        if (prefix) byte(prefix);
        rex(false, reg, -1, rm);
        byte(0x0F);
        byte(op);
        byte(0xC0u | unsigned(reg & 7) << 3 | unsigned(rm & 7));
        if (imm >= 0) byte(unsigned(imm));
    }
    void sse(unsigned prefix, unsigned op, int reg, const Mem& m, int imm = -1) {
        if (prefix) byte(prefix);
        rex(false, reg, m.index, m.base);
        byte(0x0F);
        byte(op);
        modrmMem(reg, m);
        if (imm >= 0) byte(unsigned(imm));
    }
    void movqToRax(int xmm) {  // movq rax, xmm
        byte(0x66);
        rex(true, xmm, -1, rax);
        byte(0x0F);
        byte(0x7E);
        byte(0xC0u | unsigned(xmm & 7) << 3 | unsigned(rax));
    }
    void loadRax(const Mem& m) {  // mov rax, [m]
        rex(true, rax, m.index, m.base);
        byte(0x8B);
        modrmMem(rax, m);
    }
    void movImm64(int gpr, std::uint64_t v) {  // mov gpr, imm64 (rax..rdi)
        byte(0x48);
        byte(0xB8u + unsigned(gpr));
        u64(v);
    }
    // A jump with a 32-bit displacement to be patched: its place.
    std::size_t jump(unsigned condition) {
        if (condition == 0) {
            byte(0xE9);
        } else {
            byte(0x0F);
            byte(condition);
        }
        u32(0);
        return here() - 4;
    }
    void land(std::size_t jumpAt, std::size_t target) {
        patch32(jumpAt, std::uint32_t(std::int32_t(target) - std::int32_t(jumpAt + 4)));
    }
};

constexpr unsigned kF2 = 0xF2, k66 = 0x66;
constexpr unsigned kJe = 0x84, kJae = 0x83, kJmp = 0;
constexpr int kRegisters = 16;
constexpr int kFree = -1, kTemporary = -2;
constexpr std::size_t kMaxNodes = std::size_t{1} << 16;
constexpr std::size_t kMaxSlots = 512;     // a frame of at most 4 KiB: no stack probes needed
constexpr std::size_t kRedZoneSlots = 16;  // the 128 bytes below rsp a leaf may use

}  // namespace

class Compiler {
  public:
    // A leaf (code that calls nothing) keeps its bases in the argument
    // registers and its slots below the stack pointer: no frame at all.
    Compiler(const Program& p, bool leaf)
        : p_(p),
          leaf_(leaf),
          inputs_(leaf ? rdi : rbx),
          result_(leaf ? rsi : r12),
          data_(leaf ? rdx : rbp) {}

    bool generate();
    std::vector<std::uint8_t>& bytes() { return a_.bytes; }
    std::size_t leaDisplacement() const { return leaAt_; }

  private:
    using Op = Program::Op;
    using Node = Program::Node;

    const Program& p_;
    Assembler a_;
    std::vector<int> loc_;                 // per value, its register or -1
    std::vector<int> slot_;                // per value, its stack slot or -1
    std::vector<std::uint32_t> useStart_;  // per value, its uses in usePos_
    std::vector<std::uint32_t> usePos_;
    std::vector<std::uint32_t> cursor_;  // per value, its next use in usePos_
    std::vector<int> freeSlots_;
    std::size_t slots_ = 0;
    int holder_[kRegisters];
    Value pinned_[2] = {0, 0};
    bool pinning_ = false;
    std::vector<std::size_t> fallBacks_;
    std::size_t leaAt_ = 0;
    const bool leaf_;
    const int inputs_, result_, data_;  // base registers

    bool rematerial(Value v) const {
        return p_.nodes_[v].op == Op::Input || p_.nodes_[v].op == Op::Constant;
    }
    Mem memory(Value v) const {
        const Node& n = p_.nodes_[v];
        if (n.op == Op::Input) return {inputs_, -1, std::int32_t(8 * n.imm)};
        if (n.op == Op::Constant) return {data_, -1, std::int32_t(8 * n.imm)};
        return {rsp, -1, leaf_ ? -8 * (slot_[v] + 1) : 8 * slot_[v]};
    }
    bool liveAfter(Value v) const { return cursor_[v] + 1 < useStart_[v + 1]; }
    std::uint32_t nextUse(Value v) const {
        return cursor_[v] < useStart_[v + 1] ? usePos_[cursor_[v]] : ~std::uint32_t{0};
    }
    bool pinned(Value v) const { return pinning_ && (v == pinned_[0] || v == pinned_[1]); }

    // Keeps a copy of v in memory, its register about to be reused.
    bool save(Value v, int reg) {
        if (rematerial(v) || slot_[v] >= 0) return true;
        if (freeSlots_.empty()) {
            if (slots_ == (leaf_ ? kRedZoneSlots : kMaxSlots)) return false;
            freeSlots_.push_back(int(slots_++));
        }
        slot_[v] = freeSlots_.back();
        freeSlots_.pop_back();
        a_.sse(kF2, 0x11, reg, memory(v));  // movsd [slot], reg
        return true;
    }
    // A register for a new value or temporary; -1 when a spill found no slot.
    int take() {
        for (int r = 0; r < kRegisters; ++r)
            if (holder_[r] == kFree) return r;
        int best = -1;
        std::uint32_t furthest = 0;
        for (int r = 0; r < kRegisters; ++r) {
            const int v = holder_[r];
            if (v < 0 || pinned(Value(v))) continue;
            const std::uint32_t use = nextUse(Value(v));
            if (best < 0 || use > furthest) {
                best = r;
                furthest = use;
            }
        }
        if (best < 0 || !save(Value(holder_[best]), best)) return -1;
        loc_[std::size_t(holder_[best])] = -1;
        holder_[best] = kFree;
        return best;
    }
    // v in a register of its own (loaded when it is in memory).
    int inRegister(Value v) {
        if (loc_[v] >= 0) return loc_[v];
        const int r = take();
        if (r < 0) return -1;
        a_.sse(kF2, 0x10, r, memory(v));  // movsd r, [v]
        holder_[r] = int(v);
        loc_[v] = r;
        return r;
    }
    void release(Value v) {
        if (liveAfter(v)) return;
        if (loc_[v] >= 0) holder_[loc_[v]] = kFree;
        loc_[v] = -1;
        if (slot_[v] >= 0) freeSlots_.push_back(slot_[v]);
        slot_[v] = -1;
    }
    // v's register taken over by the value computed from it, its last use.
    void forget(Value v) {
        loc_[v] = -1;
        if (slot_[v] >= 0) freeSlots_.push_back(slot_[v]);
        slot_[v] = -1;
    }
    void define(Value v, int reg) {
        holder_[reg] = int(v);
        loc_[v] = reg;
    }

    bool binary(Value self, const Node& n, unsigned prefix, unsigned op, bool memorySource,
                bool commutative, int imm = -1);
    bool unary(Value self, const Node& n, unsigned op);
    bool call(Value self, const Node& n);
    bool pointList(Value self, const Node& n);
    bool requireFinite(const Node& n);
    bool store(const Node& n);
    bool finish(const Node& n);
};

// self = a op b in x86's two-address form: a's register is taken over when
// a is not needed afterwards, else copied.
bool Compiler::binary(Value self, const Node& n, unsigned prefix, unsigned op, bool memorySource,
                      bool commutative, int imm) {
    Value a = n.a, b = n.b;
    const auto takeable = [&](Value v) { return loc_[v] >= 0 && !liveAfter(v); };
    if (commutative && !takeable(a) && takeable(b)) std::swap(a, b);
    int dst;
    const bool took = takeable(a);
    if (took) {
        dst = loc_[a];
    } else {
        dst = take();
        if (dst < 0) return false;
        if (loc_[a] >= 0)
            a_.sse(k66, 0x28, dst, loc_[a]);  // movapd
        else
            a_.sse(kF2, 0x10, dst, memory(a));  // movsd
    }
    holder_[dst] = kTemporary;
    if (took) forget(a);
    if (loc_[b] >= 0 || (took && a == b)) {
        a_.sse(prefix, op, dst, took && a == b ? dst : loc_[b], imm);
    } else if (memorySource) {
        a_.sse(prefix, op, dst, memory(b), imm);
    } else {
        const int rb = inRegister(b);
        if (rb < 0) return false;
        a_.sse(prefix, op, dst, rb, imm);
    }
    if (!took) release(a);
    if (b != a || !took) release(b);
    define(self, dst);
    return true;
}

bool Compiler::unary(Value self, const Node& n, unsigned op) {
    const Value a = n.a;
    const bool took = loc_[a] >= 0 && !liveAfter(a);
    const int dst = took ? loc_[a] : take();
    if (dst < 0) return false;
    if (took) {
        forget(a);
        a_.sse(kF2, op, dst, dst);
    } else if (loc_[a] >= 0) {
        a_.sse(kF2, op, dst, loc_[a]);
    } else {
        a_.sse(kF2, op, dst, memory(a));
    }
    holder_[dst] = kTemporary;
    if (!took) release(a);
    define(self, dst);
    return true;
}

bool Compiler::call(Value self, const Node& n) {
    const Value a = n.a, b = n.b;
    const bool two = n.op == Op::CallTwo;
    // Two arguments are both taken from memory, so that neither overwrites the other.
    for (int r = 0; r < kRegisters; ++r) {
        const int v = holder_[r];
        if (v < 0) continue;
        const bool needed = two || (Value(v) != a || liveAfter(a));
        if (needed && !save(Value(v), r)) return false;
    }
    if (two) {
        a_.sse(kF2, 0x10, 0, memory(a));  // movsd xmm0, [a]
        a_.sse(kF2, 0x10, 1, memory(b));  // movsd xmm1, [b]
    } else if (loc_[a] > 0) {
        a_.sse(k66, 0x28, 0, loc_[a]);  // movapd xmm0, a
    } else if (loc_[a] < 0) {
        a_.sse(kF2, 0x10, 0, memory(a));  // movsd xmm0, [a]
    }
    for (int r = 0; r < kRegisters; ++r) {
        if (holder_[r] >= 0) loc_[std::size_t(holder_[r])] = -1;
        holder_[r] = kFree;
    }
    if (n.op == Op::CallWith) a_.movImm64(rdi, reinterpret_cast<std::uintptr_t>(n.context));
    a_.movImm64(rax, reinterpret_cast<std::uintptr_t>(n.fn));
    a_.byte(0xFF);  // call rax
    a_.byte(0xD0);
    release(a);
    if (b != a) release(b);
    define(self, 0);
    return true;
}

bool Compiler::pointList(Value self, const Node& n) {
    const Value x = n.a;
    // Entry -index of a table: 8 - k places after its start.
    const auto table = [&](std::uint32_t which, int index) {
        return Mem{data_, index, std::int32_t(8 * (n.imm + 9 * which + 8))};
    };
    const int t = take();  // x in both halves, then the result
    if (t < 0) return false;
    holder_[t] = kTemporary;
    if (loc_[x] >= 0)
        a_.sse(k66, 0x28, t, loc_[x]);
    else
        a_.sse(kF2, 0x10, t, memory(x));
    a_.sse(k66, 0x14, t, t);  // unpcklpd t, t
    const int u = take();     // the count of abscissas below x, negated, in both halves
    if (u < 0) return false;
    holder_[u] = kTemporary;
    const int w = take();
    if (w < 0) return false;
    holder_[w] = kTemporary;
    const std::uint32_t pairs = (n.count + 1) / 2;
    for (std::uint32_t k = 0; k < pairs; ++k) {
        const int into = k == 0 ? u : w;
        Mem xs = table(0, -1);
        xs.disp -= std::int32_t(8 * (2 * k + 1));  // entries 2k + 1 and 2k, in either order
        a_.sse(k66, 0x10, into, xs);               // movupd: two abscissas
        a_.sse(k66, 0xC2, into, t, 1);             // cmpltpd: all ones where below x
        if (k > 0) a_.sse(k66, 0xD4, u, w);        // paddq
    }
    a_.sse(k66, 0x70, w, u, 0x4E);  // pshufd: halves swapped
    a_.sse(k66, 0xD4, u, w);        // paddq
    a_.movqToRax(u);
    a_.sse(k66, 0x2E, t, table(0, rax));  // ucomisd x, xs[i]: an exact abscissa falls back
    fallBacks_.push_back(a_.jump(kJe));
    a_.sse(kF2, 0x5C, t, table(1, rax));  // subsd x0[i]
    a_.sse(kF2, 0x59, t, table(3, rax));  // mulsd slope[i]
    a_.sse(kF2, 0x58, t, table(2, rax));  // addsd m[i]
    holder_[u] = kFree;
    holder_[w] = kFree;
    release(x);
    define(self, t);
    return true;
}

bool Compiler::requireFinite(const Node& n) {
    const Value v = n.a;
    if (loc_[v] >= 0)
        a_.movqToRax(loc_[v]);
    else
        a_.loadRax(memory(v));
    a_.byte(0x48);  // add rax, rax: the sign shifted out
    a_.byte(0x01);
    a_.byte(0xC0);
    a_.movImm64(rcx, 0xFFE0000000000000u);  // the exponent of infinity and NaN, shifted
    a_.byte(0x48);                          // cmp rax, rcx
    a_.byte(0x39);
    a_.byte(0xC8);
    fallBacks_.push_back(a_.jump(kJae));
    release(v);
    return true;
}

bool Compiler::store(const Node& n) {
    const int r = inRegister(n.a);
    if (r < 0) return false;
    a_.sse(kF2, 0x11, r, Mem{result_, -1, std::int32_t(8 * n.imm)});  // movsd [result + slot], r
    release(n.a);
    return true;
}

bool Compiler::finish(const Node& n) {
    if (n.count == 1) {
        a_.byte(0xB8);  // mov eax, Fired
        a_.u32(Code::Fired);
        return true;
    }
    pinned_[1] = n.b;
    const int r = inRegister(n.a);
    if (r < 0) return false;
    a_.sse(kF2, 0x11, r, Mem{result_, -1, 0});  // movsd [result], r
    const int f = inRegister(n.b);
    if (f < 0) return false;
    a_.movqToRax(f);
    a_.byte(0x83);  // and eax, 1
    a_.byte(0xE0);
    a_.byte(0x01);
    return true;
}

bool Compiler::generate() {
    const std::size_t count = p_.nodes_.size();
    if (count == 0 || count > kMaxNodes || p_.nodes_.back().op != Op::Finish) return false;
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (p_.nodes_[i].op == Op::Finish) return false;

    // Uses of each value, in program order (once per node).
    std::vector<std::uint32_t> uses(count + 1, 0);
    const auto operands = [&](const Node& n, auto&& f) {
        if (n.op == Op::Input || n.op == Op::Constant) return;
        if (n.op == Op::Finish && n.count == 1) return;
        f(n.a);
        if (n.b != n.a) f(n.b);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Node& n = p_.nodes_[i];
        bool bad = false;
        operands(n, [&](Value v) { bad = bad || v >= i; });
        if (bad) return false;  // operands come first
        operands(n, [&](Value v) { ++uses[v + 1]; });
    }
    for (std::size_t v = 0; v < count; ++v) uses[v + 1] += uses[v];
    useStart_ = uses;
    usePos_.assign(uses[count], 0);
    cursor_.assign(useStart_.begin(), useStart_.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
        operands(p_.nodes_[i], [&](Value v) { usePos_[cursor_[v]++] = std::uint32_t(i); });
    cursor_.assign(useStart_.begin(), useStart_.end() - 1);
    loc_.assign(count, -1);
    slot_.assign(count, -1);
    std::fill(std::begin(holder_), std::end(holder_), kFree);

    // Prologue: a leaf only finds its data (lea rdx, [rip + data]); other
    // code keeps the inputs in rbx, the result's place in r12 and the data
    // in rbp, which calls preserve.
    std::size_t frameAt = 0;
    if (leaf_) {
        a_.byte(0x48);
        a_.byte(0x8D);
        a_.byte(0x15);
        leaAt_ = a_.here();
        a_.u32(0);
    } else {
        a_.byte(0x53);  // push rbx
        a_.byte(0x55);  // push rbp
        a_.byte(0x41);  // push r12
        a_.byte(0x54);
        a_.byte(0x48);  // mov rbx, rdi
        a_.byte(0x89);
        a_.byte(0xFB);
        a_.byte(0x49);  // mov r12, rsi
        a_.byte(0x89);
        a_.byte(0xF4);
        a_.byte(0x48);  // lea rbp, [rip + data]
        a_.byte(0x8D);
        a_.byte(0x2D);
        leaAt_ = a_.here();
        a_.u32(0);
        a_.byte(0x48);  // sub rsp, frame
        a_.byte(0x81);
        a_.byte(0xEC);
        frameAt = a_.here();
        a_.u32(0);
    }

    for (std::size_t i = 0; i < count; ++i) {
        const Node& n = p_.nodes_[i];
        const auto self = Value(i);
        pinned_[0] = n.a;
        pinned_[1] = n.b;
        pinning_ = n.op != Op::Input && n.op != Op::Constant;
        bool ok = true;
        switch (n.op) {
            case Op::Input:
            case Op::Constant:
                break;  // read from memory where used
            case Op::Add:
                ok = binary(self, n, kF2, 0x58, true, true);
                break;
            case Op::Sub:
                ok = binary(self, n, kF2, 0x5C, true, false);
                break;
            case Op::Mul:
                ok = binary(self, n, kF2, 0x59, true, true);
                break;
            case Op::Div:
                ok = binary(self, n, kF2, 0x5E, true, false);
                break;
            case Op::Min:
                ok = binary(self, n, kF2, 0x5D, true, false);
                break;
            case Op::Max:
                ok = binary(self, n, kF2, 0x5F, true, false);
                break;
            case Op::Sqrt:
                ok = unary(self, n, 0x51);
                break;
            case Op::Less:
                ok = binary(self, n, kF2, 0xC2, true, false, 1);
                break;
            case Op::LessEqual:
                ok = binary(self, n, kF2, 0xC2, true, false, 2);
                break;
            case Op::Equal:
                ok = binary(self, n, kF2, 0xC2, true, true, 0);
                break;
            case Op::NotEqual:
                ok = binary(self, n, kF2, 0xC2, true, true, 4);
                break;
            case Op::And:
                ok = binary(self, n, k66, 0x54, false, true);
                break;
            case Op::AndNot:
                ok = binary(self, n, k66, 0x55, false, false);
                break;
            case Op::Or:
                ok = binary(self, n, k66, 0x56, false, true);
                break;
            case Op::Xor:
                ok = binary(self, n, k66, 0x57, false, true);
                break;
            case Op::Call:
            case Op::CallWith:
            case Op::CallTwo:
                ok = call(self, n);
                break;
            case Op::PointList:
                ok = pointList(self, n);
                break;
            case Op::RequireFinite:
                ok = requireFinite(n);
                break;
            case Op::Store:
                ok = store(n);
                break;
            case Op::Finish:
                ok = finish(n);
                break;
        }
        if (!ok) return false;
        operands(n, [&](Value v) { ++cursor_[v]; });
        // A value nothing reads gives its register back at once.
        if (loc_[self] >= 0 && useStart_[self] == useStart_[self + 1]) {
            holder_[loc_[self]] = kFree;
            loc_[self] = -1;
        }
    }

    // Epilogue, then the fall-back exit.
    const std::size_t epilogue = a_.here();
    if (!leaf_) {
        const std::size_t frame = (slots_ * 8 + 15) / 16 * 16;
        a_.patch32(frameAt, std::uint32_t(frame));
        a_.byte(0x48);  // add rsp, frame
        a_.byte(0x81);
        a_.byte(0xC4);
        a_.u32(std::uint32_t(frame));
        a_.byte(0x41);  // pop r12
        a_.byte(0x5C);
        a_.byte(0x5D);  // pop rbp
        a_.byte(0x5B);  // pop rbx
    }
    a_.byte(0xC3);  // ret
    const std::size_t fallBack = a_.here();
    a_.byte(0xB8);  // mov eax, FallBack
    a_.u32(Code::FallBack);
    a_.land(a_.jump(kJmp), epilogue);
    for (const std::size_t j : fallBacks_) a_.land(j, fallBack);
    return true;
}

std::unique_ptr<Code> Code::compile(const Program& p) {
    // A leaf where nothing is called and the values fit the red zone.
    const bool calls = std::any_of(p.nodes_.begin(), p.nodes_.end(), [](const Program::Node& n) {
        return n.op == Program::Op::Call || n.op == Program::Op::CallWith ||
               n.op == Program::Op::CallTwo;
    });
    std::optional<Compiler> c;
    if (!calls) {
        c.emplace(p, true);
        if (!c->generate()) c.reset();
    }
    if (!c) {
        c.emplace(p, false);
        if (!c->generate()) return nullptr;
    }
    std::vector<std::uint8_t>& bytes = c->bytes();
    const std::size_t dataAt = (bytes.size() + 15) / 16 * 16;
    const std::size_t used = dataAt + p.data_.size() * sizeof(double);
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return nullptr;
    const std::size_t size = (used + std::size_t(page) - 1) / std::size_t(page) * std::size_t(page);
    // lea base, [rip + d]: d counts from the end of the instruction.
    const std::size_t lea = c->leaDisplacement();
    const auto d = std::uint32_t(std::int32_t(dataAt) - std::int32_t(lea + 4));
    for (int i = 0; i < 4; ++i) bytes[lea + i] = std::uint8_t((d >> (8 * i)) & 0xFF);

    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    auto* base = static_cast<std::uint8_t*>(memory);
    std::memcpy(base, bytes.data(), bytes.size());
    if (!p.data_.empty())
        std::memcpy(base + dataAt, p.data_.data(), p.data_.size() * sizeof(double));
    // Writable, then executable: never both.
    if (mprotect(memory, size, PROT_READ | PROT_EXEC) != 0) {
        munmap(memory, size);
        return nullptr;
    }
    Entry entry;
    static_assert(sizeof entry == sizeof memory);
    std::memcpy(&entry, &memory, sizeof entry);
    return std::unique_ptr<Code>(new Code(memory, size, entry));
}

Code::~Code() {
    munmap(memory_, size_);
}

#else  // no code generator for this machine

class Compiler {};

std::unique_ptr<Code> Code::compile(const Program&) {
    return nullptr;
}

Code::~Code() = default;

#endif

}  // namespace ftr::native
