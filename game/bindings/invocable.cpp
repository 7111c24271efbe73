// The invocable interface's script class: no constructor, one method that calls the object.
#include "game/bindings/invocable.h"

LuaBoundClass g_invocable_base_class;

namespace {

int invocable_invoke(lua_State* L) {
    InvocableBase* self = lua_self<InvocableBase>(L, g_invocable_base_class);
    if (self) self->invoke();
    return 0;
}
constexpr LuaMethod kInvocableMethods[] = {{"invoke", invocable_invoke}};
const LuaClassSpec kInvocableSpec{.name = "InvocableBase",
                                  .bound = &g_invocable_base_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .collectable = false,
                                  .methods = kInvocableMethods};
LUA_REGISTER_CLASS(kInvocableSpec);

}  // namespace
