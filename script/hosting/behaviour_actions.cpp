// The behaviour action families and kinds, their script classes and constructors.
#include "script/hosting/behaviour_actions.h"

#include <new>

#include "anim/clip_services.h"
#include "anim/clip_services_script.h"
#include "game/sim/entity_object_map.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/hosting/behaviour_conditions.h"
#include "script/hosting/behaviour_kind_class.h"

// Implements the steps that behaviour transitions fire, in families that differ in what run
// receives. The script kinds hold a Lua function in the registry, push it with their arguments and
// call it; the clip and code kinds act on the object's playback controller. Actions come from the
// make_ constructors, when a script builds one, or from create, when C++ wraps a function, and
// destroy ends them. One macro table drives the size checks and the script classes, and
// lua_to_action turns a script value back into an action pointer.
void BehaviourAction::destroy(BehaviourAction* action) {
    // The object itself names the block to free, so the pointer is taken before the destructor
    // runs.
    void* block = action->owner;
    action->~BehaviourAction();
    engine_heap().free(block);
}

// Gives back the registry reference, which would otherwise keep Lua from collecting the function.
ScriptWorldAction::~ScriptWorldAction() { LuaBinding::release_ref(script_calling_state(), &function); }
ScriptObjectAction::~ScriptObjectAction() { LuaBinding::release_ref(script_calling_state(), &function); }

void ScriptWorldAction::run(EntityIndex e, ScriptBoundObject* object, EntityWorld* world, EntityObjectMap* objects,
                            float dt, const int64_t* start_tick, ScriptBoundObject* extra) {
    lua_State* L = script_calling_state();
    const int top = lua_gettop(L);
    push_handler_function(L, function);
    push_behaviour_arguments(L, e, object, world, objects);
    lua_pushnumber(L, dt);
    lua_push_tick(L, *start_tick);
    LuaBinding::push_bound(extra, L);
    // Seven arguments: four from push_behaviour_arguments, then dt, the start tick and extra. The
    // count must change with any push above.
    lua_call(L, 7, 0);
    lua_settop(L, top);
}

// Only the subject reaches the script function; the object, controller and start tick are ignored.
void ScriptObjectAction::run(ScriptBoundObject*, PlaybackController*, void* subject, const int64_t*) {
    lua_State* L = script_calling_state();
    const int top = lua_gettop(L);
    push_handler_function(L, function);
    // The subject is the caller's, for this call only.
    LuaBinding::LuaCallScope call;
    // The scope object lives to the end of the function, so it covers both this push and the
    // lua_call.
    LuaBinding::push_for_call(L, g_behaviour_subject_class, subject);
    lua_call(L, 1, 0);
    lua_settop(L, top);
}

namespace {

template <typename T>
T* create_bound_function(lua_State* L, int index) {
    // A relative index such as -1 would mean another value after a push, so it is made absolute
    // first. The type is not checked here; push_handler_function tests for a function at each run.
    index = lua_absindex_compat(L, index);
    void* block = engine_heap().allocate(sizeof(T), alignof(T));
    if (!block) throw std::bad_alloc();
    auto* a = new (block) T();
    LuaBinding::store_ref(L, index, &a->function);
    return a;
}

// Does nothing when run: a placeholder step for element-driven sequences.
class PlainElementAction : public ElementAction {
public:
    void run(void*, const int64_t*) override {}
};

// Plays its clip on the object's controller through the clip-play service.
class ClipPlayAction : public ObjectAction {
public:
    // A counted reference, taken in make_ClipPlayAction and released by the destructor.
    PooledClip* clip = nullptr;
    ~ClipPlayAction() override { clip_release(clip); }
    void run(ScriptBoundObject*, PlaybackController* controller, void* subject, const int64_t* start_tick) override {
        if (controller && g_clip_play_service) g_clip_play_service(controller, clip, subject, start_tick);
    }
};

// Queues its code on the object's controller.
class PlaybackCodeAction : public ObjectAction {
public:
    // alignas(8) starts the code at offset 24, after the 24-byte base, which gives the 32 bytes
    // the size check expects.
    alignas(8) int32_t code = 0;
    void run(ScriptBoundObject*, PlaybackController* controller, void*, const int64_t*) override {
        if (controller) controller->enqueue(code, nullptr, nullptr);
    }
};

}  // namespace

ScriptWorldAction* ScriptWorldAction::create(lua_State* L, int index) { return create_bound_function<ScriptWorldAction>(L, index); }
ScriptObjectAction* ScriptObjectAction::create(lua_State* L, int index) { return create_bound_function<ScriptObjectAction>(L, index); }

LuaBoundClass g_behaviour_action_class;
LuaBoundClass g_world_action_class;
LuaBoundClass g_element_action_class;
LuaBoundClass g_object_action_class;
LuaBoundClass g_behaviour_subject_class;

