#pragma once
// Entities as script values: an argument that stands for an entity, and an entity handed to a
// script.
extern "C" {
#include <lua.h>
}

#include "script/hosting/component_table.h"

// A missing argument or nil gives kNoEntity; otherwise the argument is read as an integer (a
// script error naming an entity index when it is not a number), and a negative integer or one
// above 127 gives kNoEntity.
EntityIndex lua_to_entity(lua_State* L, int arg);
// kNoEntity (or any value above it) is pushed as nil, an entity as a number.
void lua_push_entity(lua_State* L, EntityIndex e);
