// Script classes of setup graphs and of the node and value classes they use.
#include "game/records/graphs/setup_graph_script.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/interactive_desc_script.h"
#include "game/records/graphs/setup_group_choices.h"
#include "scene/script/layout_script.h"
#include "geometry/point_args.h"
#include "platform/files/user_file_script.h"
#include "script/binding/byte3_value.h"
#include "script/binding/stack_ref.h"
#include "script/binding/byte_block.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_setup_graph_class;
LuaBoundClass g_setup_graph_holder_class;
LuaBoundClass g_setup_group_class;
LuaBoundClass g_setup_item_class;
LuaBoundClass g_graphic_ref_class;
LuaBoundClass g_interactive_desc_class;
LuaBoundClass g_interactive_layout_class;
LuaBoundClass g_setup_group_choice_a_enum;
LuaBoundClass g_setup_group_choice_b_enum;
LuaBoundClass g_setup_group_level_enum;
LuaBoundClass g_setup_item_kind_enum;
LuaBoundClass g_setup_option_a_enum;
LuaBoundClass g_setup_option_b_enum;
LuaBoundClass g_setup_option_c_enum;
LuaBoundClass g_setup_option_d_enum;
LuaBoundClass g_setup_option_e_enum;
LuaBoundClass g_setup_style_enum;
LuaBoundClass g_setup_selection_enum;

extern LuaBoundClass g_quat_transform_class;

