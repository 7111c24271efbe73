#pragma once
// Hash maps whose slot area is a fixed area at the start of the map, never on the heap, followed
// by six 32-bit words: empty key, capacity (slots), entry limit, count, grow step, entry size.
// Records that embed them stay one contiguous block that can be zero-filled and copied whole.
// A map grows as every IntHashMap does when an insertion finds its count at the limit (grow step
// -1 doubles the limit, a positive step adds to it, 0 never grows), but only within its area: the
// limit stops at the most entries whose slots the area holds.
// Three key kinds: 32-bit ints (empty -1, the IntHashMap probe), entity bytes (empty 0x80, start
// slot key mod capacity) and entity-byte pairs (empty 0x8080, start ((8 << (a & 31)) + b) mod
// capacity). Every kind probes one slot at a time with wrap-around.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/int_hash_map.h"

enum class FixedKeyKind : uint8_t { kInt, kByte, kPair };

// Pair keys are the two bytes {a, b} at the slot start; as a value, a | b << 8.
constexpr uint32_t pair_key(uint8_t a, uint8_t b) { return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8; }

template <FixedKeyKind Kind>
struct FixedKeyTraits;
template <>
struct FixedKeyTraits<FixedKeyKind::kInt> {
    static constexpr int32_t kEmpty = -1;
    static constexpr size_t kBytes = 4;
    static uint32_t start(uint32_t key) { return int_hash_start(static_cast<int32_t>(key)); }
};
template <>
struct FixedKeyTraits<FixedKeyKind::kByte> {
    static constexpr int32_t kEmpty = 0x80;
    static constexpr size_t kBytes = 1;
    static uint32_t start(uint32_t key) { return key & 0xFFu; }
};
template <>
struct FixedKeyTraits<FixedKeyKind::kPair> {
    static constexpr int32_t kEmpty = 0x8080;
    static constexpr size_t kBytes = 2;
    // Unsigned so that a shift of 28 to 31 places wraps instead of overflowing.
    static uint32_t start(uint32_t key) { return (8u << ((key & 0xFFu) & 31u)) + ((key >> 8) & 0xFFu); }
};

// Align is the alignment of the slot area (and so of the map): 8 by default, 4 where a record
// embeds maps at 4-byte alignment.
template <FixedKeyKind Kind, size_t Area, size_t Align = 8>
struct FixedAreaMap {
    using Traits = FixedKeyTraits<Kind>;
    static constexpr size_t kAreaBytes = Area;

    alignas(Align) uint8_t area[Area];
    int32_t empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;

    // An empty map without slots over a zeroed area.
    void init(int32_t entry_bytes) {
        std::memset(area, 0, Area);
        empty_key = Traits::kEmpty;
        capacity = limit = count = 0;
        grow_step = 0;
        entry_size = entry_bytes;
    }

    uint8_t* slot(int32_t i) { return area + static_cast<size_t>(i) * static_cast<size_t>(entry_size); }
    const uint8_t* slot(int32_t i) const { return area + static_cast<size_t>(i) * static_cast<size_t>(entry_size); }
    uint32_t key_at(int32_t i) const {
        uint32_t k = 0;
        std::memcpy(&k, slot(i), Traits::kBytes);
        return k;
    }
    void set_key(int32_t i, uint32_t key) { std::memcpy(slot(i), &key, Traits::kBytes); }
    bool is_live(int32_t i) const { return !is_empty_value(key_at(i)); }

