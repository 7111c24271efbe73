#pragma once
// The match-world records the target-track kernel reads besides the playback controller: the
// override record at the end of an entity's pointer list, the object block with its two-point
// objects, the int-keyed map block, the profile table, the 20,304-byte component's stamp, the
// 64-byte name component and the actor record that ties an entity's blocks together.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/int_hash_map.h"

class PlaybackController;

struct OverrideRecord {
    uint8_t active;
    uint8_t suppress;
    uint8_t pad[2];
    int32_t priority;
    float blend_to;
    float blend_duration;
    int64_t earliest_start;
};
static_assert(sizeof(OverrideRecord) == 24 && offsetof(OverrideRecord, earliest_start) == 16);

// A counted list of record pointers; the last one (slot count - 1) is the override record.
struct PointerList984 {
    static constexpr int32_t kCapacity = 122;
    int32_t count;
    int32_t pad;
    void* slots[kCapacity];

    const OverrideRecord* last_override() const {
        if (count < 1 || count > kCapacity) return nullptr;
        return static_cast<const OverrideRecord*>(slots[count - 1]);
    }
};
static_assert(sizeof(PointerList984) == 984);

// An object with two planar points; its direction is second - first.
struct TrackObject {
    float first[2];
    float second[2];
};

// A header (byte size, offset of the elements) and 32-byte elements whose first word points to
// an object. The block's stored size is rounded up to 16 where it is handed to a kernel.
struct ObjectBlock {
    int32_t size;
    int32_t elements_offset;
    uint8_t pad[8];

    struct Element {
        const TrackObject* object;
        uint8_t rest[24];
    };
    static_assert(sizeof(Element) == 32);

    int64_t padded_size() const { return (static_cast<int64_t>(size) + 15) & ~int64_t{15}; }
    // The object of element i, or null when the index lies outside the block or the slot is empty.
    const TrackObject* object(int32_t i) const {
        if (i < 0 || elements_offset < static_cast<int32_t>(sizeof(ObjectBlock)) || elements_offset > size) return nullptr;
        const int64_t n = (static_cast<int64_t>(size) - elements_offset) / static_cast<int64_t>(sizeof(Element));
        if (i >= n) return nullptr;
        const auto* e = reinterpret_cast<const Element*>(reinterpret_cast<const uint8_t*>(this) + elements_offset) + i;
        return e->object;
    }
};
static_assert(sizeof(ObjectBlock) == 16);

// The test an object passes under a scaled value: two flags. The object's own rules belong to
// its type; an object with a point pair passes both.
inline void object_test(const TrackObject* object, float scaled_value, uint8_t out[2]) {
    (void)scaled_value;
    out[0] = out[1] = object ? 1 : 0;
}

// An inline int-keyed map: 21,845 {key, value} entries and the map header after them.
struct IntKeyedMapBlock {
    static constexpr int32_t kSlots = 21845;
    struct Entry {
        int32_t key;
        int32_t value;
    };
    Entry entries[kSlots];
    int32_t empty_key, capacity, limit, count, grow_step, entry_size;

    void init(int32_t cap) {
        empty_key = -1, capacity = cap > kSlots ? kSlots : (cap < 0 ? 0 : cap), limit = capacity - 1, count = 0, grow_step = -1, entry_size = 8;
        for (int32_t i = 0; i < capacity; ++i) entries[i] = Entry{empty_key, 0};
    }
    // Linear probe from the map's start slot; null for a missing key or a map without slots.
    const int32_t* find(int32_t key) const {
        const int32_t cap = capacity > kSlots ? kSlots : capacity;
        if (cap < 1) return nullptr;
        uint32_t i = int_hash_start(key) % static_cast<uint32_t>(cap);
        for (int32_t n = 0; n < cap; ++n) {
            if (entries[i].key == key) return &entries[i].value;
            if (entries[i].key == empty_key) return nullptr;
            i = i + 1 == static_cast<uint32_t>(cap) ? 0 : i + 1;
        }
        return nullptr;
    }
    bool insert(int32_t key, int32_t value) {
        const int32_t cap = capacity > kSlots ? kSlots : capacity;
        if (cap < 1 || key == empty_key || count >= limit) return false;
        uint32_t i = int_hash_start(key) % static_cast<uint32_t>(cap);
        while (entries[i].key != empty_key && entries[i].key != key) i = i + 1 == static_cast<uint32_t>(cap) ? 0 : i + 1;
        if (entries[i].key == empty_key) ++count;
        entries[i] = Entry{key, value};
        return true;
    }
};
static_assert(sizeof(IntKeyedMapBlock) == 174784);

struct TrackProfileRecord {
    uint32_t id;
    float max_heading_rate;  // radians per second
    float extra[3];
};
// The shared profile table: a count and up to 743 profile records found by id.
struct ProfileTable {
    static constexpr int32_t kCapacity = 743;
    int32_t count;
    int32_t pad;
    TrackProfileRecord records[kCapacity];
    uint8_t tail[14880 - 8 - kCapacity * sizeof(TrackProfileRecord)];

    // False when the table is full; an id already present gets the new values.
    bool set(const TrackProfileRecord& r) {
        const int32_t n = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
        for (int32_t i = 0; i < n; ++i)
            if (records[i].id == r.id) return records[i] = r, true;
        if (n == kCapacity) return false;
        records[n] = r;
        count = n + 1;
        return true;
    }
    const TrackProfileRecord* find(uint32_t id) const {
        const int32_t n = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
        for (int32_t i = 0; i < n; ++i)
            if (records[i].id == id) return &records[i];
        return nullptr;
    }
};
static_assert(sizeof(ProfileTable) == 14880);

struct Component20304 {
    int64_t stamp;
    uint8_t rest[20304 - 8];
};
static_assert(sizeof(Component20304) == 20304);

// The shared 23,552-byte object: the kernel only checks its size.
struct SharedObject23552 {
    uint8_t bytes[23552];
};
static_assert(sizeof(SharedObject23552) == 23552);

struct Component16 {
    uint8_t bytes[16];
};

struct NameHandle;
// The entity's 64-byte name component: its second word is the entity's interned name (null when
// it has none).
struct NameComponent64 {
    uint64_t first;
    NameHandle* name;
    uint8_t rest[48];
};
static_assert(sizeof(NameComponent64) == 64 && offsetof(NameComponent64, name) == 8);

// Per entity: its playback controller and pointer list, the owner's int-keyed map block and
// the object block.
struct ActorRecord {
    PlaybackController* controller;
    PointerList984* pointers;
    IntKeyedMapBlock* map_block;
    ObjectBlock* objects;
};
