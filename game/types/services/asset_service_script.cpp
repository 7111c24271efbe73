// Script classes of the asset service: AssetService (create, release, request, find_id),
// AssetHandle (its data object through `bytes`) and AssetBytes.
#include <string>

#include "game/types/services/asset_service.h"
#include "script/binding/kept_values.h"

LuaBoundClass g_asset_service_class;
LuaBoundClass g_asset_handle_class;
LuaBoundClass g_asset_bytes_class;

namespace {

// The service must be the first argument, so scripts call these functions with a colon
// (service:create(...)).
AssetService* service_self(lua_State* L) {
    return static_cast<AssetService*>(LuaBinding::to_native(L, &g_asset_service_class.descriptor, 1, nullptr));
}
// The caller gets a reference to the interned name and gives it back with name_release. A value
// that isn't a string raises a Lua error before anything is interned.
NameHandle* interned_arg(lua_State* L, int arg) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, arg, &n);
    return StringPool::instance().intern(s, static_cast<uint32_t>(n));
}

// create(name, [object], [integer]) -> AssetHandle
int service_create(lua_State* L) {
    AssetService* service = service_self(L);
    size_t n = 0;
    const char* text = luaL_checklstring(L, 2, &n);
    void* object = nullptr;
    // An absent or nil object stays null. Any bound class is accepted: the value's own descriptor
    // is looked up and used for the conversion, and luaL_typerror does not return.
    if (!lua_isnoneornil(L, 3)) {
        LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 3);
        if (!d) luaL_typerror(L, 3, "bound object");
        object = LuaBinding::to_native(L, d, 3, nullptr);
    }
    const int32_t integer = lua_isnoneornil(L, 4) ? 0 : lua_check_int32(L, 4);
    // Interned only after the arguments have been read, because a Lua error raised by a check
    // would leave the function and skip name_release.
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(n));
    AssetHandle* h = service->create_object(name, object, integer);
    // Drops only this function's reference; a service that keeps the name takes its own, as
    // EngineAssets::create_object does with name_add_ref.
    name_release(name);
    // The service owns the handle until release_object, which detaches the value handed out here.
    return LuaBinding::push_handed_out(L, g_asset_handle_class, h, LuaBinding::kStateOwned);
}
int service_release(lua_State* L) {
    AssetService* service = service_self(L);
    // EngineAssets looks the pointer up in its list of handles and ignores one it does not find.
    service->release_object(static_cast<AssetHandle*>(LuaBinding::to_native(L, &g_asset_handle_class.descriptor, 2, nullptr)));
    return 0;
}
// request(object, callback, [callback], [name]): every argument is checked before a reference is taken.
int service_request(lua_State* L) {
    AssetService* service = service_self(L);
    auto* object = static_cast<AssetHandle*>(LuaBinding::to_native(L, &g_asset_handle_class.descriptor, 2, nullptr));
    luaL_checktype(L, 3, LUA_TFUNCTION);
    const bool has_optional = !lua_isnoneornil(L, 4);
    if (has_optional) luaL_checktype(L, 4, LUA_TFUNCTION);
    const bool has_name = !lua_isnoneornil(L, 5);
    if (has_name) luaL_checkstring(L, 5);
    NameHandle* name = has_name ? interned_arg(L, 5) : nullptr;
    // luaL_ref pops the value it stores, so a copy is pushed and the arguments keep their stack
    // positions for the second callback.
    lua_pushvalue(L, 3);
    const int callback = luaL_ref(L, LUA_REGISTRYINDEX);
    int optional = -1;
    if (has_optional) {
        lua_pushvalue(L, 4);
        optional = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // Both references now belong to the service. Calling luaL_unref here as well would free a
    // registry slot twice, and the slot could by then hold another value.
    service->request(object, callback, optional, name);
    name_release(name);
    return 0;
}
int service_find_id(lua_State* L) {
    AssetService* service = service_self(L);
    NameHandle* name = interned_arg(L, 2);
    const int64_t id = service->find_id(name);
    name_release(name);
    // EngineAssets widens a 32-bit hash without its sign, so scripts then see ids from 0 to
    // 4294967295.
    lua_pushinteger(L, static_cast<lua_Integer>(id));
    return 1;
}
const LuaMethod kServiceMethods[] = {
    {"create", service_create}, {"release", service_release}, {"request", service_request}, {"find_id", service_find_id}};
// create returns AssetHandle values, so that class is named here; AssetHandle in turn names
// AssetBytes for its property.
LuaBoundClass* const kServicePrerequisites[] = {&g_asset_handle_class};
const LuaClassSpec kServiceSpec{.name = "AssetService",
                                .bound = &g_asset_service_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .methods = kServiceMethods,
                                .prerequisites = kServicePrerequisites};

int handle_bytes(lua_State* L) {
    // The object passed on is the handle's own data object, not a copy of the bytes.
    const auto* h = static_cast<const AssetHandle*>(LuaBinding::to_native(L, &g_asset_handle_class.descriptor, 1, nullptr));
    return LuaBinding::push_object(L, &g_asset_bytes_class.descriptor, h->bytes);
}
const LuaProperty kHandleProperties[] = {{"bytes", handle_bytes, nullptr}};
LuaBoundClass* const kHandlePrerequisites[] = {&g_asset_bytes_class};
const LuaClassSpec kHandleSpec{.name = "AssetHandle",
                               .bound = &g_asset_handle_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .properties = kHandleProperties,
                               .prerequisites = kHandlePrerequisites};

// No methods or properties are listed, so a script can hold this object and pass it to native
// functions but reads no bytes through it.
const LuaClassSpec kBytesSpec{.name = "AssetBytes", .bound = &g_asset_bytes_class, .storage = kLuaStorageObject, .alignment = 8};

}  // namespace

LUA_REGISTER_CLASS(kBytesSpec);
LUA_REGISTER_CLASS(kHandleSpec);
LUA_REGISTER_CLASS(kServiceSpec);
