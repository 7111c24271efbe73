// The scheduled records, their pending test and their script classes.
#include "game/types/scheduled_records.h"

#include <cstring>

#include "game/sim/mask128_script.h"
#include "game/types/gameplay_constants.h"
#include "script/binding/member_kinds.h"

// Writes every byte without reading any, so it can run on raw storage. Zero is a real tick value,
// so both times then need -1 to mean none.
void ScheduledEvent::init(ScheduledEvent* e) {
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->stamp = -1;
    e->due_time = -1;
}

void ScheduledEvent::reset(ScheduledEvent* e) {
    e->stamp = -1;
    e->due_time = -1;
    e->point[0] = e->point[1] = 0.0f;
    // Clears all 64 bytes, so no tail of a longer old label remains behind a shorter new one.
    std::memset(e->label, 0, sizeof e->label);
    e->owner.bits = 0;
    e->tags = Mask128{{0, 0}};
    // Clearing present is what makes the amount absent. The old number is still in value, so
    // readers must test present first.
    e->amount.present = 0;
    e->other_key.present = 0;
}

// The due time is left at 0, which is not the none mark. scheduled_pending therefore goes on to
// compare it: with now 0 and an owner key of 0 it answers true. Call reset to get an action that
// is pending for nobody.
void ScheduledAction::init(ScheduledAction* a) {
    std::memset(static_cast<void*>(a), 0, sizeof *a);
    a->entity = kNoEntity;
}

void ScheduledAction::reset(ScheduledAction* a) {
    // Saved first because the memset below wipes the whole record, the entity included.
    const EntityIndex entity = a->entity;
    std::memset(static_cast<void*>(a), 0, sizeof *a);
    a->stamp = a->stamp_b = a->due_time = -1;
    // Gives direction unit length along its second axis, where the memset alone would leave a zero
    // vector.
    a->direction[1] = 1.0f;
    a->entity = entity;
}

LuaBoundClass g_scheduled_event_class;
LuaBoundClass g_scheduled_action_class;

