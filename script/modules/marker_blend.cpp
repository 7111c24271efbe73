// Script class of MarkerBlend: read-only `count`, method `item(i)`.
#include "script/modules/marker_blend.h"

#include <cstddef>

extern "C" {
#include <lauxlib.h>
}

// Lets scripts read a clip blend one entry at a time: `item` checks its index against the clamped
// `used()`, while `count` is exposed as the stored field, so a count of 9 reads as 9 although
// item(7) is refused.
LuaBoundClass g_marker_blend_class;

namespace {

int blend_item(lua_State* L) {
    const MarkerBlend* b = lua_self<MarkerBlend>(L, g_marker_blend_class);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // A damaged count never reads past the six items.
    if (i < 1 || i > b->used()) luaL_argerror(L, 2, "item out of range");
    // Scripts count from 1, so item(1) reads entries[0].
    const ClipWeight& item = b->items.entries[i - 1];
    lua_pushinteger(L, item.clip_index);
    lua_pushnumber(L, static_cast<double>(item.weight));
    return 2;
}
void blend_members(LuaClassBuilder& b) { b.field_readonly("count", &MarkerBlend::count); }
const LuaMethod kBlendMethods[] = {{"item", blend_item}};
const LuaClassSpec kBlendSpec = lua_value_class<MarkerBlend>(
    {.name = "MarkerBlend",
     .bound = &g_marker_blend_class,
     .alignment = 4,
     .methods = kBlendMethods,
     .members = blend_members});
LUA_REGISTER_CLASS(kBlendSpec);

}  // namespace
