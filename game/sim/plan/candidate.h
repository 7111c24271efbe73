#pragma once
// Evaluated candidates: a Component2896 is the outcome of testing one action definition for one
// entity - its ground points and times, its segment, names, distance, tag score, weight map, up
// to five OptionalVecRecord parts and the definition's tags. Records are copied and stored whole.
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"

// An optional float4: value, presence word, 12 reserved bytes.
struct OptionalFloat4Record {
    float value[4];
    int32_t present;
    unsigned char reserved[12];
};
static_assert(sizeof(OptionalFloat4Record) == 32);
struct OptionalFloat1 {
    float value;
    int32_t present;
};
static_assert(sizeof(OptionalFloat1) == 8);

struct OptionalVecRecord {
    int64_t time_a;
    int64_t time_b;
    float value_a;
    float value_b;
    unsigned char reserved_a[8];
    float vectors[8][4];
    float points[3][2];
    unsigned char reserved_b[8];
    OptionalFloat4Record optional_vectors[6];
    OptionalFloat1 optional_values[4];
    float value_c;
    float value_d;
    float value_e;
    float value_f;
    float points_b[3][2];
    unsigned char reserved_c[8];
    float vectors_b[3][4];
    int64_t time_c;
    int64_t time_d;

    static OptionalVecRecord* init(OptionalVecRecord* record);
    // Copies the plain fields and each optional part only when its presence word is set.
    static void copy(OptionalVecRecord* dst, const OptionalVecRecord& src);
};
static_assert(sizeof(OptionalVecRecord) == 528);
static_assert(offsetof(OptionalVecRecord, vectors) == 32 && offsetof(OptionalVecRecord, points) == 160 &&
              offsetof(OptionalVecRecord, optional_vectors) == 192 &&
              offsetof(OptionalVecRecord, optional_values) == 384 && offsetof(OptionalVecRecord, value_c) == 416 &&
              offsetof(OptionalVecRecord, value_f) == 428 && offsetof(OptionalVecRecord, points_b) == 432 &&
              offsetof(OptionalVecRecord, vectors_b) == 464 && offsetof(OptionalVecRecord, time_c) == 512);

constexpr int32_t kCandidatePartCapacity = 5;

// The weight map: 8-byte entries {int32 key, int32 value} with room for four inline.
using CandidateCountMap = IntHashMap<32>;
static_assert(sizeof(CandidateCountMap) == 64);

struct Component2896 {
    float point_a[2];
    float point_b[2];
    float point_c[2];
    int64_t start_time;
    int64_t end_time;
    unsigned char reserved_a[8];
    float from[4];
    float to[4];
    float vector[4];
    NameHandle* name_a;
    NameHandle* name_b;
    NameHandle* name_c;
    float distance;
    int32_t score;
    float weight;
    float limit;
    CandidateCountMap counts;
    unsigned char reserved_b[8];
    int32_t part_count;
    int32_t part_capacity;
    int64_t part_reserved;
    OptionalVecRecord parts[kCandidatePartCapacity];
    Mask128 tags;
    uint8_t valid;
    unsigned char reserved_c[15];

    // Zeroed fields, the weight map (empty key -1, room for 4), part capacity 5, then reset.
    static Component2896* init(Component2896* c);
    // The empty state: score -1, distance and limit the largest finite float, weight 1, times -1,
    // names none, no parts, the weight map emptied.
    static void reset(Component2896* c);
    // Parts and weight map emptied.
    static void clear_map(Component2896* c);
    // The copy used when a candidate is taken as a choice; self-assignment changes nothing. The
    // weight entries are entered into dst's own map.
    static void assign(Component2896* dst, const Component2896& src);
    // Frees the weight map's storage (the record is done with).
    static void release(Component2896* c);
    // The full copy, parts and map included.
    static void copy(Component2896* dst, const Component2896& src);

    // The counted parts, bounded by the list's room.
    int32_t parts_in_use() const;
};
static_assert(sizeof(Component2896) == 2896);
static_assert(offsetof(Component2896, start_time) == 24 && offsetof(Component2896, end_time) == 32 &&
              offsetof(Component2896, from) == 48 && offsetof(Component2896, name_a) == 96 &&
              offsetof(Component2896, distance) == 120 && offsetof(Component2896, score) == 124 &&
              offsetof(Component2896, weight) == 128 && offsetof(Component2896, limit) == 132 &&
              offsetof(Component2896, counts) == 136 && offsetof(Component2896, part_count) == 208 &&
              offsetof(Component2896, parts) == 224 && offsetof(Component2896, tags) == 2864 &&
              offsetof(Component2896, valid) == 2880);
