#pragma once
// What clip queues and timed segment lists use of the animation services: pooled, reference-counted
// clip objects (clip playbacks and motion requests), the clip tables of an animation context, the
// clip-motion duration and the root-motion sampler. The animation modules derive their own
// factories, animators and samplers from these interfaces.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/binding/hash.h"

// The full weight and the full phase of a clip layer: weights and phases run from 0 to it.
inline constexpr float kClipLayerFull = 1.0f;

// One clip layer of a layer block: the clip key first.
struct ClipLayerEntry {
    int32_t clip_key;
    float weight;
    float phase;
};
struct ClipLayerBlock {
    static constexpr int32_t kMaxLayers = 6;
    int32_t count;
    ClipLayerEntry layers[kMaxLayers];
    float rate_a;
    uint8_t has_rate_a;
    float rate_b;
    uint8_t has_rate_b;
};
static_assert(sizeof(ClipLayerBlock) == 92);

// Adds a layer for the clip of the lower-cased name hash; false when the block is full.
inline bool anim_push_clip(ClipLayerBlock* block, uint32_t clip_hash, float weight) {
    if (block->count < 0 || block->count >= ClipLayerBlock::kMaxLayers) return false;
    block->layers[block->count++] = ClipLayerEntry{static_cast<int32_t>(clip_hash), weight, 0.0f};
    return true;
}

struct ClipTimingEvent {
    uint32_t name_hash;  // signed FNV-1a of the event name
    float time;          // seconds into the clip
};
// The sync-marker times of a clip, ascending, with their count.
struct MarkerSet {
    static constexpr int32_t kMaxMarkers = 8;
    int32_t count = 0;
    float times[kMaxMarkers] = {};

    struct Interval {
        int32_t index;
        float start;
        float end;
    };
    // The marker interval of a looping clip of the given length that contains the time: between
    // two neighbouring markers, or across the loop point (before the first marker the interval
    // starts at the last marker one length earlier; from the last marker on it ends at the first
    // one length later). False with fewer than two markers.
    bool interval_at(int32_t, float time, float length, Interval* out) const {
        if (count < 2 || count > kMaxMarkers) return false;
        if (time < times[0]) {
            *out = {count - 1, times[count - 1] - length, times[0]};
            return true;
        }
        for (int32_t i = 0; i + 1 < count; ++i)
            if (time < times[i + 1]) {
                *out = {i, times[i], times[i + 1]};
                return true;
            }
        *out = {count - 1, times[count - 1], times[0] + length};
        return true;
    }
};

struct ClipRecord {
    float length;
    uint8_t flags;  // bit 0: marked (holds until the next clip); for library clips: loops
    int32_t event_count;
    ClipTimingEvent events[4];
    MarkerSet marker_set = {};
    void markers(MarkerSet* out) const { *out = marker_set; }
    // The time of the named event, or false.
    bool find_event(uint32_t name_hash, float* time) const {
        for (int32_t i = 0; i < event_count && i < 4; ++i)
            if (events[i].name_hash == name_hash) {
                *time = events[i].time;
                return true;
            }
        return false;
    }
};

// Clip records by clip key (the lower-cased name hash).
class ClipTables {
public:
    virtual ~ClipTables() = default;
    virtual const ClipRecord* find_record(int32_t clip_key) const = 0;
    const ClipRecord* find_by_name(const char* name) const {
        return find_record(static_cast<int32_t>(hash_name_lower32(name)));
    }
    float clip_length(const char* name) const {
        const ClipRecord* r = find_by_name(name);
        return r ? r->length : 0.0f;
    }
};

// Root displacement (forward dy, lateral dx) and turn angle of a layer block between two phases.
class RootMotionSource {
public:
    virtual ~RootMotionSource() = default;
    virtual void blend_root_motion(const ClipLayerBlock& layers, float phase_from, float phase_to, float scale,
                                   float displacement[2], float* angle) const = 0;
    // The start displacement of a segment's clip layers as a 2-D vector, for the clips of the
    // tables. By default the root displacement over the layers' first whole phase (0 to 1, unit
    // scale); a source that keeps a start displacement of its own gives that.
    virtual void start_displacement(const ClipLayerBlock& layers, const ClipTables* tables, float out[2]) const {
        (void)tables;
        float angle = 0.0f;
        blend_root_motion(layers, 0.0f, 1.0f, 1.0f, out, &angle);
    }
};

