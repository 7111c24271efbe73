// Script classes of the appearance: the `AppearanceText` value (tag, keyed floats and names),
// `AppearanceDefinitions` made from tables, `CharacterAppearance` (made by scripts from its
// services, or made by the character renderer and handed to scripts), the built model, and the
// service classes engine code hands to scripts so that they can make appearances.
#include <climits>
#include <new>
#include <string>

#include "anim/appearance/appearance_definitions.h"
#include "anim/appearance/appearance_script.h"
#include "anim/appearance/character_appearance.h"
#include "platform/services/engine_registry.h"
#include "platform/services/service_registry.h"
#include "render/pose.h"
#include "render/render_device.h"
#include "render/texture_resource.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_render_device_class;
extern LuaBoundClass g_texture_resource_class;

LuaBoundClass g_appearance_text_class;
LuaBoundClass g_character_appearance_class;
LuaBoundClass g_appearance_owner_class;
LuaBoundClass g_appearance_environment_class;
LuaBoundClass g_appearance_rig_class;
LuaBoundClass g_appearance_input_class;
LuaBoundClass g_appearance_model_class;
LuaBoundClass g_appearance_definitions_class;

namespace {

AppearanceText* text_arg(lua_State* L, int arg) {
    return static_cast<AppearanceText*>(LuaBinding::to_native(L, &g_appearance_text_class.descriptor, arg, nullptr));
}

void construct_text(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<AppearanceText*>(object)->init();
}

int text_set_tag(lua_State* L) {
    lua_pushboolean(L, text_arg(L, 1)->set_tag(luaL_checkstring(L, 2)));
    return 1;
}
int text_add_float(lua_State* L) {
    AppearanceTextWriter w(*text_arg(L, 1));
    lua_pushboolean(L, w.add_float(luaL_checkstring(L, 2), static_cast<float>(luaL_checknumber(L, 3))));
    return 1;
}
int text_add_name(lua_State* L) {
    AppearanceTextWriter w(*text_arg(L, 1));
    lua_pushboolean(L, w.add_name(luaL_checkstring(L, 2), luaL_checkstring(L, 3)));
    return 1;
}
int text_float(lua_State* L) {
    lua_pushnumber(L, appearance_text_read_float(*text_arg(L, 1), luaL_checkstring(L, 2), static_cast<float>(luaL_optnumber(L, 3, 0.0))));
    return 1;
}
int text_name(lua_State* L) {
    NameHandle* n = appearance_text_read_name(*text_arg(L, 1), luaL_checkstring(L, 2));
    lua_pushlstring(L, n->c_str(), n->length());
    name_release(n);
    return 1;
}
int text_tag(lua_State* L) {
    const AppearanceText* t = text_arg(L, 1);
    lua_pushlstring(L, t->tag, strnlen(t->tag, sizeof(t->tag)));
    return 1;
}
int text_length(lua_State* L) {
    lua_pushinteger(L, text_arg(L, 1)->length);
    return 1;
}
const LuaMethod kTextMethods[] = {{"set_tag", text_set_tag}, {"add_float", text_add_float},
                                  {"add_name", text_add_name}, {"float", text_float}, {"name", text_name}};
const LuaProperty kTextProperties[] = {{"tag", text_tag, nullptr}, {"length", text_length, nullptr}};

// ---- the services and objects an appearance is made from, handed to scripts by engine code ----
const LuaClassSpec kOwnerSpec{.name = "AppearanceOwner", .bound = &g_appearance_owner_class, .storage = kLuaStorageObject, .alignment = 8};
const LuaClassSpec kEnvironmentSpec{.name = "AppearanceEnvironment", .bound = &g_appearance_environment_class,
                                    .storage = kLuaStorageObject, .alignment = 8};
const LuaClassSpec kRigSpec{.name = "AppearanceRig", .bound = &g_appearance_rig_class, .storage = kLuaStorageObject, .alignment = 8};
const LuaClassSpec kInputSpec{.name = "AppearanceInput", .bound = &g_appearance_input_class, .storage = kLuaStorageObject, .alignment = 8};

// ---- AppearanceModel: the built model as scripts see it (read only) ----
AppearanceModel* model_self(lua_State* L) { return lua_self<AppearanceModel>(L, g_appearance_model_class); }
int model_ready(lua_State* L) {
    lua_pushboolean(L, model_self(L)->ready != 0);
    return 1;
}
int model_flag(lua_State* L) {
    lua_pushboolean(L, model_self(L)->flag != 0);
    return 1;
}
int model_name(lua_State* L) {
    const NameHandle* n = model_self(L)->name;
    if (n) lua_pushlstring(L, n->c_str(), n->length());
    else lua_pushstring(L, "");
    return 1;
}
const LuaProperty kModelProperties[] = {{"ready", model_ready, nullptr}, {"flag", model_flag, nullptr}, {"name", model_name, nullptr}};
const LuaClassSpec kModelSpec{.name = "AppearanceModel",
                              .bound = &g_appearance_model_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .properties = kModelProperties};

// ---- AppearanceDefinitions: made from a table; owns its names and callback references ----
// The state whose registry holds the references: the process's script state when there is one.
lua_State* reference_state(lua_State* L) { return g_script_state ? g_script_state : L; }

struct ScriptDefinitions : AppearanceDefinitions {
    lua_State* state = nullptr;
};
void construct_definitions(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* d = new (object) ScriptDefinitions();
    d->state = reference_state(L);
    std::string error;
    if (!appearance_definitions_from_table(L, first, d, &error)) {
        // A failed construction leaves the userdata without an object, so nothing destructs it
        // later: its storage is given back here.
        d->~ScriptDefinitions();
        lua_pushstring(L, ("AppearanceDefinitions: " + error).c_str());
        error = std::string();
        lua_error(L);
    }
}
void destruct_definitions(LuaClassDescriptor*, void* object) {
    auto* d = static_cast<ScriptDefinitions*>(object);
    // References are freed while their state is the live script state; a closing state frees its
    // registry itself.
    d->release(d->state == g_script_state ? d->state : nullptr);
    d->~ScriptDefinitions();
}
int definitions_variant_count(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(lua_self<ScriptDefinitions>(L, g_appearance_definitions_class)->variants.size()));
    return 1;
}
const LuaProperty kDefinitionsProperties[] = {{"variant_count", definitions_variant_count, nullptr}};
const LuaClassSpec kDefinitionsSpec{.name = "AppearanceDefinitions",
                                    .bound = &g_appearance_definitions_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<ScriptDefinitions>,
                                    .construct = construct_definitions,
                                    .ctor_arg_count = 1,
                                    .destruct = destruct_definitions,
                                    .properties = kDefinitionsProperties};

