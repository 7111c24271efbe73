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

const LuaClassSpec kContextSpec{.name = "UiContext",
                                .bound = &g_ui_context_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<UiContext>,
                                .construct = lua_construct_default<UiContext>,
                                .destruct = lua_destruct<UiContext>,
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
