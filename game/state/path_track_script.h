#pragma once
// The script class of tracked paths: PathTrack(capacity) owns a track of that many samples (a
// power of two from 1 to 4096) in engine-heap storage freed when the value is collected.
// Methods: append(time, key, x, z, height [, flags]) -> bool, count(), clear(),
// position_at(time) and velocity_at(time) -> a vector or nil off the track.
#include "game/state/path_track.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_path_track_class;

struct PathTrackObject {
    PathTrack* track;  // null after a failed construction
};

// The track of a script argument of the class; a script type error for any other value.
const PathTrack* path_track_arg(lua_State* L, int arg);
