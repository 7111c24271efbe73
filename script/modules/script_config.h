#pragma once
// The script configuration of a character rig: the look-at solver set up from the `look_at`
// entry of the rig's parameter table.
#include <functional>

#include "script/binding/stack_ref.h"

struct LookAtRig;
struct LookTarget;
struct Pose;

struct ScriptConfig {
    // Configures `record` from value.look_at of the table at `ref`, against the pose; the two
    // targets receive the straight-ahead look point. A table without the entry leaves the record
    // as it is (false). A value that is not a table, or a configuration the rig cannot hold,
    // raises a script error naming what is wrong. The stack is left as found.
    static bool read(LookAtRig* record, Pose* pose, LuaStackRef ref, LookTarget* smoothed, LookTarget* raw);
    // The same for a pose that script code may free: `pose_now` is asked for it once the table
    // has been read (a lookup that raises the script error of a destroyed pose).
    static bool read(LookAtRig* record, const std::function<Pose*()>& pose_now, LuaStackRef ref, LookTarget* smoothed,
                     LookTarget* raw);
};

constexpr const char* kScriptConfigKey = "look_at";