// ---- CharacterAppearance ----
CharacterAppearance* self(lua_State* L) { return lua_self<CharacterAppearance>(L, g_character_appearance_class); }

template <typename T>
T* object_arg(lua_State* L, int arg, LuaBoundClass& bound) {
    return static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
}
// Present unless nil or none.
template <typename T>
T* optional_arg(lua_State* L, int arg, LuaBoundClass& bound) {
    return lua_isnoneornil(L, arg) ? nullptr : object_arg<T>(L, arg, bound);
}
int32_t integer_arg(lua_State* L, int arg) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    luaL_argcheck(L, v >= INT32_MIN && v <= INT32_MAX, arg, "a 32-bit integer expected");
    return static_cast<int32_t>(v);
}

// CharacterAppearance(services, owner, definitions, environment, option_a, option_b, option_c,
// skeleton or nil, variant, rig, value_tables, apply_flag, context_slot). Every argument is read before
// the object is made, so a wrong one leaves nothing behind.
void construct_appearance(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    AppearanceSetup setup;
    auto* services = object_arg<ServiceRegistry>(L, first, g_service_registry_class);
    setup.owner = object_arg<AppearanceOwner>(L, first + 1, g_appearance_owner_class);
    setup.definitions = object_arg<ScriptDefinitions>(L, first + 2, g_appearance_definitions_class);
    setup.environment = object_arg<AppearanceEnvironment>(L, first + 3, g_appearance_environment_class);
    setup.option_a = optional_arg<void>(L, first + 4, g_appearance_input_class);
    setup.option_b = optional_arg<void>(L, first + 5, g_appearance_input_class);
    setup.option_c = optional_arg<void>(L, first + 6, g_appearance_input_class);
    // nil: a character without a skeleton (no joint matrix, no pose for its rig evaluation).
    setup.skeleton = optional_arg<Pose>(L, first + 7, g_pose_class);
    setup.variant = integer_arg(L, first + 8);
    setup.rig = object_arg<AppearanceRig>(L, first + 9, g_appearance_rig_class);
    setup.value_tables = object_arg<ServiceRegistry>(L, first + 10, g_service_registry_class);
    luaL_checkany(L, first + 11);
    setup.apply_flag = lua_toboolean(L, first + 11) != 0;
    setup.context_slot = integer_arg(L, first + 12);
    setup.compositor_queue =
        require_service<AppearanceCompositorQueue>(services, kAppearanceCompositorService, "CharacterAppearance");
    setup.render_service = services->find(kAppearanceRenderService);
    new (object) CharacterAppearance(setup);
    // The appearance's own value, which the scene frame holds while it evaluates the rig.
    LuaBinding::set_handed_out(L, object, lua_gettop(L));
    // The appearance points into every object it was given (its definitions are read at each
    // rebuild): the new instance keeps their values.
    for (int position : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10}) LuaBinding::keep_constructor_argument(L, first + position, position);
}
// The callback goes with the appearance's own table.
void free_rig_callback(CharacterAppearance* a) { a->rig_callback = -1; }
// A collected appearance that scripts did not release is released first: release comes before
// destruction, and nothing the builds made is left behind.
void destruct_appearance(LuaClassDescriptor*, void* object) {
    auto* a = static_cast<CharacterAppearance*>(object);
    free_rig_callback(a);
    a->release();
    a->~CharacterAppearance();
}

