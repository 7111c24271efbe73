// Script classes of the window-message hub (engine-owned, pushed by reference) and of the text
// input listener that scripts create over it.
#include "platform/input/text_input_listener.h"
#include "platform/input/window_script.h"

LuaBoundClass g_window_message_hub_class;
LuaBoundClass g_text_input_listener_class;

void check_window_listener_room(lua_State* L, const WindowMessageHub* hub, const char* what) {
    if (hub && hub->free_slots() <= 0)
        luaL_error(L, "%s: the window's %d listener slots are all taken; drop a text input listener first", what,
                   WindowMessageHub::kSlots);
}

namespace {

void construct_listener(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* hub = static_cast<WindowMessageHub*>(
        g_window_message_hub_class.descriptor.to_native(L, &g_window_message_hub_class.descriptor, first, nullptr));
    check_window_listener_room(L, hub, "TextInputListener");
    new (object) TextInputListener(hub);
}

TextInputListener* check_listener(lua_State* L) {
    return static_cast<TextInputListener*>(
        LuaBinding::to_native(L, &g_text_input_listener_class.descriptor, 1, nullptr));
}

int listener_read(lua_State* L) {
    const char* text = check_listener(L)->pop_text();
    if (text) lua_pushstring(L, text);
    else lua_pushnil(L);
    return 1;
}
int listener_start(lua_State* L) {
    check_listener(L)->start();
    return 0;
}
int listener_stop(lua_State* L) {
    check_listener(L)->stop();
    return 0;
}

const LuaMethod kListenerMethods[] = {{"read", listener_read}, {"start", listener_start}, {"stop", listener_stop}};
LuaBoundClass* const kListenerPrerequisites[] = {&g_window_message_hub_class};

// hub:post(message, wparam, lparam): queues a window message for the game window, as the platform
// delivers them; it reaches the hub's listeners at the next frame's pump. Messages 0 to 0xFFFF;
// key messages carry the virtual-key code in wparam.
int hub_post(lua_State* L) {
    LuaBinding::to_native(L, &g_window_message_hub_class.descriptor, 1, nullptr);
    const lua_Integer message = luaL_checkinteger(L, 2);
    luaL_argcheck(L, message >= 0 && message <= 0xFFFF, 2, "window message 0 to 65535 expected");
    host::WindowMessage m{};
    m.message = static_cast<uint32_t>(message);
    m.wparam = static_cast<uint64_t>(luaL_optinteger(L, 3, 0));
    m.lparam = static_cast<uint64_t>(luaL_optinteger(L, 4, 0));
    host::window_post_message(m);
    return 0;
}
const LuaMethod kHubMethods[] = {{"post", hub_post}};

const LuaClassSpec kHubSpec{.name = "WindowMessageHub", .bound = &g_window_message_hub_class, .methods = kHubMethods};
const LuaClassSpec kListenerSpec{.name = "TextInputListener", .bound = &g_text_input_listener_class,
                                 .size_of = lua_size_of<TextInputListener>, .construct = construct_listener,
                                 .ctor_arg_count = 1, .destruct = lua_destruct<TextInputListener>,
                                 .methods = kListenerMethods, .prerequisites = kListenerPrerequisites};
LUA_REGISTER_CLASS(kHubSpec);
LUA_REGISTER_CLASS(kListenerSpec);

}  // namespace

int push_window_message_hub(lua_State* L, WindowMessageHub* hub) {
    return LuaBinding::push_object(L, &g_window_message_hub_class.descriptor, hub);
}
