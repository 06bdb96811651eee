#include "automation/collection.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define AUTOMATION_WIDE_FOLD 1
#include <immintrin.h>
#endif

#include "fold.h"

namespace automation {

namespace {

using detail::FoldWord;
using detail::LoadWord;
using detail::StoreWord;

__extension__ typedef unsigned __int128 Wide;

constexpr uint64_t kSeed0 = 0xA0761D6478BD642FULL;
constexpr uint64_t kSeed1 = 0xE7037ED1A0B428DBULL;
constexpr uint64_t kSeed2 = 0x8EBC6AF09C88C6E3ULL;
constexpr std::size_t kMostBytes = std::numeric_limits<uint32_t>::max();

// Two words mixed into one: the halves of their 128-bit product.
uint64_t Mum(uint64_t a, uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

#if defined(__SSE2__)
// Sixteen characters with their capitals folded to lower case.
inline __m128i Fold16(__m128i chars) {
    const __m128i capitals = _mm_and_si128(_mm_cmpgt_epi8(chars, _mm_set1_epi8('A' - 1)),
                                           _mm_cmplt_epi8(chars, _mm_set1_epi8('Z' + 1)));
    return _mm_or_si128(chars, _mm_and_si128(capitals, _mm_set1_epi8(0x20)));
}
#endif

// 32 bits of the hash of a key as folded, read from the key as given, so folded and unfolded
// keys agree. Sixteen characters a step; a key of sixteen or more ends with the sixteen
// characters up to its end, overlapping the step before. Such a key's steps go to two chains
// in turn, so that their multiplications overlap. With kStore the folded key is written to
// into.
template <bool kStore>
uint32_t FoldedTag(std::string_view key, char* into);

#if defined(AUTOMATION_WIDE_FOLD)
// Whether the machine folds a key of up to 64 characters in one step.
bool HasWideFold() {
    static const bool has = __builtin_cpu_supports("avx512bw");
    return has;
}

// 64 characters with their capitals folded to lower case.
__attribute__((target("avx512bw"), always_inline)) inline __m512i Fold64(__m512i chars) {
    const __mmask64 capitals =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(chars, _mm512_set1_epi8('A')), _mm512_set1_epi8(26));
    return _mm512_mask_add_epi8(chars, capitals, chars, _mm512_set1_epi8(0x20));
}

// FoldedTag of a key of 16 to 128 characters, folded (and written) 64 characters a masked
// step: the same steps of the same hash, their words taken from the folded characters in hand.
template <bool kStore>
__attribute__((target("avx512bw"), always_inline)) inline uint32_t FoldedTagWide(const char* p,
                                                                                 std::size_t size,
                                                                                 char* into) {
    const std::size_t low_size = std::min<std::size_t>(size, 64);
    const __mmask64 low_live = ~uint64_t{0} >> (64 - low_size);
    const __m512i low = Fold64(_mm512_maskz_loadu_epi8(low_live, p));
    if constexpr (kStore) _mm512_mask_storeu_epi8(into, low_live, low);
    uint64_t h = kSeed0 ^ size;
    uint64_t other = kSeed1 ^ size;
    const auto step = [](__m128i sixteen, uint64_t& chain, uint64_t seed) {
        const auto a = static_cast<uint64_t>(_mm_cvtsi128_si64(sixteen));
        const auto b =
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sixteen, sixteen)));
        chain = Mum(a ^ seed, b ^ chain);
    };
    const __m128i last = Fold16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16)));
    // Lanes taken by masked extracts that zero nothing: the plain ones warn of undefined parts.