    // Slots for a limit of n: max(n + 1, n * 100 / 75); the program sizes each area for exactly
    // the count it reserves. A count whose slots do not fit the area is fatal (never a write past
    // it). n <= 0 only sets the limit. Live entries are carried over, through a copy on the heap:
    // one that cannot be had throws std::bad_alloc with the map as it was.
    bool reserve(int32_t n) {
        if (n <= 0) {
            limit = n;
            return true;
        }
        const int32_t slots = int_hash_capacity_for(n);
        if (static_cast<size_t>(slots) * static_cast<size_t>(entry_size) > Area) fatal_error("fixed area map: more entries asked for than its area holds");
        uint8_t* old = nullptr;
        const int32_t old_capacity = capacity;
        if (count > 0 && old_capacity > 0) {
            const size_t bytes = static_cast<size_t>(old_capacity) * static_cast<size_t>(entry_size);
            old = static_cast<uint8_t*>(engine_heap().allocate(bytes, 16));
            if (!old) throw std::bad_alloc();
            std::memcpy(old, area, bytes);
        }
        capacity = slots;
        limit = n;
        for (int32_t i = 0; i < slots; ++i) set_key(i, static_cast<uint32_t>(empty_key));
        if (old) {
            count = 0;
            for (int32_t i = 0; i < old_capacity; ++i) {
                const uint8_t* entry = old + static_cast<size_t>(i) * static_cast<size_t>(entry_size);
                uint32_t k = 0;
                std::memcpy(&k, entry, Traits::kBytes);
                if (is_empty_value(k)) continue;
                bool found = false;
                const int32_t s = find_or_insert(k, &found);
                std::memcpy(slot(s), entry, static_cast<size_t>(entry_size));
            }
            engine_heap().free(old);
        }
        return true;
    }

    // Slot of the key, or `capacity` when absent.
    int32_t find(uint32_t key) const {
        if (capacity <= 0 || is_empty_value(key)) return capacity;
        const uint32_t cap = static_cast<uint32_t>(capacity);
        uint32_t i = Traits::start(key) % cap;
        for (uint32_t probes = 0; probes < cap; ++probes) {
            const uint32_t k = key_at(static_cast<int32_t>(i));
            if (k == key) return static_cast<int32_t>(i);
            if (is_empty_value(k)) return capacity;
            i = (i + 1 == cap) ? 0 : i + 1;
        }
        return capacity;
    }

    // The most entries whose slots the area holds.
    int32_t area_limit() const {
        if (entry_size <= 0) return 0;
        const int32_t slots = static_cast<int32_t>(Area / static_cast<size_t>(entry_size));
        int32_t n = slots - 1;
        while (n > 0 && int_hash_capacity_for(n) > slots) --n;
        return n > 0 ? n : 0;
    }
    // The most entries the map can come to hold: its limit, or what growth reaches in its area.
    int32_t room_limit() const { return grow_step == 0 ? limit : (limit > area_limit() ? limit : area_limit()); }
    // The limit raised by one grow step (capped at the area), live entries carried over; false
    // when the map does not grow or its area holds no more.
    bool grow() {
        if (grow_step == 0 || capacity <= 0) return false;
        const int64_t stepped = grow_step < 0 ? (limit > 0 ? 2 * static_cast<int64_t>(limit) : 1)
                                              : static_cast<int64_t>(limit) + grow_step;
        const int32_t top = area_limit();
        const int32_t next = stepped > top ? top : static_cast<int32_t>(stepped);
        if (next <= limit) return false;
        return reserve(next);
    }

    // Slot of the key (found) or a new slot holding the key (count + 1), the map grown first when
    // its count is at the limit; -1 (nothing changed) when the map cannot take another entry.
    int32_t try_find_or_insert(uint32_t key, bool* found) {
        const int32_t s = find(key);
        if (s < capacity) {
            *found = true;
            return s;
        }
        *found = false;
        if (is_empty_value(key) || capacity <= 0) return -1;
        if (count >= limit && !grow()) return -1;
        const uint32_t cap = static_cast<uint32_t>(capacity);
        uint32_t i = Traits::start(key) % cap;
        while (!is_empty_value(key_at(static_cast<int32_t>(i)))) i = (i + 1 == cap) ? 0 : i + 1;
        set_key(static_cast<int32_t>(i), key);
        ++count;
        return static_cast<int32_t>(i);
    }

    // Slot of the key (found) or a new slot holding the key (count + 1). An insertion the map
    // cannot take (full and unable to grow), or of the empty key, is fatal.
    int32_t find_or_insert(uint32_t key, bool* found) {
        const int32_t slot = try_find_or_insert(key, found);
        if (slot < 0) fatal_error("fixed area map: the map is full, or the empty key used as a key");
        return slot;
    }

