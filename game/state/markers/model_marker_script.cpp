// Script classes of the markers: the parameters (a value), the marker object, the marker handle
// with its derived handle class, and the module's one-value enumeration. Models and render
// contexts come from the engine as values of their classes.
#include <cstring>
#include <new>

#include "anim/skeleton_model_object.h"
#include "game/state/markers/model_marker.h"
#include "render/render_context_script.h"
#include "render/scene_context.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_marker_params_class;
LuaBoundClass g_marker_object_class;
LuaBoundClass g_marker_handle_class;
LuaBoundClass g_marker_handle_b_class;
LuaBoundClass g_marker_mode_enum;
extern LuaBoundClass g_scene_render_object_class;  // render/model_material_set.cpp

namespace {

MarkerParams* params_self(lua_State* L) { return lua_self<MarkerParams>(L, g_marker_params_class); }

int params_in_first_window(lua_State* L) {
    lua_pushboolean(L, params_self(L)->in_first_window(lua_check_int64(L, 2)));
    return 1;
}
int params_blink_on(lua_State* L) {
    lua_pushboolean(L, params_self(L)->blink_on(lua_check_int64(L, 2)));
    return 1;
}
int params_in_second_window(lua_State* L) {
    lua_pushboolean(L, params_self(L)->in_second_window(lua_check_int64(L, 2)));
    return 1;
}
int params_flag(lua_State* L) {
    lua_pushboolean(L, params_self(L)->flag != 0);
    return 1;
}

void params_members(LuaClassBuilder& b) {
    b.add_vec2_field("position", offsetof(MarkerParams, position))
        .add_vec2_field("heading", offsetof(MarkerParams, heading))
        .add_vec2_field("direction", offsetof(MarkerParams, a_source))
        .field("height", &MarkerParams::height)
        .field("scale", &MarkerParams::scale)
        .field("pulse", &MarkerParams::d_source)
        .field("value_a", &MarkerParams::value_a)
        .field("value_b", &MarkerParams::value_b)
        .add_bool_field("visible", offsetof(MarkerParams, visible))
        .add_value_field_b("colour", offsetof(MarkerParams, b_source))
        .add_value_field_b("tint", offsetof(MarkerParams, c_source))
        .add_value8_field("first_start", offsetof(MarkerParams, first_start))
        .field("first_length", &MarkerParams::first_length)
        .field("blink_period", &MarkerParams::blink_period)
        .add_value8_field("second_start", offsetof(MarkerParams, second_start))
        .field("second_length", &MarkerParams::second_length);
}
void construct_params(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<MarkerParams*>(object)->init();
}
void init_params(uintptr_t, void* object) { static_cast<MarkerParams*>(object)->init(); }

// ---- marker object ------------------------------------------------------------------------------
MarkerObject* marker_self(lua_State* L) { return lua_self<MarkerObject>(L, g_marker_object_class); }
void construct_marker(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<MarkerObject*>(object)->init();
}
void destruct_marker(LuaClassDescriptor*, void* object) { static_cast<MarkerObject*>(object)->params.material_count = 0; }


// params(marker) -> a copy of the parameters.
int marker_params(lua_State* L) {
    return g_marker_params_class.descriptor.push(L, &g_marker_params_class.descriptor, &marker_self(L)->params);
}
// set_params(marker, params): the script fields of the given parameters (the applied blocks stay).
int marker_set_params(lua_State* L) {
    MarkerObject* m = marker_self(L);
    const auto* p = static_cast<const MarkerParams*>(LuaBinding::to_native(L, &g_marker_params_class.descriptor, 2, nullptr));
    const size_t from = offsetof(MarkerParams, position), to = offsetof(MarkerParams, material_count);
    std::memcpy(reinterpret_cast<char*>(&m->params) + from, reinterpret_cast<const char*>(p) + from, to - from);
    m->params.visible = p->visible;
    const size_t tail = offsetof(MarkerParams, first_start);
    std::memcpy(reinterpret_cast<char*>(&m->params) + tail, reinterpret_cast<const char*>(p) + tail, sizeof(MarkerParams) - tail);
    return 0;
}
// Keeps the value at `arg` with the marker (self) under `bound`, the field that now points to it,
// and drops what was kept under `other`, the field the bind cleared.
void keep_bound(lua_State* L, int arg, const void* bound, const void* other) {
    LuaBinding::keep_argument(L, arg, bound);
    lua_pushnil(L);
    LuaBinding::keep_argument(L, lua_gettop(L), other);
    lua_pop(L, 1);
}
// bind(marker, model): a skeleton model object or a render object of the scene (the engine's loaded
// models); anything else raises a type error naming both. The marker keeps the value it was given:
// a render object its scene releases reads as destroyed, and the handle's calls refuse it then.
int marker_bind(lua_State* L) {
    MarkerObject* m = marker_self(L);
    const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 2);
    if (d && d->is_a(&g_scene_render_object_class.descriptor)) {
        auto* object = static_cast<SceneRenderObject*>(LuaBinding::to_native(L, &g_scene_render_object_class.descriptor, 2, nullptr));
        lua_pushinteger(L, m->bind_object(object));
        keep_bound(L, 2, &m->scene_object, &m->model);
        return 1;
    }
    if (!d || !d->is_a(&g_skeleton_model_class.descriptor))
        luaL_argerror(L, 2, lua_pushfstring(L, "SkeletonModel or SceneRenderObject expected, got %s",
                                            d && d->registered_name ? d->registered_name : luaL_typename(L, 2)));
    auto* model = static_cast<SkeletonModelObject*>(LuaBinding::to_native(L, &g_skeleton_model_class.descriptor, 2, nullptr));
    lua_pushinteger(L, m->bind_model(model));
    keep_bound(L, 2, &m->model, &m->scene_object);
    return 1;
}

