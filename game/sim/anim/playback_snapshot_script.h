#pragma once
// Script classes of clip-player snapshots: the track, slot and segment records, the four track and
// slot containers and the snapshot itself.
#include "script/binding/lua_class.h"

extern LuaBoundClass g_clip_track_state_class;
extern LuaBoundClass g_playback_slot_class;
extern LuaBoundClass g_playback_segment_class;
extern LuaBoundClass g_track_array6_class;
extern LuaBoundClass g_track_list_class;
extern LuaBoundClass g_slot_list_class;
extern LuaBoundClass g_track_list_set_class;
extern LuaBoundClass g_timed_playback_class;