#define AUTOMATION_LANE(v, k) _mm512_maskz_extracti32x4_epi32(0xF, v, k)
    if (size > 64) {
        const __mmask64 high_live = ~uint64_t{0} >> (128 - size);
        const __m512i high = Fold64(_mm512_maskz_loadu_epi8(high_live, p + 64));
        if constexpr (kStore) _mm512_mask_storeu_epi8(into + 64, high_live, high);
        step(AUTOMATION_LANE(low, 0), h, kSeed1);
        step(AUTOMATION_LANE(low, 1), other, kSeed2);
        step(AUTOMATION_LANE(low, 2), h, kSeed1);
        step(AUTOMATION_LANE(low, 3), other, kSeed2);
        if (size > 96) {
            step(AUTOMATION_LANE(high, 0), h, kSeed1);
            step(AUTOMATION_LANE(high, 1), other, kSeed2);
            if (size > 112) {
                step(AUTOMATION_LANE(high, 2), h, kSeed1);
                step(last, other, kSeed2);
            } else {
                step(last, h, kSeed1);
            }
        } else if (size > 80) {
            step(AUTOMATION_LANE(high, 0), h, kSeed1);
            step(last, other, kSeed2);
        } else {
            step(last, h, kSeed1);
        }
    } else if (size > 32) {
        step(AUTOMATION_LANE(low, 0), h, kSeed1);
        step(AUTOMATION_LANE(low, 1), other, kSeed2);
        if (size > 48) {
            step(AUTOMATION_LANE(low, 2), h, kSeed1);
            step(last, other, kSeed2);
        } else {
            step(last, h, kSeed1);
        }
    } else if (size > 16) {
        step(AUTOMATION_LANE(low, 0), h, kSeed1);
        step(last, other, kSeed2);
    } else {
        step(last, h, kSeed1);
    }
#undef AUTOMATION_LANE
    h = Mum(h ^ kSeed2, other ^ kSeed0);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// FoldedTagWide as a call of its own, for callers built without AVX-512BW.
template <bool kStore>
__attribute__((target("avx512bw"), noinline)) uint32_t FoldedTagWideCall(const char* p,
                                                                         std::size_t size,
                                                                         char* into) {
    return FoldedTagWide<kStore>(p, size, into);
}
#endif

template <bool kStore>
inline uint32_t FoldedTag(std::string_view key, char* into) {
    const char* p = key.data();
    const std::size_t size = key.size();
#if defined(AUTOMATION_WIDE_FOLD)
    if (size >= 16 && size <= 128 && HasWideFold()) return FoldedTagWideCall<kStore>(p, size, into);
#endif
    uint64_t h = kSeed0 ^ size;
#if defined(__SSE2__)
    if (size >= 16) {
        uint64_t other = kSeed1 ^ size;
        const auto step = [&](std::size_t i, uint64_t& chain, uint64_t seed) {
            const __m128i folded = Fold16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
            if constexpr (kStore) _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i), folded);
            const auto a = static_cast<uint64_t>(_mm_cvtsi128_si64(folded));
            const auto b =
                static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(folded, folded)));
            chain = Mum(a ^ seed, b ^ chain);
        };
        std::size_t i = 0;
        for (; i + 32 < size; i += 32) {
            step(i, h, kSeed1);
            step(i + 16, other, kSeed2);
        }
        if (i + 16 < size) {
            step(i, h, kSeed1);
            step(size - 16, other, kSeed2);
        } else {
            step(size - 16, h, kSeed1);
        }
        h = Mum(h ^ kSeed2, other ^ kSeed0);
        return static_cast<uint32_t>(h ^ (h >> 32));
    }
#endif
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const uint64_t a = FoldWord(LoadWord(p + i, 8));
        const uint64_t b = FoldWord(LoadWord(p + i + 8, 8));
        if constexpr (kStore) {
            StoreWord(into + i, a, 8);
            StoreWord(into + i + 8, b, 8);
        }
        h = Mum(a ^ kSeed1, b ^ h);
    }
    if (i < size) {
        const std::size_t rest = size - i;
        const uint64_t a = FoldWord(LoadWord(p + i, rest));
        const uint64_t b = rest > 8 ? FoldWord(LoadWord(p + i + 8, rest - 8)) : 0;
        if constexpr (kStore) {
            StoreWord(into + i, a, std::min<std::size_t>(rest, 8));
            if (rest > 8) StoreWord(into + i + 8, b, rest - 8);
        }
        h = Mum(a ^ kSeed1, b ^ h);
    }
    h = Mum(h ^ kSeed2, size ^ kSeed0);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t FoldedTag(std::string_view key) {
    return FoldedTag<false>(key, nullptr);
}

// Whether a folded key equals a key as given, without regard to letter case.
bool EqualsFolded(std::string_view folded, std::string_view key) {
    const std::size_t size = key.size();
    if (folded.size() != size) return false;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (LoadWord(folded.data() + i, 8) != FoldWord(LoadWord(key.data() + i, 8))) return false;
    }
    return i == size ||
           LoadWord(folded.data() + i, size - i) == FoldWord(LoadWord(key.data() + i, size - i));
}

