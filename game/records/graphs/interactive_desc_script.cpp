// The option functions and members of the description record's script class (registered with the
// setup graph classes) and its seven option enumerations. Slot getters hand out copies of the
// colour triples (a slot's set default for positions outside 1 to 3).
#include "game/records/graphs/interactive_desc_script.h"

#include <cstring>

#include "scene/interactive_desc.h"
#include "script/binding/byte3_value.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_desc_option_a_enum;
LuaBoundClass g_desc_style_enum;
LuaBoundClass g_desc_variant_enum;
LuaBoundClass g_desc_option_b_enum;
LuaBoundClass g_desc_option_c_enum;
LuaBoundClass g_desc_option_d_enum;
LuaBoundClass g_desc_part_enum;
extern LuaBoundClass g_interactive_desc_class;

namespace {

InteractiveObjectDesc* self(lua_State* L) { return lua_self<InteractiveObjectDesc>(L, g_interactive_desc_class); }

int32_t enum_value(lua_State* L, int arg, LuaBoundClass& e, int32_t count, const char* what) {
    int32_t v;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        v = static_cast<int32_t>(lua_tointeger(L, arg));
    } else {
        std::memcpy(&v, LuaBinding::to_native(L, &e.descriptor, arg, nullptr), 4);
    }
    if (v < 0 || v >= count) luaL_argerror(L, arg, what);
    return v;
}

int compose_name(lua_State* L) {
    const int32_t style = enum_value(L, 1, g_desc_style_enum, 6, "description style from 0 to 5 expected");
    const int32_t variant = enum_value(L, 2, g_desc_variant_enum, 3, "description variant from 0 to 2 expected");
    NameHandle* name = interactive_compose_name(style, variant);
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}
int part_name(lua_State* L) {
    NameHandle* name = interactive_part_name(enum_value(L, 1, g_desc_part_enum, 4, "description part from 0 to 3 expected"));
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}

template <int32_t InteractiveObjectDesc::*Field>
int get_int(lua_State* L) {
    lua_pushinteger(L, self(L)->*Field);
    return 1;
}
template <int32_t InteractiveObjectDesc::*Field>
int set_int(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    d->*Field = static_cast<int32_t>(luaL_checkinteger(L, 2));
    return 0;
}
int set_byte_value(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    d->set_byte_value(static_cast<int32_t>(luaL_checkinteger(L, 2)));
    return 0;
}
int32_t list_index(lua_State* L) {
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= InteractiveObjectDesc::kListLength) luaL_argerror(L, 2, "list index from 0 to 7 expected");
    return static_cast<int32_t>(i);
}
template <int32_t (InteractiveObjectDesc::*List)[InteractiveObjectDesc::kListLength]>
int get_list(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    lua_pushinteger(L, (d->*List)[list_index(L)]);
    return 1;
}
template <int32_t (InteractiveObjectDesc::*List)[InteractiveObjectDesc::kListLength]>
int set_list(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    const int32_t i = list_index(L);
    (d->*List)[i] = static_cast<int32_t>(luaL_checkinteger(L, 3));
    return 0;
}
int get_block_a(lua_State* L) {
    const InteractiveObjectDesc* d = self(L);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, d->block_a);
}
int get_block_b(lua_State* L) {
    const InteractiveObjectDesc* d = self(L);
    return g_float4_value_b_class.descriptor.push(L, &g_float4_value_b_class.descriptor, d->block_b);
}
int get_state_code(lua_State* L) {
    lua_pushinteger(L, self(L)->state_code());
    return 1;
}
template <int32_t Set>
int get_slot(lua_State* L) {
    const InteractiveObjectDesc* d = self(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    const int32_t index = n >= 1 && n <= 3 ? static_cast<int32_t>(n - 1) : 3;
    Byte3 value;
    std::memcpy(value.v, d->slot_ref(Set, index), 3);
    return g_byte3_class.descriptor.push(L, &g_byte3_class.descriptor, &value);
}
template <int32_t Set>
int set_slot(lua_State* L) {
    InteractiveObjectDesc* d = self(L);
    const lua_Integer n = luaL_checkinteger(L, 2);
    Byte3 value{{0, 0, 0}};
    g_byte3_class.descriptor.to_native(L, &g_byte3_class.descriptor, 3, &value);
    if (n >= 1 && n <= 3) d->set_slot(Set, static_cast<int32_t>(n - 1), value.v);
    return 0;
}

}  // namespace

