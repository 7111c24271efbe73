#pragma once
// A joint of a pose as scripts hold it: the pose and the joint index.
#include <cstdint>

#include "render/pose.h"

struct JointHandle {
    Pose* pose;
    int16_t joint;
    uint8_t pad[6];

    bool valid() const { return pose && joint != kInvalidJoint && pose->valid_joint(joint); }
};
static_assert(sizeof(JointHandle) == 16);

struct LuaBoundClass;
extern LuaBoundClass g_joint_handle_class;