// Copies a text, one of at most sixteen characters without a library call.
inline void CopyShort(char* to, std::string_view text) {
    const char* from = text.data();
    const std::size_t n = text.size();
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n != 0) {
        std::memcpy(to, from, n);
    }
}

// Writes each text of a batch and its folded key after it, one item after the other from to;
// takes each key's tag and fetches its index entry (entries of entry_size bytes from index).
inline void FoldBatch(std::span<const Collection::KeyedText> batch, char* to, uint32_t* tags,
                      const char* index, std::size_t entry_size, std::size_t mask) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Collection::KeyedText& item = batch[i];
        CopyShort(to, item.text);
        tags[i] = FoldedTag<true>(item.key, to + item.text.size());
        __builtin_prefetch(index + entry_size * (tags[i] & mask));
        to += item.text.size() + item.key.size();
    }
}

#if defined(AUTOMATION_WIDE_FOLD)
// FoldBatch with the keys of 16 to 128 characters folded 64 characters a step, inline.
__attribute__((target("avx512bw"))) void FoldBatchWide(std::span<const Collection::KeyedText> batch,
                                                       char* to, uint32_t* tags, const char* index,
                                                       std::size_t entry_size, std::size_t mask) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Collection::KeyedText& item = batch[i];
        CopyShort(to, item.text);
        const std::size_t size = item.key.size();
        char* const key_at = to + item.text.size();
        tags[i] = size >= 16 && size <= 128 ? FoldedTagWide<true>(item.key.data(), size, key_at)
                                            : FoldedTag<true>(item.key, key_at);
        __builtin_prefetch(index + entry_size * (tags[i] & mask));
        to += item.text.size() + size;
    }
}
#endif

// Room for one more element without giving up the doubling growth (reserve(size + 1) would).
template <class V>
void RoomForOne(V& v) {
    if (v.size() == v.capacity()) v.reserve(v.capacity() < 8 ? 8 : 2 * v.capacity());
}

template <class T>
std::string_view RawBytes(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

template <class T>
T FromBytes(std::string_view bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
    return value;
}

}  // namespace

Collection::Collection() = default;
Collection::~Collection() = default;

const Collection::Slot& Collection::SlotAt(std::size_t position) const {
    static_assert(sizeof(Slot) == 16);
    if (position < 1 || position > slots_.size()) throw Error(ErrorCode::SubscriptOutOfRange);
    return slots_[position - 1];
}

std::string_view Collection::Bytes(const Slot& slot) const {
    return {arena_.get() + slot.at, slot.size};
}

std::string_view Collection::Key(const Slot& slot) const {
    return {arena_.get() + slot.at + slot.size, slot.key_size};
}

std::size_t Collection::BoxedIndex(const Slot& slot) const {
    return static_cast<std::size_t>(FromBytes<uint64_t>(Bytes(slot)));
}

Variant Collection::Read(const Slot& slot) const {
    if (slot.boxed) return boxed_[BoxedIndex(slot)];
    const std::string_view bytes = Bytes(slot);
    switch (static_cast<VarType>(slot.type)) {
        case VarType::Text:
            return Variant(bytes);
        case VarType::Null:
            return Variant::Null();
        case VarType::Missing:
            return Variant::Missing();
        case VarType::Int16:
            return Variant(FromBytes<int16_t>(bytes));
        case VarType::Int32:
            return Variant(FromBytes<int32_t>(bytes));
        case VarType::Single:
            return Variant(FromBytes<float>(bytes));
        case VarType::Double:
            return Variant(FromBytes<double>(bytes));
        case VarType::Bool:
            return Variant(BoolValue{FromBytes<int16_t>(bytes)});
        case VarType::Date:
            return Variant(Date{FromBytes<double>(bytes)});
        default:
            return Variant();
    }
}

std::size_t Collection::Find(std::string_view key, uint32_t tag, std::size_t* free_entry) const {
    if (index_.empty()) return npos;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t e = tag & mask;; e = (e + 1) & mask) {
        const Entry& entry = index_[e];
        if (entry.position == 0) {
            if (free_entry) *free_entry = e;
            return npos;
        }
        const std::size_t position = entry.position - 1;
        if (entry.tag == tag && EqualsFolded(Key(slots_[position]), key)) return position;
    }
}