namespace {

using LuaBinding::UserdataHeader;

// ---- enumerations ------------------------------------------------------------------------

// Values 0 to N - 1 named <prefix><n>.
template <int N>
struct NumberedValues {
    LuaEnumValue values[N];
    char names[N][24];
    explicit NumberedValues(const char* prefix) {
        for (int i = 0; i < N; ++i) {
            std::snprintf(names[i], sizeof names[i], "%s%d", prefix, i);
            values[i] = {names[i], i};
        }
    }
};

#define SETUP_ENUM_VALUE(value, text) {text, value},
const LuaEnumValue kChoiceAValues[] = {INTERACTIVE_GROUP_KIND_A_VALUES(SETUP_ENUM_VALUE)};
const LuaEnumValue kChoiceBValues[] = {INTERACTIVE_GROUP_KIND_B_VALUES(SETUP_ENUM_VALUE)};
#undef SETUP_ENUM_VALUE
const LuaEnumValue kLevelValues[] = {{"None", 0}, {"Low", 1}, {"Medium", 2}, {"High", 3}, {"Full", 4}};
const LuaEnumValue kOptionDValues[] = {{"Standard", 0}};
const LuaEnumValue kOptionCValues[] = {{"Off", 0}, {"Light", 1}, {"Normal", 2}, {"Heavy", 3}};
const LuaEnumValue kOptionEValues[] = {{"Level0", 0}, {"Level1", 1}, {"Level2", 2}, {"Level3", 3}, {"Level4", 4}};
const LuaEnumValue kStyleValues[] = {{"StyleA", 0}, {"StyleB", 1}, {"StyleC", 2},
                                     {"StyleD", 3}, {"StyleE", 4}, {"StyleOther", 5}};
const NumberedValues<SetupItem::kKindCount> kItemKindValues("ItemKind");
const NumberedValues<67> kSelectionValues("Selection");
const NumberedValues<40> kOptionAValues("OptionA");
const NumberedValues<40> kOptionBValues("OptionB");

#define SETUP_ENUM_SPEC(id, text, cls, values)                                                           \
    const LuaClassSpec id{.name = text, .bound = &cls, .storage = kLuaStorageEnum, .alignment = 1,       \
                          .enum_values = values, .enum_default = &(values)[0]};                          \
    LUA_REGISTER_CLASS(id);

SETUP_ENUM_SPEC(kChoiceASpec, "SetupGroupChoiceA", g_setup_group_choice_a_enum, kChoiceAValues)
SETUP_ENUM_SPEC(kChoiceBSpec, "SetupGroupChoiceB", g_setup_group_choice_b_enum, kChoiceBValues)
SETUP_ENUM_SPEC(kLevelSpec, "SetupGroupLevel", g_setup_group_level_enum, kLevelValues)
SETUP_ENUM_SPEC(kItemKindSpec, "SetupItemKind", g_setup_item_kind_enum, kItemKindValues.values)
SETUP_ENUM_SPEC(kOptionASpec, "SetupOptionA", g_setup_option_a_enum, kOptionAValues.values)
SETUP_ENUM_SPEC(kOptionBSpec, "SetupOptionB", g_setup_option_b_enum, kOptionBValues.values)
SETUP_ENUM_SPEC(kOptionCSpec, "SetupOptionC", g_setup_option_c_enum, kOptionCValues)
SETUP_ENUM_SPEC(kOptionDSpec, "SetupOptionD", g_setup_option_d_enum, kOptionDValues)
SETUP_ENUM_SPEC(kOptionESpec, "SetupOptionE", g_setup_option_e_enum, kOptionEValues)
SETUP_ENUM_SPEC(kStyleSpec, "SetupStyle", g_setup_style_enum, kStyleValues)
SETUP_ENUM_SPEC(kSelectionSpec, "SetupSelection", g_setup_selection_enum, kSelectionValues.values)

uint8_t check_enum(lua_State* L, int arg, LuaBoundClass& e) {
    uint8_t v = 0;
    e.descriptor.to_native(L, &e.descriptor, arg, &v);
    return v;
}
int push_enum(lua_State* L, LuaBoundClass& e, int32_t v) { return LuaBinding::push_enum_value(L, &e.descriptor, v); }

// ---- argument helpers ----------------------------------------------------------------------

UserdataHeader* header(lua_State* L, int arg) { return static_cast<UserdataHeader*>(lua_touserdata(L, arg)); }
bool holds_reference(lua_State* L, int arg) { return (header(L, arg)->descriptor_word & LuaBinding::kReferenceFlag) != 0; }
void set_reference(lua_State* L, int arg, bool reference) {
    UserdataHeader* h = header(L, arg);
    h->descriptor_word = reference ? (h->descriptor_word | LuaBinding::kReferenceFlag)
                                   : (h->descriptor_word & ~LuaBinding::kReferenceFlag);
}

SetupGraph* graph_self(lua_State* L) { return check_setup_graph(L, 1); }
SetupGroup* group_arg(lua_State* L, int arg) {
    return static_cast<SetupGroup*>(LuaBinding::to_native(L, &g_setup_group_class.descriptor, arg, nullptr));
}
SetupItem* item_arg(lua_State* L, int arg) {
    return static_cast<SetupItem*>(LuaBinding::to_native(L, &g_setup_item_class.descriptor, arg, nullptr));
}
const QuatTransform& transform_arg(lua_State* L, int arg) {
    return *static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, arg, nullptr));
}
// A two-component point: a Float2ValueA or a Vec2.
void point_arg(lua_State* L, int arg, float out[2]) {
    if (const auto* f = static_cast<const Float2ValueA*>(LuaBinding::test_native(L, &g_float2_value_class.descriptor, arg))) {
        out[0] = f->x;
        out[1] = f->y;
        return;
    }
    const float* v = vec2_arg(L, arg);
    out[0] = v[0];
    out[1] = v[1];
}
// An integer index checked against [lo, hi].
int32_t index_arg(lua_State* L, int arg, int32_t lo, int32_t hi, const char* what) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    if (v < lo || v > hi) luaL_error(L, "%s %d is outside %d..%d", what, static_cast<int>(v), lo, hi);
    return static_cast<int32_t>(v);
}
int32_t param_index(lua_State* L, int arg) { return index_arg(L, arg, 0, 3, "parameter index"); }
int32_t ref_position(lua_State* L, int arg) { return index_arg(L, arg, 1, SetupGraph::kGraphicRefCount, "graphic reference") - 1; }
int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}
int push_bool(lua_State* L, bool v) {
    lua_pushboolean(L, v);
    return 1;
}
int push_node(lua_State* L, LuaBoundClass& c, const void* node) { return LuaBinding::push_object(L, &c.descriptor, node); }
int push_float4(lua_State* L, const float* v) {
    const Float4ValueA f{v[0], v[1], v[2], v[3]};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &f);
}
const float* optional_limit(lua_State* L, int arg, float* storage) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    *storage = static_cast<float>(luaL_checknumber(L, arg));
    return storage;
}

