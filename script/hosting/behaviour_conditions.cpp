// The seven transition condition kinds, their script classes and constructors.
#include "script/hosting/behaviour_conditions.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "anim/clip_services_script.h"
#include "game/sim/entity_object_map.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/tick_time.h"
#include "script/binding/value_classes.h"
#include "script/hosting/behaviour_kind_class.h"
#include "script/hosting/entity_script.h"

// Decides whether a behaviour transition may fire for an entity. Each evaluate first looks up the
// entity's reference in a world table and refuses when it is missing or blocked; most kinds also
// check who owns it. The clip kinds then take a snapshot through g_queued_clip_reader, for which
// this function is the initial reader, and compare times with the frame length, while the script
// kind asks a Lua function. Kinds that know the moment of firing write it to the ConditionOut. The
// make_ functions build conditions from script arguments, and counted references keep their clips
// alive.
QueuedClipState read_queued_clip(const PooledClip* clip) {
    QueuedClipState s{};
    if (!clip) return s;
    s.kind = clip->kind;
    s.cancelled = clip->cancelled;
    s.active = clip->state != 0;
    // A held or finished clip can be active without running, and queued_clip_remaining_time then
    // reports 0 for it.
    s.running = clip->state != 0 && !clip->finished && !clip->hold;
    s.no_remaining = !clip->has_end;
    s.position = clip->offset;
    s.rate = clip->has_rate ? clip->rate : clip->speed;
    // The product is formed in double, since float holds whole numbers exactly only up to 2^24;
    // only the resulting seconds are narrowed.
    s.end = clip->has_end ? static_cast<float>(static_cast<double>(clip->end) * kSecondsPerTick) : 0.0f;
    return s;
}
// The conditions call this pointer without testing it, so it must hold a reader whenever one is
// evaluated.
QueuedClipReader g_queued_clip_reader = read_queued_clip;

// Gives the time to the end at the current rate: end 4, position 1 and rate 2 give 1.5. An
// inactive clip is unknown, while an active one that is not running has 0 left. A clip without an
// end is unknown unless both flags are set; the callers in this file pass false for both. Rates
// near zero are refused because of the division, but negative ones pass: end 0, position 3 and
// rate -1 give 3.
float queued_clip_remaining_time(const QueuedClipState& clip, bool a, bool b) {
    if (!clip.active) return kUnknownRemaining;
    if (!clip.running) return 0.0f;
    if (clip.no_remaining && !(a && b)) return kUnknownRemaining;
    if (std::fabs(clip.rate) < kMinClipRate) return kUnknownRemaining;
    return (clip.end - clip.position) / clip.rate;
}

// x counts kClipTimeUnit units and is scaled before the position is subtracted. The rate is not
// tested, so the caller has to rule out zero.
float queued_clip_time_to_position(const QueuedClipState& clip, float x) { return (x * kClipTimeUnit - clip.position) / clip.rate; }

void TransitionCondition::destroy(TransitionCondition* condition) {
    void* block = condition->owner;
    condition->~TransitionCondition();
    engine_heap().free(block);
}

// The tick travels as an Int64Value because a double, which lua_pushnumber takes, is exact only up
// to 2^53.
void lua_push_tick(lua_State* L, int64_t tick) {
    Int64Value v{tick};
    g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &v);
}

// Pushes exactly four values in a fixed order. The lua_call counts in ScriptWorldAction::run (7)
// and ScriptCondition::evaluate (6) include them, so a change here must reach both, as well as the
// script handlers' parameter order.
void push_behaviour_arguments(lua_State* L, EntityIndex e, ScriptBoundObject* object, EntityWorld* world,
                              EntityObjectMap* objects) {
    lua_push_entity(L, e);
    LuaBinding::push_bound(object, L);
    LuaBinding::push_object(L, &g_entity_world_class.descriptor, world);
    LuaBinding::push_object(L, &g_entity_object_map_class.descriptor, objects);
}

// luaL_error does not return, so a caller that gets past this has the function on top of the stack
// and can push its arguments above it.
void push_handler_function(lua_State* L, int ref) {
    LuaBinding::push_ref(L, ref);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        luaL_error(L, "bad behaviour handler (function expected)");
    }
}

