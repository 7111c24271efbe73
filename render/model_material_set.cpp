#include "render/model_material_set.h"

#include <cstring>
#include <new>

#include "render/render_object.h"
#include "render/scene_context.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/matrix4.h"

bool ModelMaterialSet::set(const NameArg& name, MaterialInstance* material) {
    bool found = false;
    const int32_t i = materials.find_or_insert(name, &found);
    if (i < 0) return false;
    if (!found) {
        NameHandle* key = nullptr;
        name_handle_from_text(name, &key);
        materials.key_at(i) = key;
    }
    std::memcpy(materials.value_at(i), &material, sizeof material);
    return true;
}

MaterialInstance* ModelMaterialSet::find(const NameArg& name) const {
    const int32_t i = materials.find(name);
    if (i < 0 || i >= materials.capacity) return nullptr;
    MaterialInstance* m;
    std::memcpy(&m, materials.value_at(i), sizeof m);
    return m;
}

Pose* ModelMaterialSet::pose() const { return render_object ? render_object->pose : nullptr; }

void texture_resource_release(TextureResource* resource) {
    if (!resource) return;
    if (resource->owner) {
        resource->owner->release(resource);
    } else {
        --resource->references;
    }
}

ResourceMaterialTexture* ResourceMaterialTexture::wrap(TextureResource* resource) {
    return resource ? new ResourceMaterialTexture(resource) : nullptr;
}

ResourceMaterialTexture::ResourceMaterialTexture(TextureResource* r) : resource_(r) { ++r->references; }

ResourceMaterialTexture::~ResourceMaterialTexture() { texture_resource_release(resource_); }

void ResourceMaterialTexture::release() {
    if (--references_ <= 0) delete this;
}

LuaBoundClass g_model_material_set_class;
// The script class of the scene's render objects, which the setup scene hands out: registered here,
// beside the material sets, so that the calls over a model's materials take one as they take a set.
LuaBoundClass g_scene_render_object_class;
extern LuaBoundClass g_material_instance_class;
extern LuaBoundClass g_matrix4_value_class;  // render/pose_script.cpp

namespace {

ModelMaterialSet* set_self(lua_State* L) { return lua_self<ModelMaterialSet>(L, g_model_material_set_class); }

int set_count(lua_State* L) {
    lua_pushinteger(L, set_self(L)->materials.count);
    return 1;
}
int set_has(lua_State* L) {
    const ModelMaterialSet* s = set_self(L);
    lua_pushboolean(L, s->find(LuaBinding::check_name_arg(L, 2)) != nullptr);
    return 1;
}

// Scripts cannot make a set, and nothing in the engine fills one yet (see the header): the calls that
// take a set take the scene's render objects the same way.
const LuaMethod kSetMethods[] = {{"has", set_has}};
const LuaProperty kSetProperties[] = {{"count", set_count, nullptr}};
const LuaClassSpec kSetSpec{.name = "ModelMaterialSet",
                            .bound = &g_model_material_set_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .methods = kSetMethods,
                            .properties = kSetProperties};
LUA_REGISTER_CLASS(kSetSpec);

int object_loaded(lua_State* L) {
    lua_pushboolean(L, lua_self<SceneRenderObject>(L, g_scene_render_object_class)->is_loaded());
    return 1;
}
// The object's material map in order, as MaterialInstances (each handed out once: it reads as
// destroyed when its model goes).
int object_materials(lua_State* L) {
    auto* o = lua_self<SceneRenderObject>(L, g_scene_render_object_class);
    lua_createtable(L, o->material_count(), 0);
    int n = 0;
    for (int32_t i = 0; i < o->material_count(); ++i) {
        MaterialInstance* m = o->material_at(i);
        if (!m) continue;
        LuaBinding::push_handed_out(L, g_material_instance_class, m);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}
// The object's matrix (row-major, row vectors: the translation is row 3) as a Matrix4.
int object_matrix(lua_State* L) {
    auto* o = lua_self<SceneRenderObject>(L, g_scene_render_object_class);
    Mat4 m;
    std::memcpy(&m, o->matrix(), sizeof m);
    return g_matrix4_value_class.descriptor.push(L, &g_matrix4_value_class.descriptor, &m);
}
const LuaMethod kObjectMethods[] = {{"loaded", object_loaded}, {"materials", object_materials}, {"matrix", object_matrix}};

LuaBoundClass* const kObjectPrerequisites[] = {&g_material_instance_class, &g_matrix4_value_class};
const LuaClassSpec kObjectSpec{.name = "SceneRenderObject",
                               .bound = &g_scene_render_object_class,
                               .methods = kObjectMethods,
                               .prerequisites = kObjectPrerequisites};
LUA_REGISTER_CLASS(kObjectSpec);

}  // namespace
