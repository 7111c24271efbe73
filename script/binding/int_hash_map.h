#pragma once
// Open addressing over 32-bit keys with fixed-size slots that begin with the key. Slots live in
// an inline area inside the owner while capacity * entry_size fits it, on the engine heap beyond.
// Single keys are removed by backward-shift deletion, so probes never need tombstones.
#include <cstddef>
#include <cstdint>

// Start slot of a key before the modulo: Park-Miller in Schrage's form over key ^ 0xDEADBEEF,
// the 32-bit result read as unsigned without the usual negative correction.
constexpr uint32_t int_hash_start(int32_t key) {
    int32_t x = static_cast<int32_t>(static_cast<uint32_t>(key) ^ 0xDEADBEEFu);
    int32_t q = x / 127773;
    int32_t r = x % 127773;
    return static_cast<uint32_t>(16807u * static_cast<uint32_t>(r) - 2836u * static_cast<uint32_t>(q));
}

// Capacity kept for a limit of n entries.
constexpr int32_t int_hash_capacity_for(int32_t n) {
    int32_t scaled = static_cast<int32_t>((static_cast<int64_t>(n) * 100) / 75);
    return n + 1 > scaled ? n + 1 : scaled;
}

// The bookkeeping fields that follow the inline area, in their fixed order.
struct IntHashMapFields {
    int32_t empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;
};

namespace int_hash_map_detail {
int32_t find_or_insert(void*& entries, unsigned char* inline_area, size_t inline_size, IntHashMapFields& f,
                       const int32_t* key, bool* found);
bool reserve(void*& entries, unsigned char* inline_area, size_t inline_size, IntHashMapFields& f, int32_t n);
// Slot of the key, or `capacity` when absent (the probe stops at the empty key).
inline int32_t find(const void* entries, const IntHashMapFields& f, int32_t key) {
    if (f.capacity <= 0 || key == f.empty_key) return f.capacity;
    const uint32_t cap = static_cast<uint32_t>(f.capacity);
    const size_t stride = static_cast<size_t>(f.entry_size);
    const unsigned char* base = static_cast<const unsigned char*>(entries);
    uint32_t i = int_hash_start(key) % cap;
    // capacity > limit >= count: a free slot always ends the probe; the bound only guards a map
    // whose owner broke that.
    for (uint32_t probes = 0; probes < cap; ++probes) {
        const int32_t k = *reinterpret_cast<const int32_t*>(base + static_cast<size_t>(i) * stride);
        if (k == key) return static_cast<int32_t>(i);
        if (k == f.empty_key) return f.capacity;
        i = (i + 1 == cap) ? 0 : i + 1;
    }
    return f.capacity;
}
void release(void*& entries, const unsigned char* inline_area, IntHashMapFields& f);
// Removes the live entry at `slot` by backward-shift deletion; returns the slot left free.
unsigned char* erase_at(void* entries, IntHashMapFields& f, int32_t slot);
}  // namespace int_hash_map_detail

template <size_t InlineSize>
struct IntHashMapInlineArea {
    alignas(8) unsigned char bytes[InlineSize];
    unsigned char* data() { return bytes; }
    const unsigned char* data() const { return bytes; }
};
template <>
struct IntHashMapInlineArea<0> {
    unsigned char* data() { return nullptr; }
    const unsigned char* data() const { return nullptr; }
};

template <size_t InlineSize>
struct IntHashMap {
    void* entries;
    [[no_unique_address]] IntHashMapInlineArea<InlineSize> inline_storage;
    IntHashMapFields fields;

    // Empty map: no storage, the inline area zeroed, owner-chosen empty key, grow step and entry size.
    void init(int32_t empty_key, int32_t grow_step, int32_t entry_size) {
        entries = nullptr;
        if constexpr (InlineSize > 0)
            for (auto& b : inline_storage.bytes) b = 0;
        fields = {empty_key, 0, 0, 0, grow_step, entry_size};
    }

    // Slot of the key (found) or a free slot taken for it (count + 1; the caller stores key and
    // payload). The empty key cannot be stored: -1. A full map that may not grow is fatal.
    int32_t find_or_insert(const int32_t* key, bool* found) {
        return int_hash_map_detail::find_or_insert(entries, inline_storage.data(), InlineSize, fields, key, found);
    }
    bool reserve(int32_t n) {
        return int_hash_map_detail::reserve(entries, inline_storage.data(), InlineSize, fields, n);
    }
    // Slot of the key, or `capacity` when absent.
    int32_t find(int32_t key) const { return int_hash_map_detail::find(entries, fields, key); }
    // Every key reset to the empty key, count 0, storage kept.
    void clear() {
        for (int32_t i = 0; i < fields.capacity; ++i) key_at(i) = fields.empty_key;
        fields.count = 0;
    }
    // Removes the entry at a live slot, moving later entries of its cluster back so that every
    // remaining key stays reachable; count - 1. Returns the freed slot.
    unsigned char* erase_at(int32_t slot) { return int_hash_map_detail::erase_at(entries, fields, slot); }
    // find, then erase_at when present; true when the key was present.
    bool erase(int32_t key) {
        const int32_t i = find(key);
        if (i >= fields.capacity) return false;
        erase_at(i);
        return true;
    }
    // Frees a heap block; the map is empty and without storage afterwards.
    void release() { int_hash_map_detail::release(entries, inline_storage.data(), fields); }

    unsigned char* slot(int32_t i) const {
        return static_cast<unsigned char*>(entries) + static_cast<size_t>(i) * static_cast<size_t>(fields.entry_size);
    }
    int32_t& key_at(int32_t i) const { return *reinterpret_cast<int32_t*>(slot(i)); }
    bool is_live(int32_t i) const { return key_at(i) != fields.empty_key; }
    int32_t count() const { return fields.count; }
    int32_t capacity() const { return fields.capacity; }
    bool uses_inline_storage() const { return entries && entries == inline_storage.data(); }
};

// Slots always on the heap; same start slot and probing.
using HeapIntHashMap = IntHashMap<0>;
static_assert(sizeof(HeapIntHashMap) == 32);
static_assert(sizeof(IntHashMap<840>) == 872);
