// Script classes of the behaviour sequencing: transition sets and cursors, active action lists,
// the behaviour base class and its flags, and the five systems.
#include <cstddef>

#include "game/sim/entity_object_map.h"
#include "game/sim/mask128_script.h"
#include "script/binding/value_classes.h"
#include "script/hosting/behaviour_sequencing.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_world.h"

// Gives Lua its view of the sequencing structs: class specs describe how they are built and
// destroyed and which methods and fields a script sees. A script fills a TransitionSet through add
// and add_object, points the systems at component tables through their members, and then calls
// their updates. An update here reads and converts its Lua arguments, so a bad argument raises
// before the C++ system runs. The systems meet in shared tables: the assign system and the stepper
// both name transitions and cursors, and the stepper's outputs and the dispatch systems'
// active_actions both have ActiveActionList elements.
LuaBoundClass g_transition_set_class;
LuaBoundClass g_transition_cursor_class;
LuaBoundClass g_active_action_list_class;
LuaBoundClass g_flagged_behaviour_class;
LuaBoundClass g_behaviour_flag_class;
LuaBoundClass g_behaviour_assign_system_class;
LuaBoundClass g_transition_stepper_class;
LuaBoundClass g_behaviour_system_class;
LuaBoundClass g_object_action_system_class;
LuaBoundClass g_element_action_system_class;
LuaBoundClass g_registered_ptr_class;

