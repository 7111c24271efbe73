// The invocable interface's script class: no constructor, one method that calls the object.
#include "game/bindings/invocable.h"
#include "game/bindings/tunables_group.h"


namespace {

int invocable_invoke(lua_State* L) {
    InvocableBase* self = lua_self<InvocableBase>(L, g_invocable_base_class);
    // The virtual call reaches the derived class's override, and a null self does nothing. The
    // script gets no return values either way.
    if (self) self->invoke();
    return 0;
}
constexpr LuaMethod kInvocableMethods[] = {{"invoke", invocable_invoke}};
// Collectable is off and no destructor is given, so ending these objects is left to whoever made
// them.
constexpr LuaClassSpec kInvocableSpec{.name = "InvocableBase",
                                  .bound = &g_invocable_base_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .collectable = false,
                                  .methods = kInvocableMethods};

}  // namespace

const LuaClassSpec g_invocable_base_spec = kInvocableSpec;
