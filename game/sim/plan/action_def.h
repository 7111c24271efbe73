#pragma once
// Loaded action definitions of the match world. An ActionDef holds its key name, five buckets of
// 80-byte parts (bucket n holds the parts of kind n), its tag masks (its own tags and the four
// conditions of Mask128::match_score), a SetupRecord block (transform and tetrahedral mesh lists)
// and two packed position words. Records are copied whole, so the layout is fixed.
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "script/binding/name_handle.h"

// The number of action kinds; kind 5 marks an unset plan choice.
constexpr int32_t kActionKindCount = 5;
constexpr int32_t kPartBucketCapacity = 9;

// The range of the packed anchor and reference words, and the steps that decode them.
constexpr float kAnchorRange = 8.0f;
constexpr float kAnchorScaleXPos = kAnchorRange / 511.0f;
constexpr float kAnchorScaleXNeg = -kAnchorRange / 511.0f;
constexpr float kAnchorScalePos = kAnchorRange / 1023.0f;
constexpr float kAnchorScaleNeg = -kAnchorRange / 1023.0f;

// Decodes a packed anchor word into (x, y, z, 0).
void decode_anchor_word(uint32_t word, float out[4]);

struct ActionDefPart {
    unsigned char bytes[80];

    // The kind bits of byte 68 (the bucket number).
    int32_t kind() const { return bytes[68] & 7; }
};
static_assert(sizeof(ActionDefPart) == 80);

struct PartBucket {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    ActionDefPart parts[kPartBucketCapacity];
};
static_assert(sizeof(PartBucket) == 736);

// A mesh list header: count, capacity and a reserved word; the items follow in place.
struct MeshListHeader {
    int32_t count;
    int32_t capacity;
    uint64_t word;
};
static_assert(sizeof(MeshListHeader) == 16);

// The transform and the tetrahedral mesh of a definition. The six lists keep their items inline;
// their capacities are set by init and never grow.
struct SetupRecord {
    float rotation[4];
    float translation[4];
    float scale[4];
    MeshListHeader list_a;  // 128 items of 32 bytes
    unsigned char list_a_items[128 * 32];
    MeshListHeader list_b;  // 12 slots
    unsigned char list_b_items[32];
    MeshListHeader points;  // 21 float4 points
    float point_items[21][4];
    MeshListHeader list_d;  // 128 items of 2 bytes
    unsigned char list_d_items[128 * 2];
    MeshListHeader list_e;  // 128 items of 20 bytes
    unsigned char list_e_items[128 * 20];
    MeshListHeader list_f;  // 6 items of 32 bytes
    unsigned char list_f_items[6 * 32];
    uint8_t flag;
    unsigned char reserved_b[15];

    static SetupRecord* init(SetupRecord* record);
};
static_assert(sizeof(SetupRecord) == 7632);
static_assert(offsetof(SetupRecord, list_a) == 48 && offsetof(SetupRecord, list_b) == 4160 &&
              offsetof(SetupRecord, points) == 4208 && offsetof(SetupRecord, list_d) == 4560 &&
              offsetof(SetupRecord, list_e) == 4832 && offsetof(SetupRecord, list_f) == 7408 &&
              offsetof(SetupRecord, flag) == 7616);

struct ActionDef {
    NameHandle* key;
    uint64_t reserved_a;
    int32_t bucket_count;
    int32_t bucket_capacity;
    uint64_t reserved_b;
    PartBucket buckets[kActionKindCount];
    unsigned char reserved_c[32];
    float duration;  // the action's base duration in seconds
    float weight;    // its reference speed
    unsigned char reserved_d[8];
    Mask128 own_tags;
    Mask128 required;
    Mask128 preferred;
    Mask128 penalised;
    Mask128 excluded;
    SetupRecord setup;
    uint32_t anchor_word;
    uint32_t reference_word;
    unsigned char reserved_e[8];

    // Empties the buckets and adds five empty ones of capacity 9 (within bucket_capacity), packs
    // the zero vector into both position words and sets the weight to 0.
    static void reset_parts(ActionDef* def);
    // A new cleared part of kind n in bucket n, or null when the bucket is full or missing.
    static ActionDefPart* add_part(ActionDef* def, int32_t kind);
    // Part i of bucket n when it is counted and of that kind; null otherwise.
    static ActionDefPart* part_at(ActionDef* def, int32_t kind, int32_t index);
    // A zeroed definition with room for five buckets, reset and with its block initialised.
    static ActionDef* construct(ActionDef* def);
};
static_assert(sizeof(ActionDef) == 11488);
static_assert(offsetof(ActionDef, bucket_count) == 16 && offsetof(ActionDef, bucket_capacity) == 20 &&
              offsetof(ActionDef, buckets) == 32 && offsetof(ActionDef, duration) == 3744 &&
              offsetof(ActionDef, weight) == 3748 &&
              offsetof(ActionDef, own_tags) == 3760 && offsetof(ActionDef, required) == 3776 &&
              offsetof(ActionDef, preferred) == 3792 && offsetof(ActionDef, penalised) == 3808 &&
              offsetof(ActionDef, excluded) == 3824 && offsetof(ActionDef, setup) == 3840 &&
              offsetof(ActionDef, anchor_word) == 11472 && offsetof(ActionDef, reference_word) == 11476);

// The definitions of the match world searched by key: the entries and their count (24 bytes).
struct ActionDefList {
    ActionDef* entries;
    int32_t count;
    int32_t capacity;
    uint64_t reserved;

    // The first counted entry whose key equals `key`, or null (also for a null key list).
    const ActionDef* find(const NameHandle* key) const {
        if (!entries) return nullptr;
        for (int32_t i = 0; i < count; ++i)
            if (entries[i].key == key) return &entries[i];
        return nullptr;
    }
};
static_assert(sizeof(ActionDefList) == 24 && offsetof(ActionDefList, count) == 8);
