// Script class of FloatRange: made from (low, high), fields `low` and `high`, method `ramp(x)`.
#include "script/modules/float_range.h"

LuaBoundClass g_float_range_class;

namespace {

// The arguments start at stack index first, and an absent or nil one counts as 0: a single
// argument 2 gives low = 2 and high = 0. ctor_arg_count in the spec matches the two values read
// here.
void construct_range(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    *static_cast<FloatRange*>(object) = {static_cast<float>(luaL_optnumber(L, first, 0.0)),
                                         static_cast<float>(luaL_optnumber(L, first + 1, 0.0))};
}
int range_ramp(lua_State* L) {
    const FloatRange* r = lua_self<FloatRange>(L, g_float_range_class);
    // The argument is narrowed to float before the call, so a script sees single precision in the
    // result.
    lua_pushnumber(L, static_cast<double>(r->ramp(static_cast<float>(luaL_checknumber(L, 2)))));
    return 1;
}
void range_members(LuaClassBuilder& b) {
    b.field("low", &FloatRange::low).field("high", &FloatRange::high);
}
const LuaMethod kRangeMethods[] = {{"ramp", range_ramp}};
const LuaClassSpec kRangeSpec = lua_value_class<FloatRange>(
    {.name = "FloatRange",
     .bound = &g_float_range_class,
     .alignment = 4,
     .construct = construct_range,
     .ctor_arg_count = 2,
     .methods = kRangeMethods,
     .members = range_members});
LUA_REGISTER_CLASS(kRangeSpec);

}  // namespace
