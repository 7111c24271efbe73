// Named words and named actions with their script classes.
#include "game/bindings/named_action.h"

#include <new>

#include "script/hosting/data_blob.h"
#include "script/hosting/entity_world.h"

// Gives scripts two classes: a plain pair of a name and a 64-bit word, and an invocable action
// that carries a name. Both own a counted reference to their name and release it in their
// destructor. Scripts make an action through `create`, which validates its arguments first and
// builds the object afterwards; the action's other calls begin by fetching that object from the
// stack.
LuaBoundClass g_named_word_class;
LuaBoundClass g_named_action_class;

namespace {

const LuaClassSpec kNamedWordSpec{.name = "NamedWord",
                                  .bound = &g_named_word_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<NamedWord>,
                                  .construct = lua_construct_default<NamedWord>,
                                  .destruct = lua_destruct<NamedWord>};
LUA_REGISTER_CLASS(kNamedWordSpec);

// Returns a reference that the caller must release or hand on, so call it only when no later step
// can raise a script error before that happens. A number argument is accepted too:
// luaL_checklstring turns it into text in place.
NameHandle* check_name(lua_State* L, int arg) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    return StringPool::instance().intern(text, static_cast<uint32_t>(length));
}

// create(name, world, entry): the world and the entry are checked, not kept.
int action_create(lua_State* L) {
    luaL_checklstring(L, 1, nullptr);
    LuaBinding::to_native(L, &g_entity_world_class.descriptor, 2, nullptr);
    LuaBinding::to_native(L, &g_blob_entry_class.descriptor, 3, nullptr);
    // The class has no script constructor, so its descriptor has no instance maker of its own.
    void* storage = default_new_instance(L, &g_named_action_class.descriptor, sizeof(NamedAction), 0);
    // The name is interned after the checks and the allocation, so an error raised by any of them
    // leaves no reference behind. The constructor takes the reference over, and the instance left
    // on the stack is the result.
    new (storage) NamedAction(check_name(L, 1));
    return 1;
}
// add(name, entry): checks its arguments and does nothing else.
int action_add(lua_State* L) {
    lua_self<NamedAction>(L, g_named_action_class);
    luaL_checklstring(L, 2, nullptr);
    LuaBinding::to_native(L, &g_blob_entry_class.descriptor, 3, nullptr);
    return 0;
}
int action_name(lua_State* L) {
    const NamedAction* self = lua_self<NamedAction>(L, g_named_action_class);
    lua_pushlstring(L, self->name()->c_str(), self->name()->length());
    return 1;
}
constexpr LuaMethod kActionMethods[] = {{"create", action_create}, {"add", action_add}};
constexpr LuaProperty kActionProperties[] = {{"name", action_name, nullptr}};
const LuaClassSpec kNamedActionSpec{.name = "NamedAction",
                                    .bound = &g_named_action_class,
                                    .base = &g_invocable_base_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<NamedAction>,
                                    .destruct = lua_destruct<NamedAction>,
                                    .methods = kActionMethods,
                                    .properties = kActionProperties};
LUA_REGISTER_CLASS(kNamedActionSpec);

}  // namespace