namespace {

using namespace member_kinds;

// Resolves stack argument 1 against bound class C and casts the result to T. The cast is
// unchecked, so each use must pair a record type with its own class object.
template <class T, LuaBoundClass& C>
T* self_arg(lua_State* L) {
    return static_cast<T*>(LuaBinding::to_native(L, &C.descriptor, 1, nullptr));
}

// (self, now, owner): now a tick time, owner a PackedKey64.
void pending_args(lua_State* L, int64_t* now, uint64_t* owner) {
    // The time arrives as an Int64Value object rather than a plain script number, so the full
    // 64-bit tick count reaches the comparison.
    now[0] = static_cast<const Int64Value*>(LuaBinding::to_native(L, &g_int64_value_class.descriptor, 2, nullptr))->value;
    owner[0] = static_cast<const PackedKey64*>(LuaBinding::to_native(L, &g_packed_key64_class.descriptor, 3, nullptr))->bits;
}

int event_reset(lua_State* L) {
    ScheduledEvent::reset(self_arg<ScheduledEvent, g_scheduled_event_class>(L));
    return 0;
}
// For a matching owner and a due time of 500, now 400 and now 500 both answer true, while 501
// answers false: the due tick itself still counts as pending.
int event_is_pending_for(lua_State* L) {
    const auto* e = self_arg<ScheduledEvent, g_scheduled_event_class>(L);
    int64_t now;
    uint64_t owner;
    pending_args(L, &now, &owner);
    lua_pushboolean(L, ScheduledEvent::pending_for(e, now, owner));
    return 1;
}
int action_reset(lua_State* L) {
    ScheduledAction::reset(self_arg<ScheduledAction, g_scheduled_action_class>(L));
    return 0;
}
// Applies the shared test directly to the action's own due time and owner, so events and actions
// follow the same rule. A change to scheduled_pending alters both script methods.
int action_is_pending_for(lua_State* L) {
    const auto* a = self_arg<ScheduledAction, g_scheduled_action_class>(L);
    int64_t now;
    uint64_t owner;
    pending_args(L, &now, &owner);
    lua_pushboolean(L, scheduled_pending(a->due_time, a->owner.bits, now, owner));
    return 1;
}

// Construction and default initialisation have different callback signatures but both end in init,
// so a record starts the same either way. Running either on a live record discards its contents.
void construct_event(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    ScheduledEvent::init(static_cast<ScheduledEvent*>(object));
}
void default_event(uintptr_t, void* object) { ScheduledEvent::init(static_cast<ScheduledEvent*>(object)); }
void construct_action(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    ScheduledAction::init(static_cast<ScheduledAction*>(object));
}
void default_action(uintptr_t, void* object) { ScheduledAction::init(static_cast<ScheduledAction*>(object)); }

// Binds script names to byte offsets inside the record. The names are what scripts use, so
// renaming a C++ field need not change them, but renaming a string here breaks scripts that use
// it.
void event_members(LuaClassBuilder& b) {
    b.add_value8_field("stamp", offsetof(ScheduledEvent, stamp));
    b.add_value8_field("due_time", offsetof(ScheduledEvent, due_time));
    add_vec2_field(b, offsetof(ScheduledEvent, point), "point");
    // The template size must equal the length of the label array; a larger one would let text run
    // into owner, which follows it directly.
    b.add_fixed_text<64>("label", offsetof(ScheduledEvent, label));
    b.add_member("owner", &ScheduledEvent::owner, set_packedkey_member, push_packedkey_member);
    add_class_field<g_mask128_class>(b, offsetof(ScheduledEvent, tags), "tags");
    b.add_optional_float("amount", offsetof(ScheduledEvent, amount));
    add_optional_class_field<g_packed_key64_class, 8>(b, offsetof(ScheduledEvent, other_key), "other_key");
}

void action_members(LuaClassBuilder& b) {
    add_value_field_f(b, offsetof(ScheduledAction, owner), "owner");
    add_value_field_f(b, offsetof(ScheduledAction, other_key), "other_key");
    // This label is 128 bytes, twice that of the event, and stamp begins right after it.
    b.add_fixed_text<128>("label", offsetof(ScheduledAction, label));
    b.add_value8_field("stamp", offsetof(ScheduledAction, stamp));
    b.add_value8_field("stamp_b", offsetof(ScheduledAction, stamp_b));
    add_vec2_field(b, offsetof(ScheduledAction, point_a), "point_a");
    add_vec2_field(b, offsetof(ScheduledAction, direction), "direction");
    add_vec2_field(b, offsetof(ScheduledAction, point_b), "point_b");
    b.add_value8_field("due_time", offsetof(ScheduledAction, due_time));
    add_vec2_field(b, offsetof(ScheduledAction, point_c), "point_c");
    b.add_bool_field("flag", offsetof(ScheduledAction, flag));
    add_entity_field(b, offsetof(ScheduledAction, entity), "entity");
}

// Shared by both specs. pending_args converts its arguments through the Int64Value and PackedKey64
// classes, and event_members refers to the mask class for tags.
LuaBoundClass* const kPrerequisites[] = {&g_int64_value_class, &g_float2_value_class, &g_packed_key64_class,
                                         &g_mask128_class};

const LuaMethod kEventMethods[] = {{"reset", event_reset}, {"is_pending_for", event_is_pending_for}};
// The alignment repeats the alignas(16) of ScheduledEvent and has to change along with it. No
// destruct callback is given: the label and the optional values sit inside the record itself.
const LuaClassSpec kEventSpec{.name = "ScheduledEvent",
                              .bound = &g_scheduled_event_class,
                              .storage = kLuaStorageObject,
                              .alignment = 16,
                              .size_of = lua_size_of<ScheduledEvent>,
                              .construct = construct_event,
                              .init_default = default_event,
                              .methods = kEventMethods,
                              .members = event_members,
                              .prerequisites = kPrerequisites,
                              .size_method = true};
LUA_REGISTER_CLASS(kEventSpec);

const LuaMethod kActionMethods[] = {{"reset", action_reset}, {"is_pending_for", action_is_pending_for}};
// Alignment is 8 here, matching the static assertion on ScheduledAction, not the 16 used for
// events.
const LuaClassSpec kActionSpec{.name = "ScheduledAction",
                               .bound = &g_scheduled_action_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<ScheduledAction>,
                               .construct = construct_action,
                               .init_default = default_action,
                               .methods = kActionMethods,
                               .members = action_members,
                               .prerequisites = kPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kActionSpec);

}  // namespace
