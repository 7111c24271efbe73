/*
 * Prepares action definitions for use and manages the fixed part storage inside them. Construction
 * zeroes the record, opens its five buckets and then sets up the transform and mesh lists. Parts
 * are then added to and looked up in the bucket of their kind, with stored counts and capacities
 * clamped to the real array sizes before they are used as limits. The packed position words are
 * unpacked separately, on demand.
 */
#include "game/sim/plan/action_def.h"

#include <cstring>

#include "script/modules/key_joints.h"

// Bits 31, 30 and 29 are the signs of x, y and z, where a set bit means positive. The magnitudes
// follow as 9, 10 and 10 bits, which is why x has its own scale. For example, 0x9FF00000 has bit
// 31 set and an x magnitude of 511, giving x = 511 * 8 / 511 = 8.
void decode_anchor_word(uint32_t w, float out[4]) {
    out[0] = static_cast<float>((w >> 20) & 0x1FFu) * ((w >> 31) & 1 ? kAnchorScaleXPos : kAnchorScaleXNeg);
    out[1] = static_cast<float>((w >> 10) & 0x3FFu) * ((w >> 30) & 1 ? kAnchorScalePos : kAnchorScaleNeg);
    out[2] = static_cast<float>(w & 0x3FFu) * ((w >> 29) & 1 ? kAnchorScalePos : kAnchorScaleNeg);
    out[3] = 0.0f;
}

namespace {
void init_list(MeshListHeader& list, int32_t capacity) {
    list.count = 0;
    list.capacity = capacity;
    list.word = 0;
}
}  // namespace

// Sets the transform, the list headers and the flag only. Item bytes keep their old contents, and
// the zero counts mark them as unused.
SetupRecord* SetupRecord::init(SetupRecord* r) {
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float unit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(r->rotation, identity, sizeof identity);
    std::memcpy(r->translation, zero, sizeof zero);
    std::memcpy(r->scale, unit, sizeof unit);
    init_list(r->list_a, 128);
    init_list(r->list_b, 12);
    init_list(r->points, 21);
    init_list(r->list_d, 128);
    init_list(r->list_e, 128);
    init_list(r->list_f, 6);
    r->flag = 0;
    return r;
}

void ActionDef::reset_parts(ActionDef* def) {
    // The stored count is limited to 0 to 5 before it is used as a loop bound over the buckets.
    const int32_t counted = def->bucket_count < 0 ? 0
                            : def->bucket_count > kActionKindCount ? kActionKindCount
                                                                   : def->bucket_count;
    for (int32_t n = 0; n < counted; ++n) def->buckets[n].count = 0;
    def->bucket_count = 0;
    // Buckets past a smaller capacity have already been emptied above: with count 5 and capacity
    // 3, five are cleared and three are reopened. A negative capacity opens none.
    const int32_t room = def->bucket_capacity > kActionKindCount ? kActionKindCount : def->bucket_capacity;
    for (int32_t n = 0; n < kActionKindCount && def->bucket_count < room; ++n) {
        PartBucket& b = def->buckets[def->bucket_count++];
        b.count = 0;
        b.capacity = kPartBucketCapacity;
        b.reserved = 0;
    }
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    def->anchor_word = PackedVector::encode(zero, kAnchorRange);
    def->reference_word = def->anchor_word;
    def->weight = 0.0f;
}

ActionDefPart* ActionDef::add_part(ActionDef* def, int32_t kind) {
    if (kind < 0 || kind >= kActionKindCount || kind >= def->bucket_count) return nullptr;
    PartBucket& b = def->buckets[kind];
    const int32_t capacity = b.capacity > kPartBucketCapacity ? kPartBucketCapacity : b.capacity;
    if (b.count < 0 || b.count >= capacity) return nullptr;
    ActionDefPart* part = &b.parts[b.count++];
    // Bytes 57 to 59 and 70 to 79 are not written here, so a reused slot keeps its earlier values
    // there.
    std::memset(part->bytes, 0, 57);
    std::memset(part->bytes + 60, 0, 8);
    part->bytes[68] = 0;
    part->bytes[69] = 0;
    // The kind goes into the low three bits of byte 68, where kind() reads it and part_at compares
    // it with the bucket number.
    part->bytes[68] = static_cast<unsigned char>((part->bytes[68] & ~7u) | static_cast<unsigned>(kind));
    return part;
}

ActionDefPart* ActionDef::part_at(ActionDef* def, int32_t kind, int32_t index) {
    if (kind < 0 || kind >= kActionKindCount || kind >= def->bucket_count) return nullptr;
    PartBucket& b = def->buckets[kind];
    const int32_t counted = b.count > kPartBucketCapacity ? kPartBucketCapacity : b.count;
    if (index < 0 || index >= counted) return nullptr;
    ActionDefPart* part = &b.parts[index];
    return part->kind() == kind ? part : nullptr;
}

ActionDef* ActionDef::construct(ActionDef* def) {
    std::memset(static_cast<void*>(def), 0, sizeof *def);
    // This must come before reset_parts: after the memset the capacity is 0, and the reset would
    // open no buckets, so add_part would return null for every kind.
    def->bucket_capacity = kActionKindCount;
    reset_parts(def);
    SetupRecord::init(&def->setup);
    return def;
}
