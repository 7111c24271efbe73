#pragma once
// The map from an entity to the object that represents it in the match world, and the service that
// plays a clip on an object's playback controller. Objects are script-bound engine objects; an
// object reaches its playback controller through the map.
#include <cstdint>

#include "game/sim/anim/playback_controller.h"
#include "script/binding/script_bound_object.h"

struct PooledClip;

struct EntityObjectMap {
    static constexpr int32_t kEntities = 128;
    ScriptBoundObject* objects[kEntities] = {};
    PlaybackController* controllers[kEntities] = {};

    // The slot holding the entity's object (null for an entity outside the map).
    ScriptBoundObject* const* object_slot(uint32_t e) const { return e < kEntities ? &objects[e] : nullptr; }
    // The entity's object, or null.
    ScriptBoundObject* object_of(uint32_t e) const { return e < kEntities ? objects[e] : nullptr; }
    // The playback controller of the entity's object, or null.
    PlaybackController* controller_of(uint32_t e) const { return e < kEntities && objects[e] ? controllers[e] : nullptr; }
    void set(uint32_t e, ScriptBoundObject* object, PlaybackController* controller) {
        if (e >= kEntities) return;
        objects[e] = object;
        controllers[e] = controller;
    }
};

// Plays the clip on the controller for the entity whose subject element is given, from the start
// tick. The animation side installs its service; without one nothing is played.
using ClipPlayService = void (*)(PlaybackController* controller, PooledClip* clip, void* subject, const int64_t* start_tick);
extern ClipPlayService g_clip_play_service;

// `EntityObjectMap` scripts hand to the behaviour systems: `set(entity, object)` and `get(entity)`.
extern LuaBoundClass g_entity_object_map_class;