namespace {

void make_ScriptWorldAction(lua_State* L, void* object, int a) {
    // The type is checked before the object is built, so a Lua error leaves no half-made action
    // behind.
    luaL_checktype(L, a, LUA_TFUNCTION);
    auto* action = new (object) ScriptWorldAction();
    LuaBinding::store_ref(L, lua_absindex_compat(L, a), &action->function);
}
void make_PlainElementAction(lua_State*, void* object, int) { new (object) PlainElementAction(); }
void make_ClipPlayAction(lua_State* L, void* object, int a) {
    PooledClip* clip = optional_queued_clip(L, a);
    auto* action = new (object) ClipPlayAction();
    clip_add_ref(clip);
    action->clip = clip;
}
void make_PlaybackCodeAction(lua_State* L, void* object, int a) {
    const int32_t code = lua_check_int32(L, a);
    new (object) PlaybackCodeAction();
    static_cast<PlaybackCodeAction*>(object)->code = code;
}

// Each kind's class, family, size, argument count, in registration order after its family.
#define BEHAVIOUR_ACTION_KINDS(X)                                  \
    X(ScriptWorldAction, g_world_action_class, 32, 1)              \
    X(PlainElementAction, g_element_action_class, 24, 0)           \
    X(ClipPlayAction, g_object_action_class, 32, 1)                \
    X(PlaybackCodeAction, g_object_action_class, 32, 1)
// A kind whose size changes fails the build until its row is updated: PlainElementAction adds no
// field and stays at the base's 24 bytes, while the others add one 8-byte slot for 32.
#define ACTION_SIZE_CHECK(Kind, family, size, args) static_assert(sizeof(Kind) == (size));
BEHAVIOUR_ACTION_KINDS(ACTION_SIZE_CHECK)
#undef ACTION_SIZE_CHECK
static_assert(sizeof(ScriptObjectAction) == 32);

// Each expansion supplies the spec object registered below. A new kind needs a row in the table, a
// make_ function and its own registration line.
#define ACTION_CLASS(Kind, family, size, args) BEHAVIOUR_KIND_CLASS(Kind, family, args)

const LuaClassSpec kActionSpec{.name = "BehaviourAction", .bound = &g_behaviour_action_class,
                               .storage = kLuaStorageFrameworkRef, .alignment = 8};
const LuaClassSpec kWorldActionSpec{.name = "WorldAction", .bound = &g_world_action_class,
                                    .base = &g_behaviour_action_class, .storage = kLuaStorageFrameworkRef,
                                    .alignment = 16};
const LuaClassSpec kElementActionSpec{.name = "ElementAction", .bound = &g_element_action_class,
                                      .base = &g_behaviour_action_class, .storage = kLuaStorageFrameworkRef,
                                      .alignment = 16};
const LuaClassSpec kObjectActionSpec{.name = "ObjectAction", .bound = &g_object_action_class,
                                     .base = &g_behaviour_action_class, .storage = kLuaStorageFrameworkRef,
                                     .alignment = 16};
BEHAVIOUR_ACTION_KINDS(ACTION_CLASS)
#undef ACTION_CLASS

// Registration order: the base, then each family followed by its kinds.
LUA_REGISTER_CLASS(kActionSpec);
LUA_REGISTER_CLASS(kWorldActionSpec);
LUA_REGISTER_CLASS(kScriptWorldActionSpec);
LUA_REGISTER_CLASS(kElementActionSpec);
LUA_REGISTER_CLASS(kPlainElementActionSpec);
LUA_REGISTER_CLASS(kObjectActionSpec);
LUA_REGISTER_CLASS(kClipPlayActionSpec);
LUA_REGISTER_CLASS(kPlaybackCodeActionSpec);

// Subject elements reach scripts by reference and are read by their own subsystem.
const LuaClassSpec kSubjectSpec{.name = "BehaviourSubject",
                                .bound = &g_behaviour_subject_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<BehaviourSubject>,
                                .construct = lua_construct_default<BehaviourSubject>};
LUA_REGISTER_CLASS(kSubjectSpec);

}  // namespace

BehaviourAction* lua_to_action(lua_State* L, int arg) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    // The test is against the base class, so an action of any family passes. luaL_typerror does
    // not return, so d is valid below.
    if (!d || !d->is_a(&g_behaviour_action_class.descriptor)) luaL_typerror(L, arg, "BehaviourAction");
    // Conversion uses the value's own descriptor and yields the complete object; bound_part_of
    // then steps from there to the part that is cast to BehaviourAction.
    void* complete = LuaBinding::to_native(L, d, arg, nullptr);
    if (!complete) luaL_argerror(L, arg, "action no longer exists");
    return static_cast<BehaviourAction*>(bound_part_of(d, complete));
}
