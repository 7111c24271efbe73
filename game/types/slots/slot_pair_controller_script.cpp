// Script classes of the slot pair controller and of the records it reads: the controller's sixteen
// references, the participant lists, the pair rules, the side rules and the message sink.
#include <cstring>
#include <new>

#include "game/data/defs/match_session.h"
#include "game/types/slots/slot_pair_controller.h"
#include "script/binding/kept_values.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_world.h"

// Makes the controller and the records it reads usable from Lua, so a script can build a
// controller, fill in its references, run a step against a world and then apply what was posted.
// The step only queues messages in the sink; the pair changes when the script calls apply_all on
// that sink. Each class is described by a constant spec that registers itself, with a constructor
// working on memory Lua provides. The controller holds raw pointers, so the bindings for its
// members must keep the referenced script values alive.
extern LuaBoundClass g_field_geometry_class;
extern LuaBoundClass g_match_state_class;

LuaBoundClass g_slot_pair_controller_class;
LuaBoundClass g_participant_lists_class;
LuaBoundClass g_side_rules_class;
LuaBoundClass g_message_sink_class;

namespace {

using member_kinds::add_object_pointer_field;

// ---- ParticipantLists ------------------------------------------------------------------------

ParticipantLists* lists_self(lua_State* L) { return lua_self<ParticipantLists>(L, g_participant_lists_class); }
// Turns the script's 1 or 2 into list a or b. luaL_argerror does not return, so past the check the
// number is one of the two.
ParticipantList* list_arg(lua_State* L, ParticipantLists* p, int arg) {
    const lua_Integer which = luaL_checkinteger(L, arg);
    if (which != 1 && which != 2) luaL_argerror(L, arg, "list 1 or 2");
    return which == 1 ? &p->a : &p->b;
}
// add(list, group_entity, entity): appends a participant; false when the list holds four.
int m_lists_add(lua_State* L) {
    ParticipantList* list = list_arg(L, lists_self(L), 2);
    const lua_Integer group = luaL_checkinteger(L, 3), entity = luaL_checkinteger(L, 4);
    // A full list is answered with false instead of an error and stays unchanged. The arguments
    // are checked before this, so a bad one raises an error even when the list is full.
    if (list->count >= 4) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The old count is the index of the new entry: with two participants entries[2] is filled and
    // the count becomes 3.
    ParticipantEntry& e = list->entries[list->count++];
    // Construction and clear set only the counts, so this place may hold arbitrary or earlier
    // bytes. Zeroing gives the entry null names and no optional part.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    // The range is tested on the full Lua integer before narrowing. A plain cast would turn 300
    // into entity 44; here it becomes kNoEntity, as does -1.
    e.group_entity = group < 0 || group > kNoEntity ? kNoEntity : static_cast<uint8_t>(group);
    e.entity = entity < 0 || entity > kNoEntity ? kNoEntity : static_cast<uint8_t>(entity);
    lua_pushboolean(L, 1);
    return 1;
}
int m_lists_count(lua_State* L) {
    lua_pushinteger(L, list_arg(L, lists_self(L), 2)->count);
    return 1;
}
int m_lists_clear(lua_State* L) {
    ParticipantLists* p = lists_self(L);
    // Only the counts are reset. The old entries keep their bytes until add reuses their places,
    // so nothing may read past the count.
    p->a.count = p->b.count = 0;
    return 0;
}
void construct_lists(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* p = static_cast<ParticipantLists*>(object);
    p->a.count = p->b.count = 0;
}
// add and clear go through lua_writes because they change the lists; count only reads and is
// registered directly.
const LuaMethod kListsMethods[] = {{"add", lua_writes<m_lists_add>}, {"count", m_lists_count},
                                   {"clear", lua_writes<m_lists_clear>}};
const LuaClassSpec kListsSpec{.name = "ParticipantLists",
                              .bound = &g_participant_lists_class,
                              .alignment = 4,
                              .size_of = lua_size_of<ParticipantLists>,
                              .construct = construct_lists,
                              .trivial = true,
                              .methods = kListsMethods,
                              .size_method = true};
LUA_REGISTER_CLASS(kListsSpec);

// ---- SideRules -----------------------------------------------------------------------------

void side_rules_members(LuaClassBuilder& b) {
    b.field("side_key", &SideRules::side_key);
    // The optional field is given only the integer's offset, and its presence byte is
    // has_preferred, directly behind the integer. A static_assert in the header holds the two
    // together, so no member may be put between them.
    b.add_optional_int32_field("preferred_side", offsetof(SideRules, preferred_side));
    b.field("reach_x", &SideRules::reach_x);
    b.field("reach_z", &SideRules::reach_z);
}
// A new object is all zeros, which also means no preferred side: the controller looks at
// preferred_side only when has_preferred is set.
const LuaClassSpec kSideRulesSpec{.name = "SideRules",
                                  .bound = &g_side_rules_class,
                                  .alignment = 4,
                                  .size_of = lua_size_of<SideRules>,
                                  .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                                                  int) { *static_cast<SideRules*>(o) = SideRules{}; },
                                  .trivial = true,
                                  .members = side_rules_members,
                                  .size_method = true};