// ---- node values -----------------------------------------------------------------------------

// Collection of a node value: a value that owns its node (no reference flag) frees it.
template <typename T, LuaBoundClass& C>
int node_gc(lua_State* L) {
    if (LuaBinding::descriptor_of(L, 1) != &C.descriptor) return 0;
    UserdataHeader* h = header(L, 1);
    if (!(h->descriptor_word & LuaBinding::kReferenceFlag) && h->object) {
        graph_delete(static_cast<T*>(h->object));
        h->object = nullptr;
    }
    return 0;
}

// New node values keep their node on the heap (no payload), so a graph can take the node over.
template <typename T>
void* new_heap_node(lua_State* L, LuaClassDescriptor* d, int32_t, uintptr_t) {
    LuaBinding::new_instance(L, d, 0, 0);
    T* node = graph_new<T>();
    header(L, -1)->object = node;
    return node;
}
template <typename T>
void construct_nothing(lua_State*, LuaClassDescriptor*, void*, uintptr_t, int) {}

// The node of a value that owns it, for a graph to take; a node that a graph holds is refused.
void* take_node(lua_State* L, int arg, LuaBoundClass& c, const char* what) {
    void* node = LuaBinding::to_native(L, &c.descriptor, arg, nullptr);
    if (holds_reference(L, arg)) luaL_argerror(L, arg, lua_pushfstring(L, "%s already belongs to a graph", what));
    return node;
}

// ---- SetupGraph ------------------------------------------------------------------------------

