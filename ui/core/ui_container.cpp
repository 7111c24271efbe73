/*
 * Binds UiContainer to Lua with one read-only property, count, which calls the virtual item_count,
 * so a derived container reports its own number while the base class reports 0.
 */
#include "ui/core/ui_container.h"

LuaBoundClass g_ui_container_class;

namespace {

int container_count(lua_State* L) {
    lua_pushinteger(L, lua_self<UiContainer>(L, g_ui_container_class)->item_count());
    return 1;
}
constexpr LuaProperty kContainerProperties[] = {{"count", container_count, nullptr}};

// Pushed by reference from engine code; scripts make none.
const LuaClassSpec kContainerSpec{.name = "UiContainer",
                                  .bound = &g_ui_container_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .properties = kContainerProperties};
LUA_REGISTER_CLASS(kContainerSpec);

}  // namespace
