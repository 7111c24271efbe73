// Script access to the scissor stack that draw handlers receive.
#include "script/binding/lua_class.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_scissor_stack_class;

namespace {

int scissor_depth(lua_State* L) {
    lua_pushinteger(L, lua_self<ScissorStack>(L, g_scissor_stack_class)->count);
    return 1;
}

constexpr LuaMethod kScissorMethods[] = {{"depth", scissor_depth}};

const LuaClassSpec kScissorSpec{.name = "ScissorStack", .bound = &g_scissor_stack_class, .storage = kLuaStorageObject,
                                .alignment = 8, .methods = kScissorMethods};
LUA_REGISTER_CLASS(kScissorSpec);

}  // namespace
