// The point set's script class (made from a table of vectors) and the module's setting.
#include <new>

#include "game/state/points/quantized_point_set.h"
#include "script/binding/instance_identity.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_quantized_point_set_class;

namespace {

QuantizedPointSet* set_self(lua_State* L) { return lua_self<QuantizedPointSet>(L, g_quantized_point_set_class); }

// QuantizedPointSet(table): the table's vectors, in the table's order (a negative index counts
// from the top of the stack). The table is read whole before a point is added, so a bad value
// leaves the new set holding nothing.
void construct_set(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first_arg) {
    if (first_arg < 0 && first_arg > LUA_REGISTRYINDEX) first_arg = lua_gettop(L) + first_arg + 1;
    const bool filled = !lua_isnoneornil(L, first_arg);
    if (filled) luaL_checktype(L, first_arg, LUA_TTABLE);
    auto* set = ::new (object) QuantizedPointSet();
    if (filled) set->from_table(L, first_arg);
}
int32_t set_size() { return static_cast<int32_t>(sizeof(QuantizedPointSet)); }

int set_count(lua_State* L) {
    lua_pushinteger(L, set_self(L)->count());
    return 1;
}
// point(set, i) -> x, y, value: point i (1-based) decoded.
int set_point(lua_State* L) {
    const QuantizedPointSet* s = set_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > s->count()) luaL_argerror(L, 2, "point position out of range");
    const QuantizedPoint& p = s->at(static_cast<int32_t>(i - 1));
    const Vec2f v = QuantizedPointSet::position_quantizer().decode(p.position);
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, ValueQuantizer::value_of(p.value, QuantizedPointSet::value_quantizer()));
    return 3;
}
int set_add(lua_State* L) {
    QuantizedPointSet* set = set_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    set->from_table(L, 2);
    return 0;
}

int module_setting(lua_State* L) {
    lua_pushinteger(L, point_set_setting());
    return 1;
}
int module_set_setting(lua_State* L) {
    const lua_Integer v = luaL_checkinteger(L, 1);
    if (v < INT32_MIN || v > INT32_MAX) luaL_argerror(L, 1, "32-bit integer expected");
    set_point_set_setting(static_cast<int32_t>(v));
    return 0;
}

const LuaMethod kSetMethods[] = {{"count", set_count}, {"point", set_point}, {"add", set_add}};
LuaBoundClass* const kSetFirst[] = {&g_float4_value_class};
const LuaClassSpec kSetSpec{.name = "QuantizedPointSet",
                            .bound = &g_quantized_point_set_class,
                            .base = &g_visited_object_class,
                            .storage = kLuaStorageFrameworkRef,
                            .alignment = alignof(QuantizedPointSet),
                            .size_of = set_size,
                            .bound_part_offset = lua_bound_part_offset<QuantizedPointSet>(),
                            .construct = construct_set,
                            .ctor_arg_count = 1,
                            .identity = LuaTypeIdentity::kFromInstance,
                            // The dynamic type of a set enters the class in the binding's table of type identities.
                            .read_identity = lua_instance_identity<QuantizedPointSet>,
                            .methods = kSetMethods,
                            .prerequisites = kSetFirst};
const LuaMethod kModuleFunctions[] = {{"setting", module_setting}, {"set_setting", module_set_setting}};
const LuaClassSpec kModuleSpec{.name = "PointSets", .bound = nullptr, .module = "PointSets",
                               .module_functions = kModuleFunctions};

LUA_REGISTER_CLASS(kSetSpec);
LUA_REGISTER_CLASS(kModuleSpec);

}  // namespace