int graph_add_group(lua_State* L) {
    SetupGraph* g = graph_self(L);
    auto* group = static_cast<SetupGroup*>(take_node(L, 2, g_setup_group_class, "group"));
    if (g->add_group(group)) set_reference(L, 2, true);
    return 0;
}
int graph_remove_group(lua_State* L) {
    SetupGraph* g = graph_self(L);
    SetupGroup* group = group_arg(L, 2);
    if (holds_reference(L, 2) && g->remove_group(group)) set_reference(L, 2, false);
    return 0;
}
int graph_add_item(lua_State* L) {
    SetupGraph* g = graph_self(L);
    auto* item = static_cast<SetupItem*>(take_node(L, 2, g_setup_item_class, "item"));
    if (g->add_item(item)) set_reference(L, 2, true);
    return 0;
}
int graph_remove_item(lua_State* L) {
    SetupGraph* g = graph_self(L);
    SetupItem* item = item_arg(L, 2);
    if (holds_reference(L, 2) && g->remove_item(item)) set_reference(L, 2, false);
    return 0;
}
int graph_all_complete(lua_State* L) { return push_bool(L, graph_self(L)->all_groups_complete()); }
int graph_copy_nodes_from(lua_State* L) {
    SetupGraph* g = graph_self(L);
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
    const RecordBlob bytes = check_byte_buffer(L, 2);
    return push_bool(L, g->mark(bytes.data));
}
int graph_item_count(lua_State* L) { return push_int(L, graph_self(L)->item_count()); }
int graph_count_kind(lua_State* L) {
    SetupGraph* g = graph_self(L);
    return push_int(L, g->count_items_of_kind(check_enum(L, 2, g_setup_item_kind_enum)));
}
int graph_item_at(lua_State* L) {
    SetupGraph* g = graph_self(L);
    if (g->item_count() == 0) luaL_error(L, "the graph has no items");
    return push_node(L, g_setup_item_class, g->item_at(index_arg(L, 2, 0, g->item_count() - 1, "item index")));
}
int graph_nearest_item(lua_State* L) {
    SetupGraph* g = graph_self(L);
    float point[2], limit;
    point_arg(L, 2, point);
    return push_int(L, g->nearest_item(point, optional_limit(L, 3, &limit)) + 1);
}
int graph_items_within(lua_State* L) {
    SetupGraph* g = graph_self(L);
    float point[2];
    point_arg(L, 2, point);
    const float bound = static_cast<float>(luaL_checknumber(L, 3));
    DynArray4 found;
    found.init(-1);
    g->items_within(point, bound, found);
    lua_createtable(L, found.count, 0);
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
    const int32_t i = index_arg(L, 2, 1, g->item_count(), "item position") - 1;
    g->set_item_transform(i, transform_arg(L, 3));
    return 0;
}
int graph_group_count(lua_State* L) { return push_int(L, graph_self(L)->group_count()); }
int graph_group_at(lua_State* L) {
    SetupGraph* g = graph_self(L);
    lua_Integer p = luaL_checkinteger(L, 2);
    if (p < 0) luaL_error(L, "group position %d is negative", static_cast<int>(p));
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
    return push_int(L, g->nearest_group(point, optional_limit(L, 3, &limit)) + 1);
}
int graph_style(lua_State* L) { return push_enum(L, g_setup_style_enum, graph_self(L)->shown_style()); }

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
    const int32_t i = index_arg(L, 2, 1, g->group_count(), "group position") - 1;
    g->set_group_transform(i, transform_arg(L, 3));
    return 0;
}
int graph_layer_ref_id(lua_State* L) {
    SetupGraph* g = graph_self(L);
    return push_int(L, g->graphic_ref(ref_position(L, 2)).id);
}
int graph_set_layer_ref_id(lua_State* L) {
    SetupGraph* g = graph_self(L);
    const int32_t r = ref_position(L, 2);
    g->graphic_ref(r).id = static_cast<uint32_t>(luaL_checkinteger(L, 3));
    return 0;
}
int graph_graphic_ref(lua_State* L) {
    SetupGraph* g = graph_self(L);
    return push_node(L, g_graphic_ref_class, &g->graphic_ref(ref_position(L, 2)));
}
template <int R>
int graph_named_ref(lua_State* L) {
    return push_node(L, g_graphic_ref_class, &graph_self(L)->graphic_ref(R));
}
template <int R>
int graph_named_id(lua_State* L) {
    return push_int(L, graph_self(L)->graphic_ref(R).id);
}
template <int R>
int graph_set_named_id(lua_State* L) {
    SetupGraph* g = graph_self(L);
    g->graphic_ref(R).id = static_cast<uint32_t>(luaL_checkinteger(L, 2));
    return 0;
}
int graph_set_int_param(lua_State* L) {
    SetupGraph* g = graph_self(L);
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
    g->switches[i] = lua_toboolean(L, 3) ? 1 : 0;
    return 0;
}
int graph_switch_on(lua_State* L) {
    SetupGraph* g = graph_self(L);
    return push_bool(L, g->switches[param_index(L, 2)] != 0);
}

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
static_assert(sizeof kGraphMethods / sizeof kGraphMethods[0] == 49);

int set_option_d(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = check_enum(L, arg, g_setup_option_d_enum);
    return 0;
}
int push_option_d(lua_State* L, const void* field) { return push_enum(L, g_setup_option_d_enum, *static_cast<const uint8_t*>(field)); }

void graph_members(LuaClassBuilder& b) {
    b.field("tag", &SetupGraph::tag)
        .add_member("formation", &SetupGraph::option_d, set_option_d, push_option_d)
        .field("extra", &SetupGraph::extra);
}

