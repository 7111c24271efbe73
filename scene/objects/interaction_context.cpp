#include "scene/objects/interaction_context.h"

#include <cstring>

#include "scene/objects/interactive_object.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"

InteractionContext::InteractionContext(PointerArray* roots_, void* colour_target_, SetupWorkspace* owner_, void* ui_context_)
    : roots(roots_), colour_target(colour_target_), owner(owner_), ui_context(ui_context_) {
    selection.init(-1);
}

InteractionContext::~InteractionContext() {
#define INTERACTION_HANDLER_RELEASE(name) \
    if (name != -1 && g_script_state) LuaBinding::release_ref(g_script_state, &name);
    INTERACTION_HANDLERS(INTERACTION_HANDLER_RELEASE)
#undef INTERACTION_HANDLER_RELEASE
    selection.release();
    name_release_and_clear(placing_name);
}

void InteractionContext::clear_selection() {
    for (int32_t i = 0; i < selection.count; ++i) selected_at(i)->highlight_applied = 0;
    selection.count = 0;
}

bool InteractionContext::is_selected(const InteractiveObject* object) const {
    for (int32_t i = 0; i < selection.count; ++i)
        if (selection.pointer(i) == object) return true;
    return false;
}

void InteractionContext::select(InteractiveObject* object, const float pointer[4]) {
    if (!object || is_selected(object)) return;
    for (int k = 0; k < 3; ++k) object->drag_offset[k] = object->world_transform.row[3][k] - pointer[k];
    object->drag_offset[3] = 0.0f;
    if (!selection.push(static_cast<void*>(object))) fatal_error();
}

void InteractionContext::forget(const InteractiveObject* object) {
    for (int32_t i = selection.count - 1; i >= 0; --i) {
        if (selection.pointer(i) != object) continue;
        std::memmove(selection.at(i), selection.at(i + 1), static_cast<size_t>(selection.count - i - 1) * 8);
        selection.count -= 1;
    }
    if (hovered == object) hovered = nullptr;
    if (reference_object == object) reference_object = nullptr;
    if (zone_object == object) zone_object = nullptr;
}

void InteractionContext::call_handler(int32_t ref) {
    lua_State* L = g_script_state;
    if (ref == -1 || !L) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!lua_isfunction(L, -1)) luaL_error(L, "function expected as handler, got %s", luaL_typename(L, -1));
    lua_call(L, 0, 0);
}
