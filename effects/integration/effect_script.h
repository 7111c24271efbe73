#pragma once
// What the effect script classes share: their class slots and the light-userdata argument form of
// engine objects that have no script class of their own.
extern "C" {
#include <lua.h>
}

struct LuaBoundClass;
struct JointEffectsMap;
extern LuaBoundClass g_effect_host_class;
extern LuaBoundClass g_effect_slot_class;

// The draw calls' render state block and viewport: no script can hold either (no class binds
// them and nothing hands one out), so the argument is nil or none, which draws with neither;
// anything else is a script argument error naming what was expected.
void* effect_absent_arg(lua_State* L, int arg, const char* what);

// The host's methods that reach its attachment system (defined with the attachment classes).
int effect_host_load_skeleton(lua_State* L);
int effect_host_load_model(lua_State* L);
int effect_host_unload_model(lua_State* L);
int effect_host_trigger(lua_State* L);
int effect_host_remove_set(lua_State* L);
int effect_host_clear_attachments(lua_State* L);
int effect_host_attachments(lua_State* L);

// Pushes a set's joint map by reference (the container classes' own file).
int push_joint_effects_map(lua_State* L, JointEffectsMap* map);
extern LuaBoundClass g_joint_effects_map_class;