// ---- handles ------------------------------------------------------------------------------------
// The handle's marker, whose model or render object is still there: the handle keeps the marker it
// was given, the marker the value it was bound to, and a bound object since released (its scene
// released it, or was collected) is a script error rather than a call into freed memory.
MarkerObject* handle_marker(lua_State* L) {
    auto* h = static_cast<MarkerHandle*>(LuaBinding::to_native(L, &g_marker_handle_class.descriptor, 1, nullptr));
    MarkerObject* m = h->marker;
    if (!m) luaL_argerror(L, 1, "the handle holds no marker");
    if (!m->model && !m->scene_object) return m;
    LuaBinding::push_kept_value(L, 1, static_cast<int32_t>(offsetof(MarkerHandle, marker)));
    const int marker = lua_gettop(L);
    const bool bound = m->scene_object
        ? LuaBinding::kept_value_reaches(L, marker, static_cast<int32_t>(offsetof(MarkerObject, scene_object)),
                                         &g_scene_render_object_class.descriptor, m->scene_object)
        : LuaBinding::kept_value_reaches(L, marker, static_cast<int32_t>(offsetof(MarkerObject, model)),
                                         &g_skeleton_model_class.descriptor, m->model);
    lua_pop(L, 1);
    if (!bound)
        luaL_error(L, "MarkerHandle: the marker's %s has been destroyed", m->scene_object ? "SceneRenderObject" : "SkeletonModel");
    return m;
}
// update(handle, object, object, table, object, number, tick, visible, index): the visible flag
// is what the update uses.
int handle_update(lua_State* L) {
    MarkerObject* m = handle_marker(L);
    m->update(lua_toboolean(L, 8) != 0);
    return 0;
}
// apply(handle, render context, object) -> whether constants were written.
int handle_apply(lua_State* L) {
    MarkerObject* m = handle_marker(L);
    auto* context = static_cast<RenderContext*>(LuaBinding::to_native(L, &g_render_context_class.descriptor, 2, nullptr));
    lua_pushboolean(L, m->apply(context));
    return 1;
}
int set_marker_member(lua_State* L, int arg, void* field) {
    *static_cast<MarkerObject**>(field) = lua_isnoneornil(L, arg)
                                              ? nullptr
                                              : static_cast<MarkerObject*>(LuaBinding::to_native(
                                                    L, &g_marker_object_class.descriptor, arg, nullptr));
    return 0;
}
int push_marker_member(lua_State* L, const void* field) {
    // The marker assigned, itself: a reference made here would not keep it once it is replaced.
    if (LuaBinding::push_kept_member(L, field, &g_marker_object_class.descriptor, *static_cast<MarkerObject* const*>(field)))
        return 1;
    return LuaBinding::push_object(L, &g_marker_object_class.descriptor, *static_cast<MarkerObject* const*>(field));
}
void handle_members(LuaClassBuilder& b) { b.add_member("marker", 0, set_marker_member, push_marker_member); }

