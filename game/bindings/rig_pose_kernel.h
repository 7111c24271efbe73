#pragma once
// The driven-joint kernel: per entity its pose block, its RigPose and its report, copied to the
// outputs and stepped there.
#include "script/hosting/component_table.h"

void rig_pose_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor kRigPoseJobType;
