#pragma once
// Script classes of the interface host: UiScreen (a screen the manager owns: scripts reach it only
// while it lives), FwRenderTarget, the screen manager and the UiLayer enumeration.
#include "objects/ui/ui_screen.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_ui_screen_class;
extern LuaBoundClass g_fw_render_target_class;
// Texture proxies handed to scripts (one reference each, given back with their `release`).
extern LuaBoundClass g_fw_texture_proxy_class;
extern LuaBoundClass g_ui_screen_manager_class;
extern LuaBoundClass g_ui_layer_class;

// Pushes the object (nil for null); the script value does not own it.
void ui_screen_push(lua_State* L, UiScreen* screen);
void ui_screen_manager_push(lua_State* L, UiScreenManager* manager);
// Pushes the object (nil for null) with one of its references, which the script value gives back
// through release() or when it is collected.
void fw_render_target_push(lua_State* L, FwRenderTarget* target);
void fw_texture_proxy_push(lua_State* L, FwNamedProxy* proxy);

// Whether the screen still exists (screens are destroyed by the manager while scripts may hold
// them).
bool ui_screen_alive(const UiScreen* screen);

// The five integer constants of the manager's class table.
extern const LuaConstant kUiScreenManagerConstants[5];
