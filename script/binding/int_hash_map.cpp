/*
 * Stores, grows and removes entries for the integer hash maps, working on raw slots whose first
 * four bytes are the key. Insertion probes linearly from the key's start slot and calls reserve
 * when the limit is reached, which rebuilds the table at a new capacity and may move it between
 * the inline area and the heap. Entries are moved with memcpy, so payloads must survive a plain
 * byte copy, and slot numbers hold only until the next rebuild or removal.
 */
#include "script/binding/int_hash_map.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace int_hash_map_detail {

void fatal_full() { fatal_error("integer hash map: the fixed-size map is full"); }

namespace {

unsigned char* slot_at(void* entries, const IntHashMapFields& f, uint32_t i) {
    return static_cast<unsigned char*>(entries) + static_cast<size_t>(i) * static_cast<size_t>(f.entry_size);
}
int32_t key_of(const unsigned char* slot) {
    int32_t k;
    std::memcpy(&k, slot, 4);
    return k;
}

// First slot holding the empty key on the probe sequence of `start`.
uint32_t first_free(void* entries, const IntHashMapFields& f, uint32_t h) {
    // The loop has no bound and ends only at a free slot. int_hash_capacity_for leaves at least
    // one beyond the limit: a limit of 8 gives 10 slots, a limit of 1 gives 2.
    uint32_t cap = static_cast<uint32_t>(f.capacity);
    uint32_t i = h % cap;
    while (key_of(slot_at(entries, f, i)) != f.empty_key) i = (i + 1 == cap) ? 0 : i + 1;
    return i;
}

}  // namespace

bool reserve(void*& entries, unsigned char* inline_area, size_t inline_size, IntHashMapFields& f, int32_t n) {
    // A limit of zero or less is only recorded; storage and entries stay as they are.
    if (n <= 0) {
        f.limit = n;
        return true;
    }
    const int32_t c = int_hash_capacity_for(n);
    const size_t bytes = static_cast<size_t>(c) * static_cast<size_t>(f.entry_size);
    // With 24-byte entries and an 840-byte area, 26 entries need 34 slots (816 bytes) and stay
    // inline, while 27 need 36 (864 bytes) and go to the heap.
    const bool to_inline = bytes <= inline_size;
    const bool from_inline = entries == inline_area;

    unsigned char* fresh = to_inline ? inline_area : static_cast<unsigned char*>(engine_heap().allocate(bytes));
    if (!fresh) return false;

    // A rebuild inside the inline area saves the old entries first.
    void* old = entries;
    unsigned char* saved = nullptr;
    const size_t old_bytes = static_cast<size_t>(f.capacity) * static_cast<size_t>(f.entry_size);
    if (old && to_inline && from_inline) {
        saved = static_cast<unsigned char*>(engine_heap().allocate(old_bytes ? old_bytes : 1));
        if (!saved) return false;
        std::memcpy(saved, old, old_bytes);
        old = saved;
    }

    // The new layout gets its own copy of the fields, because f must still describe the old table
    // while its entries are read.
    IntHashMapFields nf = f;
    nf.capacity = c;
    for (int32_t i = 0; i < c; ++i) std::memcpy(slot_at(fresh, nf, static_cast<uint32_t>(i)), &f.empty_key, 4);

    if (old) {
        for (int32_t i = 0; i < f.capacity; ++i) {
            unsigned char* src = slot_at(old, f, static_cast<uint32_t>(i));
            int32_t k = key_of(src);
            if (k == f.empty_key) continue;
            // Start slots depend on the capacity, so each entry is probed for afresh instead of
            // keeping its index.
            uint32_t dst = first_free(fresh, nf, int_hash_start(k));
            std::memcpy(slot_at(fresh, nf, dst), src, static_cast<size_t>(f.entry_size));
        }
        if (saved) engine_heap().free(saved);
        else if (!from_inline) engine_heap().free(entries);
    }

    entries = fresh;
    f.capacity = c;
    f.limit = n;
    return true;
}

