// The named service registry and its script class.
#include "platform/services/service_registry.h"

#include <cstring>
#include <new>

ServiceRegistry::ServiceRegistry() { services.init(16, -1); }

ServiceRegistry::~ServiceRegistry() { services.destroy(); }

void ServiceRegistry::set(const NameArg& name, void* object) {
    // A null object is never stored, so a null from find means that the name is not registered.
    if (!object) {
        const int32_t i = services.find(name);
        // An index outside 0 to capacity - 1 counts as absent, and removing an absent name does
        // nothing.
        if (i >= 0 && i < services.capacity) services.erase_at(i);
        return;
    }
    bool found = false;
    const int32_t i = services.find_or_insert(name, &found);
    if (i < 0) return;
    // Only a new slot needs its key; a replaced entry keeps the handle it already has.
    if (!found) name_handle_from_text(name, &services.key_at(i));
    // Copies the pointer's own bytes into the slot, not the object behind it, which the registry
    // does not own.
    std::memcpy(services.value_at(i), &object, sizeof(object));
}

void* ServiceRegistry::find(const NameArg& name) const {
    // An empty map is answered here, before its find is asked.
    if (services.capacity == 0) return nullptr;
    const int32_t i = services.find(name);
    if (i < 0 || i >= services.capacity) return nullptr;
    void* object = nullptr;
    std::memcpy(&object, services.value_at(i), sizeof(object));
    return object;
}

LuaBoundClass g_service_registry_class;

namespace {

// Argument 1 is the registry and 2 the name; a value that is no string or number raises a Lua
// error. The script learns whether the name is held, never the pointer.
int registry_has(lua_State* L) {
    auto* registry = lua_self<ServiceRegistry>(L, g_service_registry_class);
    lua_pushboolean(L, registry->find(luaL_checkstring(L, 2)) != nullptr);
    return 1;
}
int registry_count(lua_State* L) {
    lua_pushinteger(L, lua_self<ServiceRegistry>(L, g_service_registry_class)->count());
    return 1;
}

constexpr LuaMethod kRegistryMethods[] = {{"has", registry_has}};
constexpr LuaProperty kRegistryProperties[] = {{"count", registry_count, nullptr}};

const LuaClassSpec kRegistrySpec{.name = "ServiceRegistry",
                                 .bound = &g_service_registry_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<ServiceRegistry>,
                                 .construct = lua_construct_default<ServiceRegistry>,
                                 .destruct = lua_destruct<ServiceRegistry>,
                                 .methods = kRegistryMethods,
                                 .properties = kRegistryProperties};
LUA_REGISTER_CLASS(kRegistrySpec);

}  // namespace