// The appearance's own script calls under way (a rebuild's definitions functions, its rig's
// parameter table) read and fill its parts: what would free them is refused meanwhile.
void refuse_during_calls(lua_State* L, const CharacterAppearance* a, const char* method) {
    if (a->script_calls > 0)
        luaL_error(L, "CharacterAppearance: %s while its rebuild or rig evaluation calls script functions", method);
}

int app_release(lua_State* L) {
    CharacterAppearance* a = self(L);
    refuse_during_calls(L, a, "release");
    if (a->rig_callback != -1 && LuaBinding::push_own_table(L, 1, false)) {
        lua_pushlightuserdata(L, &a->rig_callback);
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    a->rig_callback = -1;
    a->release();
    return 0;
}
int app_is_ready(lua_State* L) {
    lua_pushboolean(L, self(L)->is_ready());
    return 1;
}
int app_is_ready_and_posed(lua_State* L) {
    const CharacterAppearance* a = self(L);
    lua_pushboolean(L, a->is_ready() && a->rig_applied);
    return 1;
}
RenderDevice* device_arg(lua_State* L, int arg) { return object_arg<RenderDevice>(L, arg, g_render_device_class); }
int app_update(lua_State* L) {
    CharacterAppearance* a = self(L);
    RenderDevice* device = device_arg(L, 2);
    if (device && device->immediate) a->update(*device->immediate, a->skeleton);
    return 0;
}
int app_rebuild(lua_State* L) {
    CharacterAppearance* a = self(L);
    refuse_during_calls(L, a, "rebuild");
    (void)device_arg(L, 2);  // textures are made through the owner's registry
    if (a->definitions) a->rebuild(L, *a->definitions, g_appearance_morphs_off);
    if (a->textures_left_out > 0)
        return luaL_error(L, "CharacterAppearance:rebuild: a rebuild binds at most %d distinct textures; %d more were "
                          "left without one", CharacterAppearance::kRebuildTextures, static_cast<int>(a->textures_left_out));
    return 0;
}
int app_switch_definitions(lua_State* L) {
    CharacterAppearance* a = self(L);
    refuse_during_calls(L, a, "switch_definitions");
    const auto* from = object_arg<ScriptDefinitions>(L, 2, g_appearance_definitions_class);
    const auto* to = object_arg<ScriptDefinitions>(L, 3, g_appearance_definitions_class);
    a->switch_definitions(*from, *to);
    return 0;
}
int app_set_texts(lua_State* L) {
    CharacterAppearance* a = self(L);
    const AppearanceText* t1 = text_arg(L, 2);
    const AppearanceText* t2 = text_arg(L, 3);
    lua_pushboolean(L, a->set_texts(*t1, *t2));
    return 1;
}
int app_reset(lua_State* L) {
    CharacterAppearance* a = self(L);
    refuse_during_calls(L, a, "reset");
    a->reset_if_tagged();
    return 0;
}
// The texture is pushed as a plain reference: the appearance's binding keeps it alive, so the
// reference find_texture added for the caller is given back at once.
int app_find_texture(lua_State* L) {
    CharacterAppearance* a = self(L);
    const NameArg material = LuaBinding::check_name_arg(L, 2);
    const NameArg group = LuaBinding::check_name_arg(L, 3);
    const NameArg texture = LuaBinding::check_name_arg(L, 4);
    TextureResource* t = a->find_texture(material, group, texture);
    if (!t) {
        lua_pushnil(L);
        return 1;
    }
    push_texture_resource(L, g_texture_resource_class, t);
    a->drop_texture(t);
    return 1;
}
int app_get_model(lua_State* L) {
    const AppearanceModel* m = self(L)->model;
    if (!m) {
        lua_pushnil(L);
        return 1;
    }
    // The appearance frees its model as it releases its built state (release, a rebuild's reset).
    return LuaBinding::push_handed_out(L, &g_appearance_model_class.descriptor, m);
}
int app_get_model_flag(lua_State* L) {
    lua_pushboolean(L, self(L)->model_flag != 0);
    return 1;
}
int app_set_model_flag(lua_State* L) {
    self(L)->set_model_flag(lua_toboolean(L, 2) != 0);
    return 0;
}
const LuaMethod kAppearanceMethods[] = {{"release", app_release},
                                        {"is_ready", app_is_ready},
                                        {"is_ready_and_posed", app_is_ready_and_posed},
                                        {"update", app_update},
                                        {"rebuild", app_rebuild},
                                        {"switch_definitions", app_switch_definitions},
                                        {"set_texts", app_set_texts},
                                        {"reset", app_reset},
                                        {"find_texture", app_find_texture}};
const LuaProperty kAppearanceProperties[] = {{"model", app_get_model, nullptr},
                                             {"model_flag", app_get_model_flag, app_set_model_flag}};

// rig_callback: a function kept in the appearance's own table under the field's address (nil
// clears it), where a callback that refers to its appearance is collected with it; the field says
// whether one is set (1) or not (-1).
int set_callback_member(lua_State* L, int arg, void* field) {
    auto* set = static_cast<int32_t*>(field);
    const bool clear = lua_isnil(L, arg);
    if (!clear) luaL_checktype(L, arg, LUA_TFUNCTION);
    *set = -1;
    if (!LuaBinding::push_own_table(L, 1, !clear)) return 0;
    lua_pushlightuserdata(L, field);
    lua_pushvalue(L, arg);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (!clear) *set = 1;
    return 0;
}
int push_callback_member(lua_State* L, const void* field) {
    if (*static_cast<const int32_t*>(field) == -1 || !LuaBinding::push_own_table(L, 1, false)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlightuserdata(L, const_cast<void*>(field));
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return 1;
}
// compositor_input: an AppearanceInput object the appearance points at and does not own.
int set_input_member(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) = optional_arg<void>(L, arg, g_appearance_input_class);
    return 0;
}
int push_input_member(lua_State* L, const void* field) {
    void* p = *static_cast<void* const*>(field);
    if (!p) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_appearance_input_class.descriptor, p);
}

