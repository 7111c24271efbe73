// The scene base class, the scene switch and the Scene script class.
#include "script/hosting/scene.h"

#include "script/binding/heap.h"
#include "script/binding/instance_identity.h"
#include "script/hosting/entity_world.h"

// Supplies empty default operations for a scene, frees scenes, switches the current scene and
// exposes the three operations to Lua. The Lua functions read their arguments from the stack, take
// a SceneHold and then make the virtual call, so an override in a derived class runs under the
// hold. Scene::destroy works with that hold and only marks a scene whose hold count is above zero.
// switch_scene leaves the whole job to g_scene_switch when one is installed.
void Scene::activate(LuaStackRef, ServiceRegistry*, EntityWorld*, LuaStackRef, LuaStackRef) {}
void Scene::resume(ServiceRegistry*, bool) {}
void Scene::update(LuaStackRef, ServiceRegistry*, EntityWorld*, float, LuaStackRef) {}

void Scene::destroy(Scene* scene) {
    if (!scene) return;
    // With holds_ at 1, this sets the mark and returns. The SceneHold destructor then brings the
    // count to 0, clears the mark and calls destroy again, which now gets past this test.
    if (scene->holds_ > 0) {
        scene->destroy_pending_ = 1;
        return;
    }
    // The script value is detached while the object still exists. The destructor is virtual, so a
    // derived scene cleans up its own members before the block goes back to the heap.
    LuaBinding::detach(scene);
    scene->~Scene();
    engine_heap().free(scene);
}

SceneSwitchFn g_scene_switch = nullptr;
Scene* g_current_scene = nullptr;

void switch_scene(LuaStackRef context, ServiceRegistry* services, OwnedScene* target, EntityWorld* world,
                  LuaStackRef scene_table, LuaStackRef carry_table) {
    if (g_scene_switch) {
        g_scene_switch(context, services, target, world, scene_table, carry_table);
        return;
    }
    // The record is emptied whether or not it owned a scene, so the caller cannot hand the same
    // scene over twice. With owner 0 or a null scene the current scene stays as it is.
    Scene* next = target->owner ? target->scene : nullptr;
    target->scene = nullptr;
    target->owner = 0;
    if (!next) return;
    Scene* previous = g_current_scene;
    // Set before activate runs, so code reached from the activation already sees the new scene as
    // the current one.
    g_current_scene = next;
    LuaBinding::pin(next);
    const SceneHold hold(next);
    next->activate(context, services, world, scene_table, carry_table);
    // The previous scene may be the caller (a loading scene hands over from its own update), so it
    // is only forgotten here; whoever made it current destroys it.
    (void)previous;
}

LuaBoundClass g_scene_class;

namespace {

Scene* self(lua_State* L) { return lua_self<Scene>(L, g_scene_class); }
ServiceRegistry* services_arg(lua_State* L, int arg) {
    return static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}
// The world a scene's activation and update read and write the tables of.
EntityWorld* world_arg(lua_State* L, int arg) {
    return lua_world_arg(L, arg, JobValueUse::kWrite);
}

// scene:activate(context, services, world, scene_table, carry_table)
int scene_activate(lua_State* L) {
    Scene* scene = self(L);
    ServiceRegistry* services = services_arg(L, 3);
    EntityWorld* world = world_arg(L, 4);
    luaL_checktype(L, 5, LUA_TTABLE);
    luaL_checktype(L, 6, LUA_TTABLE);
    // Taken after the argument checks, so a bad argument raises its Lua error before the scene is
    // held.
    const SceneHold hold(scene);
    scene->activate(LuaStackRef{L, 2}, services, world, LuaStackRef{L, 5}, LuaStackRef{L, 6});
    return 0;
}
// scene:resume(services, flag)
int scene_resume(lua_State* L) {
    Scene* scene = self(L);
    ServiceRegistry* services = services_arg(L, 2);
    const SceneHold hold(scene);
    // Lua truth applies: a missing flag or nil gives false, while the number 0 gives true.
    scene->resume(services, lua_toboolean(L, 3) != 0);
    return 0;
}
// scene:update(context, services, world, dt, view)
int scene_update(lua_State* L) {
    Scene* scene = self(L);
    ServiceRegistry* services = services_arg(L, 3);
    EntityWorld* world = world_arg(L, 4);
    const double dt = luaL_checknumber(L, 5);
    const SceneHold hold(scene);
    scene->update(LuaStackRef{L, 2}, services, world, static_cast<float>(dt), LuaStackRef{L, 6});
    return 0;
}

constexpr LuaMethod kSceneMethods[] = {{"activate", scene_activate}, {"resume", scene_resume}, {"update", scene_update}};

void construct_scene(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) Scene(); }

const LuaClassSpec kSceneSpec{.name = "Scene",
                              .bound = &g_scene_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<Scene>,
                              .bound_part_offset = lua_bound_part_offset<Scene>(),
                              .construct = construct_scene,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = lua_instance_identity<Scene>,
                              .methods = kSceneMethods};
LUA_REGISTER_CLASS(kSceneSpec);

}  // namespace
