#pragma once
// Behaviour sequencing: every entity's current owner (a registered behaviour object) writes a
// sequence of steps {condition, action} into the entity's TransitionSet when the owner changes;
// every frame a stepper fires the steps whose conditions hold from the entity's cursor on, up to
// four, and puts their actions into the entity's ActiveActionList; dispatch systems then run the
// active actions every frame until the next firing replaces them.
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "script/binding/script_bound_object.h"
#include "script/binding/stack_ref.h"
#include "script/hosting/behaviour_actions.h"
#include "script/hosting/behaviour_conditions.h"

struct Transition {
    TransitionCondition* condition;  // null: the step always holds
    BehaviourAction* action;         // null: no action, which also ends the chain
};

struct TransitionList {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    int64_t word = 0;
    Transition slots[kCapacity] = {};
};

// Both lists own their conditions and actions: clearing destroys them.
struct TransitionSet {
    TransitionList lists[2];  // 0: the world list, 1: the object list

    TransitionSet() = default;
    ~TransitionSet() { clear(); }
    TransitionSet(const TransitionSet&) = delete;
    TransitionSet& operator=(const TransitionSet&) = delete;

    // Stores the pair in the list and takes ownership (pins both); false when the list is full.
    bool add(int32_t list, TransitionCondition* condition, BehaviourAction* action);
    void clear();
};
static_assert(sizeof(TransitionSet) == 2080 && alignof(TransitionSet) == 8);

struct TransitionCursor {
    uint8_t position[2];  // reached in the world list, in the object list
};
static_assert(sizeof(TransitionCursor) == 2);

struct ActiveAction {
    BehaviourAction* action;  // owned by the transition set it came from
    int64_t start_tick;
    bool has_start_tick;  // false: the dispatcher hands the frame's time
};
struct ActiveActionList {
    static constexpr int32_t kCapacity = 4;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    int64_t word = 0;
    ActiveAction entries[kCapacity] = {};
    ~ActiveActionList() { reset(); }

    // Count 0, capacity 4: the entries' actions are let go (a retired one is destroyed).
    void reset();
    // False when the list is full.
    bool append(BehaviourAction* action, int64_t start_tick, bool has_start_tick);
};
static_assert(sizeof(ActiveActionList) == 112);

// The two values of a behaviour's flag set.
enum BehaviourFlagValue : uint32_t { kBehaviourFlagFirst = 1, kBehaviourFlagSecond = 2 };

// The base class of behaviour objects. Registered in the world, a behaviour's node is its second
// interface part, EntityWorld::kRegisteredNodeOffset bytes into the object.
class FlaggedBehaviour : public ScriptBoundObject, public InterfaceBase {
public:
    FlaggedBehaviour() : ScriptBoundObject(this, 0) {}
    ~FlaggedBehaviour() override = default;

    uint32_t flags = 0;
    uint32_t holds = 0;  // counted references of engine holders (effects, world registrations)

    // Counted references: the object is pinned while held; the last release of an object whose
    // script value is gone destroys it.
    static void add_hold(FlaggedBehaviour* b);
    static void release_hold(FlaggedBehaviour* b);

    // Whether the behaviour may take the entity over now.
    virtual bool can_start(int64_t now, EntityIndex e, EntityWorld* world);
    // Starts the behaviour for the entity; the two values are the caller's stack references.
    virtual bool start(EntityWorld* world, EntityIndex e, LuaStackRef a, LuaStackRef b);
    // Fills the entity's transition set.
    virtual void step(TransitionSet* transitions, LuaStackRef value, int registry_ref, EntityIndex e, void* subject,
                      EntityWorld* world, const uint64_t* owner, ClipQueue* clips, int64_t now);
    // The behaviour's name for the entity (a new reference; null for none).
    virtual NameHandle* entity_name(EntityIndex e);
    // The index under which a visitor's type table serialises the behaviour (-1: none).
    virtual int32_t serial_type() const { return -1; }
    // The binding text a describe shows (a new reference; null for none).
    virtual NameHandle* describe_text() { return nullptr; }

