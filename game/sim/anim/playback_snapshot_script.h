#pragma once
// Script classes of clip-player snapshots: the track record, the four track and slot containers
// and the snapshot itself. Slots and segments are pushed through the playback label classes
// (game/bindings/playback_labels.h).
#include "script/binding/lua_class.h"

extern LuaBoundClass g_clip_track_state_class;
extern LuaBoundClass g_track_array6_class;
extern LuaBoundClass g_track_list_class;
extern LuaBoundClass g_slot_list_class;
extern LuaBoundClass g_track_list_set_class;
extern LuaBoundClass g_timed_playback_class;
