// Script classes of the joint-quad system: the JointQuadMode enumeration, the system itself
// (created by scripts, owned by its script value) and the binder through which other engine code
// hands a system its re-texturing and script flags.
#include <cstddef>

#include <vector>

#include "anim/jointquad/joint_quad_script.h"
#include "render/model_material_set.h"
#include "render/scene_context.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_render_device_class;
extern LuaBoundClass g_resource_registry_class;
extern LuaBoundClass g_render_model_class;
extern LuaBoundClass g_texture_resource_class;
extern LuaBoundClass g_scene_render_object_class;

LuaBoundClass g_joint_quad_mode_enum;
LuaBoundClass g_joint_quad_system_class;
LuaBoundClass g_joint_quad_binder_class;

void JointQuadBinder::attach(JointQuadSystem* s) {
    system = s;
    if (s) s->auto_retexture = kind == 3 ? 1 : 0;
}

void JointQuadBinder::set_flag(bool on) const {
    if (system) system->script_flag = on ? 1 : 0;
}

namespace {

// The system of a method's self, with the parts a script attached from a render object its scene
// has released since detached first: the object's materials went with it, and no call of the
// system reaches them after that (the system keeps the object's value, which reads as destroyed).
JointQuadSystem* self(lua_State* L) {
    JointQuadSystem* s = lua_self<JointQuadSystem>(L, g_joint_quad_system_class);
    for (size_t i = s->attached_sources().size(); i-- > 0;) {
        const void* object = s->attached_sources()[i].object;
        if (LuaBinding::kept_value_reaches(L, 1, object, &g_scene_render_object_class.descriptor, object)) continue;
        s->detach_attached_source(object);
        LuaBinding::keep_with_owner(L, 1, object, 0);
    }
    return s;
}
JointQuadBinder* binder(lua_State* L) { return lua_self<JointQuadBinder>(L, g_joint_quad_binder_class); }

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) JointQuadSystem(); }
void destruct(LuaClassDescriptor*, void* object) { static_cast<JointQuadSystem*>(object)->~JointQuadSystem(); }

// Checks a table {list name = {texture, ...}} at `table`: string keys, table values whose values
// are texture resources. Raises the script error before anything is made.
void check_texture_lists(lua_State* L, int table) {
    luaL_checktype(L, table, LUA_TTABLE);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        if (lua_type(L, -2) != LUA_TSTRING) luaL_error(L, "texture lists: list names must be strings");
        if (!lua_istable(L, -1)) luaL_error(L, "texture lists: list '%s' must be a table", lua_tostring(L, -2));
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            (void)LuaBinding::to_native(L, &g_texture_resource_class.descriptor, -1, nullptr);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

// Reads a checked table of lists into the system: the values of each inner table in traversal
// order (its keys are not used).
void read_texture_lists(lua_State* L, JointQuadSystem* s, int table) {
    check_texture_lists(L, table);
    std::vector<MaterialTexture*> textures;
    lua_pushnil(L);
    while (lua_next(L, table)) {
        textures.clear();
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            auto* r = static_cast<TextureResource*>(LuaBinding::to_native(L, &g_texture_resource_class.descriptor, -1, nullptr));
            textures.push_back(ResourceMaterialTexture::wrap(r));
            lua_pop(L, 1);
        }
        s->load_texture_list(lua_tostring(L, -2), textures.data(), static_cast<int32_t>(textures.size()));
        for (MaterialTexture* t : textures)
            if (t) t->release();  // the lists hold their own references
        lua_pop(L, 1);
    }
}