int32_t find_or_insert(void*& entries, unsigned char* inline_area, size_t inline_size, IntHashMapFields& f,
                       const int32_t* key, bool* found, bool* no_room) {
    // The empty key marks free slots: stored, it would be lost and leave the count wrong.
    if (*key == f.empty_key) {
        *found = false;
        return -1;
    }
    const uint32_t h = int_hash_start(*key);
    if (f.capacity > 0) {
        uint32_t cap = static_cast<uint32_t>(f.capacity);
        uint32_t i = h % cap;
        for (uint32_t probes = 0; probes < cap; ++probes) {
            int32_t k = key_of(slot_at(entries, f, i));
            if (k == f.empty_key) {
                if (f.count < f.limit) {
                    // The slot is counted before its key is written. Until the caller stores the
                    // key there, the slot still reads as free.
                    f.count += 1;
                    *found = false;
                    return static_cast<int32_t>(i);
                }
                break;
            }
            if (k == *key) {
                *found = true;
                return static_cast<int32_t>(i);
            }
            i = (i + 1 == cap) ? 0 : i + 1;
        }
    }
    int32_t new_limit;
    // A key already present has returned by now, so a full fixed-size map still answers lookups
    // through here.
    if (f.grow_step == 0) fatal_error("integer hash map: the fixed-size map is full");
    if (f.grow_step == -1) {
        // Doubling takes the limit from 0 to 1, 2, then 4, with capacities 2, 3 and 5.
        new_limit = f.limit * 2;
        if (new_limit <= 0) new_limit = 1;
    } else {
        new_limit = f.limit + f.grow_step;
    }
    if (new_limit == -1 || !reserve(entries, inline_area, inline_size, f, new_limit)) {
        // Memory the map cannot have is what every other allocation failure is: the caller's
        // (a script error in a bound call, a report in a service's start), never the end here.
        if (!no_room) throw std::bad_alloc();
        *no_room = true;
        *found = false;
        return -1;
    }
    // reserve succeeds without providing storage when the limit is zero or less, and first_free
    // would then divide by zero.
    if (f.capacity <= 0) fatal_error("integer hash map: no storage after growing");
    uint32_t i = first_free(entries, f, h);
    f.count += 1;
    *found = false;
    return static_cast<int32_t>(i);
}

unsigned char* erase_at(void* entries, IntHashMapFields& f, int32_t slot) {
    const uint32_t cap = static_cast<uint32_t>(f.capacity);
    uint32_t i = static_cast<uint32_t>(slot);
    uint32_t j = (i + 1 == cap) ? 0 : i + 1;
    for (;;) {
        const int32_t k = key_of(slot_at(entries, f, j));
        if (k == f.empty_key) break;
        // With the hole at 3 and j at 4, a home of 2 moves back but a home of 4 stays. Across the
        // wrap, with the hole at 4 and j at 0, a home of 4 moves and a home of 0 stays.
        const uint32_t h = int_hash_start(k) % cap;
        // The entry at j may fill the hole unless its home lies cyclically in (i, j].
        const bool moves = i < j ? (h <= i || h > j) : (h <= i && h > j);
        if (moves) {
            std::memcpy(slot_at(entries, f, i), slot_at(entries, f, j), static_cast<size_t>(f.entry_size));
            // The moved entry leaves a new hole at j, which later entries of the cluster may fill
            // in turn.
            i = j;
        }
        j = (j + 1 == cap) ? 0 : j + 1;
    }
    unsigned char* hole = slot_at(entries, f, i);
    // Only the key is reset, and this last hole may differ from the slot passed in, which can now
    // hold another live entry.
    std::memcpy(hole, &f.empty_key, 4);
    f.count -= 1;
    return hole;
}

void release(void*& entries, const unsigned char* inline_area, IntHashMapFields& f) {
    if (entries && entries != inline_area) engine_heap().free(entries);
    entries = nullptr;
    // The empty key, grow step and entry size are kept, so a map that may grow can take keys
    // again.
    f.capacity = 0;
    f.limit = 0;
    f.count = 0;
}

}  // namespace int_hash_map_detail
