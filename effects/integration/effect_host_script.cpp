// Script classes of the effect host, its play slots and its loaded effects. Scripts own a host as
// a userdata and receive its slots by reference. The engine objects the host is made on and draws
// with are the engine's bound objects (the render device, the data file system, the resource
// registries, the frame's command list, the view's camera); the owner's object and the model
// source are objects of any bound class, kept with the host and handed back as they were given;
// the values of classes the engine does not bind (an extra state block, a viewport) cross as light
// userdata. A loaded effect reaches scripts as an EffectData value that holds a reference of its
// own, so it stays valid after the host drops the effect.
#include <cstring>
#include <new>

#include "effects/data/effect_data.h"
#include "effects/integration/effect_attachments.h"
#include "effects/integration/effect_script.h"
#include "effects/runtime/effect_host.h"
#include "platform/services/service_registry.h"
#include "render/render_context_script.h"
#include "render/resource_registry.h"
#include "render/scene_camera.h"
#include "script/binding/file_system.h"
#include "script/binding/kept_values.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_effect_host_class;
LuaBoundClass g_effect_slot_class;
LuaBoundClass g_effect_data_class;
extern LuaBoundClass g_resource_registry_class;
extern LuaBoundClass g_render_device_class;

namespace {

// A script-made host with the class of the model source it was given, so that the source pushes
// back as the object it was. The host comes first: the engine's readers of the class take it as
// an EffectHost.
struct ScriptEffectHost {
    EffectHost host;
    BoundObjectRef model_source{nullptr, nullptr};
};
static_assert(offsetof(ScriptEffectHost, host) == 0);

// Keys under which the host keeps the script values of its two objects (never member offsets).
constexpr int32_t kKeptServiceB = -2;
constexpr int32_t kKeptModelSource = -3;

EffectHost* host_self(lua_State* L) { return lua_self<EffectHost>(L, g_effect_host_class); }
ScriptEffectHost* script_host_self(lua_State* L) { return lua_self<ScriptEffectHost>(L, g_effect_host_class); }

// An object of any bound class at arg with its class (nil: none).
BoundObjectRef any_object_arg(lua_State* L, int arg) {
    BoundObjectRef ref{nullptr, nullptr};
    ref.object = LuaBinding::optional_any_native(L, arg, &ref.descriptor);
    return ref;
}
int push_object_ref(lua_State* L, const BoundObjectRef& ref) {
    if (!ref.object || !ref.descriptor) {
        lua_pushnil(L);
        return 1;
    }
    return ref.descriptor->push(L, ref.descriptor, ref.object);
}

EffectData* effect_arg(lua_State* L, int arg) {
    return static_cast<EffectData*>(LuaBinding::to_native(L, &g_effect_data_class.descriptor, arg, nullptr));
}
// A loaded effect as a script value holding a reference of its own (nil for none).
int push_effect(lua_State* L, EffectData* effect) {
    if (!effect) {
        lua_pushnil(L);
        return 1;
    }
    effect->add_ref();
    return LuaBinding::push_owned(L, &g_effect_data_class.descriptor, effect);
}
EffectSlot* slot_self(lua_State* L) { return lua_self<EffectSlot>(L, g_effect_slot_class); }

Float4ValueA float4_arg(lua_State* L, int arg) {
    Float4ValueA v{};
    g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, arg, &v);
    return v;
}

// A 4x4 matrix as a table of 16 numbers, row by row.
EffectMat44 matrix_arg(lua_State* L, int arg) {
    luaL_checktype(L, arg, LUA_TTABLE);
    EffectMat44 m{};
    for (int i = 0; i < 16; ++i) {
        lua_rawgeti(L, arg, i + 1);
        if (!lua_isnumber(L, -1)) luaL_argerror(L, arg, "16 numbers expected");
        m.m[i / 4][i % 4] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return m;
}

int push_slot(lua_State* L, EffectSlot* slot) {
    if (!slot) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_effect_slot_class.descriptor, slot);
}

// ---- EffectHost

void construct_host(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ScriptEffectHost(); }
void destruct_host(LuaClassDescriptor*, void* object) { static_cast<ScriptEffectHost*>(object)->~ScriptEffectHost(); }
int32_t host_size() { return static_cast<int32_t>(sizeof(ScriptEffectHost)); }

