#include "script/binding/value_classes.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LuaBoundClass g_float2_value_class;
LuaBoundClass g_float4_value_class;
LuaBoundClass g_int64_value_class;

namespace {

float opt_float(lua_State* L, int arg) { return static_cast<float>(luaL_optnumber(L, arg, 0.0)); }

void construct_float2(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    *static_cast<Float2ValueA*>(object) = {opt_float(L, first), opt_float(L, first + 1)};
}
void construct_float4(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    *static_cast<Float4ValueA*>(object) = {opt_float(L, first), opt_float(L, first + 1), opt_float(L, first + 2),
                                           opt_float(L, first + 3)};
}

// An Int64Value is made from a number or from decimal text (exact beyond 2^53).
int64_t check_int64(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TSTRING) {
        const char* text = lua_tostring(L, arg);
        char* end = nullptr;
        long long v = std::strtoll(text, &end, 10);
        if (end == text || *end != 0) luaL_argerror(L, arg, "integer text expected");
        return v;
    }
    if (auto* p = static_cast<Int64Value*>(LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg))) return p->value;
    return static_cast<int64_t>(luaL_checknumber(L, arg));
}

void construct_int64(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    static_cast<Int64Value*>(object)->value = lua_isnoneornil(L, first) ? 0 : check_int64(L, first);
}

void float2_members(LuaClassBuilder& b) {
    b.add_float_field("x", offsetof(Float2ValueA, x)).add_float_field("y", offsetof(Float2ValueA, y));
}
void float4_members(LuaClassBuilder& b) {
    b.add_float_field("x", offsetof(Float4ValueA, x))
        .add_float_field("y", offsetof(Float4ValueA, y))
        .add_float_field("z", offsetof(Float4ValueA, z))
        .add_float_field("w", offsetof(Float4ValueA, w));
}

int int64_to_number(lua_State* L) {
    lua_pushnumber(L, static_cast<double>(lua_self<Int64Value>(L, g_int64_value_class)->value));
    return 1;
}
int int64_to_string(lua_State* L) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, lua_self<Int64Value>(L, g_int64_value_class)->value);
    lua_pushstring(L, text);
    return 1;
}
int int64_eq(lua_State* L) {
    lua_pushboolean(L, check_int64(L, 1) == check_int64(L, 2));
    return 1;
}
int int64_lt(lua_State* L) {
    lua_pushboolean(L, check_int64(L, 1) < check_int64(L, 2));
    return 1;
}
int int64_le(lua_State* L) {
    lua_pushboolean(L, check_int64(L, 1) <= check_int64(L, 2));
    return 1;
}

const LuaMethod kInt64Methods[] = {{"to_number", int64_to_number}, {"to_string", int64_to_string},
                                   {"__tostring", int64_to_string}, {"__eq", int64_eq},
                                   {"__lt", int64_lt},              {"__le", int64_le}};

const LuaClassSpec kFloat2Spec{
    .name = "Float2ValueA", .bound = &g_float2_value_class, .storage = kLuaStorageValue, .alignment = 4,
    .size_of = lua_size_of<Float2ValueA>, .to_native = lua_value_to_native<Float2ValueA>,
    .push = lua_value_push<Float2ValueA>, .construct = construct_float2, .ctor_arg_count = 2, .trivial = true,
    .members = float2_members};
const LuaClassSpec kFloat4Spec{
    .name = "Float4ValueA", .bound = &g_float4_value_class, .storage = kLuaStorageValue, .alignment = 16,
    .size_of = lua_size_of<Float4ValueA>, .to_native = lua_value_to_native<Float4ValueA>,
    .push = lua_value_push<Float4ValueA>, .construct = construct_float4, .ctor_arg_count = 4, .trivial = true,
    .members = float4_members};
const LuaClassSpec kInt64Spec{
    .name = "Int64Value", .bound = &g_int64_value_class, .storage = kLuaStorageValue, .alignment = 8,
    .size_of = lua_size_of<Int64Value>, .to_native = lua_value_to_native<Int64Value>,
    .push = lua_value_push<Int64Value>, .construct = construct_int64, .ctor_arg_count = 1, .trivial = true,
    .methods = kInt64Methods};

LUA_REGISTER_CLASS(kFloat2Spec);
LUA_REGISTER_CLASS(kFloat4Spec);
LUA_REGISTER_CLASS(kInt64Spec);

}  // namespace
