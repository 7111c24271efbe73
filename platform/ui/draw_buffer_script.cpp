// Script classes of interface drawing: the draw buffer and the script draw node.
#include <new>

#include "platform/ui/draw_buffer.h"
#include "platform/ui/script_draw_node.h"

LuaBoundClass g_draw_buffer_class;
LuaBoundClass g_script_draw_node_class;

namespace {

// DrawBuffer(label, block_size): the buffer copies the label, so the script's string may go.
void construct_draw_buffer(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const char* label = luaL_checkstring(L, first);
    const lua_Integer size = luaL_checkinteger(L, first + 1);
    luaL_argcheck(L, size > 0 && size <= 0x40000000, first + 1, "block size must be between 1 and 1 GiB");
    new (object) DrawBuffer(label, static_cast<int32_t>(size));
}

int draw_buffer_flush(lua_State* L) {
    lua_self<DrawBuffer>(L, g_draw_buffer_class)->flush();
    return 0;
}

int draw_buffer_label(lua_State* L) {
    lua_pushstring(L, lua_self<DrawBuffer>(L, g_draw_buffer_class)->label());
    return 1;
}

constexpr LuaMethod kDrawBufferMethods[] = {{"flush", draw_buffer_flush}};
constexpr LuaProperty kDrawBufferProperties[] = {{"label", draw_buffer_label, nullptr}};

const LuaClassSpec kDrawBufferSpec{.name = "DrawBuffer",
                                   .bound = &g_draw_buffer_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<DrawBuffer>,
                                   .construct = construct_draw_buffer,
                                   .ctor_arg_count = 2,
                                   .destruct = lua_destruct<DrawBuffer>,
                                   .methods = kDrawBufferMethods,
                                   .properties = kDrawBufferProperties};
LUA_REGISTER_CLASS(kDrawBufferSpec);


// ScriptDrawNode(environment).
void construct_script_draw_node(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    ScriptDrawNode::create(object, env)->adopt_script_reference();
}

// node:delete(): the script value lets go of the node (its last reference frees it); the value is
// left detached.
int script_draw_node_delete(lua_State* L) {
    auto* node = lua_self<ScriptDrawNode>(L, g_script_draw_node_class);
    LuaBinding::detach(node);
    node->on_script_released();
    return 0;
}

constexpr LuaMethod kScriptDrawNodeMethods[] = {{"delete", script_draw_node_delete}};

uintptr_t read_script_draw_node_identity() {
    alignas(ScriptDrawNode) static unsigned char probe_block[sizeof(ScriptDrawNode)];
    ScriptDrawNode* probe = ScriptDrawNode::create(probe_block, nullptr);
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(probe);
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