const LuaMethod kParamsMethods[] = {{"in_first_window", params_in_first_window},
                                    {"blink_on", params_blink_on},
                                    {"in_second_window", params_in_second_window},
                                    {"flag", params_flag}};
LuaBoundClass* const kParamsFirst[] = {&g_float2_value_class, &g_float4_value_class, &g_int64_value_class};
const LuaClassSpec kParamsSpec = lua_value_class<MarkerParams>(
    {.name = "MarkerParams",
     .bound = &g_marker_params_class,
     .alignment = 16,
     .construct = construct_params,
     .init_default = init_params,
     .value_size = sizeof(MarkerParams),
     .methods = kParamsMethods,
     .members = params_members,
     .prerequisites = kParamsFirst,
     .size_method = true});

const LuaMethod kMarkerMethods[] = {{"params", marker_params}, {"set_params", marker_set_params}, {"bind", marker_bind}};
LuaBoundClass* const kMarkerFirst[] = {&g_marker_params_class, &g_skeleton_model_class, &g_scene_render_object_class};
const LuaClassSpec kMarkerSpec{.name = "MarkerObject",
                               .bound = &g_marker_object_class,
                               .alignment = 16,
                               .size_of = lua_size_of<MarkerObject>,
                               .construct = construct_marker,
                               .destruct = destruct_marker,
                               .methods = kMarkerMethods,
                               .prerequisites = kMarkerFirst,
                               .size_method = true};

void construct_handle(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) MarkerHandle(); }
const LuaMethod kHandleMethods[] = {{"update", handle_update}, {"apply", handle_apply}};
LuaBoundClass* const kHandleFirst[] = {&g_marker_object_class, &g_render_context_class};
const LuaClassSpec kHandleSpec = lua_value_class<MarkerHandle>(
    {.name = "MarkerHandle",
     .bound = &g_marker_handle_class,
     .alignment = 8,
     .construct = construct_handle,
     .methods = kHandleMethods,
     .members = handle_members,
     .prerequisites = kHandleFirst});
const LuaClassSpec kHandleBSpec = lua_value_class<MarkerHandle>(
    {.name = "MarkerHandleB",
     .bound = &g_marker_handle_b_class,
     .base = &g_marker_handle_class,
     .alignment = 8,
     .construct = construct_handle});

const LuaEnumValue kMarkerModes[] = {{"Ground", 0}};
const LuaClassSpec kModeSpec{.name = "MarkerMode", .bound = &g_marker_mode_enum, .storage = kLuaStorageEnum,
                             .alignment = 4, .to_native = value4_to_native, .enum_values = kMarkerModes,
                             .enum_default = &kMarkerModes[0]};

LUA_REGISTER_CLASS(kParamsSpec);
LUA_REGISTER_CLASS(kMarkerSpec);
LUA_REGISTER_CLASS(kHandleSpec);
LUA_REGISTER_CLASS(kHandleBSpec);
LUA_REGISTER_CLASS(kModeSpec);

}  // namespace
