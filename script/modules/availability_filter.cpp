// Script class of the availability filter.
#include "script/modules/availability_filter.h"

#include <cstddef>

LuaBoundClass g_availability_filter_class;

namespace {
void filter_members(LuaClassBuilder& b) {
    b.field("group_mask", &AvailabilityFilter::group_mask)
        .field("key_limit", &AvailabilityFilter::key_limit);
}
int filter_group_available(lua_State* L) {
    // A group such as -1 or 32 is passed on as it is, and the built-in form answers false without
    // a script error.
    lua_pushboolean(L, availability_filter_arg(L, 1)->group_available(lua_check_int32(L, 2)));
    return 1;
}
int filter_key_passes(lua_State* L) {
    // The cast keeps the low 32 bits: -1 becomes 0xFFFFFFFF, which the built-in form passes only
    // while key_limit is at its default maximum, and 0x100000000 becomes 0.
    lua_pushboolean(L, availability_filter_arg(L, 1)->key_passes(static_cast<uint32_t>(luaL_checkinteger(L, 2))));
    return 1;
}
constexpr LuaMethod kFilterMethods[] = {{"group_available", filter_group_available},
                                        {"key_passes", filter_key_passes}};
const LuaClassSpec kFilterSpec = lua_constructible_value_class<AvailabilityFilter>(
    {.name = "AvailabilityFilter",
     .bound = &g_availability_filter_class,
     .alignment = 8,
     .destruct = lua_destruct<AvailabilityFilter>,
     .methods = kFilterMethods,
     .members = filter_members});
LUA_REGISTER_CLASS(kFilterSpec);
}  // namespace

AvailabilityFilter* availability_filter_arg(lua_State* L, int arg) {
    auto* f = static_cast<AvailabilityFilter*>(LuaBinding::to_native(L, &g_availability_filter_class.descriptor, arg, nullptr));
    // luaL_typerror does not return, so callers always get a non-null filter and use it without a
    // check.
    if (!f) luaL_typerror(L, arg, "AvailabilityFilter");
    return f;
}
