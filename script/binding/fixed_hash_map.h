#pragma once
// Fixed-capacity hash maps whose slots lie inside the map object. A map is sized once for its
// reserve count n: capacity = max(n + 1, n * 100 / 75) slots of exactly `EntrySize` bytes, the
// slot array being exactly capacity * EntrySize bytes. The map never allocates and never grows
// (grow step 0): an insertion that finds the count at the limit ends the process.
//
// Every slot begins with its key; the value follows the key. A slot whose key equals the map's
// empty key is free. Four kinds of key:
//   FixedKeyU64           64-bit value, FNV-1a over its eight bytes (least significant first)
//   FixedKeyCountedName   NameHandle owning a reference; every free slot's key holds one too
//   FixedKeyUncountedName NameHandle held without counting
//   FixedKeyNamePair      {name, name, int32} with counted names, 24 bytes
// Name keys are equal when they refer to the same record (null equals only null) and probe from
// the name's cached hash. The destructor (the map's exit action) gives back every reference the
// map holds: the key of every slot, then the empty key.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/name_handle.h"

constexpr int32_t fixed_hash_capacity_for(int32_t n) {
    const int32_t scaled = static_cast<int32_t>((static_cast<int64_t>(n) * 100) / 75);
    return n + 1 > scaled ? n + 1 : scaled;
}

constexpr uint32_t fixed_hash_u64(uint64_t key) {
    uint32_t h = kFnv32Basis;
    for (int i = 0; i < 8; ++i) {
        h ^= static_cast<uint32_t>((key >> (8 * i)) & 0xFFu);
        h *= kFnv32Prime;
    }
    return h;
}

struct FixedKeyU64 {
    using Key = uint64_t;
    static uint32_t hash(Key k) { return fixed_hash_u64(k); }
    static bool equal(Key a, Key b) { return a == b; }
    static Key copy(Key k) { return k; }
    static void release(Key&) {}
};

struct FixedKeyCountedName {
    using Key = NameHandle*;
    static uint32_t hash(Key k) { return k ? static_cast<uint32_t>(k->hash) : 0u; }
    static bool equal(Key a, Key b) { return a == b; }
    static Key copy(Key k) { return name_add_ref(k); }
    static void release(Key& k) { name_release_and_clear(k); }
};

struct FixedKeyUncountedName {
    using Key = NameHandle*;
    static uint32_t hash(Key k) { return k ? static_cast<uint32_t>(k->hash) : 0u; }
    static bool equal(Key a, Key b) { return a == b; }
    static Key copy(Key k) { return k; }
    static void release(Key&) {}
};

struct NamePairKey {
    NameHandle* first;
    NameHandle* second;
    int32_t number;
};
static_assert(sizeof(NamePairKey) == 24 && offsetof(NamePairKey, second) == 8 && offsetof(NamePairKey, number) == 16);

struct FixedKeyNamePair {
    using Key = NamePairKey;
    static uint32_t hash(const Key& k) {
        uint32_t h = FixedKeyCountedName::hash(k.first);
        h = (h ^ FixedKeyCountedName::hash(k.second)) * kFnv32Prime;
        return (h ^ static_cast<uint32_t>(k.number)) * kFnv32Prime;
    }
    static bool equal(const Key& a, const Key& b) {
        return a.first == b.first && a.second == b.second && a.number == b.number;
    }
    static Key copy(const Key& k) { return {name_add_ref(k.first), name_add_ref(k.second), k.number}; }
    static void release(Key& k) {
        name_release_and_clear(k.first);
        name_release_and_clear(k.second);
    }
};

template <typename Kind, int32_t EntrySize, int32_t Reserve>
struct FixedHashMap {
    using Key = typename Kind::Key;
    static constexpr int32_t kReserve = Reserve;
    static constexpr int32_t kCapacity = fixed_hash_capacity_for(Reserve);
    static constexpr size_t kSlotBytes = static_cast<size_t>(kCapacity) * EntrySize;
    static_assert(EntrySize >= static_cast<int32_t>(sizeof(Key)) && EntrySize % alignof(Key) == 0);

