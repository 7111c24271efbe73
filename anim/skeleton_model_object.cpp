/*
 * Keeps a model's material instances in a map by name and lets scripts read them. Engine code
 * fills the map with set_material; the script calls get their object through model_self and only
 * read from it: the shown flag, an instance by name, and the render object's entry count.
 */
#include "anim/skeleton_model_object.h"

#include <cstring>

bool SkeletonModelObject::set_material(NameHandle* name, MaterialInstance* instance) {
    bool found = false;
    const int32_t s = materials.find_or_insert(NameArg(name), &found);
    if (s < 0) return false;
    // Only a new key takes a reference on the name; replacing a value keeps the key already there,
    // with its one reference.
    if (!found) materials.key_at(s) = name_add_ref(name);
    // Stores the pointer itself, not the instance it points to.
    std::memcpy(materials.value_at(s), &instance, sizeof instance);
    return true;
}

MaterialInstance* SkeletonModelObject::material(const char* name) const {
    const int32_t s = materials.find(NameArg(name));
    // A miss comes back as an index at or past the capacity, not as -1.
    if (s >= materials.capacity) return nullptr;
    MaterialInstance* m;
    std::memcpy(&m, materials.value_at(s), sizeof m);
    return m;
}

// ---- script class ------------------------------------------------------------------------------
// Models reach scripts as values the engine pushes; scripts cannot make them.

#include "script/binding/lua_class.h"

extern LuaBoundClass g_material_instance_class;
LuaBoundClass g_skeleton_model_class;

namespace {

const SkeletonModelObject* model_self(lua_State* L) {
    return lua_self<SkeletonModelObject>(L, g_skeleton_model_class);
}
int model_shown(lua_State* L) {
    lua_pushboolean(L, model_self(L)->shown != 0);
    return 1;
}
// material(model, instance name) -> the instance of that name, or nil.
int model_material(lua_State* L) {
    const SkeletonModelObject* m = model_self(L);
    MaterialInstance* instance = m->material(luaL_checkstring(L, 2));
    return LuaBinding::push_object(L, &g_material_instance_class.descriptor, instance);
}
int model_material_count(lua_State* L) {
    const SkeletonModelObject* m = model_self(L);
    // Counts the render object's entries, not the names in the map, so the two can differ.
    lua_pushinteger(L, m->render ? m->render->entry_count : 0);
    return 1;
}

constexpr LuaMethod kModelMethods[] = {
    {"shown", model_shown}, {"material", model_material}, {"material_count", model_material_count}};
LuaBoundClass* const kModelFirst[] = {&g_material_instance_class};
const LuaClassSpec kModelSpec{.name = "SkeletonModel",
                              .bound = &g_skeleton_model_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .methods = kModelMethods,
                              .prerequisites = kModelFirst};
LUA_REGISTER_CLASS(kModelSpec);

}  // namespace