// ---- SetupGraphHolder ------------------------------------------------------------------------

int push_holder_graph(lua_State* L, const void* field) { return push_node(L, g_setup_graph_class, field); }
void holder_members(LuaClassBuilder& b) {
    b.add_member("loadgraph", &SetupGraphHolder::graph, nullptr, push_holder_graph);
}
void destruct_holder(LuaClassDescriptor*, void* object) { static_cast<SetupGraphHolder*>(object)->~SetupGraphHolder(); }

// ---- SetupGroup ------------------------------------------------------------------------------

SetupGroup* group_self(lua_State* L) { return group_arg(L, 1); }

int group_position(lua_State* L) { return push_float4(L, group_self(L)->position()); }
int group_rotation(lua_State* L) { return push_float4(L, group_self(L)->rotation()); }
int group_set_transform(lua_State* L) {
    SetupGroup* g = group_self(L);
    g->set_transform(transform_arg(L, 2));
    return 0;
}
int group_description(lua_State* L) {
    SetupGroup* g = group_self(L);
    return push_node(L, g_interactive_desc_class,
                     g->description(index_arg(L, 2, 0, SetupGroup::kDescriptionCount - 1, "description slot")));
}
int group_description_total(lua_State* L) {
    group_self(L);
    return push_int(L, SetupGroup::kDescriptionCount);
}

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
    lua_pushlstring(L, name, strnlen(name, SetupGroup::kNameBytes));
    return 1;
}
// The layout member: reading gives the group's own layout; writing copies the given layout
// into it (the group keeps owning its layout).
int set_group_layout(lua_State* L, int arg, void* field) {
    InteractiveLayout* own = *static_cast<InteractiveLayout**>(field);
    const auto* given =
        static_cast<const InteractiveLayout*>(LuaBinding::to_native(L, &g_interactive_layout_class.descriptor, arg, nullptr));
    if (own && given != own) *own = *given;
    return 0;
}
int push_group_layout(lua_State* L, const void* field) {
    return push_node(L, g_interactive_layout_class, *static_cast<InteractiveLayout* const*>(field));
}
// The first transform, read as a transform value; writing it goes through set_transform so the
// layout follows.
int set_group_first(lua_State* L, int arg, void* field) {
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

// ---- SetupItem, GraphicRef, descriptions and layouts -----------------------------------------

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
// values. `item_id` reads unsigned and stores the low 32 bits of any integer.
int set_item_id(lua_State* L, int arg, void* field) {
    const uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg)));
    std::memcpy(field, &v, 4);
    return 0;
}
void item_members(LuaClassBuilder& b) {
    b.add_member("item_id", &SetupItem::id, set_item_id, push_uint32_field)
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
    SetupItem::set_colour(*reinterpret_cast<uint8_t(*)[3]>(item->triple(T)), byte3_arg(L, 2)->v);
    return 0;
}
const LuaProperty kItemProperties[] = {{"triple_0", item_get_triple<0>, item_put_triple<0>},
                                       {"triple_1", item_get_triple<1>, item_put_triple<1>},
                                       {"triple_2", item_get_triple<2>, item_put_triple<2>},
                                       {"triple_3", item_get_triple<3>, item_put_triple<3>}};
