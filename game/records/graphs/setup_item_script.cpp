// Script class of setup items (SetupItem) with the item-kind enumeration, and the table form of an
// item.
#include "game/records/graphs/setup_graph_script.h"

#include <cstring>

#include "game/records/graphs/setup_script_values.h"
#include "script/binding/byte3_value.h"
#include "script/binding/stack_ref.h"

// Gives scripts access to setup items in two ways. Single values go through the members and the
// triple properties, which touch the item directly. The table form goes through push_item_table
// and read_item_table, shared by the script methods to_table and from_table and by the C++ methods
// of SetupItem, so both sides keep one format. The two directions are not symmetrical: writing
// gives more keys than reading takes.
LuaBoundClass g_setup_item_class;
LuaBoundClass g_setup_item_kind_enum;

namespace {

using namespace setup_script;

const NumberedValues<SetupItem::kKindCount> kItemKindValues("ItemKind");
SETUP_ENUM_SPEC(kItemKindSpec, "SetupItemKind", g_setup_item_kind_enum, kItemKindValues.values)

void construct_item(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<SetupItem*>(object)->init(); }
void init_item(uintptr_t, void* object) { static_cast<SetupItem*>(object)->init(); }

int set_item_kind(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = check_enum(L, arg, g_setup_item_kind_enum);
    return 0;
}
int push_item_kind(lua_State* L, const void* field) { return push_enum(L, g_setup_item_kind_enum, *static_cast<const uint8_t*>(field)); }
int set_item_transform_member(lua_State* L, int arg, void* field) {
    *static_cast<QuatTransform*>(field) = transform_arg(L, arg);
    return 0;
}
int push_item_transform_member(lua_State* L, const void* field) {
    return g_quat_transform_class.descriptor.push(L, &g_quat_transform_class.descriptor, field);
}
// {item_id, type, frame} as members; `triple_0` ... `triple_3` as properties over three-byte
// values. `item_id` is unsigned: 0 to 4294967295.
void item_members(LuaClassBuilder& b) {
    b.add_member("item_id", &SetupItem::id, set_uint32_field, push_uint32_field)
        .add_member("type", &SetupItem::item_kind, set_item_kind, push_item_kind)
        .add_member("frame", &SetupItem::transform, set_item_transform_member, push_item_transform_member);
}
SetupItem* item_self(lua_State* L) { return item_arg(L, 1); }
const Byte3* byte3_arg(lua_State* L, int arg) {
    return static_cast<const Byte3*>(LuaBinding::to_native(L, &g_byte3_class.descriptor, arg, nullptr));
}
template <int T>
int item_get_triple(lua_State* L) {
    Byte3 v;
    std::memcpy(v.v, item_self(L)->triple(T), 3);
    return g_byte3_class.descriptor.push(L, &g_byte3_class.descriptor, &v);
}
template <int T>
int item_put_triple(lua_State* L) {
    SetupItem* item = item_self(L);
    // triple() yields a plain byte pointer while set_colour takes a reference to an array of
    // three, hence the cast; it relies on three bytes following the pointer.
    SetupItem::set_colour(*reinterpret_cast<uint8_t(*)[3]>(item->triple(T)), byte3_arg(L, 2)->v);
    return 0;
}
// Property names count from 0 and set_triple from 1: triple_0 and set_triple(1, v) write the same
// bytes.
const LuaProperty kItemProperties[] = {{"triple_0", item_get_triple<0>, item_put_triple<0>},
                                       {"triple_1", item_get_triple<1>, item_put_triple<1>},
                                       {"triple_2", item_get_triple<2>, item_put_triple<2>},
                                       {"triple_3", item_get_triple<3>, item_put_triple<3>}};
// set_triple(n, value): n from 1 to 4; any other n changes nothing.
int item_set_triple(lua_State* L) {
    SetupItem* item = item_self(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    // Read before n is tested, so the third argument goes through the Byte3 conversion even for an
    // n that changes nothing.
    const Byte3* v = byte3_arg(L, 3);
    // The range is tested on the full lua_Integer before the cast to 32 bits, so a large n cannot
    // wrap round into 0 to 3.
    if (n >= 1 && n <= 4) SetupItem::set_colour(*reinterpret_cast<uint8_t(*)[3]>(item->triple(static_cast<int32_t>(n - 1))), v->v);
    return 0;
}

// The table form: variant, triple_0 ... triple_3 (each {r, g, b}), item_id (unsigned), item_type,
// flag_a, flag_b. The frame is in neither direction.
constexpr const char* kTripleKeys[4] = {"triple_0", "triple_1", "triple_2", "triple_3"};
constexpr const char* kComponentKeys[3] = {"r", "g", "b"};

// Leaves the table on top of the stack and returns its absolute index, which push_table stores.
// The sizes given to lua_createtable only reserve space.
int push_item_table(lua_State* L, const SetupItem& item) {
    lua_createtable(L, 0, 10);
    const int table = lua_gettop(L);
    lua_pushinteger(L, item.value);
    lua_setfield(L, table, "variant");
    for (int t = 0; t < 4; ++t) {
        lua_createtable(L, 0, 10);
        for (int c = 0; c < 3; ++c) {
            lua_pushinteger(L, item.triple(t)[c]);
            lua_setfield(L, -2, kComponentKeys[c]);
        }
        lua_setfield(L, table, kTripleKeys[t]);
    }
    // The id is held signed; going through uint32_t makes a stored -1 come out as 4294967295
    // instead of a negative number.
    lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint32_t>(item.id)));
    lua_setfield(L, table, "item_id");
    push_item_kind(L, &item.item_kind);
    lua_setfield(L, table, "item_type");
    lua_pushboolean(L, item.active != 0);
    lua_setfield(L, table, "flag_a");
    lua_pushboolean(L, item.flag != 0);
    lua_setfield(L, table, "flag_b");
    return table;
}

