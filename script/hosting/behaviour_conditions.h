#pragma once
// Transition conditions: what decides when a step of an entity's behaviour sequence may fire.
// Every kind first refuses while the entity's registered reference is blocked; most also require
// that the entity still belongs to the owner they were made for. Conditions are script-bound
// engine objects; a transition set that takes one pins it and destroys it when cleared.
#include <cstdint>

#include "script/binding/script_bound_object.h"
#include "script/hosting/clip_queue.h"
#include "script/hosting/component_table.h"
#include "script/hosting/entity_world.h"

struct EntityObjectMap;

// An entity's registered reference: the owner's 64-bit registered object value (0 = none), the
// blocked byte and the released byte.
struct RegisteredPtr {
    uint64_t id;
    uint8_t flag_a;  // blocked: the sequencing keeps the old owner's transitions meanwhile
    uint8_t flag_b;  // set by release, cleared by reset
    uint8_t reserved[6];
};
static_assert(sizeof(RegisteredPtr) == 16 && alignof(RegisteredPtr) == 8);

// The fixed names of the world's two registered-reference tables.
inline constexpr const char* kRefTableName = "behaviour_owner";
inline constexpr const char* kAltRefTableName = "behaviour_owner_alt";

inline constexpr float kClipTimeUnit = 1.0f / 30.0f;
inline constexpr float kDefaultLeadTime = 0.2f;
inline constexpr float kUnknownRemaining = 1.0e30f;
inline constexpr float kMinClipRate = 1.0e-4f;
inline constexpr double kEventGraceTicks = 100.0;

// The fields conditions read of a queued clip.
struct QueuedClipState {
    uint8_t kind;  // 0 motion request, 1 clip playback
    uint8_t no_remaining;
    uint8_t active;
    uint8_t running;
    uint8_t cancelled;
    uint8_t lead_count_playback;
    uint8_t lead_count_request;
    float position;
    float rate;
    float end;
};
// Reads a clip's state. The animation side installs the reader of its clips; the default one
// reads the pooled clip's own fields.
using QueuedClipReader = QueuedClipState (*)(const PooledClip* clip);
extern QueuedClipReader g_queued_clip_reader;
QueuedClipState read_queued_clip(const PooledClip* clip);

// Remaining time of a clip: unknown (kUnknownRemaining) when not active, when it has no remaining
// time unless both options are set, or when its rate is too small; 0 while active but not running.
float queued_clip_remaining_time(const QueuedClipState& clip, bool a, bool b);
float queued_clip_time_to_position(const QueuedClipState& clip, float x);

struct ConditionOut {
    int64_t fire_tick;
    bool has_fire_tick;
};

class TransitionCondition : public ScriptBoundObject, public InterfaceBase {
public:
    TransitionCondition() : ScriptBoundObject(this, 0) {}
    ~TransitionCondition() override = default;

    // Whether the step may fire for entity e this frame; a kind that reports a fire tick writes
    // both fields of out, a kind that does not hold leaves out unchanged.
    virtual bool evaluate(EntityIndex e, ScriptBoundObject* object, void* subject, EntityWorld* world,
                          EntityObjectMap* objects, float dt, const int64_t* now, ConditionOut* out) = 0;

    // Destroys the object and frees its engine-heap block.
    static void destroy(TransitionCondition* condition);
    void on_script_released() override { destroy(this); }
};
static_assert(sizeof(TransitionCondition) == 40 && alignof(TransitionCondition) == 8);

// A condition bound to the script function at the stack index (a registry reference).
class ScriptCondition : public TransitionCondition {
public:
    alignas(8) int function = -1;  // registry reference; -1 = none
    ~ScriptCondition() override;
    bool evaluate(EntityIndex e, ScriptBoundObject* object, void* subject, EntityWorld* world, EntityObjectMap* objects,
                  float dt, const int64_t* now, ConditionOut* out) override;
    // A new condition from the engine heap bound to the function at index.
    static ScriptCondition* create(lua_State* L, int index);
};

// Pushes the arguments every script handler of the behaviour machinery starts with: e (nil for
// kNoEntity), e's object through its class, the world and the object map.
void push_behaviour_arguments(lua_State* L, EntityIndex e, ScriptBoundObject* object, EntityWorld* world,
                              EntityObjectMap* objects);
void lua_push_tick(lua_State* L, int64_t tick);
// The function of a registry reference pushed on L; a script type error when it is no function.
void push_handler_function(lua_State* L, int ref);

// The condition of a bound script value at arg: a TransitionCondition, or a script type error.
TransitionCondition* lua_to_condition(lua_State* L, int arg);

extern LuaBoundClass g_transition_condition_class;
