// The script draw node's script class.
#include "ui/core/script_draw_node.h"

// Binds the script draw node to Lua, covering its construction in the instance's own block, its
// deletion from script and the identity of its type. Construction adopts a reference for the
// script value, and delete gives that reference back.
LuaBoundClass g_script_draw_node_class;

namespace {

// ScriptDrawNode(environment).
void construct_script_draw_node(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    ScriptDrawNode::create(object, env)->adopt_script_reference();
}

// node:delete(): the script value lets go of the node (its last reference frees it); the value is
// left detached.
int script_draw_node_delete(lua_State* L) {
    auto* node = lua_self<ScriptDrawNode>(L, g_script_draw_node_class);
    // Detaching comes first because the release may free the node; it must not be touched after
    // that. Another holder's reference keeps the node alive, only without its script value.
    LuaBinding::detach(node);
    node->on_script_released();
    return 0;
}

constexpr LuaMethod kScriptDrawNodeMethods[] = {{"delete", script_draw_node_delete}};

// Builds a throwaway node and reads its first pointer-sized word, which holds the vtable pointer
// on the common ABIs. The constructor therefore has to accept a null environment.
uintptr_t read_script_draw_node_identity() {
    alignas(ScriptDrawNode) static unsigned char probe_block[sizeof(ScriptDrawNode)];
    ScriptDrawNode* probe = ScriptDrawNode::create(probe_block, nullptr);
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(probe);
    // Placement new needs an explicit destructor call, made only after the identity has been read.
    probe->~ScriptDrawNode();
    return identity;
}

const LuaClassSpec kScriptDrawNodeSpec{.name = "ScriptDrawNode",
                                       .bound = &g_script_draw_node_class,
                                       .base = &g_ui_node_class,
                                       .storage = kLuaStorageFrameworkRef,
                                       .alignment = 8,
                                       .size_of = lua_size_of<ScriptDrawNode>,
                                       .bound_part_offset = lua_bound_part_offset<ScriptDrawNode>(),
                                       .push = ui_node_push_callback,
                                       .construct = construct_script_draw_node,
                                       .ctor_arg_count = 1,
                                       .identity = LuaTypeIdentity::kFromInstance,
                                       .read_identity = read_script_draw_node_identity,
                                       .methods = kScriptDrawNodeMethods};
LUA_REGISTER_CLASS(kScriptDrawNodeSpec);

}  // namespace
