#pragma once
// Two value records of the clip pose module's script classes: the planar pair `PlanarVec` and
// the named entry record `NamedEntryRecord`.
#include <cstddef>
#include <cstdint>

struct alignas(16) PlanarVec {
    float a = 0.0f, b = 0.0f;
};
static_assert(sizeof(PlanarVec) == 16);

struct NamedEntryRecord {
    uint8_t id = 128;  // 0 to 127; 128 absent
    char name[64] = {};
    uint8_t hidden_byte = 0;
    uint16_t hidden_word = 0;
    int32_t index = -1;
    float offset[2] = {0.0f, 0.0f};
    float x = 0.0f, y = 0.0f, z = 0.0f;
    char label[64] = {};
    int32_t hidden_tail = 0;

    // Every field but the hidden ones, from `other` (which may be this record).
    void copy_from(const NamedEntryRecord& other);
    void reset() { *this = NamedEntryRecord{}; }
};
static_assert(sizeof(NamedEntryRecord) == 160);
static_assert(offsetof(NamedEntryRecord, name) == 1 && offsetof(NamedEntryRecord, index) == 68 &&
              offsetof(NamedEntryRecord, offset) == 72 && offsetof(NamedEntryRecord, x) == 80 &&
              offsetof(NamedEntryRecord, label) == 92 && offsetof(NamedEntryRecord, hidden_tail) == 156);
