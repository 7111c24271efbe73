#pragma once
// The script classes of the animation services that clip queues and timed segment lists take:
// the animation context, the root-motion source and the id-to-name table (engine objects that
// scripts receive and pass on), and the two kinds of queued clip (QueuedMotionRequest and
// QueuedClipPlayback, both QueuedClips) that clip queues and event rings hand to scripts.
#include "anim/clip_services.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_animation_context_class;
extern LuaBoundClass g_root_motion_source_class;
extern LuaBoundClass g_id_to_name_table_class;
extern LuaBoundClass g_queued_clip_class;
extern LuaBoundClass g_queued_motion_request_class;  // kind 0
extern LuaBoundClass g_queued_clip_playback_class;   // kind 1

// Pushes the clip as the class of its kind (nil for null). The script value holds a reference of
// its own, given back when the value is collected, so a clip a script keeps is never returned to
// its pool under it.
int push_queued_clip(lua_State* L, PooledClip* clip);
// A clip argument of either kind (a script type error naming QueuedClip otherwise); nil gives
// null. The caller takes its own reference when it keeps the clip.
PooledClip* optional_queued_clip(lua_State* L, int arg);