// init(resources, device [, texture lists]): group textures are entered by name in the resource
// registry (none when nil); the device argument, or the engine's render device when it is nil.
// The lists are read when a fourth argument is given and not nil.
int init(lua_State* L) {
    JointQuadSystem* s = self(L);
    auto* registry = lua_optional_native<ResourceRegistry>(L, g_resource_registry_class, 2);
    RenderDevice* device = lua_isnoneornil(L, 3)
        ? g_render_system.device
        : static_cast<RenderDevice*>(LuaBinding::to_native(L, &g_render_device_class.descriptor, 3, nullptr));
    s->init(device, registry);
    if (!lua_isnoneornil(L, 4)) read_texture_lists(L, s, 4);
    return 0;
}
int shutdown(lua_State* L) {
    self(L)->shutdown();
    return 0;
}
int update(lua_State* L) {
    JointQuadSystem* s = self(L);
    s->drain_queue(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int set_texture_lists(lua_State* L) {
    JointQuadSystem* s = self(L);
    read_texture_lists(L, s, 2);
    lua_remove(L, 2);
    return 0;
}

// A model's materials seen as the system reads a model: its pose and its named materials in
// order. The model is a material set, or a render object of the scene (its material map in order,
// each under its material's name, over the object's pose).
struct SetView {
    std::vector<JointQuadSurface> surfaces;
    JointQuadModel model{};  // points into surfaces: a view is never copied
    SetView(const SetView&) = delete;
    SetView& operator=(const SetView&) = delete;
    explicit SetView(const ModelMaterialSet& set) {
        set.for_each([this](NameHandle* name, MaterialInstance* m) {
            if (m) surfaces.push_back({name->c_str(), m});
        });
        model = {set.pose(), surfaces.data(), static_cast<int32_t>(surfaces.size())};
    }
    explicit SetView(SceneRenderObject& object) {
        for (int32_t i = 0; i < object.material_count(); ++i)
            if (MaterialInstance* m = object.material_at(i); m && m->name) surfaces.push_back({m->name->c_str(), m});
        model = {object.pose(), surfaces.data(), static_cast<int32_t>(surfaces.size())};
    }
};
// A ModelMaterialSet or a SceneRenderObject argument; anything else raises a type error naming both.
SetView set_arg(lua_State* L, int arg) {
    const LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    if (d && d->is_a(&g_scene_render_object_class.descriptor))
        return SetView(*static_cast<SceneRenderObject*>(
            LuaBinding::to_native(L, &g_scene_render_object_class.descriptor, arg, nullptr)));
    if (!d || !d->is_a(&g_model_material_set_class.descriptor))
        luaL_argerror(L, arg, lua_pushfstring(L, "ModelMaterialSet or SceneRenderObject expected, got %s",
                                              d && d->registered_name ? d->registered_name : luaL_typename(L, arg)));
    return SetView(*static_cast<ModelMaterialSet*>(
        LuaBinding::to_native(L, &g_model_material_set_class.descriptor, arg, nullptr)));
}
// A JointQuadMode argument: its value object or a plain integer. It has no effect on attaching.
void check_mode(lua_State* L, int arg) {
    if (lua_type(L, arg) != LUA_TNUMBER) (void)LuaBinding::to_native(L, &g_joint_quad_mode_enum.descriptor, arg, nullptr);
}
int32_t size_arg(lua_State* L, int arg) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    luaL_argcheck(L, v >= -65536 && v <= 65536, arg, "a texture size expected");
    return static_cast<int32_t>(v);
}
// A render object at `arg` (null for a material set).
const void* scene_object_arg(lua_State* L, int arg) {
    return LuaBinding::test_native(L, &g_scene_render_object_class.descriptor, arg);
}
// After an attach from a render object: the system notes its surfaces and keeps its value.
void note_source(lua_State* L, JointQuadSystem* s, int arg, const SetView& view) {
    const void* object = scene_object_arg(L, arg);
    if (!object) return;
    s->note_attached_source(object, view.model);
    LuaBinding::keep_with_owner(L, 1, object, arg);
}
int attach_materials(lua_State* L) {
    JointQuadSystem* s = self(L);
    const NameArg name = LuaBinding::check_name_arg(L, 2);
    const SetView view = set_arg(L, 3);
    check_mode(L, 4);
    const float value = static_cast<float>(luaL_checknumber(L, 5));
    const std::string texture = name.c_str() ? name.c_str() : "";
    s->attach_model_materials(view.model, texture, value);
    note_source(L, s, 3, view);
    return 0;
}
int attach_materials_sized(lua_State* L) {
    JointQuadSystem* s = self(L);
    const NameArg name = LuaBinding::check_name_arg(L, 2);
    const SetView view = set_arg(L, 3);
    check_mode(L, 4);
    const int32_t w = size_arg(L, 5), h = size_arg(L, 6);
    const std::string texture = name.c_str() ? name.c_str() : "";
    s->attach_model_materials_sized(view.model, texture, w, h);
    note_source(L, s, 3, view);
    return 0;
}
int detach_materials(lua_State* L) {
    JointQuadSystem* s = self(L);
    const SetView view = set_arg(L, 2);
    s->detach_model_materials(view.model);
    if (const void* object = scene_object_arg(L, 2)) {
        s->forget_attached_source(object);
        LuaBinding::keep_with_owner(L, 1, object, 0);
    }
    return 0;
}
RenderModel* model_arg(lua_State* L, int arg) {
    return static_cast<RenderModel*>(LuaBinding::to_native(L, &g_render_model_class.descriptor, arg, nullptr));
}
int listen(lua_State* L) {
    JointQuadSystem* s = self(L);
    s->listen_to(model_arg(L, 2));
    return 0;
}
int stop_listening(lua_State* L) {
    JointQuadSystem* s = self(L);
    s->stop_listening(model_arg(L, 2));
    return 0;
}

// Argument 2 as a JointQuadSystem; a wrong class raises the binding's type error.
JointQuadSystem* self_or_error(lua_State* L) {
    return static_cast<JointQuadSystem*>(LuaBinding::to_native(L, &g_joint_quad_system_class.descriptor, 2, nullptr));
}

void system_members(LuaClassBuilder& b) { b.add_bool_field("user_flag", offsetof(JointQuadSystem, script_flag)); }

int binder_attach(lua_State* L) {
    JointQuadBinder* b = binder(L);
    b->attach(self_or_error(L));
    return 0;
}
int binder_detach(lua_State* L) {
    JointQuadBinder* b = binder(L);
    (void)self_or_error(L);
    b->system = nullptr;
    return 0;
}
int binder_set_flag(lua_State* L) {
    binder(L)->set_flag(lua_toboolean(L, 2) != 0);
    return 0;
}

const LuaEnumValue kModeValues[] = {{"Plain", 0}, {"Panel", 1}, {"Listed", 2}, {"Retexture", 3}};
const LuaClassSpec kModeSpec{.name = "JointQuadMode",
                             .bound = &g_joint_quad_mode_enum,
                             .storage = kLuaStorageEnum,
                             .alignment = 4,
                             .enum_values = kModeValues,
                             .enum_default = &kModeValues[0]};

const LuaMethod kSystemMethods[] = {{"init", init},
                                    {"shutdown", shutdown},
                                    {"update", update},
                                    {"set_texture_lists", set_texture_lists},
                                    {"attach_materials", attach_materials},
                                    {"attach_materials_sized", attach_materials_sized},
                                    {"detach_materials", detach_materials},
                                    {"listen", listen},
                                    {"stop_listening", stop_listening}};
LuaBoundClass* const kSystemPrerequisites[] = {&g_resource_registry_class, &g_render_device_class, &g_render_model_class, &g_texture_resource_class,
                                               &g_model_material_set_class, &g_joint_quad_mode_enum};
const LuaClassSpec kSystemSpec{.name = "JointQuadSystem",
                               .bound = &g_joint_quad_system_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<JointQuadSystem>,
                               .construct = construct,
                               .ctor_arg_count = 0,
                               .destruct = destruct,
                               .methods = kSystemMethods,
                               .members = system_members,
                               .prerequisites = kSystemPrerequisites};

const LuaMethod kBinderMethods[] = {{"attach", binder_attach}, {"detach", binder_detach}, {"set_flag", binder_set_flag}};
const LuaClassSpec kBinderSpec = lua_value_class<JointQuadBinder>(
    {.name = "JointQuadBinder",
     .bound = &g_joint_quad_binder_class,
     .alignment = 8,
     .methods = kBinderMethods});

LUA_REGISTER_CLASS(kModeSpec);
LUA_REGISTER_CLASS(kSystemSpec);
LUA_REGISTER_CLASS(kBinderSpec);

}  // namespace
