#pragma once
// Small records the scripts read and set: a tag mask with two 4-bit kind codes, a pair of
// vectors, an entity slot with seven flags, and one byte of eight flags.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/data/tags/mask128.h"

struct LuaBoundClass;
extern LuaBoundClass g_tag_kind_record_class;
extern LuaBoundClass g_vec4_pair_class;
extern LuaBoundClass g_entity_flags8_class;
extern LuaBoundClass g_flags8_class;

struct alignas(16) TagKindRecord {
    Mask128 tags;
    uint16_t kinds;  // bits 2-5 kind A, bits 6-9 kind B
    uint8_t pad[14];

    int32_t kind_a() const { return (kinds >> 2) & 0xF; }
    int32_t kind_b() const { return (kinds >> 6) & 0xF; }
    // The weight of a kind code: codes 1 to 9 from the table, 0 for 0 and 10 to 15.
    static float kind_value(int32_t code) {
        static constexpr float kWeights[9] = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f};
        return code >= 1 && code <= 9 ? kWeights[code - 1] : 0.0f;
    }
};
static_assert(sizeof(TagKindRecord) == 32 && offsetof(TagKindRecord, kinds) == 16);

struct alignas(16) Vec4Pair {
    float first[4];
    float second[4];
};
static_assert(sizeof(Vec4Pair) == 32);

struct EntityFlags8 {
    static constexpr uint8_t kNone = 128;
    uint8_t entity;
    uint8_t flags[7];  // flag_1 ... flag_7

    void clear() {
        std::memset(this, 0, sizeof *this);
        entity = kNone;
    }
};
static_assert(sizeof(EntityFlags8) == 8);

struct Flags8 {
    uint8_t bits;

    bool bit(int32_t n) const { return ((bits >> n) & 1u) != 0; }
    void set_bit(int32_t n, bool on) { bits = static_cast<uint8_t>(on ? bits | (1u << n) : bits & ~(1u << n)); }
};
static_assert(sizeof(Flags8) == 1);
