#pragma once
#include <cstddef>
#include <cstdint>

// Open addressing over pointer keys; entries of a fixed size whose first word is the key. The
// start slot is the FNV-1a hash of the key's eight bytes (lowest first) modulo the capacity.
// Entries are moved as bytes when the map grows, so the values must be plain data.
struct PtrHashMap {
    void* entries = nullptr;
    uintptr_t empty_key = 0;
    int32_t capacity = 0;
    int32_t limit = 0;
    int32_t count = 0;
    int32_t grow_step = -1;
    int32_t entry_size = 16;

    void init(int32_t entry_bytes, uintptr_t empty, int32_t grow) {
        entries = nullptr, empty_key = empty, capacity = 0, limit = 0, count = 0, grow_step = grow, entry_size = entry_bytes;
    }
    static uint32_t hash(uintptr_t key);
    unsigned char* slot(int32_t i) const { return static_cast<unsigned char*>(entries) + static_cast<size_t>(i) * static_cast<size_t>(entry_size); }
    uintptr_t key_at(int32_t i) const;
    void set_key(int32_t i, uintptr_t key);
    bool is_live(int32_t i) const { return key_at(i) != empty_key; }
    // For n > 0: max(n + 1, n * 100 / 75) slots, every live entry moved to its probe position
    // (false on an allocation failure, the map unchanged); in every case the limit becomes n.
    bool reserve(int32_t n);
    // The key's slot (found true), or a new slot (found false, count + 1; the caller writes the
    // key) grown into as the grow step allows. A map that cannot grow ends through fatal_error.
    int32_t find_or_insert(uintptr_t key, bool* found);
    // The key's slot or -1.
    int32_t find(uintptr_t key) const;
    // Empties a live slot and closes the gap by backward shift: each later entry of the probe run
    // whose home slot does not lie cyclically in (gap, its slot] moves into the gap. count - 1.
    // A slot outside the map or already empty is left alone.
    void erase_at(int32_t slot_index);
    // Every key reset to the empty key, count 0, storage freed, capacity and limit 0.
    void release();
};
