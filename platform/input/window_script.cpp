// Script classes of the window-message hub (engine-owned, pushed by reference) and of the text
// input listener that scripts create over it.
#include "platform/input/text_input_listener.h"
#include "platform/input/window_script.h"

LuaBoundClass g_window_message_hub_class;
LuaBoundClass g_text_input_listener_class;

namespace {

void construct_listener(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* hub = static_cast<WindowMessageHub*>(
        g_window_message_hub_class.descriptor.to_native(L, &g_window_message_hub_class.descriptor, first, nullptr));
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

const LuaClassSpec kHubSpec{.name = "WindowMessageHub", .bound = &g_window_message_hub_class};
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
