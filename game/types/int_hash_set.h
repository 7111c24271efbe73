#pragma once
// A 64-byte set of int32 keys kept wholly inline: five 8-byte slots (room for four keys) and the
// bookkeeping of the int-keyed maps, with the empty key -1. The set never allocates, so a set is
// copied with its bytes.
#include <cstdint>
#include <cstring>

#include "script/binding/int_hash_map.h"

struct IntHashSet {
    static constexpr int32_t kSlots = 5;
    static constexpr int32_t kLimit = 4;
    static constexpr int32_t kSlotSize = 8;

    int32_t slots[kSlots][2];  // {key, spare}
    int32_t empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t slot_size;

    // All words zero, empty key -1, slot size 8, then room for four keys.
    void construct() {
        std::memset(this, 0, sizeof *this);
        empty_key = -1;
        slot_size = kSlotSize;
        reserve(kLimit);
    }
    // Room for min(n, 4) keys; every slot is emptied (used on empty sets).
    void reserve(int32_t n) {
        if (n <= 0) {
            limit = n;
            return;
        }
        if (n > kLimit) n = kLimit;
        capacity = int_hash_capacity_for(n);
        for (int32_t i = 0; i < capacity; ++i) slots[i][0] = empty_key;
        limit = n;
        count = 0;
    }
    int32_t find(int32_t key) const {
        if (capacity <= 0 || key == empty_key) return -1;
        uint32_t i = int_hash_start(key) % static_cast<uint32_t>(capacity);
        for (int32_t probes = 0; probes < capacity; ++probes) {
            if (slots[i][0] == key) return static_cast<int32_t>(i);
            if (slots[i][0] == empty_key) return -1;
            i = (i + 1 == static_cast<uint32_t>(capacity)) ? 0 : i + 1;
        }
        return -1;
    }
    bool contains(int32_t key) const { return find(key) >= 0; }
    // Adds the key once; false for the empty key or a set holding its four keys.
    bool insert(int32_t key) {
        if (capacity <= 0 || key == empty_key) return false;
        if (find(key) >= 0) return true;
        if (count >= limit) return false;
        uint32_t i = int_hash_start(key) % static_cast<uint32_t>(capacity);
        while (slots[i][0] != empty_key) i = (i + 1 == static_cast<uint32_t>(capacity)) ? 0 : i + 1;
        slots[i][0] = key;
        ++count;
        return true;
    }
    static void copy(IntHashSet* destination, const IntHashSet* source) {
        if (destination != source) std::memcpy(destination, source, sizeof *destination);
    }
};
static_assert(sizeof(IntHashSet) == 64);
