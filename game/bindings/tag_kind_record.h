#pragma once
// TagKindRecord: a tag mask with two 4-bit kind codes, and the weight of a kind code.
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_tag_kind_record_class;
// Registered in the record classes' order (record_class_registration.cpp).
extern const LuaClassSpec kTagKindRecordSpec;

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
