#pragma once
// Small value records of the match world bound to scripts: a candidate holder with its owner and
// predicted motion (Component2976), a timed value curve (Component1408 of CurveKeys), a record of
// five vectors (Component96V) and the view of a tracking sample. World frames store them byte for
// byte, so their layouts are fixed.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/candidate.h"
#include "game/sim/plan/option_choice.h"

struct alignas(16) Component2976 {
    uint64_t owner;  // 0 = none
    uint8_t reserved_a[8];
    MotionSample motion;
    Component2896 candidate;
    int64_t key_a;  // -1 = none
    int64_t key_b;
    uint8_t flag_a;
    uint8_t flag_b;
    uint8_t flag_c;
    uint8_t reserved_b[13];

    // Owner 0, motion zero with time -1, the candidate built and reset, keys -1, flags 0.
    static Component2976* init(Component2976* c);
    // The same but the motion stays.
    static void reset(Component2976* c);
};
static_assert(sizeof(Component2976) == 2976 && offsetof(Component2976, motion) == 16 &&
              offsetof(Component2976, candidate) == 48 && offsetof(Component2976, key_a) == 2944 &&
              offsetof(Component2976, key_b) == 2952 && offsetof(Component2976, flag_a) == 2960 &&
              offsetof(Component2976, flag_c) == 2962);

// A candidate with a target (name_b or name_c set) whose end time lies after t.
bool candidate_live_at(const Component2896& c, int64_t t);

struct alignas(8) CurveKey {
    int64_t time;
    float value;
    uint8_t reserved[4];
};
static_assert(sizeof(CurveKey) == 16 && offsetof(CurveKey, value) == 8);

// The value of a curve without keys.
constexpr float kCurveDefault = 0.0f;
constexpr int32_t kCurveEntryCapacity = 5;
constexpr int32_t kCurveKeyCapacity = 80;

struct alignas(16) Component1408 {
    int32_t entry_count;
    int32_t entry_capacity;  // 5
    int64_t entry_reserved;
    uint8_t entries[kCurveEntryCapacity][16];
    int32_t key_count;
    int32_t key_capacity;  // 80
    int64_t key_reserved;
    CurveKey keys[kCurveKeyCapacity];
    uint64_t owner;
    uint8_t reserved[8];

    static Component1408* init(Component1408* c);
    // The keys in force, bounded by the room.
    int32_t keys_in_use() const { return key_count < 0 ? 0 : key_count > kCurveKeyCapacity ? kCurveKeyCapacity : key_count; }
    // Clamped to the first and last key, linear between neighbouring keys (times in seconds);
    // kCurveDefault without keys.
    float value_at(int64_t t) const;
};
static_assert(sizeof(Component1408) == 1408 && offsetof(Component1408, keys) == 112 &&
              offsetof(Component1408, key_count) == 96 && offsetof(Component1408, owner) == 1392);

struct alignas(16) Component96V {
    float vector_a[4];
    uint8_t unbound[16];
    float vectors[4][4];
};
static_assert(sizeof(Component96V) == 96 && offsetof(Component96V, vectors) == 32);

// One sampled clip of a tracking record.
struct TrackingSample {
    int64_t reserved[2];
    const NameHandle* clip;
    int32_t clip_hash;
    uint32_t packed_position;
    uint32_t packed_rotation;
    uint16_t packed_offsets;
    uint16_t packed_angle;
    uint8_t key_time_code;
    uint8_t reserved_b[3];
    float key_time;
};
static_assert(sizeof(TrackingSample) == 48 && offsetof(TrackingSample, clip) == 16 &&
              offsetof(TrackingSample, clip_hash) == 24 && offsetof(TrackingSample, packed_position) == 28 &&
              offsetof(TrackingSample, packed_rotation) == 32 && offsetof(TrackingSample, packed_offsets) == 36 &&
              offsetof(TrackingSample, packed_angle) == 38 && offsetof(TrackingSample, key_time_code) == 40 &&
              offsetof(TrackingSample, key_time) == 44);

struct LuaBoundClass;
extern LuaBoundClass g_motion_sample_class;
extern LuaBoundClass g_component2976_class;
extern LuaBoundClass g_curve_key_class;
extern LuaBoundClass g_component1408_class;
extern LuaBoundClass g_component96v_class;
extern LuaBoundClass g_slot_def_class;
extern LuaBoundClass g_enum16_class;
extern LuaBoundClass g_tracking_sample_class;
