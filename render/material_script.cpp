// Script classes of materials and the blob registry: MaterialInstance (engine-made instances),
// ResourceRegistry (get_blob) and BlobResource.
#include "render/material.h"
#include "render/resource_registry.h"
#include "render/texture_resource.h"
#include "script/binding/lua_class.h"
#include "script/binding/named_resource_script.h"

LuaBoundClass g_material_instance_class;
LuaBoundClass g_resource_registry_class;
LuaBoundClass g_blob_resource_class;

namespace {

MaterialInstance* self(lua_State* L) { return lua_self<MaterialInstance>(L, g_material_instance_class); }

// A named resource that a script put into a material slot. The slot owns this adapter and the
// adapter one use of the resource, taken again from the resource's service, so the resource
// outlives the script's value for as long as the slot shows it.
class ScriptTextureSlot final : public MaterialTexture {
public:
    static ScriptTextureSlot* hold(NamedResourceHandle* resource) { return new ScriptTextureSlot(resource); }
    bool ready() const override {
        const TextureResource* t = resource_->texture_resource();
        return resource_->is_loaded() && t && t->is_ready();
    }
    TextureHandle handle() const override { return texture_resource_handle(resource_->texture_resource()); }
    void add_ref() override { ++references_; }
    void release() override {
        if (--references_ <= 0) delete this;
    }
    NamedResourceHandle* resource() const { return resource_; }

private:
    explicit ScriptTextureSlot(NamedResourceHandle* r) : resource_(r) {
        // A service hands out its one handle per name: acquiring by name again adds our use.
        if (r->owner) {
            NamedResourceHandle* again = r->owner->acquire(r->name.c_str());
            if (again == r) held_ = true;
            else named_resource_release(again);
        }
    }
    ~ScriptTextureSlot() {
        if (held_) named_resource_release(resource_);
    }
    NamedResourceHandle* resource_;
    bool held_ = false;
    int32_t references_ = 1;
};

// The slot's texture: the named resource a script set, else the slot's current texture handle
// (a texture resource the engine set, or a plain handle); nil for a slot name no record has.
int material_get_texture(lua_State* L) {
    MaterialInstance* m = self(L);
    const int32_t i = m->find_resource_slot(luaL_checkstring(L, 2));
    if (i < 0) {
        lua_pushnil(L);
        return 1;
    }
    const MaterialResourceSlot& s = m->resource_slots.items[i];
    if (const auto* held = dynamic_cast<const ScriptTextureSlot*>(s.texture)) {
        push_named_resource(L, held->resource());
        return 1;
    }
    lua_pushinteger(L, (s.texture ? s.texture->handle() : s.handle).value);
    return 1;
}
// A named resource value goes into the slot (the slot keeps a use of it); anything else is read
// as a texture handle.
int material_set_texture(lua_State* L) {
    MaterialInstance* m = self(L);
    const char* slot = luaL_checkstring(L, 2);
    if (lua_isuserdata(L, 3)) {
        NamedResourceHandle* resource = named_resource_arg(L, 3);
        if (m->find_resource_slot(slot) < 0) return 0;  // no such slot: nothing changes
        m->set_texture_resource(slot, ScriptTextureSlot::hold(resource), true);
        return 0;
    }
    const lua_Integer handle = luaL_checkinteger(L, 3);
    luaL_argcheck(L, handle >= 0 && handle <= 0xFFFF, 3, "a texture handle expected");
    m->set_texture(slot, static_cast<TextureHandle>(handle));
    return 0;
}
int material_set_float(lua_State* L) {
    lua_pushboolean(L, self(L)->set_float(luaL_checkstring(L, 2), static_cast<float>(luaL_checknumber(L, 3))));
    return 1;
}
int material_set_float2(lua_State* L) {
    lua_pushboolean(L, self(L)->set_float2(luaL_checkstring(L, 2), static_cast<float>(luaL_checknumber(L, 3)),
                                           static_cast<float>(luaL_checknumber(L, 4))));
    return 1;
}
int material_set_float4(lua_State* L) {
    lua_pushboolean(L, self(L)->set_float4(luaL_checkstring(L, 2), static_cast<float>(luaL_checknumber(L, 3)),
                                           static_cast<float>(luaL_checknumber(L, 4)), static_cast<float>(luaL_checknumber(L, 5)),
                                           static_cast<float>(luaL_checknumber(L, 6))));
    return 1;
}
// get_float4(name): the parameter's four components, or nil when the material has no such
// parameter.
int material_get_float4(lua_State* L) {
    const MaterialInstance* m = self(L);
    float v[4];
    if (!m->get_float4(luaL_checkstring(L, 2), v)) {
        lua_pushnil(L);
        return 1;
    }
    for (float f : v) lua_pushnumber(L, f);
    return 4;
}
int material_set_option(lua_State* L) {
    MaterialInstance* m = self(L);
    const char* name = luaL_checkstring(L, 2);
    lua_pushboolean(L, m->set_option(name, lua_toboolean(L, 3) != 0));
    return 1;
}
int push_name(lua_State* L, const NameHandle* n) {
    lua_pushlstring(L, n ? n->c_str() : "", n ? n->length() : 0);
    return 1;
}
int material_name(lua_State* L) { return push_name(L, self(L)->name); }
int material_technique(lua_State* L) { return push_name(L, self(L)->technique_name); }

const LuaMethod kMaterialMethods[] = {{"get_texture", material_get_texture}, {"set_texture", material_set_texture},
                                      {"set_float", material_set_float},     {"set_float2", material_set_float2},
                                      {"set_float4", material_set_float4},   {"set_option", material_set_option},
                                      {"get_float4", material_get_float4}};
const LuaProperty kMaterialProperties[] = {{"name", material_name, nullptr}, {"technique", material_technique, nullptr}};
LuaBoundClass* const kMaterialPrerequisites[] = {&g_named_resource_class};
const LuaClassSpec kMaterialSpec{.name = "MaterialInstance",
                                 .bound = &g_material_instance_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .methods = kMaterialMethods,
                                 .properties = kMaterialProperties,
                                 .prerequisites = kMaterialPrerequisites};
LUA_REGISTER_CLASS(kMaterialSpec);

int blob_loaded(lua_State* L) {
    lua_pushboolean(L, lua_self<BlobResource>(L, g_blob_resource_class)->loaded != 0);
    return 1;
}
const LuaProperty kBlobProperties[] = {{"loaded", blob_loaded, nullptr}};
// A blob a script acquired (get_blob) is released when its script value is collected.
void release_blob(LuaClassDescriptor*, void* object) {
    auto* blob = static_cast<BlobResource*>(object);
    blob->registry->release_blob(blob, true);
}
const LuaClassSpec kBlobSpec{.name = "BlobResource", .bound = &g_blob_resource_class, .storage = kLuaStorageObject, .alignment = 8,
                             .destruct = release_blob, .properties = kBlobProperties};
LUA_REGISTER_CLASS(kBlobSpec);

int registry_get_blob(lua_State* L) {
    ResourceRegistry* r = lua_self<ResourceRegistry>(L, g_resource_registry_class);
    size_t n = 0;
    const char* text = luaL_checklstring(L, 2, &n);
    Name name(text, static_cast<uint32_t>(n));
    BlobResource* blob = r->acquire_blob(name.get());
    if (!blob)
        return luaL_error(L, "get_blob: the resource registry holds at most %d blobs at once; release one first",
                          ResourceRegistry::kMaxBlobs);
    return LuaBinding::push_owned(L, &g_blob_resource_class.descriptor, blob);
}
const LuaMethod kRegistryMethods[] = {{"get_blob", registry_get_blob}};
LuaBoundClass* const kRegistryPrerequisites[] = {&g_blob_resource_class};
const LuaClassSpec kRegistrySpec{.name = "ResourceRegistry",
                                 .bound = &g_resource_registry_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .methods = kRegistryMethods,
                                 .prerequisites = kRegistryPrerequisites};
LUA_REGISTER_CLASS(kRegistrySpec);

}  // namespace