// create(services, device, file system, owner's object, model registry, resource registry, model
// source, three integers): the owner's object and the model source are objects of any bound class
// (or nil); the host keeps them and does not read them.
int host_create(lua_State* L) {
    ScriptEffectHost* h = script_host_self(L);
    auto* services = lua_optional_native<ServiceRegistry>(L, g_service_registry_class, 2);
    auto* device = lua_optional_native<RenderDevice>(L, g_render_device_class, 3);
    auto* files = lua_optional_native<FileSystem>(L, g_file_layer_class, 4);
    const BoundObjectRef service_b = any_object_arg(L, 5);
    auto* model_registry = lua_optional_native<ResourceRegistry>(L, g_resource_registry_class, 6);
    auto* resources = lua_optional_native<ResourceRegistry>(L, g_resource_registry_class, 7);
    const BoundObjectRef model_source = any_object_arg(L, 8);
    for (int i = 9; i <= 11; ++i) luaL_optinteger(L, i, 0);
    // A second create keeps the first one's objects, and the values they came from.
    if (h->host.enabled()) return 0;
    LuaBinding::keep_with_owner(L, 1, kKeptServiceB, 5);
    LuaBinding::keep_with_owner(L, 1, kKeptModelSource, 8);
    h->model_source = model_source;
    h->host.create(services, device, files, service_b.object, model_registry, resources, model_source.object);
    return 0;
}
int host_shutdown(lua_State* L) {
    EffectHost* host = host_self(L);
    // A definition's script (or a finaliser inside its load) cannot take the system from under it.
    if (host->attachments() && host->attachments()->loading())
        return luaL_error(L, "EffectHost:shutdown: its attachment system is loading a definition");
    // The attachment system goes with the shutdown: its script value reads as destroyed.
    LuaBinding::detach_handed_out(L, host->attachments());
    host->shutdown();
    return 0;
}
int host_request_effect(lua_State* L) {
    if (!host_self(L)->request_effect(LuaBinding::check_name_arg(L, 2)))
        return luaL_error(L, "EffectHost:request_effect: the effect cache holds at most %d names; release one first",
                          static_cast<int>(EffectHost::kCacheNames));
    return 0;
}
int host_release_effect(lua_State* L) {
    host_self(L)->release_effect(LuaBinding::check_name_arg(L, 2));
    return 0;
}
int host_acquire_slot(lua_State* L) {
    EffectHost* h = host_self(L);
    return push_slot(L, h->acquire_slot(LuaBinding::check_name_arg(L, 2)));
}
int host_loading(lua_State* L) {
    lua_pushboolean(L, host_self(L)->loading());
    return 1;
}
int host_loaded(lua_State* L) {
    lua_pushboolean(L, host_self(L)->loaded_all());
    return 1;
}
int host_failed(lua_State* L) {
    EffectHost* h = host_self(L);
    lua_pushboolean(L, h->failed(LuaBinding::check_name_arg(L, 2)));
    return 1;
}
int host_release_slot(lua_State* L) {
    EffectHost* h = host_self(L);
    h->release_slot(static_cast<EffectSlot*>(LuaBinding::to_native(L, &g_effect_slot_class.descriptor, 2, nullptr)));
    return 0;
}
// effect(name): the loaded effect of a requested name; nil while it loads, after a failed load or
// for a name never requested.
int host_effect(lua_State* L) {
    const EffectCacheEntry* e = host_self(L)->find_entry(LuaBinding::check_name_arg(L, 2));
    return push_effect(L, e ? e->effect : nullptr);
}
int host_play_effect(lua_State* L) {
    EffectHost* h = host_self(L);
    EffectData* effect = effect_arg(L, 2);
    const Float4ValueA p = float4_arg(L, 3);
    const float at[4] = {p.x, p.y, p.z, p.w};
    lua_pushinteger(L, h->play_slot(effect, at));
    return 1;
}
int host_remove(lua_State* L) {
    host_self(L)->remove_handle(lua_check_int32(L, 2));
    return 0;
}
int host_set_camera(lua_State* L) {
    EffectHost* h = host_self(L);
    h->set_camera(matrix_arg(L, 2), matrix_arg(L, 3));
    return 0;
}
// The finest layer of a culling world has up to (2^(layers - 1) + 1)^3 cells, all allocated when
// the world is built: a script asks for at most six layers (some 36,000 cells).
constexpr int32_t kMaxCullingLayers = 6;

