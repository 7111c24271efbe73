// Script class of setup groups (SetupGroup) with its two choice enumerations and its level
// enumeration, and the fill of a group from a table.
#include "game/records/graphs/setup_graph_script.h"

#include <cstring>

#include "game/records/graphs/setup_group_choices.h"
#include "game/records/graphs/setup_script_values.h"
#include "scene/script/layout_script.h"

// Connects setup groups to scripts: methods and the index property act on the group at argument 1,
// members act on the address of one field, and the class spec gathers them with the classes they
// need first. Descriptions go out as node values or flattened into plain tables.
// setup_group_from_table works the other way, filling a group from named keys, and reuses the
// class's name setter, so both paths cut names alike. Both transform writers go through
// set_transform.
LuaBoundClass g_setup_group_class;
LuaBoundClass g_setup_group_choice_a_enum;
LuaBoundClass g_setup_group_choice_b_enum;
LuaBoundClass g_setup_group_level_enum;

namespace {

using namespace setup_script;

// The lists give number then name while LuaEnumValue takes name then number, so the macro swaps
// them: X(1, "Row") becomes {"Row", 1}.
#define SETUP_ENUM_VALUE(value, text) {text, value},
const LuaEnumValue kChoiceAValues[] = {INTERACTIVE_GROUP_KIND_A_VALUES(SETUP_ENUM_VALUE)};
const LuaEnumValue kChoiceBValues[] = {INTERACTIVE_GROUP_KIND_B_VALUES(SETUP_ENUM_VALUE)};
#undef SETUP_ENUM_VALUE
// Level 0 is the value for which the setup scene creates no object; 1 to 4 pick its four level
// texts.
const LuaEnumValue kLevelValues[] = {{"None", 0}, {"Low", 1}, {"Medium", 2}, {"High", 3}, {"Full", 4}};

SETUP_ENUM_SPEC(kChoiceASpec, "SetupGroupChoiceA", g_setup_group_choice_a_enum, kChoiceAValues)
SETUP_ENUM_SPEC(kChoiceBSpec, "SetupGroupChoiceB", g_setup_group_choice_b_enum, kChoiceBValues)
SETUP_ENUM_SPEC(kLevelSpec, "SetupGroupLevel", g_setup_group_level_enum, kLevelValues)

SetupGroup* group_self(lua_State* L) { return group_arg(L, 1); }

int group_position(lua_State* L) { return push_float4(L, group_self(L)->position()); }
int group_rotation(lua_State* L) { return push_float4(L, group_self(L)->rotation()); }
int group_set_transform(lua_State* L) {
    SetupGroup* g = group_self(L);
    g->set_transform(transform_arg(L, 2));
    return 0;
}
// Slots count from 0 here, so slot 0 is entry 1 of descriptions_table.
int group_description(lua_State* L) {
    SetupGroup* g = group_self(L);
    return push_node(L, g_interactive_desc_class,
                     g->description(index_arg(L, 2, 0, SetupGroup::kDescriptionCount - 1, "description slot")));
}
// The result of group_self is dropped: the count is a constant, and the call only puts argument 1
// through the same lookup as the other methods.
int group_description_total(lua_State* L) {
    group_self(L);
    return push_int(L, SetupGroup::kDescriptionCount);
}

// Leaves one new table on top of the stack. Each inner value is pushed above it and taken off by
// the next lua_setfield or lua_rawseti, so -2 names the enclosing table at each store.
void push_description_table(lua_State* L, const InteractiveObjectDesc& d) {
    lua_createtable(L, 0, 6);
    lua_pushinteger(L, d.slot_index);
    lua_setfield(L, -2, "slot_index");
    lua_createtable(L, InteractiveObjectDesc::kStoredIntCount, 0);
    for (int32_t w = 0; w < InteractiveObjectDesc::kStoredIntCount; ++w) {
        lua_pushinteger(L, d.stored_int(w));
        lua_rawseti(L, -2, w + 1);
    }
    lua_setfield(L, -2, "words");
    lua_pushinteger(L, d.key_number_b);
    lua_setfield(L, -2, "key_number_b");
    lua_pushinteger(L, d.step_count);
    lua_setfield(L, -2, "step_count");
    lua_pushinteger(L, d.extra_kind);
    lua_setfield(L, -2, "extra_kind");
    static const char* const kColourKeys[3] = {"r", "g", "b"};
    // The nested colour sets are flattened into one list: n runs on across the sets, so the first
    // triple of the second set follows the last one of the first. The 12 only reserves space.
    lua_createtable(L, 12, 0);
    int n = 0;
    for (const auto& group : d.colour_sets)
        for (const auto& triple : group) {
            lua_createtable(L, 0, 3);
            for (int c = 0; c < 3; ++c) {
                lua_pushinteger(L, triple[c]);
                lua_setfield(L, -2, kColourKeys[c]);
            }
            lua_rawseti(L, -2, ++n);
        }
    lua_setfield(L, -2, "colours");
}

// descriptions_table(context): positions 1 to 20 hold a table for each slot's description. The
// context argument is accepted and not read: the table is built in the calling state.
int group_descriptions_table(lua_State* L) {
    SetupGroup* g = group_self(L);
    lua_createtable(L, SetupGroup::kDescriptionCount, 0);
    for (int32_t s = 0; s < SetupGroup::kDescriptionCount; ++s) {
        // An empty slot gets the table of a default description, which keeps the list free of
        // holes and its length equal to kDescriptionCount.
        const InteractiveObjectDesc fallback;
        push_description_table(L, g->description(s) ? *g->description(s) : fallback);
        lua_rawseti(L, -2, s + 1);
    }
    return 1;
}
int group_choice_a(lua_State* L) { return push_enum(L, g_setup_group_choice_a_enum, group_self(L)->choice_a); }
int group_read_table(lua_State* L) {
    SetupGroup* g = group_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    setup_group_from_table(L, 2, *g);
    return 0;
}
int group_get_index(lua_State* L) { return push_int(L, group_self(L)->index); }
int group_set_index(lua_State* L) {
    SetupGroup* g = group_self(L);
    g->index = lua_check_int32(L, 2);
    return 0;
}

const LuaMethod kGroupMethods[] = {{"position", group_position},
                                   {"rotation", group_rotation},
                                   {"set_transform", group_set_transform},
                                   {"description", group_description},
                                   {"description_count", group_description_total},
                                   {"descriptions_table", group_descriptions_table},
                                   {"choice_a", group_choice_a},
                                   {"read_table", group_read_table}};
const LuaProperty kGroupProperties[] = {{"index", group_get_index, group_set_index}};

// The field is cleared first so that a shorter name leaves no bytes of the old one. At most 127
// bytes are copied: a 200-byte string keeps its first 127. The cut counts bytes, so it can split a
// multi-byte character.
int set_group_name(lua_State* L, int arg, void* field) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, arg, &n);
    auto* name = static_cast<char*>(field);
    std::memset(name, 0, SetupGroup::kNameBytes);
    std::memcpy(name, s, n < 127 ? n : 127);
    return 0;
}
int push_group_name(lua_State* L, const void* field) {
    const auto* name = static_cast<const char*>(field);
    // strnlen stops at the first zero byte or at the field's end, so a name with an embedded zero
    // reads back only up to it.
    lua_pushlstring(L, name, strnlen(name, SetupGroup::kNameBytes));
    return 1;
}
// The layout member: reading gives the group's own layout; writing copies the given layout
// into it (the group keeps owning its layout).
int set_group_layout(lua_State* L, int arg, void* field) {
    InteractiveLayout* own = *static_cast<InteractiveLayout**>(field);
    const auto* given =
        static_cast<const InteractiveLayout*>(LuaBinding::to_native(L, &g_interactive_layout_class.descriptor, arg, nullptr));
    // Assigning the group's own layout to itself is skipped, and a group without a layout ignores
    // the write.
    if (own && given != own) *own = *given;
    return 0;
}
int push_group_layout(lua_State* L, const void* field) {
    return push_node(L, g_interactive_layout_class, *static_cast<InteractiveLayout* const*>(field));
}
// The first transform, read as a transform value; writing it goes through set_transform so the
// layout follows.
int set_group_first(lua_State* L, int arg, void* field) {
    // The binding hands over the address of transforms, since front is registered on that member;
    // subtracting the offset gives the group back. On another member this setter would compute a
    // wrong address.
    auto* group = reinterpret_cast<SetupGroup*>(static_cast<char*>(field) - offsetof(SetupGroup, transforms));
    group->set_transform(transform_arg(L, arg));
    return 0;
}
int push_group_first(lua_State* L, const void* field) {
    return g_quat_transform_class.descriptor.push(L, &g_quat_transform_class.descriptor, field);
}

