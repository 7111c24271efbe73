#include "anim/joint_chains.h"

#include <cmath>
#include <cstring>

#include "anim/anim_math.h"
#include "render/pose.h"

JointChainSlot JointChainSet::add_chain(void*, const Pose* pose, int16_t joint) {
    if (count >= kCapacity || !pose || !pose->valid_joint(joint)) return JointChainSlot{nullptr, 0};
    Chain& c = chains[count];
    c.pose = pose;
    int16_t reversed[kMaxDepth];
    int32_t n = 0;
    for (int16_t j = joint; j != kInvalidJoint && n < kMaxDepth; j = pose->parent(j)) reversed[n++] = j;
    for (int32_t i = 0; i < n; ++i) c.joints[i] = reversed[n - 1 - i];
    c.length = n;
    float* r = results[count];
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(r, id, 64);
    ++count;
    return JointChainSlot{r, 0};
}

void JointChainSet::update(const Pose* pose) {
    for (int32_t i = 0; i < count; ++i) {
        const Chain& c = chains[i];
        const Pose* p = pose ? pose : c.pose;
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int32_t k = 0; k < c.length; ++k)
            if (p->valid_joint(c.joints[k])) mat4_product(m, p->local_matrix(c.joints[k]), m);
        std::memcpy(results[i], m, 64);
    }
}

void rotation_smooth_step(float rotation[4], const float sum[4], float weight) {
    // The accumulated rotation as an axis-angle vector (radians), reached by weight in one step.
    const float angle = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    float target[4] = {0, 0, 0, 1};
    if (angle > 0.0f) {
        const float s = std::sin(angle * 0.5f) / angle;
        target[0] = sum[0] * s, target[1] = sum[1] * s, target[2] = sum[2] * s, target[3] = std::cos(angle * 0.5f);
    }
    const float w = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    quat_slerp(rotation, rotation, target, w);
}
