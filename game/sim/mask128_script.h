#pragma once
// The script class of the 128-bit tag set (a 16-byte value copy) and the TagNumber enumeration.
// Methods: clone, clear, set(tag [, on]), unset, has (also `test`), assign, count, names, empty;
// the property `names` reads the registered tag names of the mask and, assigned a list, sets the
// mask from those names. Tags are TagNumber values or integers from 0 to 127.
#include "game/data/tags/mask128.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_mask128_class;
extern LuaBoundClass g_tag_number_enum;

// A tag argument (TagNumber value or integer) from 0 to 127; a script argument error otherwise.
uint32_t check_tag_arg(lua_State* L, int arg);
// Pushes a new table of the registered names whose tag bit the mask has, in registry slot order.
int push_tag_names(lua_State* L, const Mask128& mask);
// The mask of the registered names of the list at `arg` (nil elements and unknown names skipped;
// numbers taken in their string form; other values raise an argument error).
Mask128 mask_from_tag_names(lua_State* L, int arg);

// Adds a read-write member of the TagNumber enumeration (a 4-byte tag; 75 = none): set from a
// TagNumber value or an integer from 0 to 127 (nil stores none), pushed as a TagNumber value or
// nil for none.
LuaClassBuilder& add_tag_number_field(LuaClassBuilder& builder, const char* name, int32_t offset);
