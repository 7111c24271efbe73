#pragma once
// The framework's object-reference script class. Its push callback takes a slot, a pointer-wide
// word holding the address of a script-bound framework object (0 for none), and pushes the object
// the slot holds at that moment: under the script class of its most derived registered type, or
// under this class (a framework object with the root's members) when its type has none. An empty
// slot pushes nil. The pushed value counts the object like any framework object's userdata, so it
// stays valid after the slot changes or goes away.
#include <cstdint>

#include "objects/fw_script_object.h"

extern LuaBoundClass g_fw_object_ref_class;

// The object a slot holds, or null.
FwScriptObject* fw_object_ref_read(const uint64_t* slot);
// Stores the object's address in the slot (0 for null); the slot's owner keeps the reference.
void fw_object_ref_write(uint64_t* slot, FwScriptObject* object);
// Pushes the slot's object (nil when empty); the descriptor push callback of the class.
int fw_object_ref_push(lua_State* L, const uint64_t* slot);
