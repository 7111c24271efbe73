#pragma once
// Script classes of the clip registry, its sets, and the animation library that scripts and tests
// fill with clips.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_anim_library_class;
extern LuaBoundClass g_clip_registry_class;
extern LuaBoundClass g_clip_set_class;
extern LuaBoundClass g_clip_category_enum;     // ClipCategory: C0..C3
extern LuaBoundClass g_clip_shared_mode_enum;  // ClipSharedMode
extern LuaBoundClass g_clip_set_flag_enum;     // ClipSetFlag: the keys of a set's flag table
extern LuaBoundClass g_clip_request_class;