// Seconds until the clip reach (a/2 t^2 + v t + offset) reaches the clip length; 0 when it never
// does (a clip that does not move forward ends at once), and when a number is NaN. It may be
// +infinity: callers that count ticks saturate.
inline float clip_motion_duration(float offset, float length, float speed, float acceleration) {
    const float left = length - offset;
    if (!(left > 0.0f)) return 0.0f;
    if (acceleration == 0.0f) return speed > 0.0f ? left / speed : 0.0f;
    const float a = 0.5f * acceleration;
    const float d = speed * speed + 4.0f * a * left;
    if (d < 0.0f) return 0.0f;
    const float t = (-speed + std::sqrt(d)) / (2.0f * a);
    return t > 0.0f ? t : 0.0f;
}

struct PooledClip;
struct AnimationContext;

// A motion request's animator.
class ClipAnimator {
public:
    virtual ~ClipAnimator() = default;
    virtual void prepare(PooledClip* request, AnimationContext* context, float rate, int64_t start) = 0;
    virtual bool loops(const PooledClip* request) const = 0;
    // Evaluates a kept looping request again; its layer block may change.
    virtual void reevaluate(PooledClip* request) = 0;
};

// The pool a clip returns to when its last reference goes.
struct ClipPool {
    PooledClip* free_list = nullptr;
    int32_t live = 0;
};

// Clip playbacks (kind 1) and motion requests (kind 0).
struct PooledClip {
    ClipPool* pool = nullptr;
    std::atomic<int32_t> refs = 0;  // producers on other threads take references too
    uint8_t kind = 1;
    char name[48] = {};
    int64_t start = 0;
    uint8_t hold = 0;
    uint8_t cancelled = 0;
    uint8_t finished = 0;
    int32_t state = 0;
    float speed = 1.0f;
    float offset = 0.0f;
    int8_t extra = 0;
    uint8_t blend_out = 0;
    // Motion requests.
    ClipAnimator* animator = nullptr;
    int64_t end = 0;
    uint8_t has_end = 0;
    uint8_t gives_end_position = 0;
    uint8_t derive_facing = 0;
    uint8_t second_hold = 0;
    float start_position[2] = {0, 0};
    float facing[2] = {0, 1};
    float end_position[2] = {0, 0};
    float end_facing[2] = {0, 1};
    float rate = 0.0f;
    uint8_t has_rate = 0;
    int32_t kinds[2] = {1, 0};
    uint8_t flag = 0;
    float extra_value = 0.0f;
    ClipLayerBlock layers = {};
    PooledClip* next_free = nullptr;
};

inline void clip_add_ref(PooledClip* clip) {
    if (clip) clip->refs.fetch_add(1, std::memory_order_relaxed);
}
// Drops one reference; the last one returns the clip to its pool.
inline void clip_release(PooledClip* clip) {
    if (!clip || clip->refs.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
    if (ClipPool* pool = clip->pool) {
        clip->next_free = pool->free_list;
        pool->free_list = clip;
        --pool->live;
    }
}

// The animation context of an entity: its clip tables, its pool, its default rate, and the
// factory through which clips are created (null when the clip or definition is unknown or the
// pool is exhausted). A new clip carries one reference, for the caller.
struct AnimationContext {
    virtual ~AnimationContext() = default;
    const ClipTables* tables = nullptr;
    float default_rate = 1.0f;
    virtual PooledClip* create_playback(const char* clip_name, bool with_params) = 0;
    virtual PooledClip* create_request(const char* definition_name, bool with_params) = 0;
};

// A static id-to-name table: buckets {clip key, name index} probed from key modulo the bucket
// count to the end, then from 0 to the start; names by index.
struct IdToNameTable {
    int32_t bucket_count;
    const int32_t* buckets;  // 2 x bucket_count words
    const char* const* names;
    int32_t name_count;

    const char* find(int32_t key) const {
        if (bucket_count <= 0) return nullptr;
        const int32_t home = static_cast<int32_t>(static_cast<uint32_t>(key) % static_cast<uint32_t>(bucket_count));
        for (int32_t pass = 0; pass < 2; ++pass)
            for (int32_t b = pass ? 0 : home; b < (pass ? home : bucket_count); ++b)
                if (buckets[2 * b] == key) {
                    const int32_t index = buckets[2 * b + 1];
                    return index >= 0 && index < name_count ? names[index] : nullptr;
                }
        return nullptr;
    }
};