    alignas(8) unsigned char slots[kSlotBytes];
    Key empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;

    // Builds the map empty: slots zeroed, the empty key copied (a counted key takes a reference),
    // then reserved for its count, which gives every slot the empty key.
    explicit FixedHashMap(const Key& empty) {
        std::memset(slots, 0, sizeof slots);
        empty_key = Kind::copy(empty);
        capacity = 0;
        limit = 0;
        count = 0;
        grow_step = 0;
        entry_size = EntrySize;
        reserve(Reserve);
    }
    ~FixedHashMap() {
        for (int32_t i = 0; i < capacity; ++i) Kind::release(key_at(i));
        Kind::release(empty_key);
        capacity = 0;
        limit = 0;
        count = 0;
    }
    FixedHashMap(const FixedHashMap&) = delete;
    FixedHashMap& operator=(const FixedHashMap&) = delete;

    // Called once on the freshly built map: the slot array holds exactly this capacity.
    void reserve(int32_t n) {
        capacity = fixed_hash_capacity_for(n);
        for (int32_t i = 0; i < capacity; ++i) key_at(i) = Kind::copy(empty_key);
        limit = n;
    }

    unsigned char* slot(int32_t i) { return slots + static_cast<size_t>(i) * EntrySize; }
    const unsigned char* slot(int32_t i) const { return slots + static_cast<size_t>(i) * EntrySize; }
    Key& key_at(int32_t i) { return *reinterpret_cast<Key*>(slot(i)); }
    const Key& key_at(int32_t i) const { return *reinterpret_cast<const Key*>(slot(i)); }
    unsigned char* value_at(int32_t i) { return slot(i) + sizeof(Key); }
    bool is_free(int32_t i) const { return Kind::equal(key_at(i), empty_key); }

    // Slot of the key with *found set, or the free slot that ends the probe with *found clear;
    // -1 without slots.
    int32_t find_slot(const Key& key, bool* found) const {
        *found = false;
        if (capacity <= 0) return -1;
        const uint32_t cap = static_cast<uint32_t>(capacity);
        uint32_t i = Kind::hash(key) % cap;
        for (uint32_t probes = 0; probes < cap; ++probes) {
            const Key& k = key_at(static_cast<int32_t>(i));
            if (Kind::equal(k, empty_key)) return static_cast<int32_t>(i);
            if (Kind::equal(k, key)) {
                *found = true;
                return static_cast<int32_t>(i);
            }
            i = (i + 1 == cap) ? 0 : i + 1;
        }
        return -1;
    }
    // Slot of the key, or -1 when absent.
    int32_t find(const Key& key) const {
        bool found = false;
        const int32_t i = find_slot(key, &found);
        return found ? i : -1;
    }
    // Slot of the key (found set), or a free slot taken for it: count + 1, and the caller stores
    // key and value (for a counted key, the slot's empty-key copy is released first by
    // `store_key`). The empty key cannot be stored: -1. A full map ends the process.
    int32_t find_or_insert(const Key& key, bool* found) {
        *found = false;
        if (Kind::equal(key, empty_key)) return -1;
        const int32_t i = find_slot(key, found);
        if (*found) return i;
        if (count >= limit || i < 0) fatal_error("fixed hash map: the map is full");
        count += 1;
        return i;
    }
    // Stores a new key into a slot taken by find_or_insert (a counted key takes a reference).
    void store_key(int32_t i, const Key& key) {
        Kind::release(key_at(i));
        key_at(i) = Kind::copy(key);
    }
    // Every live slot back to the empty key, values zeroed, count 0.
    void clear() {
        for (int32_t i = 0; i < capacity; ++i) {
            if (is_free(i)) continue;
            Kind::release(key_at(i));
            std::memset(slot(i), 0, EntrySize);
            key_at(i) = Kind::copy(empty_key);
        }
        count = 0;
    }
};
