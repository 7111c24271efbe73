#pragma once
// The whole-body motion of one animated character: a ring of up to four playback moves, the newest
// blending in over the older ones, with the newest move's root motion integrated into the planar
// position and yaw. The owner sets `now` and `dt` before each update. The controller holds no heap
// storage: its lists are inline and moves come from a pool.
#include <cstdint>

#include "game/sim/anim/playback_move.h"

class AnimLibrary;

struct BlendRecord {
    int64_t last;
    float duration;  // seconds
    float weight;
    int32_t kind;
};

struct MoveRingEntry {
    PlaybackMove* move;
    int32_t sequence;
    BlendRecord* blend;  // null once fully blended in
    BlendRecord record;
};

class PlaybackListener {
public:
    virtual ~PlaybackListener() = default;
    virtual void move_started(PlaybackMove* move) = 0;
};

class PlaybackController {
public:
    static constexpr int32_t kListCapacity = 32;
    static constexpr int32_t kRingSize = 4;

    virtual ~PlaybackController();
    // Advances from now by dt.
    virtual void update();
    // The clip layers' step; a controller itself has none.
    virtual void advance() {}
    // Queues a code of the behaviour side; the controller's own moves come through request_move.
    virtual void enqueue(int32_t code, void* node, void* second_node) {
        (void)code, (void)node, (void)second_node;
    }

    // State 1, notified, appended to the pending list; refused (state 5) when the list is full.
    bool request_move(PlaybackMove* move, uint8_t flag);
    // Cancels every scheduled move at or after the tick, then appends {move, tick}; a full list
    // refuses the move (state 5).
    bool schedule_move(PlaybackMove* move, int64_t tick);
    int32_t start_move(PlaybackMove* move, const int64_t* now, const int64_t* end, const int64_t* scheduled_tick,
                       const SyncRequest* sync);
    void drop_oldest();
    void cancel_all();
    // 0 on an empty ring; the newest entry's blend weight, or 1 once it is fully in.
    float current_value() const;

    // The entry at position k (0 = oldest).
    MoveRingEntry& entry(int32_t k) { return ring[(head + k) % kRingSize]; }
    const MoveRingEntry& entry(int32_t k) const { return ring[(head + k) % kRingSize]; }
    PlaybackMove* newest_move() const { return count > 0 ? entry(count - 1).move : nullptr; }

    int64_t now = 0;
    float dt = 0.0f;
    float position[2] = {0.0f, 0.0f};  // x, z
    YawPair yaw;
    float carried_velocity[2] = {0.0f, 0.0f};

    struct Pending {
        PlaybackMove* move;
        uint8_t flag;
    };
    struct Scheduled {
        PlaybackMove* move;
        int64_t tick;
    };
    int32_t pending_count = 0;
    Pending pending[kListCapacity] = {};
    int32_t scheduled_count = 0;
    Scheduled scheduled[kListCapacity] = {};

    MoveRingEntry ring[kRingSize] = {};
    int32_t head = 0;
    int32_t count = 0;
    uint8_t reset_flag = 0;
    int64_t reset_window[2] = {0, 0};
    const AnimLibrary* library = nullptr;
    const int64_t* time_sources[2] = {nullptr, nullptr};
    PlaybackListener* listener = nullptr;
    uint32_t track_value = 0;  // copied into the entity's target-track state while its choice gate is clear
    uint8_t reserved[20] = {};

private:
    int64_t source_tick(int i) const { return time_sources[i] ? *time_sources[i] : 0; }
    void update_source(PlaybackMove* m) const;
};
static_assert(sizeof(PlaybackController) == 1360);