namespace {

// Appends a transition given by the last argument to list `list`: a table {condition, action} or
// an action alone. Everything is checked before anything is made, so an error leaves nothing
// behind: a full list, a value that is neither a function nor a condition (or action), and an
// object another set holds already are script errors.
int add_transition(lua_State* L, int32_t list) {
    TransitionSet* set = lua_self<TransitionSet>(L, g_transition_set_class);
    // The step is the last argument, and its index is fixed here before the table branch pushes
    // more values. With no argument the top is 1, so index 2 is used; it reads as none, and the
    // stored step has neither condition nor action, which ends the chain.
    const int step_arg = lua_gettop(L) < 2 ? 2 : lua_gettop(L);
    TransitionList& l = set->lists[list];
    // Tested before the create calls below, because an object made for a full list would have no
    // set to own it. A count of 63 still leaves slot 63 free, while 64 is refused.
    if (l.count >= TransitionList::kCapacity) return luaL_error(L, "transition list full (%d steps)", TransitionList::kCapacity);
    // Zero stands for "no condition given": Lua argument indexes start at 1, so it can't clash
    // with a real slot.
    int condition_arg = 0;
    int action_arg = step_arg;
    if (lua_istable(L, step_arg)) {
        // Raw reads bypass metamethods, so no script code runs here. For add({c, a}) the top goes
        // from 2 to 4, which puts the condition at 3 and the action at 4. For {nil, a} slot 3
        // holds nil, the condition stays null and the step always holds.
        lua_rawgeti(L, step_arg, 1);
        lua_rawgeti(L, step_arg, 2);
        condition_arg = lua_gettop(L) - 1;
        action_arg = lua_gettop(L);
    }
    TransitionCondition* condition = nullptr;
    // A function is just noted here and wrapped later, after the remaining checks, so an error in
    // between finds no half-made object.
    bool condition_function = false;
    if (condition_arg) {
        if (lua_isfunction(L, condition_arg)) condition_function = true;
        else if (lua_isuserdata(L, condition_arg)) condition = lua_to_condition(L, condition_arg);
    }
    BehaviourAction* action = nullptr;
    const bool action_function = lua_isfunction(L, action_arg);
    // A nil or absent action is allowed and stays null, which makes this step the end of its
    // chain.
    if (!action_function && !lua_isnoneornil(L, action_arg)) action = lua_to_action(L, action_arg);
    // A set destroys what it holds when it is cleared, so an object held by two sets would be
    // destroyed twice. The pin that add puts on an object marks it as taken, and it has to be
    // tested before add pins it for this set.
    if ((condition && condition->pinned) || (action && action->pinned))
        return luaL_error(L, "condition or action already held by a transition set");
    if (condition_function) condition = ScriptCondition::create(L, condition_arg);
    // The list decides how a plain function is wrapped: add makes a world action and add_object
    // makes an object action. The casts bring both branches to the common base type that the
    // conditional expression needs.
    if (action_function)
        action = list == 0 ? static_cast<BehaviourAction*>(ScriptWorldAction::create(L, action_arg))
                           : static_cast<BehaviourAction*>(ScriptObjectAction::create(L, action_arg));
    // The result can be dropped: add reports false for a full list, and the count was tested at
    // the top. From here on the set owns both objects.
    set->add(list, condition, action);
    return 0;
}
int set_add(lua_State* L) { return add_transition(L, 0); }
int set_add_object(lua_State* L) { return add_transition(L, 1); }
int set_clear(lua_State* L) {
    lua_self<TransitionSet>(L, g_transition_set_class)->clear();
    return 0;
}
int set_constant_0(lua_State* L) {
    // Called for its check of the receiver; the set itself isn't needed for the answer.
    lua_self<TransitionSet>(L, g_transition_set_class);
    lua_pushinteger(L, 0);
    return 1;
}
int set_constant_1(lua_State* L) {
    lua_self<TransitionSet>(L, g_transition_set_class);
    lua_pushinteger(L, 1);
    return 1;
}
int set_count(lua_State* L) {
    TransitionSet* set = lua_self<TransitionSet>(L, g_transition_set_class);
    const lua_Integer list = luaL_optinteger(L, 2, 0);
    // The range check protects the index into the two-element lists array. count() and count(0)
    // read the world list, count(1) reads the object list, and count(2) is an argument error.
    luaL_argcheck(L, list == 0 || list == 1, 2, "list 0 or 1 expected");
    lua_pushinteger(L, set->lists[list].count);
    return 1;
}
constexpr LuaMethod kSetMethods[] = {{"add", set_add},           {"add_object", set_add_object},
                                     {"clear", set_clear},       {"constant_0", set_constant_0},
                                     {"constant_1", set_constant_1}, {"count", set_count}};
// The destructor entry matters here: the set owns its conditions and actions, and ~TransitionSet
// clears both lists when the script value goes away.
const LuaClassSpec kSetSpec{.name = "TransitionSet",
                            .bound = &g_transition_set_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<TransitionSet>,
                            .construct = lua_construct_default<TransitionSet>,
                            .destruct = lua_destruct<TransitionSet>,
                            .value_size = sizeof(TransitionSet),
                            .methods = kSetMethods};
LUA_REGISTER_CLASS(kSetSpec);

// Puts both positions back to 0, so that stepping begins again at the first step of the world list
// and of the object list. The transition set itself isn't touched.
int cursor_clear(lua_State* L) {
    *lua_self<TransitionCursor>(L, g_transition_cursor_class) = TransitionCursor{{0, 0}};
    return 0;
}
// The struct has one two-byte array, which scripts see as two named fields. The + 1 reaches the
// second element because a uint8_t takes one byte; a wider position type would need a different
// offset and field kind.
void cursor_members(LuaClassBuilder& b) {
    b.add_uint8_field("world_position", offsetof(TransitionCursor, position));
    b.add_uint8_field("object_position", offsetof(TransitionCursor, position) + 1);
}
constexpr LuaMethod kCursorMethods[] = {{"clear", cursor_clear}};
// A cursor is two plain bytes, so it is stored as a value with alignment 1 and needs no
// destructor.
const LuaClassSpec kCursorSpec{.name = "TransitionCursor",
                               .bound = &g_transition_cursor_class,
                               .storage = kLuaStorageValue,
                               .alignment = 1,
                               .size_of = lua_size_of<TransitionCursor>,
                               .construct = lua_construct_default<TransitionCursor>,
                               .value_size = sizeof(TransitionCursor),
                               .methods = kCursorMethods,
                               .members = cursor_members};
LUA_REGISTER_CLASS(kCursorSpec);

int active_count(lua_State* L) {
    lua_pushinteger(L, lua_self<ActiveActionList>(L, g_active_action_list_class)->count);
    return 1;
}
// No setter is given: the count has to match the entries that append has filled, so scripts may
// read it but not assign it.
constexpr LuaProperty kActiveProperties[] = {{"count", active_count, nullptr}};
// Destroying the list runs reset, which lets go of the actions it still holds. Without the
// destructor entry a retired action would never be let go.
const LuaClassSpec kActiveSpec{.name = "ActiveActionList",
                               .bound = &g_active_action_list_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<ActiveActionList>,
                               .construct = lua_construct_default<ActiveActionList>,
                               .destruct = lua_destruct<ActiveActionList>,
                               .value_size = sizeof(ActiveActionList),
                               .properties = kActiveProperties};
LUA_REGISTER_CLASS(kActiveSpec);

// BehaviourFlag: the two flag values.
constexpr LuaEnumValue kFlagValues[] = {{"first", kBehaviourFlagFirst}, {"second", kBehaviourFlagSecond}};
// An enum class has no instances to build, so the spec carries values in place of a size and a
// constructor. The alignment of 4 matches the uint32_t underlying type.
const LuaClassSpec kFlagSpec{.name = "BehaviourFlag",
                             .bound = &g_behaviour_flag_class,
                             .storage = kLuaStorageEnum,
                             .alignment = 4,
                             .collectable = false,
                             .enum_values = kFlagValues};
LUA_REGISTER_CLASS(kFlagSpec);

int behaviour_has_flag(lua_State* L) {
    auto* b = static_cast<FlaggedBehaviour*>(LuaBinding::to_native(L, &g_flagged_behaviour_class.descriptor, 1, nullptr));
    // Starts at 0 so that the mask test has a defined value; the enum conversion delivers its
    // result through this variable and not as a returned pointer.
    uint32_t value = 0;
    g_behaviour_flag_class.descriptor.to_native(L, &g_behaviour_flag_class.descriptor, 2, &value);
    // The flag values are separate bits, so both can be set at once. Flags of 3 answer true for
    // first and for second; flags of 2 give 2 & 1 = 0 and answer false for first. A null behaviour
    // also answers false.
    lua_pushboolean(L, b && (b->flags & value) != 0);
    return 1;
}
constexpr LuaMethod kBehaviourMethods[] = {{"has_flag", behaviour_has_flag}};
// The spec names no constructor and no size, so it offers scripts no way to create a bare
// FlaggedBehaviour; behaviours reach them as references.
const LuaClassSpec kBehaviourSpec{.name = "FlaggedBehaviour",
                                  .bound = &g_flagged_behaviour_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 16,
                                  .methods = kBehaviourMethods};
LUA_REGISTER_CLASS(kBehaviourSpec);

// RegisteredPtr: the registration handle of an entity in a world's reference table.
RegisteredPtr* ptr_self(lua_State* L) { return lua_self<RegisteredPtr>(L, g_registered_ptr_class); }
// reset(id, behaviour or nil, world)
int ptr_reset(lua_State* L) {
    RegisteredPtr* r = ptr_self(L);
    const uint64_t id = static_cast<uint64_t>(lua_check_int64(L, 2));
    // Stays null when argument 3 is nil or absent, which registers the id without a behaviour.
    FlaggedBehaviour* behaviour = nullptr;
    if (!lua_isnoneornil(L, 3)) {
        // Asks for the value's own class, which may be derived from FlaggedBehaviour; is_a then
        // accepts it. A value with no bound class gives a null descriptor and ends in the same
        // type error.
        LuaClassDescriptor* d = LuaBinding::bound_descriptor_of(L, 3);
        if (!d || !d->is_a(&g_flagged_behaviour_class.descriptor)) return luaL_typerror(L, 3, "FlaggedBehaviour");
        // The value is converted as its own class first, and bound_part_of then finds the part
        // from which the cast reaches FlaggedBehaviour. Casting the complete pointer directly
        // would assume that this part lies at offset 0 in every derived class.
        void* complete = LuaBinding::to_native(L, d, 3, nullptr);
        behaviour = static_cast<FlaggedBehaviour*>(bound_part_of(d, complete));
    }
    auto* world = static_cast<EntityWorld*>(LuaBinding::to_native(L, &g_entity_world_class.descriptor, 4, nullptr));
    registered_ptr_reset(r, id, behaviour, world);
    return 0;
}
// release(world, flag)
int ptr_release(lua_State* L) {
    RegisteredPtr* r = ptr_self(L);
    auto* world = static_cast<EntityWorld*>(LuaBinding::to_native(L, &g_entity_world_class.descriptor, 2, nullptr));
    // A missing or nil flag counts as false, because lua_toboolean gives 0 for both.
    registered_ptr_release(r, world, lua_toboolean(L, 3) != 0);
    return 0;
}
// query(world): what the world tells of the registered id; nothing for id 0.
int ptr_query(lua_State* L) {
    RegisteredPtr* r = ptr_self(L);
    auto* world = static_cast<EntityWorld*>(LuaBinding::to_native(L, &g_entity_world_class.descriptor, 2, nullptr));
    // Id 0 is the state that release leaves behind, so there is nothing to ask the world about.
    // The script gets no value at all here, not a nil.
    if (r->id == 0) return 0;
    return entity_world_query_registered(L, *world, &r->id);
}
void ptr_members(LuaClassBuilder& b) {
    b.add_value_field<g_packed_id64_class>("id", offsetof(RegisteredPtr, id));
    b.add_bool_field("flag_a", offsetof(RegisteredPtr, flag_a));
    b.add_bool_field("flag_b", offsetof(RegisteredPtr, flag_b));
}
// reset and release change the handle and are therefore wrapped in lua_writes; query just reads it
// and is bound directly.
constexpr LuaMethod kPtrMethods[] = {{"reset", lua_writes<ptr_reset>}, {"release", lua_writes<ptr_release>},
                                     {"query", ptr_query}};
// No destructor is named, and unregistering needs the world, which a collected value doesn't have.
// A script must call release, or reset with another id, before it drops a handle whose id is set.
const LuaClassSpec kPtrSpec{.name = "RegisteredPtr",
                            .bound = &g_registered_ptr_class,
                            .storage = kLuaStorageValue,
                            .alignment = 8,
                            .size_of = lua_size_of<RegisteredPtr>,
                            .construct = lua_construct_default<RegisteredPtr>,
                            .value_size = sizeof(RegisteredPtr),
                            .methods = kPtrMethods,
                            .members = ptr_members};
LUA_REGISTER_CLASS(kPtrSpec);

// ---------------------------------------------------------------------------------------------
// Systems.

EntityList* entities_arg(lua_State* L, int arg) {
    return static_cast<EntityList*>(LuaBinding::to_native(L, &g_entity_list_class.descriptor, arg, nullptr));
}
// The world the systems' updates read and write the tables of.
EntityWorld* world_arg(lua_State* L, int arg) {
    return lua_world_arg(L, arg, JobValueUse::kWrite);
}
EntityObjectMap* objects_arg(lua_State* L, int arg) {
    return static_cast<EntityObjectMap*>(LuaBinding::to_native(L, &g_entity_object_map_class.descriptor, arg, nullptr));
}
float dt_arg(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

int assign_reset_all(lua_State* L) {
    lua_self<BehaviourAssignSystem>(L, g_behaviour_assign_system_class)->reset_all();
    return 0;
}
// update(entities, value, value, world, objects, now)
int assign_update(lua_State* L) {
    auto* system = lua_self<BehaviourAssignSystem>(L, g_behaviour_assign_system_class);
    EntityList* entities = entities_arg(L, 2);
    EntityWorld* world = world_arg(L, 5);
    EntityObjectMap* objects = objects_arg(L, 6);
    // Read before store_ref on purpose: a bad number raises a Lua error that jumps out of this
    // function, and a reference taken earlier would then never be released.
    const int64_t now = lua_check_int64(L, 7);
    // -1 means no reference. It is what the system receives when argument 4 is nil, and what
    // release_ref is then given below.
    int ref = -1;
    if (!lua_isnoneornil(L, 4)) LuaBinding::store_ref(L, 4, &ref);
    // The two values travel differently: argument 3 as a stack slot that is good for the length of
    // this call, argument 4 as a registry reference.
    system->update(*entities, LuaStackRef{L, 3}, ref, world, objects, now);
    // The reference lasts for this one update, so the number must not be kept for a later frame.
    LuaBinding::release_ref(L, &ref);
    return 0;
}
// The template argument names the class of the table's elements and must agree with what the
// system reads through that pointer. The disabled flag can be read by scripts but not written.
void assign_members(LuaClassBuilder& b) {
    add_table_member<g_behaviour_subject_class>(b, "subjects", offsetof(BehaviourAssignSystem, subjects));
    add_table_member<g_transition_set_class>(b, "transitions", offsetof(BehaviourAssignSystem, transitions));
    add_table_member<g_transition_cursor_class>(b, "cursors", offsetof(BehaviourAssignSystem, cursors));
    add_table_member<g_clip_queue_class>(b, "clip_queues", offsetof(BehaviourAssignSystem, clip_queues));
    b.field("owner_table_name", &BehaviourAssignSystem::owner_table_name);
    b.add_bool_field_readonly("disabled", offsetof(BehaviourAssignSystem, disabled));
}
constexpr LuaMethod kAssignMethods[] = {{"reset_all", assign_reset_all}, {"update", assign_update}};
const LuaClassSpec kAssignSpec{.name = "BehaviourAssignSystem",
                               .bound = &g_behaviour_assign_system_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<BehaviourAssignSystem>,
                               .construct = lua_construct_default<BehaviourAssignSystem>,
                               .destruct = lua_destruct<BehaviourAssignSystem>,
                               .methods = kAssignMethods,
                               .members = assign_members};
LUA_REGISTER_CLASS(kAssignSpec);

// The index selects the element of TransitionSet::lists that this stepper walks, so stepping both
// lists takes two steppers, one made with 0 and one with 1. It is checked before the placement
// new, so a bad index raises while no object exists yet.
void construct_stepper(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const lua_Integer index = luaL_checkinteger(L, first);
    luaL_argcheck(L, index == 0 || index == 1, first, "list index 0 or 1 expected");
    new (object) TransitionStepper();
    static_cast<TransitionStepper*>(object)->list_index = static_cast<int32_t>(index);
}
// update(entities, world, objects, dt, now)
int stepper_update(lua_State* L) {
    auto* stepper = lua_self<TransitionStepper>(L, g_transition_stepper_class);
    EntityList* entities = entities_arg(L, 2);
    EntityWorld* world = world_arg(L, 3);
    EntityObjectMap* objects = objects_arg(L, 4);
    const float dt = dt_arg(L, 5);
    stepper->update(*entities, world, objects, dt, lua_check_int64(L, 6));
    return 0;
}
void stepper_members(LuaClassBuilder& b) {
    add_table_member<g_transition_set_class>(b, "transitions", offsetof(TransitionStepper, transitions));
    add_table_member<g_behaviour_subject_class>(b, "subjects", offsetof(TransitionStepper, subjects));
    add_table_member<g_transition_cursor_class>(b, "cursors", offsetof(TransitionStepper, cursors));
    add_table_member<g_active_action_list_class>(b, "outputs", offsetof(TransitionStepper, outputs));
    // Read-only because the constructor's range check is made just once; a later write of 2 would
    // index past the two lists.
    b.field_readonly("list_index", &TransitionStepper::list_index);
}
constexpr LuaMethod kStepperMethods[] = {{"update", stepper_update}};
const LuaClassSpec kStepperSpec{.name = "TransitionStepper",
                                .bound = &g_transition_stepper_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<TransitionStepper>,
                                .construct = construct_stepper,
                                .ctor_arg_count = 1,
                                .methods = kStepperMethods,
                                .members = stepper_members};
LUA_REGISTER_CLASS(kStepperSpec);

// update(entities, world, objects, dt, now, a, b)
int behaviour_system_update(lua_State* L) {
    auto* system = lua_self<BehaviourSystem>(L, g_behaviour_system_class);
    EntityList* entities = entities_arg(L, 2);
    EntityWorld* world = world_arg(L, 3);
    EntityObjectMap* objects = objects_arg(L, 4);
    const float dt = dt_arg(L, 5);
    const int64_t now = lua_check_int64(L, 6);
    // Both objects may be nil and then arrive as null. The system's mask picks the entities that
    // receive a.
    ScriptBoundObject* a = lua_opt_bound_object(L, 7);
    ScriptBoundObject* b = lua_opt_bound_object(L, 8);
    system->dispatch_actions(*entities, world, objects, dt, now, a, b);
    return 0;
}
void behaviour_system_members(LuaClassBuilder& b) {
    add_table_member<g_active_action_list_class>(b, "active_actions", offsetof(BehaviourSystem, active_actions));
    b.add_value_field<g_mask128_class>("mask", offsetof(BehaviourSystem, mask));
}
constexpr LuaMethod kBehaviourSystemMethods[] = {{"update", behaviour_system_update}};
// The system points at its table without owning it, so no destructor is needed, but the table must
// stay alive while an update uses it.
const LuaClassSpec kBehaviourSystemSpec{.name = "BehaviourSystem",
                                        .bound = &g_behaviour_system_class,
                                        .storage = kLuaStorageObject,
                                        .alignment = 8,
                                        .size_of = lua_size_of<BehaviourSystem>,
                                        .construct = lua_construct_default<BehaviourSystem>,
                                        .methods = kBehaviourSystemMethods,
                                        .members = behaviour_system_members};
LUA_REGISTER_CLASS(kBehaviourSystemSpec);

// update(entities, objects, dt, now)
int object_system_update(lua_State* L) {
    auto* system = lua_self<ObjectActionSystem>(L, g_object_action_system_class);
    EntityList* entities = entities_arg(L, 2);
    EntityObjectMap* objects = objects_arg(L, 3);
    // Checked and then dropped: dispatch takes no frame time, yet a call without a number here is
    // still a script error.
    dt_arg(L, 4);
    system->dispatch(*entities, objects, lua_check_int64(L, 5));
    return 0;
}
// Takes the same argument positions as the object system's update, so a caller can drive both
// alike. The object map may be nil; when given, it is converted for the type check and not used.
// The frame time is likewise just checked.
int element_system_update(lua_State* L) {
    auto* system = lua_self<ElementActionSystem>(L, g_element_action_system_class);
    EntityList* entities = entities_arg(L, 2);
    if (!lua_isnoneornil(L, 3)) objects_arg(L, 3);
    dt_arg(L, 4);
    system->dispatch(*entities, lua_check_int64(L, 5));
    return 0;
}
// Serves both dispatch systems because their structs use the same two field names. The offsets are
// computed for each System type, so the layouts may differ, but renaming a field in one struct
// breaks its instantiation.
template <typename System>
void dispatch_members(LuaClassBuilder& b) {
    add_table_member<g_active_action_list_class>(b, "active_actions", offsetof(System, active_actions));
    add_table_member<g_behaviour_subject_class>(b, "subjects", offsetof(System, subjects));
}
constexpr LuaMethod kObjectSystemMethods[] = {{"update", object_system_update}};
constexpr LuaMethod kElementSystemMethods[] = {{"update", element_system_update}};
const LuaClassSpec kObjectSystemSpec{.name = "ObjectActionSystem",
                                     .bound = &g_object_action_system_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 8,
                                     .size_of = lua_size_of<ObjectActionSystem>,
                                     .construct = lua_construct_default<ObjectActionSystem>,
                                     .methods = kObjectSystemMethods,
                                     .members = dispatch_members<ObjectActionSystem>};
LUA_REGISTER_CLASS(kObjectSystemSpec);
const LuaClassSpec kElementSystemSpec{.name = "ElementActionSystem",
                                      .bound = &g_element_action_system_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .size_of = lua_size_of<ElementActionSystem>,
                                      .construct = lua_construct_default<ElementActionSystem>,
                                      .methods = kElementSystemMethods,
                                      .members = dispatch_members<ElementActionSystem>};
LUA_REGISTER_CLASS(kElementSystemSpec);

}  // namespace