LUA_REGISTER_CLASS(kSideRulesSpec);

// ---- MessageSink -----------------------------------------------------------------------------

MessageSink* sink_self(lua_State* L) { return lua_self<MessageSink>(L, g_message_sink_class); }
int m_sink_pending(lua_State* L) {
    lua_pushinteger(L, sink_self(L)->pending());
    return 1;
}
// apply_all(time, world): applies the pending messages in posting order.
int m_sink_apply_all(lua_State* L) {
    MessageSink* sink = sink_self(L);
    // Time and world are both checked before the first message is applied, so a bad argument
    // leaves the queue untouched.
    const int64_t time = lua_check_integer(L, 2);
    auto* world = lua_world_arg(L, 3, JobValueUse::kWrite);  // the messages write the world's tables
    // The 0 stands in the place of an events list's stack index; 0 is never a valid Lua index.
    sink->apply_all(time, world, L, 0);
    return 0;
}
int m_sink_clear(lua_State* L) {
    sink_self(L)->clear();
    return 0;
}
const LuaMethod kSinkMethods[] = {{"pending", m_sink_pending}, {"apply_all", m_sink_apply_all}, {"clear", m_sink_clear}};
LuaBoundClass* const kSinkPrerequisites[] = {&g_entity_world_class};
// The sink owns queued messages, so unlike the two record classes above it is not marked trivial
// and has a destructor. The destructor is called explicitly because the memory belongs to the Lua
// object and must not be deleted here.
const LuaClassSpec kSinkSpec{.name = "MessageSink",
                             .bound = &g_message_sink_class,
                             .alignment = alignof(MessageSink),
                             .size_of = lua_size_of<MessageSink>,
                             .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                                             int) { new (o) MessageSink(); },
                             .destruct = [](LuaClassDescriptor*, void* o) { static_cast<MessageSink*>(o)->~MessageSink(); },
                             .methods = kSinkMethods,
                             .prerequisites = kSinkPrerequisites};
LUA_REGISTER_CLASS(kSinkSpec);

// ---- SlotPairController ----------------------------------------------------------------------

// step(sink, enabled, world)
int m_step(lua_State* L) {
    const auto* c = lua_self<SlotPairController>(L, g_slot_pair_controller_class);
    // A null sink makes the controller's step return at once, with nothing posted.
    auto* sink = static_cast<MessageSink*>(LuaBinding::to_native(L, &g_message_sink_class.descriptor, 2, nullptr));
    // Lua truth applies: nil or a missing argument is false, but the number 0 is true. False rules
    // out the quiet branch, so listed participants go on to the full step.
    const bool enabled = lua_toboolean(L, 3) != 0;
    auto* world = lua_world_arg(L, 4, JobValueUse::kRead);  // the step reads the world's tables
    // The step reads these three tables through raw pointers, so the check has to come before it.
    // A further table read by the step needs an entry here as well.
    refuse_job_held_tables(L, 1, {{"entity_records", c->entity_records, JobValueUse::kRead},
                                  {"positions", c->positions, JobValueUse::kRead},
                                  {"velocities", c->velocities, JobValueUse::kRead}});
    c->step(sink, enabled, world);
    return 0;
}
// The four handed-on references (aux_a to aux_d) take an object of any bound class: the slot holds
// its native pointer, and the script value is kept with the controller (or what holds its bytes)
// under the slot's address, so that the member gives back the value it was set to, the object
// outlives the reference, and a value that refers back to the controller is collected with it.
// nil clears a slot. A slot the engine filled without a script value reads nil.
int set_handed_on(lua_State* L, int arg, void* field) {
    // A negative index counts from the stack top and would shift once something is pushed, so it
    // is made absolute first: with three values, -1 becomes 3 + (-1) + 1 = 3. Pseudo-indices, at
    // or below LUA_REGISTRYINDEX, do not depend on the top and are left alone.
    if (arg < 0 && arg > LUA_REGISTRYINDEX) arg = lua_gettop(L) + arg + 1;
    void* object = lua_any_bound_arg(L, arg, true);
    std::memcpy(field, &object, sizeof object);
    // The field's address is the key here and in push_handed_on, and both expect the controller at
    // stack index 1. A null object passes 0 instead of an index, so no value is kept for the slot.
    LuaBinding::keep_in_holder(L, 1, field, object ? arg : 0);
    return 0;
}
int push_handed_on(lua_State* L, const void* field) {
    LuaBinding::push_from_holder(L, 1, field);
    return 1;
}