std::size_t Collection::Find(std::string_view key) const {
    return keyed_ == 0 ? npos : Find(key, FoldedTag(key), nullptr);
}

void Collection::Index(uint32_t tag, std::size_t position) {
    const std::size_t mask = index_.size() - 1;
    std::size_t e = tag & mask;
    while (index_[e].position != 0) e = (e + 1) & mask;
    index_[e] = {static_cast<uint32_t>(position + 1), tag};
}

// A fresh index of the given size (a power of two) holding the same entries: an entry's
// place follows from its tag alone, so no key is read again.
void Collection::Reindex(std::size_t entries) {
    std::vector<Entry> old(entries);
    index_.swap(old);
    for (const Entry& entry : old) {
        if (entry.position != 0) Index(entry.tag, entry.position - 1);
    }
}

// Room in the index for the given number of keys. The first key sizes the index for the
// room reserved, so a reserved collection is indexed once.
void Collection::GrowIndex(std::size_t keys) {
    if (2 * keys <= index_.size()) return;
    const std::size_t wanted = index_.empty() ? std::max(keys, slots_.capacity()) : keys;
    std::size_t entries = index_.empty() ? 16 : 2 * index_.size();
    while (2 * wanted > entries) entries *= 2;
    Reindex(entries);
}

// Takes the entry of a keyed position out of the index, moving the entries after it back
// so that every probe still reaches its key.
void Collection::Unindex(std::size_t position) {
    const std::size_t mask = index_.size() - 1;
    std::size_t hole = FoldedTag(Key(slots_[position])) & mask;
    while (index_[hole].position != position + 1) hole = (hole + 1) & mask;
    for (std::size_t e = (hole + 1) & mask; index_[e].position != 0; e = (e + 1) & mask) {
        const std::size_t home = index_[e].tag & mask;
        // The entry stays when its home lies after the hole, up to where it is.
        const bool stays = hole <= e ? (hole < home && home <= e) : (hole < home || home <= e);
        if (stays) continue;
        index_[hole] = index_[e];
        hole = e;
    }
    index_[hole] = {};
}

char* Collection::Room(std::size_t bytes) {
    if (arena_capacity_ - arena_size_ < bytes) {
        if (bytes > std::numeric_limits<std::size_t>::max() / 2 - arena_size_) {
            throw std::bad_alloc();
        }
        const std::size_t capacity =
            std::max({arena_size_ + bytes, 2 * arena_capacity_, std::size_t{256}});
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (arena_size_ > 0) std::memcpy(grown.get(), arena_.get(), arena_size_);
        arena_ = std::move(grown);
        arena_capacity_ = capacity;
    }
    return arena_.get() + arena_size_;
}

// Whether an item of that many bytes (and the key) fits the room in hand.
inline bool Collection::HasRoom(std::size_t bytes, const std::string_view* key) const {
    const std::size_t key_size = key ? key->size() : 0;
    return bytes <= kMostBytes && key_size <= kMostBytes &&
           bytes + key_size <= arena_capacity_ - arena_size_ && slots_.size() < slots_.capacity() &&
           (!key || 2 * (keyed_ + 1) <= index_.size());
}

// Stores an item that fits the room in hand: nothing moves, and nothing fails but a duplicate
// key, found before anything changes.
inline void Collection::Place(std::string_view bytes, VarType type, bool boxed,
                              const std::string_view* key) {
    char* const end = arena_.get() + arena_size_;
    uint32_t tag = 0;
    std::size_t free_entry = 0;
    if (key) {
        // Folded straight into the room past the end; it counts only once the item is added.
        tag = FoldedTag<true>(*key, end + bytes.size());
        if (Find(*key, tag, &free_entry) != npos) throw Error(ErrorCode::KeyAlreadyExists);
    }
    if (!bytes.empty()) std::memcpy(end, bytes.data(), bytes.size());
    Slot slot;
    slot.at = arena_size_;
    slot.size = static_cast<uint32_t>(bytes.size());
    slot.key_size = key ? static_cast<uint32_t>(key->size()) : 0;
    slot.type = static_cast<uint8_t>(type);
    slot.keyed = key != nullptr ? 1 : 0;
    slot.boxed = boxed ? 1 : 0;
    slots_.push_back(slot);
    arena_size_ += std::size_t{slot.size} + slot.key_size;
    if (key) {
        index_[free_entry] = {static_cast<uint32_t>(slots_.size()), tag};
        ++keyed_;
    }
}