    // The node under which the behaviour is registered in a world, and back.
    void* registration_node() { return static_cast<InterfaceBase*>(this); }
    static FlaggedBehaviour* from_node(void* node) {
        return node ? static_cast<FlaggedBehaviour*>(static_cast<InterfaceBase*>(node)) : nullptr;
    }
};

struct BehaviourAssignSystem {
    ComponentTable* subjects = nullptr;
    ComponentTable* transitions = nullptr;
    ComponentTable* last_owner = nullptr;  // 8-byte owner values, one per entity
    ComponentTable* cursors = nullptr;
    ComponentTable* clip_queues = nullptr;
    NameHandle* owner_table_name = nullptr;
    uint8_t disabled = 0;

    BehaviourAssignSystem();
    ~BehaviourAssignSystem();
    BehaviourAssignSystem(const BehaviourAssignSystem&) = delete;
    BehaviourAssignSystem& operator=(const BehaviourAssignSystem&) = delete;

    void update(const EntityList& entities, LuaStackRef value, int registry_ref, EntityWorld* world,
                EntityObjectMap* objects, int64_t now);
    void reset_all();
};
static_assert(sizeof(BehaviourAssignSystem) == 56);

struct TransitionStepper {
    ComponentTable* transitions = nullptr;
    ComponentTable* subjects = nullptr;
    ComponentTable* cursors = nullptr;
    ComponentTable* outputs = nullptr;
    int32_t list_index = 0;

    void update(const EntityList& entities, EntityWorld* world, EntityObjectMap* objects, float dt, int64_t now);
};
static_assert(sizeof(TransitionStepper) == 40);

struct BehaviourSystem {
    ComponentTable* active_actions = nullptr;
    Mask128 mask = {{0, 0}};  // entities that receive object A

    void dispatch_actions(const EntityList& entities, EntityWorld* world, EntityObjectMap* objects, float dt,
                          int64_t now, ScriptBoundObject* a, ScriptBoundObject* b);
};
struct ObjectActionSystem {
    ComponentTable* active_actions = nullptr;
    ComponentTable* subjects = nullptr;
    void dispatch(const EntityList& entities, EntityObjectMap* objects, int64_t now);
};
struct ElementActionSystem {
    ComponentTable* active_actions = nullptr;
    ComponentTable* subjects = nullptr;
    void dispatch(const EntityList& entities, int64_t now);
};
static_assert(sizeof(ObjectActionSystem) == 16 && sizeof(ElementActionSystem) == 16);

// The registration handle operations: reset drops the element's previous registration and
// registers the id for the behaviour (null parts for no behaviour), storing the id and clearing
// flag_b; release unregisters a set id, zeroes it and sets flag_b to the flag.
void registered_ptr_reset(RegisteredPtr* r, uint64_t id, FlaggedBehaviour* behaviour, EntityWorld* world);
void registered_ptr_release(RegisteredPtr* r, EntityWorld* world, bool flag);
extern LuaBoundClass g_registered_ptr_class;

// A bound engine object argument (any script-bound class) or nil; null for nil.
ScriptBoundObject* lua_opt_bound_object(lua_State* L, int arg);

extern LuaBoundClass g_transition_set_class;
extern LuaBoundClass g_transition_cursor_class;
extern LuaBoundClass g_active_action_list_class;
extern LuaBoundClass g_flagged_behaviour_class;
extern LuaBoundClass g_behaviour_flag_class;
extern LuaBoundClass g_behaviour_assign_system_class;
extern LuaBoundClass g_transition_stepper_class;
extern LuaBoundClass g_behaviour_system_class;
extern LuaBoundClass g_object_action_system_class;
extern LuaBoundClass g_element_action_system_class;
