#pragma once
// Timed segment lists: the planned motion of one entity as up to four segments, each playing one
// clip from a start tick and moving the entity from a start position along a facing by the clip's
// root motion. Clip queues append a segment for each clip they start; the match code asks which
// segment is active at a tick and samples the planned position and facing.
#include <cstdint>
#include <limits>

#include "anim/clip_services.h"
#include "script/binding/lua_class.h"
#include "script/binding/tick_time.h"
#include "script/hosting/optional_tick.h"

inline constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
inline constexpr float kOffsetScale = 1.0f / 30.0f;  // offsets count clip frames
inline constexpr float kPhaseOne = kClipLayerFull;  // the full phase of the clip layers
inline constexpr float kHalf = 0.5f;
inline constexpr float kHoldDuration = 3600.0f;
inline constexpr float kBlendUnitTicks = 10.0f;
inline constexpr int64_t kSnapTicks = static_cast<int64_t>(0.05 * kTicksPerSecond);
inline constexpr float kAngleScale = 1.0f;
inline constexpr float kEndTurnScale = 1.0f;
inline constexpr float kUnsetRate = -1.0f;
inline constexpr const char* kFirstTimingEvent = "event_first";
inline constexpr const char* kSecondTimingEvent = "event_second";

struct OptionalVec2 {
    float value[2];
    uint8_t present;
};
struct OptionalFloat {
    float value;
    uint8_t present;
};

struct TimedSegment {
    int64_t start;
    float origin[2];
    float facing[2];
    OptionalTick end;
    OptionalVec2 target;
    OptionalVec2 target_facing;
    int32_t kind;
    int32_t kind2;
    NameHandle* clip;
    ClipLayerBlock layers;
    uint8_t loops;
    uint8_t hold;
    float speed;
    float acceleration;
    float offset;
    float extra;
    uint8_t blend_out;
    OptionalFloat rate_override;
    float length;
    void* context;
    uint8_t flag;
    float request_value;
    OptionalTick event;
    uint8_t hold_end;

    void init(void* owner_object);
    float duration() const;
    float phase_at(int64_t tick) const;
    // Position and facing at the tick; false before the start.
    bool sample(const RootMotionSource* source, float scale, int64_t tick, float position[2], float facing_out[2]) const;
};

struct alignas(16) TimedSegmentListFields {
    static constexpr int32_t kCapacity = 4;
    int64_t end_tick;
    void* owner;
    int32_t count;
    int32_t capacity;
    TimedSegment segments[kCapacity];
    int32_t mode;  // 0 motion requests, 1 clip playbacks, 2 inactive
    int64_t event_tick;
    uint8_t has_event_tick;
    float speed;
    uint8_t stopped;
};

// The list as scripts and component tables hold it: 1,120 bytes.
struct alignas(16) TimedSegmentList : TimedSegmentListFields {
    uint8_t reserved[1120 - sizeof(TimedSegmentListFields)];

    TimedSegmentList() { init(); }
    void init();
    void reset();
    // The segment end the active window uses (hold, blend-out and snapping to the next start).
    int64_t window_end(int32_t i) const;
    int32_t active_index(int64_t tick) const;
    // {position x, y, facing x, y}; false when no segment covers the tick.
    bool sample(const RootMotionSource* source, float scale, int64_t tick, float out[4]) const;
    // Appends a segment for a started clip; the caller keeps its reference to the clip.
    void append(const PooledClip* request, const AnimationContext* context, void* owner_object,
                const RootMotionSource* source = nullptr);
    bool valid_index(int64_t i) const { return mode != 2 && count > 0 && i >= 0 && i < count; }
    // The name of segment i's clip key in the table; null for an invalid index or an unknown key.
    const char* clip_name(int64_t i, const IdToNameTable* table) const {
        if (!valid_index(i) || !table || segments[i].layers.count <= 0) return nullptr;
        return table->find(segments[i].layers.layers[0].clip_key);
    }
    void remove_segment(int32_t i);
    // Segments ascending by start.
    void sort_by_start();
};
static_assert(sizeof(TimedSegmentList) == 1120);

extern LuaBoundClass g_timed_segment_list_class;
extern LuaBoundClass g_timed_segment_class;
extern LuaBoundClass g_timed_segment_mode_class;