void group_members(LuaClassBuilder& b) {
    b.add_member("name", &SetupGroup::name, set_group_name, push_group_name)
        .add_member("frame", &SetupGroup::layout, set_group_layout, push_group_layout)
        .add_member("front", &SetupGroup::transforms, set_group_first, push_group_first);
}

LuaBoundClass* const kGroupPrerequisites[] = {&g_setup_group_choice_a_enum, &g_setup_group_choice_b_enum,
                                              &g_setup_group_level_enum, &g_interactive_desc_class,
                                              &g_interactive_layout_class, &g_quat_transform_class};
const LuaClassSpec kGroupSpec{.name = "SetupGroup",
                              .bound = &g_setup_group_class,
                              .alignment = 16,
                              .finalizer = node_gc<SetupGroup, g_setup_group_class>,
                              .methods = kGroupMethods,
                              .properties = kGroupProperties,
                              .members = group_members,
                              .prerequisites = kGroupPrerequisites};

LUA_REGISTER_CLASS(kGroupSpec);

}  // namespace

void setup_group_from_table(lua_State* L, int table, SetupGroup& group) {
    // Made absolute because each lua_getfield below pushes a value: a table given as -1 would be
    // at -2 by then.
    table = lua_absindex_compat(L, table);
    lua_getfield(L, table, "name");
    if (!lua_isnil(L, -1)) set_group_name(L, -1, group.name);
    lua_pop(L, 1);
    lua_getfield(L, table, "index");
    if (!lua_isnil(L, -1)) group.index = lua_check_int32(L, -1);
    lua_pop(L, 1);
    struct EnumKey {
        const char* key;
        LuaBoundClass* e;
        void (*store)(SetupGroup&, uint8_t);
    };
    // level_a and level_b share one enumeration. The captureless lambdas convert to plain function
    // pointers, which lets one loop store into four different fields.
    const EnumKey keys[] = {
        {"choice_a", &g_setup_group_choice_a_enum, [](SetupGroup& g, uint8_t v) { g.choice_a = v; }},
        {"choice_b", &g_setup_group_choice_b_enum, [](SetupGroup& g, uint8_t v) { g.choice_b = v; }},
        {"level_a", &g_setup_group_level_enum, [](SetupGroup& g, uint8_t v) { g.level_a = v; }},
        {"level_b", &g_setup_group_level_enum, [](SetupGroup& g, uint8_t v) { g.level_b = v; }},
    };
    for (const EnumKey& k : keys) {
        lua_getfield(L, table, k.key);
        if (!lua_isnil(L, -1)) k.store(group, check_enum(L, lua_gettop(L), *k.e));
        lua_pop(L, 1);
    }
    lua_getfield(L, table, "flag");
    // Lua truth applies: only nil and false give 0, so the number 0 in the table sets the flag.
    group.flag = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
}
