/*
 * Keeps all entries in one heap block and finds them by linear probing from a hashed home slot. A
 * lookup gives up at the first empty slot, so growth and erasure both rebuild unbroken probe runs.
 * An insertion counts the new slot but leaves its key empty; the caller must write the key before
 * using the map again. Growth and erasure move entries, so a slot index is good only until the
 * next of either.
 */
#include "script/binding/ptr_hash_map.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

uint32_t PtrHashMap::hash(uintptr_t key) {
    uint64_t v = key;
    uint32_t h = 2166136261u;
    for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ static_cast<uint32_t>(v & 0xFF)) * 16777619u;
    return h;
}

uintptr_t PtrHashMap::key_at(int32_t i) const {
    uintptr_t k;
    std::memcpy(&k, slot(i), sizeof k);
    return k;
}

void PtrHashMap::set_key(int32_t i, uintptr_t key) { std::memcpy(slot(i), &key, sizeof key); }

bool PtrHashMap::reserve(int32_t n) {
    if (n > 0) {
        const int64_t grown = static_cast<int64_t>(n) * 100 / 75;
        // n = 6 gives 8 slots; n = 1 gives 1, raised to 2, so one slot stays empty even at the
        // limit.
        const int64_t slots = grown > n + 1 ? grown : static_cast<int64_t>(n) + 1;
        // Caps the block at 2^26 bytes, which is 4194304 slots of 16 bytes, and keeps the slot
        // count within int32_t.
        if (slots > (1 << 26) / (entry_size > 0 ? entry_size : 1)) return false;
        void* fresh = engine_heap().allocate(static_cast<size_t>(slots) * static_cast<size_t>(entry_size));
        if (!fresh) return false;
        void* old = entries;
        const int32_t old_capacity = capacity;
        // The members switch over first because slot, key_at and set_key work on the current
        // block.
        entries = fresh;
        capacity = static_cast<int32_t>(slots);
        for (int32_t i = 0; i < capacity; ++i) set_key(i, empty_key);
        for (int32_t i = 0; i < old_capacity; ++i) {
            const unsigned char* e = static_cast<const unsigned char*>(old) + static_cast<size_t>(i) * static_cast<size_t>(entry_size);
            uintptr_t k;
            std::memcpy(&k, e, sizeof k);
            if (k == empty_key) continue;
            // Old keys are distinct, so only an empty slot is sought; one exists as long as n
            // covers the live entries.
            int32_t s = static_cast<int32_t>(hash(k) % static_cast<uint32_t>(capacity));
            while (key_at(s) != empty_key) s = (s + 1) % capacity;
            std::memcpy(slot(s), e, static_cast<size_t>(entry_size));
        }
        engine_heap().free(old);
    }
    limit = n;
    return true;
}

int32_t PtrHashMap::find(uintptr_t key) const {
    if (capacity <= 0 || key == empty_key) return -1;
    int32_t s = static_cast<int32_t>(hash(key) % static_cast<uint32_t>(capacity));
    for (int32_t n = 0; n < capacity; ++n, s = (s + 1) % capacity) {
        const uintptr_t k = key_at(s);
        if (k == key) return s;
        if (k == empty_key) return -1;
    }
    return -1;
}

int32_t PtrHashMap::find_or_insert(uintptr_t key, bool* found) {
    *found = false;
    const int32_t at = find(key);
    if (at >= 0) {
        *found = true;
        return at;
    }
    if (count >= limit) {
        int32_t n = limit;
        // A negative step doubles the limit (0, 1, 2, 4), a positive one adds to it, and 0 leaves
        // n at the limit, which is fatal below.
        if (grow_step < 0)
            n = limit > 0 ? limit * 2 : 1;
        else if (grow_step > 0)
            n = limit + grow_step;
        if (n <= limit) fatal_error("pointer map: the fixed-size map is full");
        if (!reserve(n)) throw std::bad_alloc();  // as every other allocation that cannot be had
    }
    // Computed only now, because growing changes the capacity and with it the home slot.
    int32_t s = static_cast<int32_t>(hash(key) % static_cast<uint32_t>(capacity));
    for (int32_t n = 0; n < capacity; ++n, s = (s + 1) % capacity)
        if (key_at(s) == empty_key) {
            ++count;
            return s;
        }
    fatal_error("pointer map: no free slot left");
}

void PtrHashMap::erase_at(int32_t slot_index) {
    if (slot_index < 0 || slot_index >= capacity || !is_live(slot_index)) return;
    int32_t gap = slot_index;
    // The map keeps more slots than its limit, so the run ends at an empty slot.
    for (int32_t j = (gap + 1) % capacity; j != gap && is_live(j); j = (j + 1) % capacity) {
        const int32_t home = static_cast<int32_t>(hash(key_at(j)) % static_cast<uint32_t>(capacity));
        // With 8 slots, gap 6 and j 1, homes 7, 0 and 1 stay; an entry with home 6 moves, or the
        // gap would cut it off from its home.
        const bool stays = gap < j ? (home > gap && home <= j) : (home > gap || home <= j);
        if (stays) continue;
        std::memcpy(slot(gap), slot(j), static_cast<size_t>(entry_size));
        gap = j;
    }
    set_key(gap, empty_key);
    --count;
}

void PtrHashMap::release() {
    for (int32_t i = 0; i < capacity; ++i) set_key(i, empty_key);
    count = 0;
    engine_heap().free(entries);
    entries = nullptr;
    capacity = 0;
    limit = 0;
}