void Collection::Append(std::string_view bytes, VarType type, const Variant* boxed,
                        const std::string_view* key) {
    if (!boxed && HasRoom(bytes.size(), key)) {
        Place(bytes, type, false, key);
        return;
    }
    // Everything that may fail comes first, so a failed Add leaves the collection as it was.
    if (key && key->size() > kMostBytes) throw Error(ErrorCode::Overflow);
    std::optional<Variant> held;
    uint64_t boxed_index = 0;
    if (boxed) {
        RoomForOne(boxed_);
        held = *boxed;
        boxed_index = boxed_.size();
        bytes = RawBytes(boxed_index);
    }
    // The texts may be read from this collection itself: growing the arena moves them.
    const char* const old_arena = arena_.get();
    const auto in_arena = [&](std::string_view text) {
        return std::greater_equal<const char*>()(text.data(), old_arena) &&
               std::less<const char*>()(text.data(), old_arena + arena_size_);
    };
    const bool bytes_inside = in_arena(bytes);
    std::string_view key_text = key ? *key : std::string_view();
    const bool key_inside = key && in_arena(key_text);
    Room(bytes.size() + key_text.size());
    if (bytes_inside) bytes = {arena_.get() + (bytes.data() - old_arena), bytes.size()};
    if (key_inside) key_text = {arena_.get() + (key_text.data() - old_arena), key_text.size()};
    RoomForOne(slots_);
    if (key && 2 * (keyed_ + 1) > index_.size()) GrowIndex(keyed_ + 1);
    Place(bytes, type, boxed != nullptr, key ? &key_text : nullptr);
    if (held) boxed_.push_back(std::move(*held));  // room reserved: cannot fail
}

namespace {

// What an item stores: its bytes, or (boxed) the variant itself.
struct Stored {
    std::string_view bytes;
    bool boxed = false;
};

Stored Store(const Variant& item) {
    switch (item.Type()) {
        case VarType::Text: {
            const std::string& text = *item.Get<std::string>();
            if (text.size() > kMostBytes) return {{}, true};
            return {text};
        }
        case VarType::Int16:
            return {RawBytes(*item.Get<int16_t>())};
        case VarType::Int32:
            return {RawBytes(*item.Get<int32_t>())};
        case VarType::Single:
            return {RawBytes(*item.Get<float>())};
        case VarType::Double:
            return {RawBytes(*item.Get<double>())};
        case VarType::Bool:
            return {RawBytes(item.Get<BoolValue>()->bits)};
        case VarType::Date:
            return {RawBytes(item.Get<Date>()->serial)};
        case VarType::Empty:
        case VarType::Null:
        case VarType::Missing:
            return {};
        default:  // objects and tables of texts
            return {{}, true};
    }
}

}  // namespace

void Collection::Add(const Variant& item, std::string_view key) {
    const Stored stored = Store(item);
    Append(stored.bytes, item.Type(), stored.boxed ? &item : nullptr, &key);
}

void Collection::Add(const Variant& item, const Variant& key) {
    if (!key.IsEmpty() && !key.IsMissing()) {
        if (key.Type() != VarType::Text) throw Error(ErrorCode::TypeMismatch);
        Add(item, std::string_view(*key.Get<std::string>()));
        return;
    }
    const Stored stored = Store(item);
    Append(stored.bytes, item.Type(), stored.boxed ? &item : nullptr, nullptr);
}

void Collection::AddText(std::string_view text) {
    if (HasRoom(text.size(), nullptr)) {
        Place(text, VarType::Text, false, nullptr);
    } else if (text.size() > kMostBytes) {
        const Variant long_text(text);
        Append({}, VarType::Text, &long_text, nullptr);
    } else {
        Append(text, VarType::Text, nullptr, nullptr);
    }
}