namespace {

// The entity's element of a registered-reference table; null when the table or element is missing.
RegisteredPtr* ref_element(EntityWorld* world, const char* table_name, EntityIndex e) {
    if (!world) return nullptr;
    ComponentTable* table = world->find_table(NameArg(table_name));
    // A stride smaller than a RegisteredPtr is refused, because reading through the cast would run
    // past the element.
    return table && table->stride >= static_cast<int32_t>(sizeof(RegisteredPtr)) ? static_cast<RegisteredPtr*>(table->element(e))
                                                                                 : nullptr;
}

// The common steps: the entity's reference, refusing while blocked (or missing).
RegisteredPtr* unblocked_ref(EntityWorld* world, EntityIndex e) {
    RegisteredPtr* ref = ref_element(world, kRefTableName, e);
    // Every kind in this file passes through here, directly or by last_clip, so a set flag_a makes
    // all of them false.
    return ref && !ref->flag_a ? ref : nullptr;
}

// The owner test: the reference, or else the alternative table's reference, equals the owner.
bool owner_matches(EntityWorld* world, EntityIndex e, const RegisteredPtr& ref, uint64_t owner) {
    if (ref.id == owner) return true;
    // The alternative is looked up only after the first reference fails to match, and its flag_a
    // is not consulted.
    const RegisteredPtr* alt = ref_element(world, kAltRefTableName, e);
    return alt && alt->id == owner;
}

int64_t ticks_of(float seconds) { return seconds_to_ticks(seconds); }

// Fires at a deadline, or earlier if the clip is cancelled, while the entity's reference matches
// the owner. The clip is optional; without one the deadline decides alone.
class OwnedDeadlineCondition : public TransitionCondition {
public:
    uint64_t owner = 0;
    PooledClip* clip = nullptr;
    int64_t deadline = 0;
    ~OwnedDeadlineCondition() override { clip_release(clip); }
    bool evaluate(EntityIndex e, ScriptBoundObject*, void*, EntityWorld* world, EntityObjectMap*, float dt,
                  const int64_t* now, ConditionOut* out) override {
        RegisteredPtr* ref = unblocked_ref(world, e);
        if (!ref || !owner_matches(world, e, *ref, owner)) return false;
        const bool cancelled = clip && g_queued_clip_reader(clip).cancelled;
        // Adding dt fires in the frame that contains the deadline, not the one after: with now
        // 990, dt worth 16 ticks and deadline 1000, 1006 passes. The reported tick is still 1000,
        // and a cancelled clip reports the planned deadline too.
        if (!(*now + ticks_of(dt) >= deadline || cancelled)) return false;
        *out = {deadline, true};
        return true;
    }
};

// Has no owner test, and the deadline counts only while the clip is running, so a held clip delays
// it. Cancellation fires it at once.
class DeadlineCondition : public TransitionCondition {
public:
    PooledClip* clip = nullptr;
    int64_t deadline = 0;
    ~DeadlineCondition() override { clip_release(clip); }
    bool evaluate(EntityIndex e, ScriptBoundObject*, void*, EntityWorld* world, EntityObjectMap*, float dt,
                  const int64_t* now, ConditionOut* out) override {
        if (!unblocked_ref(world, e)) return false;
        const QueuedClipState c = clip ? g_queued_clip_reader(clip) : QueuedClipState{};
        if (!(c.cancelled || (c.running && *now + ticks_of(dt) >= deadline))) return false;
        *out = {deadline, true};
        return true;
    }
};

class ClipPositionCondition : public TransitionCondition {
public:
    uint64_t owner = 0;
    PooledClip* clip = nullptr;
    float target = 0.0f;
    ~ClipPositionCondition() override { clip_release(clip); }
    bool evaluate(EntityIndex e, ScriptBoundObject*, void*, EntityWorld* world, EntityObjectMap*, float dt,
                  const int64_t* now, ConditionOut* out) override {
        RegisteredPtr* ref = unblocked_ref(world, e);
        if (!ref || !owner_matches(world, e, *ref, owner) || !clip) return false;
        const QueuedClipState c = g_queued_clip_reader(clip);
        if (!(c.cancelled || (c.running && (target - c.position) / c.rate < dt))) return false;
        *out = {*now + ticks_of(dt), true};
        return true;
    }
};

// Fires once the clip's remaining time falls to a lead time. An explicit lead wins; otherwise the
// clip's kind selects one of its two lead counts, and other kinds use kDefaultLeadTime.
class ClipLeadCondition : public TransitionCondition {
public:
    uint64_t owner = 0;
    PooledClip* clip = nullptr;
    float lead = 0.0f;
    bool has_lead = false;
    ~ClipLeadCondition() override { clip_release(clip); }
    bool evaluate(EntityIndex e, ScriptBoundObject*, void*, EntityWorld* world, EntityObjectMap*, float dt,
                  const int64_t* now, ConditionOut* out) override {
        RegisteredPtr* ref = unblocked_ref(world, e);
        if (!ref || !owner_matches(world, e, *ref, owner) || !clip) return false;
        const QueuedClipState c = g_queued_clip_reader(clip);
        float u;
        if (has_lead) u = lead * kClipTimeUnit;
        else if (c.kind == 0) u = static_cast<float>(c.lead_count_request) * kClipTimeUnit;
        else if (c.kind == 1) u = static_cast<float>(c.lead_count_playback) * kClipTimeUnit;
        else u = kDefaultLeadTime;
        const float v = queued_clip_remaining_time(c, false, false);
        // The negated form also refuses a NaN. The reported tick is when the remaining time equals
        // the lead: with u = 0.5, v = 0.4 lies 0.1 s in the past, and v = 0.52 lies 0.02 s ahead.
        if (!(v <= u + dt)) return false;
        *out = {*now - ticks_of(u - v), true};
        return true;
    }
};

// The queue kinds: the reference must be the owner of the queue's segment list, and the queue
// must hold a clip; the last clip is held by a counted reference during the test.
class QueueCondition : public TransitionCondition {
public:
    // A plain pointer with no count taken, unlike the clips, so the queue must still exist
    // whenever the condition is evaluated.
    ClipQueue* queue = nullptr;

protected:
    PooledClip* last_clip(EntityWorld* world, EntityIndex e) const {
        RegisteredPtr* ref = unblocked_ref(world, e);
        // The count test keeps the index below from reaching -1 on an empty queue; a count of 3
        // selects clips[2].
        if (!ref || !queue || !queue->segments || queue->count <= 0) return nullptr;
        if (reinterpret_cast<uintptr_t>(queue->segments->owner) != ref->id) return nullptr;
        return queue->clips[queue->count - 1];
    }
};

// Holds on cancellation, or while the last clip runs and either its event tick is more than
// kEventGraceTicks old or less than one kClipTimeUnit remains. The running test matters because a
// stopped clip reports 0 remaining. The ConditionOut is left untouched.
class QueueEndingCondition : public QueueCondition {
public:
    bool evaluate(EntityIndex e, ScriptBoundObject*, void*, EntityWorld* world, EntityObjectMap*, float,
                  const int64_t* now, ConditionOut*) override {
        PooledClip* clip = last_clip(world, e);
        if (!clip) return false;
        clip_add_ref(clip);
        const QueuedClipState c = g_queued_clip_reader(clip);
        const TimedSegmentList* list = queue->segments;
        const bool holds = (list->has_event_tick && c.running &&
                            *now - static_cast<int64_t>(kEventGraceTicks) > list->event_tick) ||
                           (c.running && queued_clip_remaining_time(c, false, false) < kClipTimeUnit) || c.cancelled;
        clip_release(clip);
        return holds;
    }
};

class QueueRunningOutCondition : public QueueCondition {
public:
    bool evaluate(EntityIndex e, ScriptBoundObject*, void*, EntityWorld* world, EntityObjectMap*, float,
                  const int64_t*, ConditionOut*) override {
        PooledClip* clip = last_clip(world, e);
        if (!clip) return false;
        clip_add_ref(clip);
        const QueuedClipState c = g_queued_clip_reader(clip);
        bool holds = false;
        // A clip still at position 0 does not count, even when cancelled. NaN compares unequal to
        // 0, so it needs its own test. Unlike QueueEndingCondition, an active clip that has
        // stopped past 0 may count as run out.
        if (c.position != 0.0f && !std::isnan(c.position))
            holds = queued_clip_remaining_time(c, false, false) < kClipTimeUnit || c.cancelled;
        clip_release(clip);
        return holds;
    }
};

}  // namespace