    // Removes the entry at a live slot with a backward shift: later entries of the probe run whose
    // home slot does not lie cyclically in (hole, their slot] move back into the hole, so every
    // remaining key is found again from its start slot and no tombstones are left. Slot indices
    // taken before an erase may name another entry after it.
    void erase_at(int32_t i) {
        if (capacity <= 0 || i < 0 || i >= capacity || !is_live(i)) return;
        const uint32_t cap = static_cast<uint32_t>(capacity);
        uint32_t hole = static_cast<uint32_t>(i);
        uint32_t j = hole;
        for (uint32_t steps = 1; steps < cap; ++steps) {
            j = (j + 1 == cap) ? 0 : j + 1;
            const uint32_t k = key_at(static_cast<int32_t>(j));
            if (is_empty_value(k)) break;
            const uint32_t home = Traits::start(k) % cap;
            const bool stays = hole < j ? (hole < home && home <= j) : (home > hole || home <= j);
            if (stays) continue;
            std::memmove(slot(static_cast<int32_t>(hole)), slot(static_cast<int32_t>(j)),
                         static_cast<size_t>(entry_size));
            hole = j;
        }
        set_key(static_cast<int32_t>(hole), static_cast<uint32_t>(empty_key));
        --count;
    }
    // Removes a key; false when it is absent.
    bool erase(uint32_t key) {
        const int32_t s = find(key);
        if (s >= capacity) return false;
        erase_at(s);
        return true;
    }

    // Every slot key empty, count 0; slots kept.
    void clear() {
        for (int32_t i = 0; i < capacity; ++i) set_key(i, static_cast<uint32_t>(empty_key));
        count = 0;
    }
    // Every slot key empty; count, capacity and limit 0 (no slots until reserved again).
    void destroy() {
        clear();
        capacity = limit = 0;
    }

private:
    bool is_empty_value(uint32_t k) const {
        constexpr uint32_t kMask = Traits::kBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * Traits::kBytes)) - 1;
        return k == (static_cast<uint32_t>(empty_key) & kMask);
    }
};

template <size_t Area, size_t Align = 8>
using IntAreaMap = FixedAreaMap<FixedKeyKind::kInt, Area, Align>;
template <size_t Area>
using ByteAreaMap = FixedAreaMap<FixedKeyKind::kByte, Area>;
template <size_t Area, size_t Align = 8>
using PairAreaMap = FixedAreaMap<FixedKeyKind::kPair, Area, Align>;

// Zeroes the bytes of `object` (of `size` bytes) that none of its members, given in order by
// offset and size, covers: the padding a copy of its image would otherwise carry as it lay.
struct MemberSpan {
    size_t offset;
    size_t size;
};
inline void zero_padding(void* object, size_t size, const MemberSpan* members, size_t count) {
    auto* bytes = static_cast<uint8_t*>(object);
    size_t at = 0;
    for (size_t i = 0; i <= count; ++i) {
        const size_t next = i < count ? members[i].offset : size;
        if (next > at) std::memset(bytes + at, 0, next - at);
        if (i < count) at = members[i].offset + members[i].size;
    }
}

// Fixed-capacity list with inline storage: count, capacity, a 64-bit word (0), the entries.
// Never reallocated; an insertion into a full list yields no slot and changes nothing.
template <typename T, int32_t N>
struct FixedList {
    int32_t count;
    int32_t capacity;
    int64_t word;
    T entries[N];

    void init() {
        count = 0;
        capacity = N;
        word = 0;
    }
    T* push_back() { return count < N ? &entries[count++] : nullptr; }
    void release() { count = 0; }
    // Makes the entries past the count new ones (zeroed, then constructed) and zeroes the bytes
    // after the last entry, so that an image of the list's bytes (a saved form's) holds what the
    // list holds and nothing it was left with.
    void clear_unheld() {
        const int32_t n = count < 0 ? 0 : count > N ? N : count;
        for (int32_t i = n; i < N; ++i) {
            std::memset(static_cast<void*>(&entries[i]), 0, sizeof(T));
            new (&entries[i]) T();
        }
        const MemberSpan members[] = {{offsetof(FixedList, count), sizeof count},
                                      {offsetof(FixedList, capacity), sizeof capacity},
                                      {offsetof(FixedList, word), sizeof word},
                                      {offsetof(FixedList, entries), sizeof entries}};
        zero_padding(this, sizeof *this, members, 4);
    }
};