void Collection::AddText(std::string_view text, std::string_view key) {
    if (HasRoom(text.size(), &key)) {
        Place(text, VarType::Text, false, &key);
    } else if (text.size() > kMostBytes) {
        const Variant long_text(text);
        Append({}, VarType::Text, &long_text, &key);
    } else {
        Append(text, VarType::Text, nullptr, &key);
    }
}

void Collection::AddTexts(std::span<const KeyedText> items) {
    std::size_t characters = 0;
    std::size_t longest = 0;
    for (const KeyedText& item : items) {
        characters += item.text.size() + item.key.size();
        longest = std::max({longest, item.text.size(), item.key.size()});
    }
    // Very long texts take the one-by-one path, and so do texts read from this collection when
    // making room moves them.
    bool simple = longest <= kMostBytes;
    if (simple && arena_capacity_ - arena_size_ < characters) {
        const char* const arena = arena_.get();
        for (const KeyedText& item : items) {
            for (const std::string_view text : {item.text, item.key}) {
                simple = simple && !(std::greater_equal<const char*>()(text.data(), arena) &&
                                     std::less<const char*>()(text.data(), arena + arena_size_));
            }
        }
    }
    if (!simple || items.size() > kMostBytes) {
        // Copies first: adding one item may move the texts of the next.
        std::vector<std::string> owned;
        owned.reserve(2 * items.size());
        for (const KeyedText& item : items) {
            owned.emplace_back(item.text);
            owned.emplace_back(item.key);
        }
        for (std::size_t i = 0; i < owned.size(); i += 2) AddText(owned[i], owned[i + 1]);
        return;
    }
    // Room grows as one at a time would grow it, so that a long list added in batches moves
    // the items a few times only.
    if (slots_.capacity() - slots_.size() < items.size()) {
        slots_.reserve(std::max(slots_.size() + items.size(), 2 * slots_.capacity()));
    }
    Room(characters);
    GrowIndex(keyed_ + items.size());
    // A batch at a time: first every text and folded key is written past the end, each key's
    // tag taken and its index entry fetched; then the batch is indexed in order.
    constexpr std::size_t kBatch = 64;
    uint32_t tags[kBatch];
    const std::size_t mask = index_.size() - 1;
    for (std::size_t first = 0; first < items.size(); first += kBatch) {
        const std::span<const KeyedText> batch =
            items.subspan(first, std::min(kBatch, items.size() - first));
        char* const end = arena_.get() + arena_size_;
        const char* const index = reinterpret_cast<const char*>(index_.data());
#if defined(AUTOMATION_WIDE_FOLD)
        if (HasWideFold()) {
            FoldBatchWide(batch, end, tags, index, sizeof(Entry), mask);
        } else {
            FoldBatch(batch, end, tags, index, sizeof(Entry), mask);
        }
#else
        FoldBatch(batch, end, tags, index, sizeof(Entry), mask);
#endif
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const KeyedText& item = batch[i];
            // Find's probe, inline: the entry is most often free at once.
            std::size_t free_entry = tags[i] & mask;
            for (Entry entry; (entry = index_[free_entry]).position != 0;
                 free_entry = (free_entry + 1) & mask) {
                if (entry.tag == tags[i] &&
                    EqualsFolded(Key(slots_[entry.position - 1]), item.key)) {
                    throw Error(ErrorCode::KeyAlreadyExists);
                }
            }
            Slot slot;
            slot.at = arena_size_;
            slot.size = static_cast<uint32_t>(item.text.size());
            slot.key_size = static_cast<uint32_t>(item.key.size());
            slot.type = static_cast<uint8_t>(VarType::Text);
            slot.keyed = 1;
            slots_.push_back(slot);
            arena_size_ += item.text.size() + item.key.size();
            index_[free_entry] = {static_cast<uint32_t>(slots_.size()), tags[i]};
            ++keyed_;
        }
    }
}

void Collection::Reserve(std::size_t count) {
    slots_.reserve(count);
}

void Collection::ReserveText(std::size_t characters) {
    Room(characters);
}

Variant Collection::Item(std::size_t position) const {
    return Read(SlotAt(position));
}

Variant Collection::Item(std::string_view key) const {
    const std::size_t position = Find(key);
    if (position == npos) throw Error(ErrorCode::InvalidProcedureCall);
    return Read(slots_[position]);
}