// The references as members.
void controller_members(LuaClassBuilder& b) {
    // Plain members: the binding core keeps nothing of their own (set_handed_on keeps the value).
    b.add_plain_member("aux_a", &SlotPairController::aux_a, set_handed_on, push_handed_on)
        .add_plain_member("aux_b", &SlotPairController::aux_b, set_handed_on, push_handed_on)
        .add_plain_member("aux_c", &SlotPairController::aux_c, set_handed_on, push_handed_on)
        .add_plain_member("aux_d", &SlotPairController::aux_d, set_handed_on, push_handed_on);
    // offsetof carries no type, so the compiler cannot tell whether the class named here fits the
    // member. A mismatched pair would compile, and the step would then read the object through the
    // wrong layout.
    add_object_pointer_field<g_participant_lists_class>(b, offsetof(SlotPairController, participants), "participants");
    add_object_pointer_field<g_match_context_class>(b, offsetof(SlotPairController, context), "context");
    // The component tables use add_table_member instead of the object pointer helper; these are
    // the same three that m_step checks before it runs.
    add_table_member<g_component_table_class>(b, "entity_records", offsetof(SlotPairController, entity_records));
    add_object_pointer_field<g_event_ring_class>(b, offsetof(SlotPairController, event_ring), "event_ring");
    // The clock is a reference to a shared integer that the step reads anew each time, so a script
    // advances time by changing that object, without setting the member again.
    add_object_pointer_field<g_int64_value_class>(b, offsetof(SlotPairController, clock), "clock");
    add_object_pointer_field<g_match_state_class>(b, offsetof(SlotPairController, match_state), "match_state");
    add_object_pointer_field<g_match_progress_class>(b, offsetof(SlotPairController, progress), "progress");
    add_object_pointer_field<g_field_geometry_class>(b, offsetof(SlotPairController, field_shape), "field_shape");
    add_table_member<g_component_table_class>(b, "positions", offsetof(SlotPairController, positions));
    add_table_member<g_component_table_class>(b, "velocities", offsetof(SlotPairController, velocities));
    add_object_pointer_field<g_side_rules_class>(b, offsetof(SlotPairController, rules), "rules");
    add_object_pointer_field<g_side_gap_params_class>(b, offsetof(SlotPairController, timing), "timing");
}
const LuaMethod kControllerMethods[] = {{"step", m_step}};
// The first ten are the classes of the typed references, the last two those of step's sink and
// world arguments. A new typed member or argument brings its class into this list.
LuaBoundClass* const kControllerPrerequisites[] = {
    &g_participant_lists_class, &g_match_context_class, &g_component_table_class, &g_event_ring_class,
    &g_int64_value_class,       &g_match_state_class,   &g_match_progress_class,  &g_field_geometry_class,
    &g_side_rules_class,        &g_side_gap_params_class, &g_message_sink_class,  &g_entity_world_class};
// Placement new runs the default member initialisers, so all sixteen references start out null.
// The step's own null tests depend on that, since unset bytes would pass them as pointers.
const LuaClassSpec kControllerSpec{.name = "SlotPairController",
                                   .bound = &g_slot_pair_controller_class,
                                   .alignment = 8,
                                   .size_of = lua_size_of<SlotPairController>,
                                   .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                                                   int) { new (o) SlotPairController(); },
                                   .destruct = lua_destruct<SlotPairController>,
                                   .methods = kControllerMethods,
                                   .members = controller_members,
                                   .prerequisites = kControllerPrerequisites,
                                   .size_method = true};
LUA_REGISTER_CLASS(kControllerSpec);

}  // namespace