// set_triple(n, value): n from 1 to 4; any other n changes nothing.
int item_set_triple(lua_State* L) {
    SetupItem* item = item_self(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    const Byte3* v = byte3_arg(L, 3);
    if (n >= 1 && n <= 4) SetupItem::set_colour(*reinterpret_cast<uint8_t(*)[3]>(item->triple(static_cast<int32_t>(n - 1))), v->v);
    return 0;
}

// The table form: variant, triple_0 ... triple_3 (each {r, g, b}), item_id (unsigned), item_type,
// flag_a, flag_b. The frame is in neither direction.
constexpr const char* kTripleKeys[4] = {"triple_0", "triple_1", "triple_2", "triple_3"};
constexpr const char* kComponentKeys[3] = {"r", "g", "b"};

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
    table = lua_absindex_compat(L, table);
    luaL_checktype(L, table, LUA_TTABLE);
    uint8_t triples[4][3];
    for (int t = 0; t < 4; ++t) {
        lua_getfield(L, table, kTripleKeys[t]);
        if (!lua_istable(L, -1)) luaL_error(L, "setup item table: '%s' must be a table of three components", kTripleKeys[t]);
        for (int c = 0; c < 3; ++c) {
            lua_getfield(L, -1, kComponentKeys[c]);
            if (lua_type(L, -1) != LUA_TNUMBER)
                luaL_error(L, "setup item table: %s.%s must be an integer", kTripleKeys[t], kComponentKeys[c]);
            triples[t][c] = static_cast<uint8_t>(static_cast<uint64_t>(lua_tointeger(L, -1)) & 0xFF);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_getfield(L, table, "item_id");
    if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "setup item table: 'item_id' must be an integer");
    const uint32_t id = static_cast<uint32_t>(static_cast<uint64_t>(lua_tointeger(L, -1)));
    lua_pop(L, 1);
    lua_getfield(L, table, "item_type");
    const uint8_t type = check_enum(L, lua_gettop(L), g_setup_item_kind_enum);
    lua_pop(L, 1);
    lua_getfield(L, table, "flag_a");
    const uint8_t flag_a = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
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

GraphicRef* graphic_ref_arg(lua_State* L, int arg) {
    return static_cast<GraphicRef*>(LuaBinding::to_native(L, &g_graphic_ref_class.descriptor, arg, nullptr));
}
// Copies all four fields (id and transform) of another reference.
int graphic_ref_copy_from(lua_State* L) {
    GraphicRef* self = graphic_ref_arg(L, 1);
    *self = *graphic_ref_arg(L, 2);
    return 0;
}
const LuaMethod kGraphicRefMethods[] = {{"copy_from", graphic_ref_copy_from}};

void graphic_ref_members(LuaClassBuilder& b) {
    b.add_member("id", &GraphicRef::id, set_int32_field, push_uint32_field)
        .add_vec2_field("offset", offsetof(GraphicRef, offset))
        .field("angle", &GraphicRef::angle)
        .add_vec2_field("scale", offsetof(GraphicRef, scale));
}

InteractiveObjectDesc* desc_self(lua_State* L) {
    return static_cast<InteractiveObjectDesc*>(LuaBinding::to_native(L, &g_interactive_desc_class.descriptor, 1, nullptr));
}
int desc_word(lua_State* L) {
    InteractiveObjectDesc* d = desc_self(L);
    return push_int(L, d->stored_int(index_arg(L, 2, 0, InteractiveObjectDesc::kStoredIntCount - 1, "word")));
}
int desc_set_word(lua_State* L) {
    InteractiveObjectDesc* d = desc_self(L);
    const int32_t w = index_arg(L, 2, 0, InteractiveObjectDesc::kStoredIntCount - 1, "word");
    d->stored_int(w) = lua_check_int32(L, 3);
    return 0;
}
// The record's words and slot index, and the option functions and members of its description.
const std::array<LuaMethod, 2 + kInteractiveDescFunctionCount> kDescMethods = [] {
    std::array<LuaMethod, 2 + kInteractiveDescFunctionCount> methods{};
    methods[0] = {"word", desc_word};
    methods[1] = {"set_word", desc_set_word};
    for (int i = 0; i < kInteractiveDescFunctionCount; ++i) methods[2 + i] = kInteractiveDescFunctions[i];
    return methods;
}();
void desc_members(LuaClassBuilder& b) {
    b.field("slot_index", &InteractiveObjectDesc::slot_index);
    interactive_desc_option_members(b);
}
LuaBoundClass* const kDescPrerequisites[] = {&g_desc_mode_enum,       &g_desc_kind_enum,    &g_desc_variant_enum,
                                             &g_desc_extra_enum,      &g_desc_attachment_enum, &g_desc_fitting_enum,
                                             &g_desc_finish_enum,     &g_byte3_class,       &g_float4_value_class,
                                             &g_float4_value_b_class};

void layout_members(LuaClassBuilder& b) {
    layout_script_members(b);
    b.add_member("transform", &InteractiveLayout::transform, set_item_transform_member, push_item_transform_member);
}

// ---- registrations ---------------------------------------------------------------------------

LuaBoundClass* const kLayoutPrerequisites[] = {&g_quat_transform_class, &g_float4_value_class, &g_float4_value_b_class,
                                               &g_float2_value_class};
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
const LuaClassSpec kGraphicRefSpec{.name = "GraphicRef", .bound = &g_graphic_ref_class, .alignment = 4,
                                   .methods = kGraphicRefMethods, .members = graphic_ref_members};
const LuaClassSpec kDescSpec{.name = "InteractiveObjectDesc", .bound = &g_interactive_desc_class, .alignment = 16,
                             .methods = kDescMethods, .members = desc_members, .prerequisites = kDescPrerequisites};
const LuaClassSpec kLayoutSpec{.name = "InteractiveLayout",
                               .bound = &g_interactive_layout_class,
                               .alignment = 16,
                               .size_of = lua_size_of<InteractiveLayout>,
                               .new_instance = new_heap_node<InteractiveLayout>,
                               .construct = construct_nothing<InteractiveLayout>,
                               .finalizer = node_gc<InteractiveLayout, g_interactive_layout_class>,
                               .methods = kLayoutMethods,
                               .properties = kLayoutProperties,
                               .members = layout_members,
                               .prerequisites = kLayoutPrerequisites};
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
LuaBoundClass* const kHolderPrerequisites[] = {&g_setup_graph_class};
const LuaClassSpec kHolderSpec{.name = "SetupGraphHolder",
                               .bound = &g_setup_graph_holder_class,
                               .alignment = 8,
                               .size_of = lua_size_of<SetupGraphHolder>,
                               .construct = lua_construct_default<SetupGraphHolder>,
                               .destruct = destruct_holder,
                               .members = holder_members,
                               .prerequisites = kHolderPrerequisites};

LUA_REGISTER_CLASS(kItemSpec);
LUA_REGISTER_CLASS(kGraphicRefSpec);
LUA_REGISTER_CLASS(kDescSpec);
LUA_REGISTER_CLASS(kLayoutSpec);
LUA_REGISTER_CLASS(kGroupSpec);
LUA_REGISTER_CLASS(kGraphSpec);
LUA_REGISTER_CLASS(kHolderSpec);

}  // namespace

SetupGraph* check_setup_graph(lua_State* L, int arg) {
    return static_cast<SetupGraph*>(LuaBinding::to_native(L, &g_setup_graph_class.descriptor, arg, nullptr));
}

RecordBlob check_byte_buffer(lua_State* L, int arg) {
    if (LuaBinding::test_native(L, &g_user_file_bytes_class.descriptor, arg)) {
        const SharedBytes* b = check_user_file_bytes(L, arg);
        return RecordBlob{b->bytes.data, b->bytes.size};
    }
    const auto* owned = static_cast<const OwnedBuffer*>(LuaBinding::to_native(L, &g_owned_buffer_class.descriptor, arg, nullptr));
    return RecordBlob{static_cast<const uint8_t*>(owned->data), static_cast<uint32_t>(owned->size < 0 ? 0 : owned->size)};
}

void setup_group_from_table(lua_State* L, int table, SetupGroup& group) {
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
    group.flag = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
}

LuaStackRef SetupItem::push_table(LuaStackRef& out) const {
    out.state = g_script_state;
    out.index = push_item_table(g_script_state, *this);
    return out;
}
void SetupItem::from_table(const LuaStackRef& table) { read_item_table(table.state, table.index, *this); }
