#pragma once
// Plain records and helpers of the match world: the 160-byte move plan that the planning kernels
// build, choose and carry from step to step, and bit and pointer helpers. No script classes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/data/tags/mask128.h"

struct alignas(16) MovePlan {
    int64_t time;  // arrival in ticks; -1 = none
    float ground_point[2];
    float direction[2];  // (1, 0) by default
    float approach_point[2];
    uint8_t has_approach_point;
    uint8_t pad_a[3];
    float approach_dir[2];
    uint8_t has_approach_dir;
    uint8_t pad_b[3];
    int64_t approach_time;  // -1
    int64_t start_time;     // -1
    float position[4];      // y is the height
    float velocity[4];
    float travel_seconds;  // the largest finite float
    float margin;
    float limit;  // 24
    uint8_t pad_c[4];
    int64_t issue_time;  // -1
    uint8_t reserved[8];
    Mask128 tags;
    int32_t kind;  // 1
    float extra;
    uint8_t has_extra;
    uint8_t pad_d[3];
    int32_t score;  // -1024 = rejected

    static constexpr float kLargestFloat = 3.402823466e38f;
    static constexpr float kDefaultLimit = 24.0f;

    // Inline: the planning kernels use the record without linking this module.
    static MovePlan* init(MovePlan* plan) {
        std::memset(static_cast<void*>(plan), 0, sizeof *plan);
        plan->time = -1;
        plan->direction[0] = 1.0f;
        plan->approach_time = -1;
        plan->start_time = -1;
        plan->travel_seconds = kLargestFloat;
        plan->limit = kDefaultLimit;
        plan->issue_time = -1;
        plan->kind = 1;
        return plan;
    }
    // The score is not negative, the time is set and not before t.
    static bool is_pending(const MovePlan* plan, int64_t t) { return plan->score >= 0 && plan->time != -1 && !(plan->time < t); }
    // Every field; an optional value only when the source holds one (its presence byte always).
    static MovePlan* copy(MovePlan* destination, const MovePlan* source);
    // A copy into fresh storage: the optional parts cleared, then copied when present.
    static MovePlan* copy_construct(MovePlan* destination, const MovePlan* source);
    // Same time, tags and kind, and the same extra: both absent, or both present and equal.
    static bool equals(const MovePlan& a, const MovePlan& b) {
        if (a.time != b.time || !(a.tags == b.tags) || a.kind != b.kind) return false;
        if (!a.has_extra || !b.has_extra) return !a.has_extra && !b.has_extra;
        return !(a.extra < b.extra) && !(a.extra > b.extra);
    }
};

inline MovePlan* MovePlan::copy(MovePlan* d, const MovePlan* s) {
    if (d == s) return d;
    float point[2], dir[2];
    std::memcpy(point, d->approach_point, sizeof point);
    std::memcpy(dir, d->approach_dir, sizeof dir);
    const float extra = d->extra;
    std::memcpy(static_cast<void*>(d), s, sizeof *d);
    if (!s->has_approach_point) std::memcpy(d->approach_point, point, sizeof point);
    if (!s->has_approach_dir) std::memcpy(d->approach_dir, dir, sizeof dir);
    if (!s->has_extra) d->extra = extra;
    return d;
}

inline MovePlan* MovePlan::copy_construct(MovePlan* d, const MovePlan* s) {
    if (d == s) return d;
    std::memcpy(static_cast<void*>(d), s, sizeof *d);
    if (!s->has_approach_point) d->approach_point[0] = d->approach_point[1] = 0.0f;
    if (!s->has_approach_dir) d->approach_dir[0] = d->approach_dir[1] = 0.0f;
    if (!s->has_extra) d->extra = 0.0f;
    return d;
}
static_assert(offsetof(MovePlan, ground_point) == 8 && offsetof(MovePlan, direction) == 16 &&
              offsetof(MovePlan, approach_point) == 24 && offsetof(MovePlan, has_approach_point) == 32 &&
              offsetof(MovePlan, approach_dir) == 36 && offsetof(MovePlan, has_approach_dir) == 44 &&
              offsetof(MovePlan, approach_time) == 48 && offsetof(MovePlan, start_time) == 56 &&
              offsetof(MovePlan, position) == 64 && offsetof(MovePlan, velocity) == 80 &&
              offsetof(MovePlan, travel_seconds) == 96 && offsetof(MovePlan, margin) == 100 &&
              offsetof(MovePlan, limit) == 104 && offsetof(MovePlan, issue_time) == 112 &&
              offsetof(MovePlan, tags) == 128 && offsetof(MovePlan, kind) == 144 && offsetof(MovePlan, extra) == 148 &&
              offsetof(MovePlan, has_extra) == 152 && offsetof(MovePlan, score) == 156 && sizeof(MovePlan) == 160);

inline void* ptr_array_get(void* const* array, int32_t n) { return array[n]; }
// ORs bit n into the mask; n outside 0 to 127 changes nothing.
inline void mask128_set_bit(Mask128* mask, int32_t n) {
    if (n < 0 || n >= 128) return;
    *mask = *mask | Mask128::bit(static_cast<uint32_t>(n));
}
inline bool byte_bit_test(const uint8_t* byte, int32_t n) { return n >= 0 && n < 8 && ((*byte >> n) & 1) != 0; }
inline void byte_bit_set(uint8_t* byte, int32_t n) {
    if (n >= 0 && n < 8) *byte = static_cast<uint8_t>(*byte | (1u << n));
}
