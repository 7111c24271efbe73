#pragma once
// A small map held inside its 408-byte record from a key {entity byte, code byte} to a 2-D point:
// open addressing with linear probing, at most 24 keys in 32 slots, removal by moving later
// entries of a probe run back.
#include <cstddef>
#include <cstdint>

struct EntityVec2Slot {
    uint16_t key;  // entity in the low byte, code in the high byte
    uint8_t pad[2];
    float x, y;
};
static_assert(sizeof(EntityVec2Slot) == 12);

struct EntityVec2Map {
    static constexpr uint16_t kEmptyKey = 128;  // no entity, code 0
    static constexpr int32_t kSlots = 32;
    static constexpr int32_t kMaxCount = 24;

    EntityVec2Slot slots[kSlots];
    uint16_t empty_key;
    uint8_t pad[2];
    int32_t capacity;
    int32_t max_count;
    int32_t count;
    int32_t grow_step;
    int32_t slot_size;

    static uint16_t make_key(uint8_t entity, uint8_t code) { return static_cast<uint16_t>(entity | (code << 8)); }
    // ((8 << (e mod 32)) + c) mod capacity in unsigned 32-bit arithmetic, c a signed byte.
    static uint32_t start_slot(uint8_t entity, uint8_t code, int32_t capacity);

    void create();   // zeroed record, reserve(24), clear
    void reserve(int32_t n);
    void clear();
    void destroy();
    // Slot of the key, or -1.
    int32_t find_slot(uint8_t entity, uint8_t code) const;
    bool contains(uint8_t entity, uint8_t code) const { return find_slot(entity, code) >= 0; }
    // False (map unchanged) for the empty key or a new key when 24 are stored.
    bool set(uint8_t entity, uint8_t code, float x, float y);
    // The stored point, (0, 0) when absent.
    void get(uint8_t entity, uint8_t code, float* x, float* y) const;
    bool remove(uint8_t entity, uint8_t code);
    void erase(int32_t slot);
};
static_assert(sizeof(EntityVec2Map) == 408);
static_assert(offsetof(EntityVec2Map, empty_key) == 384 && offsetof(EntityVec2Map, capacity) == 388 &&
              offsetof(EntityVec2Map, slot_size) == 404);
