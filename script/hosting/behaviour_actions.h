#pragma once
// Behaviour actions: what a fired step does, run every frame by a dispatch system until a later
// firing replaces it. Three families, one per dispatch system, differ in what a run receives.
// Actions are script-bound engine objects; a transition set that takes one pins it and destroys
// it when cleared.
#include <cstdint>

#include "script/binding/script_bound_object.h"
#include "script/hosting/component_table.h"
#include "script/hosting/entity_world.h"

struct EntityObjectMap;
struct PooledClip;
class PlaybackController;

class BehaviourAction : public ScriptBoundObject {
public:
    BehaviourAction() : ScriptBoundObject(this, 0) {}
    ~BehaviourAction() override = default;
    static void destroy(BehaviourAction* action);
    void on_script_released() override { destroy(this); }

    // Active action lists that point to the action. A set cleared while the action is active only
    // retires it; the last list to let it go destroys it, so no list ever runs a freed action.
    uint8_t active_uses = 0;
    uint8_t retired = 0;
};
static_assert(sizeof(BehaviourAction) == 24);

class WorldAction : public BehaviourAction {
public:
    virtual void run(EntityIndex e, ScriptBoundObject* object, EntityWorld* world, EntityObjectMap* objects, float dt,
                     const int64_t* start_tick, ScriptBoundObject* extra) = 0;
};
class ElementAction : public BehaviourAction {
public:
    virtual void run(void* subject, const int64_t* start_tick) = 0;
};
class ObjectAction : public BehaviourAction {
public:
    // `controller` is the playback controller of e's object (null when it has none).
    virtual void run(ScriptBoundObject* object, PlaybackController* controller, void* subject,
                     const int64_t* start_tick) = 0;
};

class ScriptWorldAction : public WorldAction {
public:
    alignas(8) int function = -1;  // registry reference; -1 = none
    ~ScriptWorldAction() override;
    void run(EntityIndex e, ScriptBoundObject* object, EntityWorld* world, EntityObjectMap* objects, float dt,
             const int64_t* start_tick, ScriptBoundObject* extra) override;
    static ScriptWorldAction* create(lua_State* L, int index);
};

class ScriptObjectAction : public ObjectAction {
public:
    alignas(8) int function = -1;  // registry reference; -1 = none
    ~ScriptObjectAction() override;
    void run(ScriptBoundObject* object, PlaybackController* controller, void* subject, const int64_t* start_tick) override;
    static ScriptObjectAction* create(lua_State* L, int index);
};

// The action of a bound script value at arg: a BehaviourAction, or a script type error.
BehaviourAction* lua_to_action(lua_State* L, int arg);

// The bound class of the entities' subject elements, which the behaviour systems hand on unread.
extern LuaBoundClass g_behaviour_subject_class;
struct BehaviourSubject {
    uint64_t words[4];
};

extern LuaBoundClass g_behaviour_action_class;
extern LuaBoundClass g_world_action_class;
extern LuaBoundClass g_element_action_class;
extern LuaBoundClass g_object_action_class;