// Reads every triple, item_id, item_type and flag_a; a missing triple or component, or a value of
// the wrong type, is a script error naming the key. variant and flag_b are not read.
void read_item_table(lua_State* L, int table, SetupItem& item) {
    // Fixed to an absolute index because the loops push nested tables and values above it.
    table = lua_absindex_compat(L, table);
    luaL_checktype(L, table, LUA_TTABLE);
    // Everything is read into locals first and stored at the end, so an error part way leaves the
    // item as it was.
    uint8_t triples[4][3];
    for (int t = 0; t < 4; ++t) {
        lua_getfield(L, table, kTripleKeys[t]);
        if (!lua_istable(L, -1)) luaL_error(L, "setup item table: '%s' must be a table of three components", kTripleKeys[t]);
        // A component of 300 is stored as 44 (300 - 256), and -1 as 255.
        for (int c = 0; c < 3; ++c) {
            lua_getfield(L, -1, kComponentKeys[c]);
            // lua_type is used rather than lua_isnumber, so a numeric string such as "12" is
            // refused.
            if (lua_type(L, -1) != LUA_TNUMBER)
                luaL_error(L, "setup item table: %s.%s must be an integer", kTripleKeys[t], kComponentKeys[c]);
            // Any integer keeps its low 8 bits; what no 64-bit integer holds (NaN) has none.
            triples[t][c] = static_cast<uint8_t>(lua_number_to_integer(L, kComponentKeys[c], lua_tonumber(L, -1)));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_getfield(L, table, "item_id");
    if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "setup item table: 'item_id' must be an integer");
    // 4294967295 fits the 32 unsigned bits and becomes -1 in the signed id below, the reverse of
    // push_item_table.
    const auto id = static_cast<uint32_t>(lua_number_to_integer(L, "setup item table: item_id", lua_tonumber(L, -1)));
    lua_pop(L, 1);
    lua_getfield(L, table, "item_type");
    const uint8_t type = check_enum(L, lua_gettop(L), g_setup_item_kind_enum);
    lua_pop(L, 1);
    lua_getfield(L, table, "flag_a");
    // Unlike the keys above, flag_a has no type check: a missing key reads as 0, and any value but
    // nil and false as 1.
    const uint8_t flag_a = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    // No Lua call follows, so from here on no script error can interrupt the stores and the item
    // changes as a whole.
    for (int t = 0; t < 4; ++t) std::memcpy(item.triple(t), triples[t], 3);
    item.id = static_cast<int32_t>(id);
    item.item_kind = type;
    item.active = flag_a;
}
int item_to_table(lua_State* L) {
    push_item_table(L, *item_self(L));
    return 1;
}
int item_from_table(lua_State* L) {
    read_item_table(L, 2, *item_self(L));
    return 0;
}
const LuaMethod kItemMethods[] = {{"set_triple", item_set_triple},
                                  {"to_table", item_to_table},
                                  {"from_table", item_from_table}};

LuaBoundClass* const kItemPrerequisites[] = {&g_setup_item_kind_enum, &g_quat_transform_class, &g_byte3_class};
const LuaClassSpec kItemSpec{.name = "SetupItem",
                             .bound = &g_setup_item_class,
                             .alignment = 16,
                             .size_of = lua_size_of<SetupItem>,
                             .new_instance = new_heap_node<SetupItem>,
                             .construct = construct_item,
                             .init_default = init_item,
                             .finalizer = node_gc<SetupItem, g_setup_item_class>,
                             .methods = kItemMethods,
                             .properties = kItemProperties,
                             .members = item_members,
                             .prerequisites = kItemPrerequisites};

LUA_REGISTER_CLASS(kItemSpec);

}  // namespace

// The table stays on the stack of the calling state; out and the returned value both name it. The
// index is absolute, so values pushed above do not shift it, but it is of use only while the table
// stays there.
LuaStackRef SetupItem::push_table(LuaStackRef& out) const {
    out.state = script_calling_state();
    out.index = push_item_table(script_calling_state(), *this);
    return out;
}
// Works on the state stored in the reference, since the index has meaning only on that state's
// stack.
void SetupItem::from_table(const LuaStackRef& table) { read_item_table(table.state, table.index, *this); }
