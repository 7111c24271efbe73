// The driven-joint kernel.
#include "game/bindings/rig_pose_kernel.h"

#include "game/sim/anim/rig_pose.h"
#include "game/state/jobs/job_system.h"
#include "render/pose.h"
#include "script/binding/hash.h"

// Inputs and outputs: 0 the pose block (n x 87 + (n + 1) x 64 bytes), 1 the RigPose, 2 the report.
void rig_pose_kernel(float, EntityContext*, const ComponentRef* inputs, void*, ComponentRef* outputs) {
    const Pose* in_pose = inputs[0].as<const Pose>();
    const int32_t n = in_pose ? in_pose->joint_count : 0;
    // Two joints give 2 * 87 + 3 * 64 = 366 bytes. Without a pose n is 0 and the expected size is
    // 64.
    const int32_t pose_bytes = n * 87 + (n + 1) * 64;
    kernel_check_size(inputs[0], pose_bytes);
    kernel_check_size(outputs[0], pose_bytes);
    kernel_check_size(inputs[1], sizeof(RigPose));
    kernel_check_size(outputs[1], sizeof(RigPose));
    kernel_check_size(inputs[2], sizeof(RigPoseReport));
    kernel_check_size(outputs[2], sizeof(RigPoseReport));
    // The copy comes before the step, since apply_mode works on the output blocks alone.
    for (int k = 0; k < 3; ++k) kernel_copy_output(inputs[k], outputs[k]);
    auto* rig = outputs[1].as<RigPose>();
    // Without a RigPose the outputs remain plain copies of the inputs.
    if (!rig) return;
    rig->apply_mode(outputs[0].as<Pose>(), outputs[2].as<RigPoseReport>());
}

// Stays above the registration below, which uses it: objects in one file are initialised in order.
const JobTypeDescriptor kRigPoseJobType = make_job_type(rig_pose_kernel, hash_name32("rig_pose_kernel"));
namespace {
const JobTypeRegistration s_register_rig_job(kRigPoseJobType);
}  // namespace