void appearance_members(LuaClassBuilder& b) {
    b.add_member("rig_callback", &CharacterAppearance::rig_callback, set_callback_member, push_callback_member)
        .add_value_field<g_appearance_text_class>("source_text_a", offsetof(CharacterAppearance, source_text_a))
        .add_value_field<g_appearance_text_class>("source_text_b", offsetof(CharacterAppearance, source_text_b))
        .add_member("compositor_input", &CharacterAppearance::compositor_input, set_input_member, push_input_member)
        .field("tag_name", &CharacterAppearance::tag_name)
        .field("label_name", &CharacterAppearance::label_name)
        .field("display_name", &CharacterAppearance::display_name);
}

LuaBoundClass* const kAppearancePrerequisites[] = {
    &g_appearance_text_class,   &g_appearance_owner_class, &g_appearance_environment_class, &g_appearance_rig_class,
    &g_appearance_input_class,  &g_appearance_model_class, &g_appearance_definitions_class, &g_service_registry_class,
    &g_pose_class,              &g_render_device_class,    &g_texture_resource_class};

const LuaClassSpec kTextSpec = lua_value_class<AppearanceText>(
    {.name = "AppearanceText",
     .bound = &g_appearance_text_class,
     .alignment = 8,
     .construct = construct_text,
     .methods = kTextMethods,
     .properties = kTextProperties});
const LuaClassSpec kAppearanceSpec{.name = "CharacterAppearance",
                                   .bound = &g_character_appearance_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 16,
                                   .size_of = lua_size_of<CharacterAppearance>,
                                   .construct = construct_appearance,
                                   .ctor_arg_count = 13,
                                   .destruct = destruct_appearance,
                                   .methods = kAppearanceMethods,
                                   .properties = kAppearanceProperties,
                                   .members = appearance_members,
                                   .prerequisites = kAppearancePrerequisites};

LUA_REGISTER_CLASS(kTextSpec);
LUA_REGISTER_CLASS(kOwnerSpec);
LUA_REGISTER_CLASS(kEnvironmentSpec);
LUA_REGISTER_CLASS(kRigSpec);
LUA_REGISTER_CLASS(kInputSpec);
LUA_REGISTER_CLASS(kModelSpec);
LUA_REGISTER_CLASS(kDefinitionsSpec);
LUA_REGISTER_CLASS(kAppearanceSpec);

}  // namespace
