#pragma once
// A playback move: one clip set with root motion that a PlaybackController plays. Moves are
// 9,408-byte nodes of an RefNodePool; the move factory binds each to the MotionSource of its name.
#include <cstdint>

#include "game/sim/anim/anim_time.h"
#include "game/sim/anim/playback_item.h"
#include "game/sim/anim/ref_node_pool.h"

class AnimLibrary;
class MotionSource;

// Move states.
enum : int32_t {
    kMoveNew = 0,
    kMoveRequested = 1,
    kMoveStarted = 2,
    kMoveSuperseded = 3,
    kMoveFinished = 4,
    kMoveCancelled = 5,
};

// Transition kinds.
inline constexpr int32_t kTransitionSync = 2;
inline constexpr int32_t kTransitionReplace = 3;

struct SyncRequest {
    int64_t tick = 0;
    uint8_t on = 0;
};

// What the caller asks of a move.
struct MoveDescription {
    int64_t requested_tick = 0;
    float position[2] = {kUnsetFloat, kUnsetFloat};
    float yaw[2] = {kUnsetFloat, kUnsetFloat};
    int32_t transition = 0;
    float blend_length = kUnsetBlendLength;  // clip units
    SyncRequest sync;
    float start_phase = 0.0f;
    float start_offset_factor = 0.0f;
    float root_motion_scale = 1.0f;
    float start_offset_length = 0.0f;
    uint8_t hold_last_frame = 0;
    uint8_t loop_by_clip = 0;
    uint8_t clip_yaw = 0;
    uint8_t absolute = 0;
    float rate = 1.0f;
    float extra = 0.0f;
};

struct MoveClipLayer {
    uint32_t clip_hash;
    int16_t speed_factor;
    float weight;
};

// The block a MotionSource fills: the clip layers and the durations.
struct MoveOutput {
    static constexpr int32_t kMaxLayers = 8;
    int32_t layer_count = 0;
    MoveClipLayer layers[kMaxLayers] = {};
    float duration_a = 0.0f;
    uint8_t use_a = 0;
    float duration_b = 0.0f;
    float values[16] = {};  // further values of the source
};

struct PlaybackMove {
    RefNodePool* pool;
    int32_t refs;
    char name[64];
    uint32_t name_hash;
    MoveDescription desc;
    int32_t state;
    MoveOutput output;
    float root_scale[2];
    int64_t last;
    int64_t sync_window_end;
    uint8_t sync_window;
    float phase;
    float previous_phase;
    float start_phase;
    uint8_t loop_forever;
    int32_t loop_limit;
    uint16_t loop_count;
    uint8_t cue;
    YawPair absolute_yaw;
    YawPair delta_yaw;
    float carried_velocity[2];
    float velocity[2];
    int64_t start_tick;
    float phase_at_start;
    YawPair relative_yaw;
    uint8_t sync;
    float duration_at_start;
    float position_at_start[2];
    float carried_at_start[2];
    float position[2];
    YawPair base_yaw;
    float rate;
    float extra;
    MotionSource* source;
    uint8_t further[64];  // the block handed to MotionSource::finish_step
    int32_t notify_count;
    PlaybackItem item;  // what the entity's target tracking reads of the move

    static constexpr size_t kNodeSize = 9408;

    float duration() const { return output.use_a ? output.duration_a : output.duration_b; }
    // Publishes the move after a change of its state or timing.
    static void notify(PlaybackMove* move);
    // The yaw of the move's clip layers at a phase: (0, 1) without the clip-yaw flag.
    static YawPair clip_yaw_at_phase(const AnimLibrary* library, const PlaybackMove* move, float phase);
    // State 4 or 5 for a move leaving a list or the ring: 5 when it was still requested.
    static void cancel(PlaybackMove* move) {
        move->state = move->state == kMoveRequested ? kMoveCancelled : kMoveFinished;
        notify(move);
    }
};
static_assert(sizeof(PlaybackMove) <= PlaybackMove::kNodeSize);

// Called for every published move; tests and the pose side install one.
using MoveNotifyFn = void (*)(const PlaybackMove* move);
extern MoveNotifyFn g_move_notify;

// A move's clip driver: fills the output block and answers the root motion between two phases.
class MotionSource {
public:
    virtual ~MotionSource() = default;
    virtual void update(const AnimLibrary* library, int64_t tick_a, int64_t tick_b, const MoveDescription& desc,
                        MoveOutput& output, int32_t state) = 0;
    virtual void advance(float clip_seconds) { (void)clip_seconds; }
    virtual void root_motion(float displacement[2], const AnimLibrary* library, float from_phase, float to_phase,
                             const MoveDescription& desc, int32_t state, float* angle) = 0;
    virtual void finish_step(const MoveDescription& desc, int32_t state, uint8_t* further) {
        (void)desc, (void)state, (void)further;
    }
};

// Motion sources by the lower-case name hash of the moves that use them.
class MotionSourceRegistry {
public:
    static constexpr int32_t kCapacity = 64;
    bool add(const char* name, MotionSource* source);
    MotionSource* find(uint32_t name_hash) const;

private:
    uint32_t hashes_[kCapacity] = {};
    MotionSource* sources_[kCapacity] = {};
    int32_t count_ = 0;
};

// The least clip-driven source: one clip per move, named like the move; its duration is the
// clip's over the rate of the layer, root motion is the clip's root track between the two
// phases. A clip the library does not know gives duration 0 (the move finishes) and is reported.
class ClipMotionSource : public MotionSource {
public:
    void update(const AnimLibrary* library, int64_t tick_a, int64_t tick_b, const MoveDescription& desc,
                MoveOutput& output, int32_t state) override;
    void root_motion(float displacement[2], const AnimLibrary* library, float from_phase, float to_phase,
                     const MoveDescription& desc, int32_t state, float* angle) override;
    uint32_t clip_hash = 0;
};

// The move factory: a free node of the pool bound to the source of its name, the description
// copied when given, state 0, notified. Null when the pool is empty.
PlaybackMove* create_playback_move(RefNodePool* pool, const MotionSourceRegistry* sources, const char* name,
                                   const MoveDescription* desc);
