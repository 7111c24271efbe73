// Script access to interface nodes, their drawing context and the environment they are made in.
#include <cstddef>

#include "ui/core/ui_node.h"

LuaBoundClass g_ui_node_class;
LuaBoundClass g_ui_context_class;
LuaBoundClass g_ui_environment_class;

namespace {

UiNode* node_arg(lua_State* L, int index) {
    return static_cast<UiNode*>(LuaBinding::to_native(L, &g_ui_node_class.descriptor, index, nullptr));
}

int node_add_child(lua_State* L) {
    UiNode* node = node_arg(L, 1);
    UiNode* child = node_arg(L, 2);
    const lua_Integer phase = luaL_optinteger(L, 3, 0);
    if (!child || child == node) return luaL_error(L, "add_child: a node other than self expected");
    if (phase < 0 || phase > 3) return luaL_error(L, "add_child: draw phase %d outside 0-3", static_cast<int>(phase));
    lua_pushboolean(L, node->add_child(child, static_cast<uint8_t>(phase)));
    return 1;
}

int node_child_count(lua_State* L) {
    lua_pushinteger(L, node_arg(L, 1)->child_count());
    return 1;
}

int node_invalidate(lua_State* L) {
    node_arg(L, 1)->invalidate();
    return 0;
}

constexpr LuaMethod kNodeMethods[] = {
    {"add_child", node_add_child}, {"child_count", node_child_count}, {"invalidate", node_invalidate}};

void node_members(LuaClassBuilder& b) { b.add_uint8_field_readonly("cache_flags", offsetof(UiNode, cache_flags)); }

uintptr_t read_node_identity() {
    UiNode probe(nullptr, 0, 0);
    return *reinterpret_cast<const uintptr_t*>(&probe);
}

const LuaClassSpec kNodeSpec{.name = "UiNode",
                             .bound = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .bound_part_offset = lua_bound_part_offset<UiNode>(),
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = read_node_identity,
                             .methods = kNodeMethods,
                             .members = node_members};
LUA_REGISTER_CLASS(kNodeSpec);

void context_members(LuaClassBuilder& b) { b.add_bool_field("ready", offsetof(UiContext, ready)); }

UiContext* context_arg(lua_State* L) { return lua_self<UiContext>(L, g_ui_context_class); }

// ctx:load_atlas(width, height, table): the atlas size must be above 0.
int context_load_atlas(lua_State* L) {
    UiContext* context = context_arg(L);
    const auto width = static_cast<float>(luaL_checknumber(L, 2));
    const auto height = static_cast<float>(luaL_checknumber(L, 3));
    luaL_checktype(L, 4, LUA_TTABLE);
    if (!(width > 0.0f) || !(height > 0.0f)) return luaL_error(L, "load_atlas: atlas size %f x %f not above 0", width, height);
    context->load_atlas(L, 4, width, height);
    return 0;
}

int context_load_style(lua_State* L) {
    UiContext* context = context_arg(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    context->load_style(L, 2);
    return 0;
}

int context_load_icon_rects(lua_State* L) {
    UiContext* context = context_arg(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    context->load_icon_rects(L, 2);
    return 0;
}

// ctx:set_style_colour0(red, green, blue)
int context_set_style_colour0(lua_State* L) {
    UiContext* context = context_arg(L);
    context->set_style_colour0(static_cast<uint8_t>(luaL_checkinteger(L, 2)), static_cast<uint8_t>(luaL_checkinteger(L, 3)),
                               static_cast<uint8_t>(luaL_checkinteger(L, 4)));
    return 0;
}

int context_set_icon_texture(lua_State* L) {
    context_arg(L)->set_icon_texture(luaL_checkstring(L, 2));
    return 0;
}

int context_is_ready(lua_State* L) {
    lua_pushboolean(L, context_arg(L)->is_ready());
    return 1;
}

// ctx:style(id) -> red, green, blue, alpha
int context_style(lua_State* L) {
    UiContext* context = context_arg(L);
    const lua_Integer id = luaL_checkinteger(L, 2);
    if (id < 0 || id >= kUiStyleCount) return luaL_error(L, "style: id %d outside 0-496", static_cast<int>(id));
    const auto* bytes = reinterpret_cast<const uint8_t*>(context->style_value_ptr(static_cast<int32_t>(id)));
    for (int k = 0; k < 4; ++k) lua_pushinteger(L, bytes[k]);
    return 4;
}

constexpr LuaMethod kContextMethods[] = {{"load_atlas", context_load_atlas},
                                         {"load_style", context_load_style},
                                         {"load_icon_rects", context_load_icon_rects},
                                         {"set_style_colour0", context_set_style_colour0},
                                         {"set_icon_texture", context_set_icon_texture},
                                         {"is_ready", context_is_ready},
                                         {"style", context_style}};

// Node input modes: which pointer flag raises a node's pointer event.
constexpr LuaEnumValue kInputModes[] = {{"Pointer", 0}, {"Press", 1}, {"Release", 2}};
LuaBoundClass g_ui_input_mode_enum;
LuaBoundClass g_ui_icon_enum;
const LuaClassSpec kInputModeSpec{.name = "UiInputMode", .bound = &g_ui_input_mode_enum, .storage = kLuaStorageEnum,
                                  .alignment = 1, .enum_values = kInputModes, .enum_default = &kInputModes[0]};
const LuaClassSpec kIconSpec{.name = "UiIcon", .bound = &g_ui_icon_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kUiIconNames, .enum_default = &kUiIconNames[0]};
LUA_REGISTER_CLASS(kInputModeSpec);
LUA_REGISTER_CLASS(kIconSpec);

const LuaClassSpec kContextSpec{.name = "UiContext",
                                .bound = &g_ui_context_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<UiContext>,
                                .construct = lua_construct_default<UiContext>,
                                .destruct = lua_destruct<UiContext>,
                                .methods = kContextMethods,
                                .members = context_members};
LUA_REGISTER_CLASS(kContextSpec);

// env:set_context(context): the context nodes made in the environment draw with. The environment
// keeps a reference to the context's script value so that it lives as long as the environment.
int environment_set_context(lua_State* L) {
    auto* env = lua_self<UiEnvironment>(L, g_ui_environment_class);
    auto* context = static_cast<UiContext*>(LuaBinding::to_native(L, &g_ui_context_class.descriptor, 2, nullptr));
    if (!env->set(kUiContextName, context)) return luaL_error(L, "UiEnvironment: no room for the context");
    if (env->script_ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, env->script_ref);
    lua_pushvalue(L, 2);
    env->script_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

void destruct_environment(LuaClassDescriptor*, void* object) {
    auto* env = static_cast<UiEnvironment*>(object);
    if (env->script_ref != LUA_NOREF && g_script_state) luaL_unref(g_script_state, LUA_REGISTRYINDEX, env->script_ref);
    env->~UiEnvironment();
}

constexpr LuaMethod kEnvironmentMethods[] = {{"set_context", environment_set_context}};

const LuaClassSpec kEnvironmentSpec{.name = "UiEnvironment",
                                    .bound = &g_ui_environment_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<UiEnvironment>,
                                    .construct = lua_construct_default<UiEnvironment>,
                                    .destruct = destruct_environment,
                                    .methods = kEnvironmentMethods};
LUA_REGISTER_CLASS(kEnvironmentSpec);

}  // namespace
