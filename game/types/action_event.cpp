// The action event: an entity takes the action of an ActionSpec. It streams its six fields with
// fixed ranges, writes the action into the entity's ActionSpec component and appends a
// description table to a script list.
#include <algorithm>
#include <new>

#include "game/state/visitor.h"
#include "game/types/action_record.h"
#include "script/binding/name_handle.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_world.h"

namespace {
constexpr const char* kDetailText = "match_world";
constexpr const char* kOriginText = "action_source";
constexpr const char* kDescriptionType = "spec_action";  // the event key's text, 11 characters
const Name kTypeName{"action_spec_evt"};  // 15 characters

// The range is an exclusive upper bound, as visit_ranged takes it: clamp_range(30, 30) gives 29
// and clamp_range(-1, 30) gives 0.
int32_t clamp_range(int32_t v, int32_t range) { return v < 0 ? 0 : (v >= range ? range - 1 : v); }
}  // namespace

LuaBoundClass g_action_event_class;

ActionEvent::ActionEvent() : EventObject(kDetailText, kOriginText) {}

NameHandle* ActionEvent::type_name() const { return name_add_ref(kTypeName.get()); }

LuaClassDescriptor* ActionEvent::class_table(lua_State* L) const {
    LuaBinding::push_class_table(L, &g_action_event_class.descriptor);
    return &g_action_event_class.descriptor;
}
// The slot lives in the class global, not in the object, so one event's set_class_slot shows in
// every other event of the type.
int32_t ActionEvent::class_slot() const { return g_action_event_class.slot; }
void ActionEvent::set_class_slot(int32_t slot) { g_action_event_class.slot = slot; }

// One routine serves both directions, since each field is handed to the visitor and then takes the
// value it returns. The order of the calls and their ranges form the stream layout, so both ends
// must change together. Each result is held in its range again, whatever the visitor returns.
void ActionEvent::visit(Visitor* v) {
    // A range of 129 admits 0 to 128, where 128 stands for no entity. A returned 200 or -1 also
    // becomes 128, not a neighbouring entity.
    const int32_t e = v->visit_ranged(entity, 129, nullptr);
    entity = e < 0 || e > 128 ? 128 : static_cast<uint8_t>(e);
    kind = clamp_range(v->visit_ranged(kind, kActionKindTotal, nullptr), kActionKindTotal);
    // The + 1 turns the inclusive maximum into an exclusive range of 356, so that 355 itself still
    // passes.
    amount = clamp_range(v->visit_ranged(amount, kActionAmountMax + 1, nullptr), kActionAmountMax + 1);
    group = clamp_range(v->visit_ranged(group, 4, nullptr), 4);
    side = clamp_range(v->visit_ranged(side, 2, nullptr), 2);
    flag = v->visit_ranged(flag ? 1 : 0, 2, nullptr) > 0 ? 1 : 0;
}

// The two halves are independent: without a world only the description is made, and without a Lua
// state only the component is written. The Lua stack leaves at the height it came in.
void ActionEvent::apply(const EventOrigin& source, EntityWorld* world, lua_State* L, int list_index) {
    ComponentTable* table = world ? number_record_table(world->find_table(NameArg(kActionSpecTableName)),
                                                        static_cast<int32_t>(sizeof(ActionSpec)), &g_action_spec_class.descriptor)
                                  : nullptr;
    if (table) {
        // A null element means the table has nothing for this entity, and the write is skipped;
        // the description below is still made.
        if (auto* element = static_cast<ActionSpec*>(table->element(entity)))
            *element = ActionSpec::make(kind, amount, group, side, flag != 0);
    }
    if (!L) return;
    // A relative index such as -1 would point at the new table after the push below, so it is made
    // absolute first.
    list_index = lua_absindex_compat(L, list_index);
    const int top = lua_gettop(L);
    lua_createtable(L, 0, 10);
    lua_pushstring(L, kDescriptionType);
    lua_setfield(L, -2, "event");
    // Setting a field to nil leaves the key out of the table, so a script reads nil for entity 128
    // and a number for 127.
    if (entity < 128) lua_pushinteger(L, entity);
    else lua_pushnil(L);
    lua_setfield(L, -2, "entity");
    LuaBinding::push_enum_value(L, &g_action_kind_class.descriptor, kind);
    lua_setfield(L, -2, "kind");
    // The same upper bound as in ActionSpec::make, so the description and the component agree: an
    // amount of 400 is 355 in both.
    lua_pushinteger(L, std::min(amount, kActionAmountMax));
    lua_setfield(L, -2, "amount");
    lua_pushboolean(L, flag);
    lua_setfield(L, -2, "flag");
    LuaBinding::push_enum_value(L, &g_action_group_class.descriptor, group & 0xFF);
    lua_setfield(L, -2, "group");
    lua_pushinteger(L, side);
    lua_setfield(L, -2, "side");
    source.push(L);
    lua_setfield(L, -2, "source");
    // The finished description is on top of the stack here, where the call finds it; lua_settop
    // then drops whatever is left above the old top.
    event_append_description(L, list_index);
    lua_settop(L, top);
}