Variant Collection::Item(const Variant& index) const {
    if (index.Type() == VarType::Text) return Item(std::string_view(*index.Get<std::string>()));
    if (!index.IsNumeric()) throw Error(ErrorCode::TypeMismatch);
    double position = index.ToDouble();
    if (!(position >= 0.5 && position < static_cast<double>(slots_.size()) + 0.5)) {
        throw Error(ErrorCode::SubscriptOutOfRange);
    }
    return Item(static_cast<std::size_t>(index.ToInt32()));
}

std::string_view Collection::TextAt(std::size_t position) const {
    const Slot& slot = SlotAt(position);
    if (static_cast<VarType>(slot.type) != VarType::Text) throw Error(ErrorCode::TypeMismatch);
    if (slot.boxed) return *boxed_[BoxedIndex(slot)].Get<std::string>();
    return Bytes(slot);
}

std::optional<std::string_view> Collection::KeyAt(std::size_t position) const {
    const Slot& slot = SlotAt(position);
    if (!slot.keyed) return std::nullopt;
    return Key(slot);
}

bool Collection::Contains(std::string_view key) const {
    return Find(key) != npos;
}

// Moves the live bytes down over those of removed items, keeping their order.
void Collection::Compact() {
    std::size_t to = 0;
    for (Slot& slot : slots_) {
        const std::size_t size = std::size_t{slot.size} + slot.key_size;
        if (slot.at != to) std::memmove(arena_.get() + to, arena_.get() + slot.at, size);
        slot.at = to;
        to += size;
    }
    arena_size_ = to;
    dead_ = 0;
}

void Collection::Remove(const Variant& index) {
    std::size_t position;
    if (index.Type() == VarType::Text) {
        position = Find(*index.Get<std::string>());
        if (position == npos) throw Error(ErrorCode::InvalidProcedureCall);
    } else {
        double p = index.ToDouble();
        if (!(p >= 0.5 && p < static_cast<double>(slots_.size()) + 0.5)) {
            throw Error(ErrorCode::SubscriptOutOfRange);
        }
        position = static_cast<std::size_t>(index.ToInt32()) - 1;
    }
    const Slot removed = slots_[position];
    // A removed object is released once the collection is whole again.
    Variant released;
    if (removed.boxed) {
        const std::size_t boxed_index = BoxedIndex(removed);
        released = std::move(boxed_[boxed_index]);
        boxed_.erase(boxed_.begin() + static_cast<std::ptrdiff_t>(boxed_index));
        for (std::size_t p = position + 1; p < slots_.size(); ++p) {
            if (!slots_[p].boxed) continue;
            const uint64_t moved = BoxedIndex(slots_[p]) - 1;
            std::memcpy(arena_.get() + slots_[p].at, &moved, sizeof moved);
        }
    }
    if (removed.keyed) {
        Unindex(position);
        --keyed_;
    }
    // The positions after it move down by one.
    if (keyed_ > 0) {
        for (Entry& entry : index_) {
            if (entry.position > position + 1) --entry.position;
        }
    }
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(position));
    dead_ += std::size_t{removed.size} + removed.key_size;
    if (dead_ >= 4096 && 2 * dead_ > arena_size_) Compact();
}

namespace {
Variant CountMember(Collection& c) {
    return Variant(c.Count());
}
Variant ItemMember(Collection& c, const Variant& index) {
    return c.Item(index);
}
void AddMember(Collection& c, const Variant& item, const Variant& key) {
    c.Add(item, key);
}
void RemoveMember(Collection& c, const Variant& index) {
    c.Remove(index);
}
}  // namespace

// Objects are kept boxed.
void Collection::VisitHeld(HeldVisitor& visitor) const {
    for (const Variant& item : boxed_) {
        if (const ObjectRef* object = item.Get<ObjectRef>()) visitor.Visit(*object);
    }
}

const MemberTableBase* Collection::Members() const {
    static const auto table = MemberTable<Collection>()
                                  .Get("Count", &CountMember)
                                  .Method("Item", &ItemMember, 1)
                                  .Method("Add", &AddMember, 1)
                                  .Method("Remove", &RemoveMember, 1)
                                  .Default("Item");
    return &table;
}

}  // namespace automation