float positive_extent(lua_State* L, int arg) {
    const lua_Number v = luaL_checknumber(L, arg);
    if (!(v > 0.0 && v <= 3.0e38)) luaL_argerror(L, arg, "a positive finite extent expected");
    return static_cast<float>(v);
}
// create_culling(extent x, y, z, layers): the world the manager builds at its next flip.
int host_create_culling(lua_State* L) {
    EffectHost* h = host_self(L);
    const float x = positive_extent(L, 2), y = positive_extent(L, 3), z = positive_extent(L, 4);
    h->create_culling(x, y, z, lua_check_int32(L, 5, 1, kMaxCullingLayers));
    return 0;
}
// calc_culling(camera, OpenGL depth) -> the number of plays the camera may see, or nil when there
// is no culling world (yet): culls the plays against the camera until the next flip.
int host_calc_culling(lua_State* L) {
    EffectHost* h = host_self(L);
    auto* camera = static_cast<SceneCamera*>(LuaBinding::to_native(L, &g_scene_camera_class.descriptor, 2, nullptr));
    const int32_t visible = h->calc_culling(camera, lua_toboolean(L, 3) != 0);
    if (visible < 0) lua_pushnil(L);
    else lua_pushinteger(L, visible);
    return 1;
}
int host_remove_all_now(lua_State* L) {
    host_self(L)->remove_all_now();
    return 0;
}
int host_remove_all(lua_State* L) {
    host_self(L)->remove_all();
    return 0;
}
int host_update(lua_State* L) {
    host_self(L)->update(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int host_update_handle(lua_State* L) {
    host_self(L)->update_handle(lua_check_int32(L, 2), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int host_load_pending(lua_State* L) {
    lua_pushboolean(L, host_self(L)->load_pending_effects());
    return 1;
}
// draw(command list, camera, colour target, depth target, extra block, viewport)
int host_draw(lua_State* L) {
    EffectHost* h = host_self(L);
    auto* list = lua_optional_native<CommandList>(L, g_command_list_class, 2);
    auto* camera = lua_optional_native<SceneCamera>(L, g_scene_camera_class, 3);
    const auto colour = static_cast<TextureHandle>(luaL_checkinteger(L, 4));
    const auto depth = static_cast<TextureHandle>(luaL_checkinteger(L, 5));
    const auto* state = static_cast<const RenderStateBlock*>(effect_absent_arg(L, 6, "render state block"));
    h->draw(list, camera, colour, depth, state, static_cast<const PassViewport*>(effect_absent_arg(L, 7, "viewport")));
    return 0;
}
// draw_ordered(command list, camera, colour target, depth target, order, extra block, viewport)
int host_draw_ordered(lua_State* L) {
    EffectHost* h = host_self(L);
    auto* list = lua_optional_native<CommandList>(L, g_command_list_class, 2);
    auto* camera = lua_optional_native<SceneCamera>(L, g_scene_camera_class, 3);
    const auto colour = static_cast<TextureHandle>(luaL_checkinteger(L, 4));
    const auto depth = static_cast<TextureHandle>(luaL_checkinteger(L, 5));
    const auto order = lua_check_int32(L, 6);
    const auto* state = static_cast<const RenderStateBlock*>(effect_absent_arg(L, 7, "render state block"));
    h->draw_ordered(list, camera, colour, depth, order, state,
                    static_cast<const PassViewport*>(effect_absent_arg(L, 8, "viewport")));
    return 0;
}
int host_is_paused(lua_State* L) {
    EffectHost* h = host_self(L);
    lua_pushboolean(L, h->is_paused(lua_check_int32(L, 2)));
    return 1;
}
int host_set_paused(lua_State* L) {
    EffectHost* h = host_self(L);
    h->set_paused(lua_check_int32(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}
// model_source: the object the model loader keeps, as it was given (nil before create).
int host_get_model_source(lua_State* L) {
    ScriptEffectHost* h = script_host_self(L);
    if (!h->host.model_source()) {
        lua_pushnil(L);
        return 1;
    }
    // The value it was given, itself: never a copy, nor a push that moves the object's contents.
    if (LuaBinding::push_kept_reference(L, kKeptModelSource, h->model_source.descriptor, h->model_source.object)) return 1;
    return push_object_ref(L, h->model_source);
}
// Replaces it while the host runs; before create (or after shutdown) there is no loader to take it.
int host_set_model_source(lua_State* L) {
    ScriptEffectHost* h = script_host_self(L);
    const BoundObjectRef source = any_object_arg(L, 2);
    if (!h->host.enabled()) return 0;
    LuaBinding::keep_with_owner(L, 1, kKeptModelSource, 2);
    h->model_source = source;
    h->host.set_model_source(source.object);
    return 0;
}

const LuaMethod kHostMethods[] = {
    {"create", host_create},
    {"shutdown", host_shutdown},
    {"request_effect", host_request_effect},
    {"release_effect", host_release_effect},
    {"acquire_slot", host_acquire_slot},
    {"loading", host_loading},
    {"loaded", host_loaded},
    {"failed", host_failed},
    {"release_slot", host_release_slot},
    {"effect", host_effect},
    {"play_effect", host_play_effect},
    {"remove", host_remove},
    {"set_camera", host_set_camera},
    {"create_culling", host_create_culling},
    {"calc_culling", host_calc_culling},
    {"remove_all_now", host_remove_all_now},
    {"remove_all", host_remove_all},
    {"update", host_update},
    {"update_handle", host_update_handle},
    {"load_pending", host_load_pending},
    {"draw", host_draw},
    {"draw_ordered", host_draw_ordered},
    {"is_paused", host_is_paused},
    {"set_paused", host_set_paused},
    {"load_skeleton", effect_host_load_skeleton},
    {"load_model", effect_host_load_model},
    {"unload_model", effect_host_unload_model},
    {"trigger", effect_host_trigger},
    {"remove_set", effect_host_remove_set},
    {"clear_attachments", effect_host_clear_attachments},
    {"attachments", effect_host_attachments},
};
const LuaProperty kHostProperties[] = {{"model_source", host_get_model_source, host_set_model_source}};

// ---- EffectSlot

int slot_play(lua_State* L) {
    slot_self(L)->play();
    return 0;
}
int slot_play_from(lua_State* L) {
    EffectSlot* s = slot_self(L);
    s->play_from(lua_check_int32(L, 2));
    return 0;
}
int slot_stop(lua_State* L) {
    slot_self(L)->stop();
    return 0;
}
int slot_set_position(lua_State* L) {
    EffectSlot* s = slot_self(L);
    const Float4ValueA p = float4_arg(L, 2);
    const float at[4] = {p.x, p.y, p.z, p.w};
    s->set_position(at);
    return 0;
}
int slot_position(lua_State* L) {
    EffectSlot* s = slot_self(L);
    const Float4ValueA p{s->position[0], s->position[1], s->position[2], s->position[3]};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &p);
}
int slot_release(lua_State* L) {
    EffectSlot* s = slot_self(L);
    if (s->host) s->host->release_slot(s);
    return 0;
}
int slot_playing(lua_State* L) {
    lua_pushboolean(L, slot_self(L)->playing());
    return 1;
}
int slot_set_time(lua_State* L) {
    EffectSlot* s = slot_self(L);
    s->set_time(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int slot_time(lua_State* L) {
    lua_pushnumber(L, slot_self(L)->time());
    return 1;
}

const LuaMethod kSlotMethods[] = {
    {"play", slot_play},         {"play_from", slot_play_from}, {"stop", slot_stop},
    {"set_position", slot_set_position}, {"position", slot_position}, {"release", slot_release},
    {"playing", slot_playing},   {"set_time", slot_set_time},
};
const LuaProperty kSlotProperties[] = {{"time", slot_time, nullptr}};
void slot_members(LuaClassBuilder& b) { b.field_readonly("handle", &EffectSlot::handle); }

// ---- EffectData

int effect_name(lua_State* L) {
    lua_pushstring(L, effect_arg(L, 1)->get_name());
    return 1;
}
int effect_version(lua_State* L) {
    lua_pushinteger(L, effect_arg(L, 1)->get_version());
    return 1;
}
// Collecting the value gives its reference back.
void release_effect_reference(LuaClassDescriptor*, void* object) { static_cast<EffectData*>(object)->release(); }
const LuaProperty kEffectProperties[] = {{"name", effect_name, nullptr}, {"version", effect_version, nullptr}};

LuaBoundClass* const kSlotPrerequisites[] = {&g_float4_value_class};
LuaBoundClass* const kHostPrerequisites[] = {&g_effect_slot_class,       &g_effect_data_class,  &g_float4_value_class, &g_service_registry_class,
                                             &g_resource_registry_class, &g_render_device_class, &g_file_layer_class,
                                             &g_command_list_class,      &g_scene_camera_class};

const LuaClassSpec kEffectSlotSpec{.name = "EffectSlot",
                                   .bound = &g_effect_slot_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 16,
                                   .methods = kSlotMethods,
                                   .properties = kSlotProperties,
                                   .members = slot_members,
                                   .prerequisites = kSlotPrerequisites};
const LuaClassSpec kEffectDataSpec{.name = "EffectData",
                                   .bound = &g_effect_data_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .destruct = release_effect_reference,
                                   .properties = kEffectProperties};
const LuaClassSpec kEffectHostSpec{.name = "EffectHost",
                                   .bound = &g_effect_host_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 16,
                                   .size_of = host_size,
                                   .construct = construct_host,
                                   .destruct = destruct_host,
                                   .methods = kHostMethods,
                                   .properties = kHostProperties,
                                   .prerequisites = kHostPrerequisites};

LUA_REGISTER_CLASS(kEffectSlotSpec);
LUA_REGISTER_CLASS(kEffectDataSpec);
LUA_REGISTER_CLASS(kEffectHostSpec);

}  // namespace

void* effect_absent_arg(lua_State* L, int arg, const char* what) {
    if (!lua_isnoneornil(L, arg))
        luaL_argerror(L, arg, lua_pushfstring(L, "nil expected for the %s, got %s", what, luaL_typename(L, arg)));
    return nullptr;
}
