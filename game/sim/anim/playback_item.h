#pragma once
// What a playback move carries for the target tracking of its entity: whether it is active, two
// optional smoothing targets, its transition settings, the objects it looks at and the frame
// its heading is measured in.
#include <cstddef>
#include <cstdint>

#include "script/modules/target_smoother.h"

// A SmoothingParams in an optional slot: the record's presence byte (`enabled`) follows it.
struct alignas(16) SmoothingSlot {
    SmoothingParams params;

    bool present() const { return params.enabled != 0; }
    void init() { SmoothingParams::init(params); }
};
static_assert(sizeof(SmoothingSlot) == 64 && offsetof(SmoothingParams, target) == 32 &&
              offsetof(SmoothingParams, enabled) == 48);

struct PlaybackTiming {
    uint8_t alt_flag = 0;
    float value_a = 0.0f;
    float value_b = 0.0f;
    float scale = 1.0f;

    float select_scaled_value() const { return (alt_flag ? value_a : value_b) * scale; }
};

struct PlaybackItemObject {
    int16_t object_index;
    uint8_t rest[14];
};
static_assert(sizeof(PlaybackItemObject) == 16);

struct PlaybackItem {
    static constexpr int32_t kMaxObjects = 8;

    uint8_t active = 0;
    uint8_t objects_enabled = 0;
    uint8_t free_flag = 0;
    uint8_t frame_enabled = 0;
    int32_t id = 0;
    int64_t free_from = 0;
    SmoothingSlot target0{};
    SmoothingSlot target1{};
    float blend_to = 0.0f;
    float blend_duration = 0.0f;
    PlaybackTiming timing;
    float elapsed_scale2 = 0.0f;
    float elapsed_scale = 0.0f;
    int32_t object_count = 0;
    int32_t lookup_key = 0;
    PlaybackItemObject objects[kMaxObjects] = {};
    int64_t start_time = 0;
    float vector[2] = {0.0f, 0.0f};
    float frame[2] = {0.0f, 0.0f};

    int32_t objects_in_use() const { return object_count < 0 ? 0 : (object_count > kMaxObjects ? kMaxObjects : object_count); }
};
