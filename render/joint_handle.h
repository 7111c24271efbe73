#pragma once
// A joint of a pose as scripts hold it: the pose and the joint index.
#include <cstdint>

#include "render/pose.h"
#include "script/binding/kept_values.h"

struct JointHandle {
    Pose* pose;
    int16_t joint;
    uint8_t pad[6];

    bool valid() const { return pose && joint != kInvalidJoint && pose->valid_joint(joint); }
};
static_assert(sizeof(JointHandle) == 16);

struct LuaBoundClass;
extern LuaBoundClass g_joint_handle_class;

// A handle's pose goes with the pose's owner (a render object a prop list releases frees it): a
// handle keeps the pose value it was made from, which reads as destroyed once the pose is freed,
// and every use of the handle checks it first. A handle copied out of native storage (a
// JointHandleList, which keeps its handles' pose values) keeps none and is checked through the
// value handed out for its pose.
constexpr int32_t kJointHandlePoseKey = LuaBinding::kOwnKeys;  // where a handle keeps its pose value
// Pushes a handle of joint j of the pose that keeps the pose value at pose_index (0: the value
// handed out for the pose, made if none is).
int push_joint_handle(lua_State* L, Pose* pose, int16_t joint, int pose_index = 0);
// Whether the pose of the handle at `index` (whose native record h is, when the caller has it) is
// still there for a script (true for one with no pose).
bool joint_handle_pose_alive(lua_State* L, int index, const JointHandle* h = nullptr);
