// The interface's texture module: scripts create named textures through the texture service of
// an interface environment. Each texture value holds one reference to its texture and gives it
// back when the value is collected. A texture value is a named resource to everything that takes
// one (its class derives from the resource class and keeps the handle where a resource value
// does).
#include "ui/core/ui_texture_module.h"

#include <cstddef>

#include "platform/render/named_texture_desc.h"
#include "script/binding/named_resource_script.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_node.h"

LuaBoundClass g_ui_texture_class;

static_assert(sizeof(UiTextureRef) == sizeof(NamedResourceRef) &&
              offsetof(UiTextureRef, handle) == offsetof(NamedResourceRef, handle));

NamedResourceHandle* ui_create_named_texture(NamedResourceService* service, const char* name, int32_t width,
                                             int32_t height, bool typed) {
    if (!service) return nullptr;
    NamedTextureDesc desc{NameArg(name ? name : "")};
    desc.width = width;
    desc.height = height;
    desc.array_size = 1;
    desc.sample_count = 1;
    for (uint8_t& f : desc.flags) f = 0;
    desc.flags[7] = 1;
    desc.format = typed ? kUiNamedTextureTypedFormat : 0;
    // The description's name and data go with it; the service copied what it keeps.
    return service->create_texture(desc);
}

namespace {

UiTextureRef* texture_self(lua_State* L) {
    auto* t = lua_self<UiTextureRef>(L, g_ui_texture_class);
    if (!t) luaL_typerror(L, 1, "UiTexture");
    return t;
}

int texture_name(lua_State* L) {
    const UiTextureRef* t = texture_self(L);
    if (!t->handle) return lua_pushnil(L), 1;
    lua_pushlstring(L, t->handle->name.data(), t->handle->name.size());
    return 1;
}

int texture_ready(lua_State* L) {
    const UiTextureRef* t = texture_self(L);
    lua_pushboolean(L, t->handle && t->handle->is_loaded());
    return 1;
}

void destruct_texture(LuaClassDescriptor*, void* object) {
    auto* t = static_cast<UiTextureRef*>(object);
    named_resource_release(t->handle);
    t->handle = nullptr;
}

constexpr LuaProperty kTextureProperties[] = {{"name", texture_name, nullptr}, {"ready", texture_ready, nullptr}};

const LuaClassSpec kTextureSpec{.name = "UiTexture",
                                .bound = &g_ui_texture_class,
                                .base = &g_named_resource_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<UiTextureRef>,
                                .destruct = destruct_texture,
                                .properties = kTextureProperties};
LUA_REGISTER_CLASS(kTextureSpec);

// UiTextures.create(environment, name, width, height, typed) -> UiTexture, or nil when the
// environment's texture service makes none.
int create_texture(lua_State* L) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 1, nullptr));
    if (!env) return luaL_typerror(L, 1, "ServiceEnvironment");
    const char* name = lua_isnoneornil(L, 2) ? "" : luaL_checkstring(L, 2);
    const lua_Integer width = luaL_checkinteger(L, 3), height = luaL_checkinteger(L, 4);
    if (width <= 0 || height <= 0 || width > kUiNamedTextureMaxSide || height > kUiNamedTextureMaxSide)
        return luaL_error(L, "create: texture size %d x %d outside 1-%d", static_cast<int>(width),
                          static_cast<int>(height), static_cast<int>(kUiNamedTextureMaxSide));
    const bool typed = lua_toboolean(L, 5) != 0;
    auto* service = static_cast<NamedResourceService*>(env->find(kEnvTextureService));
    NamedResourceHandle* made =
        ui_create_named_texture(service, name, static_cast<int32_t>(width), static_cast<int32_t>(height), typed);
    if (!made) return lua_pushnil(L), 1;
    auto* out = static_cast<UiTextureRef*>(LuaBinding::new_value(L, &g_ui_texture_class.descriptor,
                                                                 static_cast<int32_t>(sizeof(UiTextureRef)), 0));
    out->handle = made;
    return 1;
}

const LuaMethod kFunctions[] = {{"create", create_texture}};
LuaBoundClass* const kPrerequisites[] = {&g_ui_texture_class, &g_ui_environment_class};
const LuaClassSpec kModuleSpec{.name = "UiTextures",
                               .bound = nullptr,
                               .module = "UiTextures",
                               .module_functions = kFunctions,
                               .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kModuleSpec);

}  // namespace
