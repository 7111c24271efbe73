// Script classes of the setup scene and of the engine objects it is given: the scene context,
// render objects, the cell grid and the listener are engine objects that scripts receive and pass
// on (they cannot be made by scripts); the layer graphics come in a GraphicSet25.
#include "game/records/graphs/setup_graph_script.h"
#include "game/records/graphs/setup_scene.h"
#include "platform/services/service_registry.h"
#include "render/render_model.h"
#include "script/binding/kept_values.h"
#include "script/binding/stack_ref.h"
#include "script/modules/object_transform.h"
#include "vector/graphics/graphics_script.h"

constinit SetupScenePartsMaker g_setup_scene_parts_maker = nullptr;

LuaBoundClass g_setup_scene_class;
extern LuaBoundClass g_scene_render_object_class;  // render/model_material_set.cpp, with its registration
LuaBoundClass g_scene_cell_grid_class;
LuaBoundClass g_scene_listener_class;

namespace {

template <typename T>
T* arg_of(lua_State* L, int arg, LuaBoundClass& c) {
    return static_cast<T*>(LuaBinding::to_native(L, &c.descriptor, arg, nullptr));
}
template <typename T>
T* optional_arg(lua_State* L, int arg, LuaBoundClass& c) {
    return lua_isnoneornil(L, arg) ? nullptr : arg_of<T>(L, arg, c);
}
SetupScene* scene_self(lua_State* L) { return arg_of<SetupScene>(L, 1, g_setup_scene_class); }
// A render object is handed out once: the scene context that releases it detaches the value.
int push_object(lua_State* L, SceneRenderObject* o) { return LuaBinding::push_handed_out(L, g_scene_render_object_class, o); }
// The render model (nil for none).
RenderModel* model_arg(lua_State* L, int arg) { return lua_optional_native<RenderModel>(L, g_render_model_class, arg); }

// SetupScene(context, second context or nil, GraphicSet25 or nil, cell grid, five part values).
// The second context is the interactive part's loading context: its model loader brings the
// part's instance file and its resource registry the style textures; without one the scene
// context serves both.
// The scene points at the graphic set, the cell grid and, once loaded, the graph and the render
// model it was given: it keeps those script values alive for as long as it lives.
constexpr int32_t kKeptGraphics = -10;
constexpr int32_t kKeptGrid = -11;
constexpr int32_t kKeptGraph = -12;
constexpr int32_t kKeptModel = -13;

void construct_scene(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const int self = lua_gettop(L);  // the new instance
    auto* context = arg_of<SceneContext>(L, first, g_scene_context_class);
    auto* second = optional_arg<SceneContext>(L, first + 1, g_scene_context_class);
    auto* graphics = optional_arg<GraphicSet25>(L, first + 2, g_graphic_set25_class);
    auto* grid = arg_of<SceneCellGrid>(L, first + 3, g_scene_cell_grid_class);
    if (!g_setup_scene_parts_maker) luaL_error(L, "SetupScene: this program has no interactive objects");
    // The interactive part is built before the scene: a script error in its tables leaves no scene.
    SetupSceneParts* parts = g_setup_scene_parts_maker(L, first + 4, context, second, second ? second : context);
    new (object) SetupScene(context, graphics, grid, parts);
    LuaBinding::keep_with_owner(L, self, kKeptGraphics, first + 2);
    LuaBinding::keep_with_owner(L, self, kKeptGrid, first + 3);
}
void destruct_scene(LuaClassDescriptor*, void* object) { static_cast<SetupScene*>(object)->~SetupScene(); }

int scene_load(lua_State* L) {
    SetupScene* s = scene_self(L);
    if (!s->interactive_part()) return luaL_error(L, "SetupScene: the scene has been released; make a new one to load");
    auto* context = arg_of<SceneContext>(L, 2, g_scene_context_class);
    auto* registry = optional_arg<ServiceRegistry>(L, 3, g_service_registry_class);
    RenderModel* model = model_arg(L, 4);
    s->load(context, registry, model, check_setup_graph(L, 5));
    LuaBinding::keep_with_owner(L, 1, kKeptModel, 4);
    LuaBinding::keep_with_owner(L, 1, kKeptGraph, 5);
    return 0;
}
int scene_update(lua_State* L) {
    SetupScene* s = scene_self(L);
    auto* context = optional_arg<SceneContext>(L, 2, g_scene_context_class);
    s->update(context, optional_arg<SceneListener>(L, 3, g_scene_listener_class));
    return 0;
}
int scene_release(lua_State* L) {
    scene_self(L)->release();
    return 0;
}
int scene_main_object(lua_State* L) { return push_object(L, scene_self(L)->main_object()); }
int scene_object_a(lua_State* L) { return push_object(L, scene_self(L)->object_a()); }
int scene_object_b(lua_State* L) { return push_object(L, scene_self(L)->object_b()); }
int scene_first_part(lua_State* L) { return push_object(L, scene_self(L)->part_object(0)); }
int scene_eleventh_part(lua_State* L) { return push_object(L, scene_self(L)->part_object(10)); }
// {part_1 = D of the first record with one, part_2 = ...}.
int scene_part_objects(lua_State* L) {
    SetupScene* s = scene_self(L);
    lua_createtable(L, 0, 10);
    if (!s->group_entries()) return 1;
    int n = 0;
    const SetupGroupEntry& e = s->group_entry();
    for (int32_t p = 0; p < e.part_count; ++p) {
        if (!e.parts[p].object_d) continue;
        lua_pushfstring(L, "part_%d", ++n);
        push_object(L, e.parts[p].object_d);
        lua_rawset(L, -3);
    }
    return 1;
}

// The render objects of the placed items, at their items' positions (an item whose object was not
// made leaves its position empty).
int scene_item_objects(lua_State* L) {
    SetupScene* s = scene_self(L);
    lua_createtable(L, s->item_object_count(), 0);
    for (int32_t i = 0; i < s->item_object_count(); ++i) {
        if (!s->item_object(i).object) continue;
        push_object(L, s->item_object(i).object);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

const LuaMethod kSceneMethods[] = {{"load", scene_load},
                                   {"update", scene_update},
                                   {"release", scene_release},
                                   {"main_object", scene_main_object},
                                   {"object_a", scene_object_a},
                                   {"object_b", scene_object_b},
                                   {"first_part_object", scene_first_part},
                                   {"eleventh_part_object", scene_eleventh_part},
                                   {"part_objects", scene_part_objects},
                                   {"item_objects", scene_item_objects}};

int set_script_object(lua_State* L, int arg, void* field) {
    *static_cast<SceneRenderObject**>(field) = optional_arg<SceneRenderObject>(L, arg, g_scene_render_object_class);
    return 0;
}
// The object assigned, itself: one released since (its scene detached the value) reads as destroyed
// instead of being handed out afresh at its freed address.
int push_script_object(lua_State* L, const void* field) {
    auto* object = *static_cast<SceneRenderObject* const*>(field);
    if (LuaBinding::push_kept_member(L, field, &g_scene_render_object_class.descriptor, object)) return 1;
    return push_object(L, object);
}
void scene_members(LuaClassBuilder& b) {
    b.field("activated", &SetupScene::activated)
        .add_member("focusmodel", &SetupScene::script_object, set_script_object, push_script_object);
}

const LuaClassSpec kGridSpec{.name = "SceneCellGrid", .bound = &g_scene_cell_grid_class};
const LuaClassSpec kListenerSpec{.name = "SceneListener", .bound = &g_scene_listener_class};
LuaBoundClass* const kScenePrerequisites[] = {&g_scene_context_class,   &g_scene_render_object_class,
                                              &g_scene_cell_grid_class, &g_graphic_set25_class,
                                              &g_scene_listener_class,  &g_setup_graph_class,
                                              &g_service_registry_class};
const LuaClassSpec kSceneSpec{.name = "SetupScene",
                              .bound = &g_setup_scene_class,
                              .base = &g_resource_status_class,
                              .alignment = 16,
                              .size_of = lua_size_of<SetupScene>,
                              .construct = construct_scene,
                              .ctor_arg_count = 10,
                              .destruct = destruct_scene,
                              .methods = kSceneMethods,
                              .members = scene_members,
                              .prerequisites = kScenePrerequisites};

LUA_REGISTER_CLASS(kGridSpec);
LUA_REGISTER_CLASS(kListenerSpec);
LUA_REGISTER_CLASS(kSceneSpec);

}  // namespace