void interactive_desc_option_members(LuaClassBuilder& b) {
    b.add_value_field<g_desc_option_a_enum>("option_a", offsetof(InteractiveObjectDesc, option_a))
        .add_value_field<g_desc_style_enum>("style", offsetof(InteractiveObjectDesc, style))
        .add_value_field<g_desc_variant_enum>("variant", offsetof(InteractiveObjectDesc, variant))
        .add_value_field<g_desc_option_b_enum>("option_b", offsetof(InteractiveObjectDesc, option_b))
        .add_value_field<g_desc_option_c_enum>("option_c", offsetof(InteractiveObjectDesc, option_c))
        .add_value_field<g_desc_part_enum>("part", offsetof(InteractiveObjectDesc, part))
        .add_value_field<g_desc_option_d_enum>("option_d", offsetof(InteractiveObjectDesc, option_d))
        .add_int32_field("option_e", offsetof(InteractiveObjectDesc, option_e));
}

namespace {

const LuaEnumValue kOptionA[] = {{"Off", 0}, {"On", 1}};
const LuaEnumValue kStyle[] = {{"Plain", 0}, {"Striped", 1}, {"Hooped", 2}, {"Checked", 3}, {"Panelled", 4}, {"Faded", 5}};
const LuaEnumValue kVariant[] = {{"Home", 0}, {"Away", 1}, {"Alternate", 2}};
const LuaEnumValue kOptionB[] = {{"Matt", 0}, {"Gloss", 1}, {"Metallic", 2}};
const LuaEnumValue kOptionC[] = {{"None", 0}, {"Left", 1}, {"Right", 2}, {"Both", 3}, {"Centre", 4}};
const LuaEnumValue kOptionD[] = {{"Small", 0}, {"Medium", 1}, {"Large", 2}, {"Full", 3}};
const LuaEnumValue kPart[] = {{"Shirt", 0}, {"Trousers", 1}, {"Cap", 2}, {"Pads", 3}};
constexpr LuaClassSpec enum4(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 4,
                        .to_native = value4_to_native, .enum_values = values, .enum_default = &values[0]};
}
const LuaClassSpec kOptionASpec = enum4("DescOptionA", &g_desc_option_a_enum, kOptionA);
const LuaClassSpec kStyleSpec = enum4("DescStyle", &g_desc_style_enum, kStyle);
const LuaClassSpec kVariantSpec = enum4("DescVariant", &g_desc_variant_enum, kVariant);
const LuaClassSpec kOptionBSpec = enum4("DescOptionB", &g_desc_option_b_enum, kOptionB);
const LuaClassSpec kOptionCSpec = enum4("DescOptionC", &g_desc_option_c_enum, kOptionC);
const LuaClassSpec kOptionDSpec = enum4("DescOptionD", &g_desc_option_d_enum, kOptionD);
const LuaClassSpec kPartSpec = enum4("DescPart", &g_desc_part_enum, kPart);

}  // namespace

const LuaMethod kInteractiveDescFunctions[kInteractiveDescFunctionCount] = {
    {"compose_name", compose_name},
    {"part_name", part_name},
    {"set_byte_value", set_byte_value},
    {"get_byte_value", get_int<&InteractiveObjectDesc::byte_value>},
    {"get_block_a", get_block_a},
    {"get_block_b", get_block_b},
    {"get_index_a", get_int<&InteractiveObjectDesc::index_a>},
    {"set_index_a", set_int<&InteractiveObjectDesc::index_a>},
    {"get_list_a", get_list<&InteractiveObjectDesc::list_a>},
    {"set_list_a", set_list<&InteractiveObjectDesc::list_a>},
    {"get_list_b", get_list<&InteractiveObjectDesc::list_b>},
    {"set_list_b", set_list<&InteractiveObjectDesc::list_b>},
    {"get_index_b", get_int<&InteractiveObjectDesc::index_b>},
    {"set_index_b", set_int<&InteractiveObjectDesc::index_b>},
    {"get_level", get_int<&InteractiveObjectDesc::level>},
    {"set_level", set_int<&InteractiveObjectDesc::level>},
    {"get_state_code", get_state_code},
    {"get_slot_1", get_slot<1>},
    {"get_slot_2", get_slot<2>},
    {"get_slot_3", get_slot<3>},
    {"get_slot_4", get_slot<4>},
    {"set_slot_1", set_slot<1>},
    {"set_slot_2", set_slot<2>},
    {"set_slot_3", set_slot<3>},
    {"set_slot_4", set_slot<4>},
};
namespace {

LUA_REGISTER_CLASS(kOptionASpec);
LUA_REGISTER_CLASS(kStyleSpec);
LUA_REGISTER_CLASS(kVariantSpec);
LUA_REGISTER_CLASS(kOptionBSpec);
LUA_REGISTER_CLASS(kOptionCSpec);
LUA_REGISTER_CLASS(kOptionDSpec);
LUA_REGISTER_CLASS(kPartSpec);

}  // namespace
