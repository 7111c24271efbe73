// Script class of setup graphs (SetupGraph) with the option, style and selection enumerations its
// methods and members take, and the graph and byte-buffer argument readers of the setup classes.
#include "game/records/graphs/setup_graph_script.h"

#include "game/records/graphs/setup_script_values.h"
#include "platform/files/user_file_script.h"
#include "script/binding/byte_block.h"

// Exposes setup graphs to scripts as 49 methods and three members. Each method fetches its graph
// with graph_self, checks its arguments, calls the graph and pushes the result. Nodes change owner
// on the way: an added group or item passes from the script value to the graph, and a removed one
// passes back. Graph indices start at 0 while most script positions start at 1, so the functions
// here convert between them. The enumeration classes check values going in and give them their
// type coming out.
LuaBoundClass g_setup_graph_class;
LuaBoundClass g_setup_option_a_enum;
LuaBoundClass g_setup_option_b_enum;
LuaBoundClass g_setup_option_c_enum;
LuaBoundClass g_setup_option_d_enum;
LuaBoundClass g_setup_option_e_enum;
LuaBoundClass g_setup_style_enum;
LuaBoundClass g_setup_selection_enum;

namespace {

using namespace setup_script;

const LuaEnumValue kOptionDValues[] = {{"Standard", 0}};
const LuaEnumValue kOptionCValues[] = {{"Off", 0}, {"Light", 1}, {"Normal", 2}, {"Heavy", 3}};
const LuaEnumValue kOptionEValues[] = {{"Level0", 0}, {"Level1", 1}, {"Level2", 2}, {"Level3", 3}, {"Level4", 4}};
// These name the shown styles, not the stored ones: a stored 0 appears as 2, StyleC, and a stored
// 7 as 5, StyleOther.
const LuaEnumValue kStyleValues[] = {{"StyleA", 0}, {"StyleB", 1}, {"StyleC", 2},
                                     {"StyleD", 3}, {"StyleE", 4}, {"StyleOther", 5}};
const NumberedValues<67> kSelectionValues("Selection");
const NumberedValues<40> kOptionAValues("OptionA");
const NumberedValues<40> kOptionBValues("OptionB");

SETUP_ENUM_SPEC(kOptionASpec, "SetupOptionA", g_setup_option_a_enum, kOptionAValues.values)
SETUP_ENUM_SPEC(kOptionBSpec, "SetupOptionB", g_setup_option_b_enum, kOptionBValues.values)
SETUP_ENUM_SPEC(kOptionCSpec, "SetupOptionC", g_setup_option_c_enum, kOptionCValues)
SETUP_ENUM_SPEC(kOptionDSpec, "SetupOptionD", g_setup_option_d_enum, kOptionDValues)
SETUP_ENUM_SPEC(kOptionESpec, "SetupOptionE", g_setup_option_e_enum, kOptionEValues)
SETUP_ENUM_SPEC(kStyleSpec, "SetupStyle", g_setup_style_enum, kStyleValues)
SETUP_ENUM_SPEC(kSelectionSpec, "SetupSelection", g_setup_selection_enum, kSelectionValues.values)

int graph_add_group(lua_State* L) {
    // The script value gives up the group only after add_group() has accepted it. A graph that
    // already has a group refuses, and the script then still owns its group; no error is raised.
    SetupGraph* g = graph_self(L);
    auto* group = static_cast<SetupGroup*>(take_node(L, 2, g_setup_group_class, "group"));
    if (g->add_group(group)) node_taken(L, 2, group);
    return 0;
}
int graph_remove_group(lua_State* L) {
    SetupGraph* g = graph_self(L);
    SetupGroup* group = group_arg(L, 2);
    // The order matters: the graph is asked to let go only if the argument holds a reference.
    // After the removal the graph no longer frees the group, so the script value has to take it
    // back.
    if (holds_reference(L, 2) && g->remove_group(group)) node_given_back(L, 2);
    return 0;
}
int graph_add_item(lua_State* L) {
    SetupGraph* g = graph_self(L);
    auto* item = static_cast<SetupItem*>(take_node(L, 2, g_setup_item_class, "item"));
    // Ownership moves as for groups, but a graph accepts any number of items.
    if (g->add_item(item)) node_taken(L, 2, item);
    return 0;
}
int graph_remove_item(lua_State* L) {
    SetupGraph* g = graph_self(L);
    SetupItem* item = item_arg(L, 2);
    // Same order as in graph_remove_group: test the reference, take the item out, then hand it
    // back to the script value.
    if (holds_reference(L, 2) && g->remove_item(item)) node_given_back(L, 2);
    return 0;
}
int graph_all_complete(lua_State* L) { return push_bool(L, graph_self(L)->all_groups_complete()); }
int graph_copy_nodes_from(lua_State* L) {
    SetupGraph* g = graph_self(L);
    // Takes over the encoded parts alone. The style, the switches and the mark of this graph stay,
    // unlike with assign.
    g->copy_nodes_from(*check_setup_graph(L, 2));
    return 0;
}
int graph_assign(lua_State* L) {
    SetupGraph* g = graph_self(L);
    g->assign(*check_setup_graph(L, 2));
    return 0;
}
int graph_mark(lua_State* L) {
    SetupGraph* g = graph_self(L);
    // The argument must be a byte buffer even though mark() does not read it. The result pushed is
    // false in all cases.
    const RecordBlob bytes = check_byte_buffer(L, 2);
    return push_bool(L, g->mark(bytes.data));
}
int graph_item_count(lua_State* L) { return push_int(L, graph_self(L)->item_count()); }
int graph_count_kind(lua_State* L) {
    SetupGraph* g = graph_self(L);
    // Limits the argument to the item kind enumeration, whose value is then compared with each
    // item's stored kind.
    return push_int(L, g->count_items_of_kind(check_enum(L, 2, g_setup_item_kind_enum)));
}
int graph_item_at(lua_State* L) {
    SetupGraph* g = graph_self(L);
    // Checked separately because an empty graph would make the allowed range below 0 to -1.
    if (g->item_count() == 0) luaL_error(L, "the graph has no items");
    // Counts from 0, unlike set_item_transform and group_at: with three items this takes 0 to 2,
    // while set_item_transform takes 1 to 3.
    return push_node(L, g_setup_item_class, g->item_at(index_arg(L, 2, 0, g->item_count() - 1, "item index")));
}
int graph_nearest_item(lua_State* L) {
    SetupGraph* g = graph_self(L);
    float point[2], limit;
    point_arg(L, 2, point);
    // Adding 1 turns the graph's -1 for no match into 0, and index 0 into position 1. A script
    // must take 1 off again before passing the result to item_at.
    return push_int(L, g->nearest_item(point, optional_limit(L, 3, &limit)) + 1);
}
int graph_items_within(lua_State* L) {
    SetupGraph* g = graph_self(L);
    float point[2];
    point_arg(L, 2, point);
    // A squared distance, compared as it is: a script that wants a radius of 5 passes 25.
    const float bound = static_cast<float>(luaL_checknumber(L, 3));
    DynArray4 found;
    // The list must be initialised before items_within() appends to it.
    found.init(-1);
    g->items_within(point, bound, found);
    lua_createtable(L, found.count, 0);
    // Both keys and values start at 1: found indices 0 and 2 become the table {1, 3}. They come in
    // list order, not sorted by distance.
    for (int32_t i = 0; i < found.count; ++i) {
        lua_pushinteger(L, found.as<int32_t>(i) + 1);
        lua_rawseti(L, -2, i + 1);
    }
    found.release();
    return 1;
}
int graph_set_item_transform(lua_State* L) {
    SetupGraph* g = graph_self(L);
    if (g->item_count() == 0) luaL_error(L, "the graph has no items");
    // Positions run from 1 to the item count; the graph's own setter does no checking, so the
    // range is enforced here.
    const int32_t i = index_arg(L, 2, 1, g->item_count(), "item position") - 1;
    g->set_item_transform(i, transform_arg(L, 3));
    return 0;
}
int graph_group_count(lua_State* L) { return push_int(L, graph_self(L)->group_count()); }
int graph_group_at(lua_State* L) {
    SetupGraph* g = graph_self(L);
    lua_Integer p = luaL_checkinteger(L, 2);
    // Cast to int because the %d of luaL_error expects one, while lua_Integer may be wider.
    if (p < 0) luaL_error(L, "group position %d is negative", static_cast<int>(p));
    // Position 0 is accepted as the first group. A position past the end gives nil rather than an
    // error, so in an empty graph both 0 and 1 give nil.
    if (p == 0) p = 1;
    if (p > g->group_count()) {
        lua_pushnil(L);
        return 1;
    }
    return push_node(L, g_setup_group_class, g->group_at(static_cast<int32_t>(p - 1)));
}
int graph_nearest_group(lua_State* L) {
    SetupGraph* g = graph_self(L);
    float point[2], limit;
    point_arg(L, 2, point);
    // As with items, 0 tells the script that no group qualified. A result from 1 up can go
    // straight to group_at.
    return push_int(L, g->nearest_group(point, optional_limit(L, 3, &limit)) + 1);
}
// Scripts can read the style but the method table offers no way to set it.
int graph_style(lua_State* L) { return push_enum(L, g_setup_style_enum, graph_self(L)->shown_style()); }

// The field and its enumeration are both template arguments, so one body serves each of these byte
// fields and a field cannot be paired with another enumeration at run time.
template <auto Member, LuaBoundClass& E>
int set_enum_member(lua_State* L) {
    SetupGraph* g = graph_self(L);
    g->*Member = check_enum(L, 2, E);
    return 0;
}
template <auto Member, LuaBoundClass& E>
int get_enum_member(lua_State* L) {
    return push_enum(L, E, graph_self(L)->*Member);
}

int graph_set_group_transform(lua_State* L) {
    SetupGraph* g = graph_self(L);
    if (g->group_count() == 0) luaL_error(L, "the graph has no groups");
    // The check comes before the call because set_group_transform() uses the index on the list
    // without testing it.
    const int32_t i = index_arg(L, 2, 1, g->group_count(), "group position") - 1;
    g->set_group_transform(i, transform_arg(L, 3));
    return 0;
}
int graph_layer_ref_id(lua_State* L) {
    SetupGraph* g = graph_self(L);
    // Uses graphic_ref(), which spans the four layer references and the three named ones, not
    // layer_ref_id(), which indexes the layers alone.
    return push_int(L, g->graphic_ref(ref_position(L, 2)).id);
}
int graph_set_layer_ref_id(lua_State* L) {
    SetupGraph* g = graph_self(L);
    const int32_t r = ref_position(L, 2);
    // Changes the id alone; the rest of the reference is left as it is.
    g->graphic_ref(r).id = static_cast<uint32_t>(lua_check_bits32(L, 3));
    return 0;
}
int graph_graphic_ref(lua_State* L) {
    SetupGraph* g = graph_self(L);
    // Passes the address of the reference inside the graph, so it is valid only while the graph
    // exists.
    return push_part(L, g_graphic_ref_class, &g->graphic_ref(ref_position(L, 2)));
}
// R is an index into the run of seven references: after layers 0 to 3 come 4 for graphic_a, 5 for
// graphic_b and 6 for graphic_c.
template <int R>
int graph_named_ref(lua_State* L) {
    return push_part(L, g_graphic_ref_class, &graph_self(L)->graphic_ref(R));
}
template <int R>
int graph_named_id(lua_State* L) {
    return push_int(L, graph_self(L)->graphic_ref(R).id);
}
template <int R>
int graph_set_named_id(lua_State* L) {
    SetupGraph* g = graph_self(L);
    g->graphic_ref(R).id = static_cast<uint32_t>(lua_check_bits32(L, 2));
    return 0;
}
int graph_set_int_param(lua_State* L) {
    SetupGraph* g = graph_self(L);
    // The result indexes the array directly, so param_index must yield 0 to 3. The graph's own
    // getters, which answer 0 for other numbers, are not used here.
    const int32_t i = param_index(L, 2);
    g->int_params[i] = lua_check_int32(L, 3);
    return 0;
}
int graph_set_float_param(lua_State* L) {
    SetupGraph* g = graph_self(L);
    const int32_t i = param_index(L, 2);
    g->float_params[i] = static_cast<float>(luaL_checknumber(L, 3));
    return 0;
}
int graph_int_param(lua_State* L) {
    SetupGraph* g = graph_self(L);
    return push_int(L, g->int_params[param_index(L, 2)]);
}
int graph_float_param(lua_State* L) {
    SetupGraph* g = graph_self(L);
    lua_pushnumber(L, g->float_params[param_index(L, 2)]);
    return 1;
}
int graph_set_switch(lua_State* L) {
    SetupGraph* g = graph_self(L);
    const int32_t i = param_index(L, 2);
    // Follows Lua's idea of truth: nil, false and a missing argument switch off, and anything else
    // switches on, including the number 0.
    g->switches[i] = lua_toboolean(L, 3) ? 1 : 0;
    return 0;
}
int graph_switch_on(lua_State* L) {
    SetupGraph* g = graph_self(L);
    return push_bool(L, g->switches[param_index(L, 2)] != 0);
}

// The strings are the names scripts call, so changing one breaks the scripts that use it. The rows
// with <4>, <5> and <6> must match the graphic they name.
const LuaMethod kGraphMethods[] = {
    {"add_group", graph_add_group},
    {"remove_group", graph_remove_group},
    {"all_groups_complete", graph_all_complete},
    {"copy_nodes_from", graph_copy_nodes_from},
    {"assign", graph_assign},
    {"mark", graph_mark},
    {"item_count", graph_item_count},
    {"count_items_of_kind", graph_count_kind},
    {"item_at", graph_item_at},
    {"nearest_item", graph_nearest_item},
    {"items_within", graph_items_within},
    {"add_item", graph_add_item},
    {"remove_item", graph_remove_item},
    {"set_item_transform", graph_set_item_transform},
    {"group_count", graph_group_count},
    {"group_at", graph_group_at},
    {"nearest_group", graph_nearest_group},
    {"style", graph_style},
    {"set_selection_a", set_enum_member<&SetupGraph::selection_a, g_setup_selection_enum>},
    {"selection_a", get_enum_member<&SetupGraph::selection_a, g_setup_selection_enum>},
    {"set_selection_b", set_enum_member<&SetupGraph::selection_b, g_setup_selection_enum>},
    {"selection_b", get_enum_member<&SetupGraph::selection_b, g_setup_selection_enum>},
    {"set_option_c", set_enum_member<&SetupGraph::option_c, g_setup_option_c_enum>},
    {"option_c", get_enum_member<&SetupGraph::option_c, g_setup_option_c_enum>},
    {"set_option_e", set_enum_member<&SetupGraph::option_e, g_setup_option_e_enum>},
    {"option_e", get_enum_member<&SetupGraph::option_e, g_setup_option_e_enum>},
    {"set_option_a", set_enum_member<&SetupGraph::option_a, g_setup_option_a_enum>},
    {"option_a", get_enum_member<&SetupGraph::option_a, g_setup_option_a_enum>},
    {"set_option_b", set_enum_member<&SetupGraph::option_b, g_setup_option_b_enum>},
    {"option_b", get_enum_member<&SetupGraph::option_b, g_setup_option_b_enum>},
    {"set_group_transform", graph_set_group_transform},
    {"layer_ref_id", graph_layer_ref_id},
    {"set_layer_ref_id", graph_set_layer_ref_id},
    {"graphic_ref", graph_graphic_ref},
    {"graphic_a", graph_named_ref<4>},
    {"graphic_a_id", graph_named_id<4>},
    {"set_graphic_a_id", graph_set_named_id<4>},
    {"graphic_b", graph_named_ref<5>},
    {"graphic_b_id", graph_named_id<5>},
    {"set_graphic_b_id", graph_set_named_id<5>},
    {"graphic_c", graph_named_ref<6>},
    {"graphic_c_id", graph_named_id<6>},
    {"set_graphic_c_id", graph_set_named_id<6>},
    {"set_int_param", graph_set_int_param},
    {"set_float_param", graph_set_float_param},
    {"int_param", graph_int_param},
    {"float_param", graph_float_param},
    {"set_switch", graph_set_switch},
    {"switch_on", graph_switch_on},
};
// A row added or dropped by accident stops the build; a deliberate change must update the number.
static_assert(sizeof kGraphMethods / sizeof kGraphMethods[0] == 49);

// Works on the address of the byte field, not on the graph, as the binding's member functions
// receive it.
int set_option_d(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = check_enum(L, arg, g_setup_option_d_enum);
    return 0;
}
int push_option_d(lua_State* L, const void* field) { return push_enum(L, g_setup_option_d_enum, *static_cast<const uint8_t*>(field)); }

void graph_members(LuaClassBuilder& b) {
    // Scripts see option_d under the name formation and as an enumeration value. It is a member
    // rather than a pair of methods like the other four options; `tag` and `extra` are bound
    // directly.
    b.field("tag", &SetupGraph::tag)
        .add_member("formation", &SetupGraph::option_d, set_option_d, push_option_d)
        .field("extra", &SetupGraph::extra);
}

// The methods above push or check values of these classes, so they have to be registered before
// the graph class.
LuaBoundClass* const kGraphPrerequisites[] = {
    &g_setup_group_class,   &g_setup_item_class,    &g_graphic_ref_class,   &g_setup_option_a_enum,
    &g_setup_option_b_enum, &g_setup_option_c_enum, &g_setup_option_d_enum, &g_setup_option_e_enum,
    &g_setup_style_enum,    &g_setup_selection_enum};
const LuaClassSpec kGraphSpec{.name = "SetupGraph",
                              .bound = &g_setup_graph_class,
                              .alignment = 8,
                              .size_of = lua_size_of<SetupGraph>,
                              .construct = lua_construct_default<SetupGraph>,
                              .destruct = lua_destruct<SetupGraph>,
                              .methods = kGraphMethods,
                              .members = graph_members,
                              .prerequisites = kGraphPrerequisites};

LUA_REGISTER_CLASS(kGraphSpec);

}  // namespace

// Gives a pointer to the graph behind a script argument without passing on ownership; assign and
// copy_nodes_from read their source through it.
SetupGraph* check_setup_graph(lua_State* L, int arg) {
    return static_cast<SetupGraph*>(LuaBinding::to_native(L, &g_setup_graph_class.descriptor, arg, nullptr));
}

// Accepts two kinds of buffer, trying user file bytes first and treating anything else as an owned
// buffer. The blob points at the buffer's own bytes and copies nothing, so it must not be used
// after the script value is gone.
RecordBlob check_byte_buffer(lua_State* L, int arg) {
    if (LuaBinding::test_native(L, &g_user_file_bytes_class.descriptor, arg)) {
        const SharedBytes* b = check_user_file_bytes(L, arg);
        return RecordBlob{b->bytes.data, b->bytes.size};
    }
    const auto* owned = static_cast<const OwnedBuffer*>(LuaBinding::to_native(L, &g_owned_buffer_class.descriptor, arg, nullptr));
    // A negative size becomes 0, since a direct cast would turn -1 into 4,294,967,295 bytes.
    return RecordBlob{static_cast<const uint8_t*>(owned->data), static_cast<uint32_t>(owned->size < 0 ? 0 : owned->size)};
}
