#pragma once
// Clip queues: the clips one entity is playing (at most four pooled clip objects, in start order),
// kept in step with the entity's timed segment list; and the system that drops, every frame, the
// clips whose segment no longer belongs to the entity's current owner or that have finished.
#include "script/hosting/component_table.h"
#include "script/hosting/entity_world.h"
#include "script/hosting/timed_segment_list.h"

struct ClipQueue {
    static constexpr int32_t kCapacity = 4;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    PooledClip* clips[kCapacity] = {};
    TimedSegmentList* segments = nullptr;
    uint8_t disabled = 0;
    uint8_t reserved[23] = {};

    ClipQueue() = default;
    ~ClipQueue() { disable(); }
    ClipQueue(const ClipQueue&) = delete;
    ClipQueue& operator=(const ClipQueue&) = delete;

    // The new clip (one reference for the caller, one for the queue), or null when the queue is
    // disabled, full (the new clip is released) or the clip cannot be created.
    PooledClip* play(const char* clip_name, AnimationContext* context, void* owner, bool with_params,
                     const RootMotionSource* source = nullptr);
    PooledClip* play_definition(const char* definition_name, AnimationContext* context, void* owner, bool with_params,
                                const RootMotionSource* source = nullptr);
    // The first clip of the name, with a new reference; null when none.
    PooledClip* find(const char* name) const;
    void sort();
    void clear();
    void attach(TimedSegmentList* list, int32_t mode);
    void disable();
    void remove_at(int32_t i);

private:
    PooledClip* take(PooledClip* clip, AnimationContext* context, void* owner, const RootMotionSource* source);
};
static_assert(sizeof(ClipQueue) == 72);

// The owner element of an entity in the world's owner table.
struct OwnerElement {
    void* owner;
    uint8_t done;
};

struct ClipQueueSystem {
    ComponentTable* queues = nullptr;
    ComponentTable* segment_lists = nullptr;
    ComponentTable* third = nullptr;
    NameHandle* owner_table_name = nullptr;
    uint8_t disabled = 0;

    ~ClipQueueSystem() { name_release_and_clear(owner_table_name); }
    void update(const EntityList& entities, const EntityWorld& world);
    void reset_all();
};

extern LuaBoundClass g_clip_queue_class;
extern LuaBoundClass g_clip_queue_system_class;
