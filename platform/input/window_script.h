#pragma once
// Script classes of the window-message hub and the text input listener.
#include "platform/input/window_message_hub.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_window_message_hub_class;
extern LuaBoundClass g_text_input_listener_class;

// Pushes a reference to an engine-owned hub.
int push_window_message_hub(lua_State* L, WindowMessageHub* hub);
// Raises the script error of `what` (the class a script makes) when the hub has no free listener
// slot: a listener made over a full hub would hear nothing.
void check_window_listener_room(lua_State* L, const WindowMessageHub* hub, const char* what);