namespace {

// An enumeration argument of a 1- or 4-byte class, checked against its count.
int32_t checked_enum(lua_State* L, LuaBoundClass& c, int arg, int32_t count, const char* what) {
    int32_t v = 0;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        v = lua_check_enum_number(L, arg, 0, count - 1, what);
    } else if (c.descriptor.alignment == 1) {
        // A class of alignment 1 converts into a single byte, so it gets a byte of its own, which
        // is then widened to the int32.
        uint8_t b = 0;
        c.descriptor.to_native(L, &c.descriptor, arg, &b);
        v = b;
    } else {
        c.descriptor.to_native(L, &c.descriptor, arg, &v);
    }
    // This also covers the converters' results: a value of the right class but without a name,
    // such as kind 30, stops here.
    if (v < 0 || v >= count) luaL_argerror(L, arg, what);
    return v;
}

// ActionEvent(entity, kind, amount, group, side, flag). Every argument is checked before the
// object is built, so that no coded value leaves its range.
void construct_event(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    uint8_t entity = 128;
    if (!lua_isnoneornil(L, first)) {
        // The test is made at full integer width before the cast; a bare cast would turn 256 into
        // entity 0, while here it becomes 128.
        const lua_Integer e = luaL_checkinteger(L, first);
        entity = e < 0 || e > 128 ? 128 : static_cast<uint8_t>(e);
    }
    const int32_t kind = checked_enum(L, g_action_kind_class, first + 1, kActionKindTotal, "action kind 0 to 29 expected");
    const lua_Integer amount = luaL_checkinteger(L, first + 2);
    if (amount < 0) luaL_argerror(L, first + 2, "amount of 0 or more expected");
    const int32_t group = checked_enum(L, g_action_group_class, first + 3, 4, "action group 0 to 3 expected");
    const lua_Integer side = luaL_checkinteger(L, first + 4);
    if (side < 0 || side > 1) luaL_argerror(L, first + 4, "side 0 or 1 expected");
    // The argument checks above can leave through a Lua error, which would skip the destructor of
    // an object already built. lua_toboolean, the one Lua call after this point, raises nothing.
    auto* ev = new (object) ActionEvent();
    ev->entity = entity;
    ev->kind = kind;
    // Held at 355 before it is narrowed: 2^32 + 5 would otherwise shrink to 5. Large amounts are
    // therefore accepted, while negative ones raise an error.
    ev->amount = static_cast<int32_t>(std::min<lua_Integer>(amount, kActionAmountMax));
    ev->group = group;
    ev->side = static_cast<int32_t>(side);
    ev->flag = lua_toboolean(L, first + 5) ? 1 : 0;
}
// Only the destructor runs; the storage was handed to construct_event from outside and is not
// freed here.
void destruct_event(LuaClassDescriptor*, void* object) { static_cast<ActionEvent*>(object)->~ActionEvent(); }

int push_event_entity(lua_State* L, const void* field) {
    const uint8_t e = *static_cast<const uint8_t*>(field);
    if (e < 128) lua_pushinteger(L, e);
    else lua_pushnil(L);
    return 1;
}
// Reads one byte of the int32 group, which on a little-endian machine is the low byte, the same
// part that apply keeps with & 0xFF.
int push_event_group(lua_State* L, const void* field) {
    return LuaBinding::push_enum_value(L, &g_action_group_class.descriptor, *static_cast<const uint8_t*>(field));
}
// A null setter makes a member read-only, so a script cannot move an event's values out of the
// ranges the constructor checked.
void event_members(LuaClassBuilder& b) {
    b.add_member("entity", &ActionEvent::entity, nullptr, push_event_entity);
    b.add_member("kind", &ActionEvent::kind, nullptr, push_value_member<g_action_kind_class>);
    b.field_readonly("amount", &ActionEvent::amount);
    b.add_member("group", &ActionEvent::group, nullptr, push_event_group);
    b.field_readonly("side", &ActionEvent::side);
}

// ActionSpec lists the kind and group enumerations among its own prerequisites, so naming it also
// brings in the classes that the members push.
LuaBoundClass* const kEventPrerequisites[] = {&g_action_spec_class};
const LuaClassSpec kEventSpec{.name = "ActionEvent",
                              .bound = &g_action_event_class,
                              .base = &g_event_object_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<ActionEvent>,
                              .construct = construct_event,
                              .ctor_arg_count = 6,
                              .destruct = destruct_event,
                              .members = event_members,
                              .prerequisites = kEventPrerequisites};
LUA_REGISTER_CLASS(kEventSpec);

}  // namespace
