#include "ui/core/script_draw_node.h"

#include <new>

#include "platform/ui/draw_buffer.h"
#include "vector/draw_list_2d.h"
#include "script/binding/kept_values.h"

extern LuaBoundClass g_scissor_stack_class;

ScriptDrawNode::ScriptDrawNode(UiEnvironment* environment)
    : UiNode(environment, kDrawListCapacity, kDrawListSecondSize) {}

ScriptDrawNode* ScriptDrawNode::create(void* memory, UiEnvironment* environment) {
    return new (memory) ScriptDrawNode(environment);
}

namespace {

// Pushes the node's script value and its handler for the event; false (stack as found) when the
// state is missing or the handler is absent.
bool push_handler(lua_State* L, ScriptDrawNode* node, const char* event) {
    ui_node_push(L, node);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, event);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        return false;
    }
    lua_insert(L, -2);  // handler, node
    return true;
}

}  // namespace

void ScriptDrawNode::update(float dt) {
    if (tweens.count()) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    lua_State* L = script_calling_state();
    if (!L) return;
    const int top = lua_gettop(L);
    if (push_handler(L, this, kUpdateEvent)) {
        lua_pushnumber(L, dt);
        lua_call(L, 2, 0);
    }
    lua_settop(L, top);
}

void ScriptDrawNode::draw_content(UiContext* ui_context, ScissorStack* scissor, DrawBuffer* buffer) {
    lua_State* L = script_calling_state();
    if (!L) return;
    const int top = lua_gettop(L);
    if (push_handler(L, this, kDrawEvent)) {
        // The scissor stack lives on the drawing caller's stack and the buffer is lent for this
        // draw: a handler that keeps either reads it as destroyed once the call has returned.
        LuaBinding::LuaCallScope call;
        LuaBinding::push_handed_out(L, g_ui_context_class, ui_context);  // the context's own value where a script made it
        LuaBinding::push_for_call(L, g_scissor_stack_class, scissor);
        LuaBinding::push_for_call(L, g_draw_buffer_class, buffer);
        lua_call(L, 4, 0);
    }
    lua_settop(L, top);
}