ScriptCondition::~ScriptCondition() { LuaBinding::release_ref(script_calling_state(), &function); }

bool ScriptCondition::evaluate(EntityIndex e, ScriptBoundObject* object, void*, EntityWorld* world,
                               EntityObjectMap* objects, float dt, const int64_t* now, ConditionOut*) {
    // Tested before any Lua work, so the script function is not called for a blocked entity.
    if (!unblocked_ref(world, e)) return false;
    lua_State* L = script_calling_state();
    const int top = lua_gettop(L);
    push_handler_function(L, function);
    push_behaviour_arguments(L, e, object, world, objects);
    lua_pushnumber(L, dt);
    lua_push_tick(L, *now);
    // Six arguments: the four common ones, dt and the tick. Asking for one result makes Lua supply
    // nil when the function returns nothing, which reads as false.
    lua_call(L, 6, 1);
    // Lua truth applies, so a returned 0 counts as true. The result must be read before lua_settop
    // drops it.
    const bool holds = !lua_isnoneornil(L, -1) && lua_toboolean(L, -1);
    lua_settop(L, top);
    return holds;
}

LuaBoundClass g_transition_condition_class;

namespace {

// Each kind's class, size, argument count and constructor, in registration order.
#define BEHAVIOUR_CONDITION_KINDS(X)             \
    X(OwnedDeadlineCondition, 64, 3)             \
    X(DeadlineCondition, 56, 2)                  \
    X(ClipPositionCondition, 64, 3)              \
    X(ClipLeadCondition, 64, 3)                  \
    X(QueueEndingCondition, 48, 1)               \
    X(QueueRunningOutCondition, 48, 1)           \
    X(ScriptCondition, 48, 1)

// The sizes fit a 40-byte base plus 8-byte slots: DeadlineCondition adds two for 56, and
// ClipLeadCondition three for 64, with lead and has_lead sharing the last.
#define CONDITION_SIZE_CHECK(Kind, size, args) static_assert(sizeof(Kind) == (size));
BEHAVIOUR_CONDITION_KINDS(CONDITION_SIZE_CHECK)
#undef CONDITION_SIZE_CHECK

// A clip argument: a queued clip of either kind, or nil.
PooledClip* clip_arg(lua_State* L, int arg) { return optional_queued_clip(L, arg); }
uint64_t owner_arg(lua_State* L, int arg) { return static_cast<uint64_t>(lua_check_int64(L, arg)); }
PooledClip* held(PooledClip* clip) {
    clip_add_ref(clip);
    return clip;
}
// A null result is stored as it is; last_clip then finds no queue and the condition stays false.
ClipQueue* queue_arg(lua_State* L, int arg) {
    return static_cast<ClipQueue*>(LuaBinding::to_native(L, &g_clip_queue_class.descriptor, arg, nullptr));
}

// All arguments are read before the object is built and held takes its reference last, so a Lua
// error from a bad argument cannot leave a clip count behind. The other clip constructors keep the
// same order.
void make_OwnedDeadlineCondition(lua_State* L, void* object, int a) {
    const uint64_t owner = owner_arg(L, a);
    PooledClip* clip = clip_arg(L, a + 1);
    const int64_t deadline = lua_check_int64(L, a + 2);
    auto* c = new (object) OwnedDeadlineCondition();
    c->owner = owner;
    c->clip = held(clip);
    c->deadline = deadline;
}
void make_DeadlineCondition(lua_State* L, void* object, int a) {
    PooledClip* clip = clip_arg(L, a);
    const int64_t deadline = lua_check_int64(L, a + 1);
    auto* c = new (object) DeadlineCondition();
    c->clip = held(clip);
    c->deadline = deadline;
}
void make_ClipPositionCondition(lua_State* L, void* object, int a) {
    const uint64_t owner = owner_arg(L, a);
    PooledClip* clip = clip_arg(L, a + 1);
    const float target = static_cast<float>(luaL_checknumber(L, a + 2));
    auto* c = new (object) ClipPositionCondition();
    c->owner = owner;
    c->clip = held(clip);
    c->target = target;
}
void make_ClipLeadCondition(lua_State* L, void* object, int a) {
    const uint64_t owner = owner_arg(L, a);
    PooledClip* clip = clip_arg(L, a + 1);
    // A missing or nil third argument leaves the choice of lead to evaluate, while an explicit 0
    // is a real lead of zero.
    const bool has_lead = !lua_isnoneornil(L, a + 2);
    const float lead = has_lead ? static_cast<float>(luaL_checknumber(L, a + 2)) : 0.0f;
    auto* c = new (object) ClipLeadCondition();
    c->owner = owner;
    c->clip = held(clip);
    c->lead = lead;
    c->has_lead = has_lead;
}
void make_QueueEndingCondition(lua_State* L, void* object, int a) {
    ClipQueue* q = queue_arg(L, a);
    new (object) QueueEndingCondition();
    static_cast<QueueEndingCondition*>(object)->queue = q;
}
void make_QueueRunningOutCondition(lua_State* L, void* object, int a) {
    ClipQueue* q = queue_arg(L, a);
    new (object) QueueRunningOutCondition();
    static_cast<QueueRunningOutCondition*>(object)->queue = q;
}
void make_ScriptCondition(lua_State* L, void* object, int a) {
    luaL_checktype(L, a, LUA_TFUNCTION);
    auto* c = new (object) ScriptCondition();
    LuaBinding::store_ref(L, lua_absindex_compat(L, a), &c->function);
}

// The abstract base: only lends its class to conversions.
const LuaClassSpec kConditionSpec{.name = "TransitionCondition",
                                  .bound = &g_transition_condition_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 16,
                                  .bound_part_offset = 0};
LUA_REGISTER_CLASS(kConditionSpec);

// Drops the size, which only the check above needs, and gives every kind the same base class.
#define CONDITION_CLASS(Kind, size, args) BEHAVIOUR_KIND_CLASS(Kind, g_transition_condition_class, args)
BEHAVIOUR_CONDITION_KINDS(CONDITION_CLASS)
#undef CONDITION_CLASS

// One registration each, in the table's order after the base.
LUA_REGISTER_CLASS(kOwnedDeadlineConditionSpec);
LUA_REGISTER_CLASS(kDeadlineConditionSpec);
LUA_REGISTER_CLASS(kClipPositionConditionSpec);
LUA_REGISTER_CLASS(kClipLeadConditionSpec);
LUA_REGISTER_CLASS(kQueueEndingConditionSpec);
LUA_REGISTER_CLASS(kQueueRunningOutConditionSpec);
LUA_REGISTER_CLASS(kScriptConditionSpec);

}  // namespace

// Wraps the function at index for C++ callers. Unlike make_ScriptCondition it does not check the
// type itself, so a wrong value is reported by push_handler_function when the condition is
// evaluated.
ScriptCondition* ScriptCondition::create(lua_State* L, int index) {
    index = lua_absindex_compat(L, index);
    void* block = engine_heap().allocate(sizeof(ScriptCondition), alignof(ScriptCondition));
    if (!block) throw std::bad_alloc();
    auto* c = new (block) ScriptCondition();
    LuaBinding::store_ref(L, index, &c->function);
    return c;
}

TransitionCondition* lua_to_condition(lua_State* L, int arg) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    if (!d || !d->is_a(&g_transition_condition_class.descriptor)) luaL_typerror(L, arg, "TransitionCondition");
    // A script value can outlast its native object, so a null here becomes an argument error.
    // Otherwise this is the complete object, and bound_part_of finds the part to cast.
    void* complete = LuaBinding::to_native(L, d, arg, nullptr);
    if (!complete) luaL_argerror(L, arg, "condition no longer exists");
    return static_cast<TransitionCondition*>(bound_part_of(d, complete));
}
