/*
 * Rebuilds joint world matrices by walking a pose's hierarchy, and turns them into chain results
 * or inverse matrices. add_chain records the path from a joint up to its root, and update later
 * multiplies back down that path into the result that was handed out. The inverse table starts
 * from saved local matrices and carries them down through whole subtrees. Both multiply in the
 * same order, child local times parent world. rotation_smooth_step needs no pose and shares no
 * state with the rest.
 */
#include "anim/joint_chains.h"

#include <cmath>
#include <cstring>

#include "render/pose.h"
#include "script/binding/vector_math.h"

// The slot's result points into the set's own array, so it must not outlive the set. After clear,
// the next chain is given the same storage again.
JointChainSlot JointChainSet::add_chain(void*, const Pose* pose, int16_t joint) {
    if (count >= capacity || result_count >= result_capacity || !pose) return JointChainSlot{nullptr, 0, {}};
    Chain& c = chains[count++];
    c.pose = pose;
    c.joints.init(-1);
    if (pose->valid_joint(joint))
        for (int16_t j = joint; j != kInvalidJoint; j = pose->parent(j))
            if (!c.joints.push(j)) break;
    float* r = results[result_count++];
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(r, id, 64);
    return JointChainSlot{r, 1, {}};
}

void JointChainSet::update(const Pose* pose) {
    for (int32_t i = 0; i < count; ++i) {
        const Chain& c = chains[i];
        const Pose* p = pose ? pose : c.pose;
        const int32_t n = c.joints.count;
        // The end joint has the largest index of its chain: a pose that has it has them all.
        if (n == 0 || !p || !p->valid_joint(c.joints.as<int16_t>(0))) continue;
        float m[16];
        std::memcpy(m, p->world_matrix(c.joints.as<int16_t>(n - 1)), 64);
        // m is the right operand and also the output, so mat4_product has to allow that overlap.
        // For joints 5, 2, 0 (end first) the loop gives local(5) x local(2) x world(0).
        for (int32_t k = n - 2; k >= 0; --k) mat4_product(m, p->local_matrix(c.joints.as<int16_t>(k)), m);
        std::memcpy(results[i], m, 64);
    }
}

void JointChainSet::clear() {
    for (int32_t i = count - 1; i >= 0; --i) chains[i].joints.release();
    count = 0;
    result_count = 0;
}

void rotation_smooth_step(float rotation[4], const float sum[4], float weight) {
    // The accumulated rotation as an axis-angle vector (radians), reached by weight in one step.
    const float angle = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    float target[4] = {0, 0, 0, 1};
    if (angle > 0.0f) {
        // A sum of (0, 0, 1.5708) has s = 0.7071 / 1.5708 = 0.45, so the target is (0, 0, 0.707,
        // 0.707), a quarter turn about z. A zero sum leaves the identity as the target.
        const float s = std::sin(angle * 0.5f) / angle;
        target[0] = sum[0] * s, target[1] = sum[1] * s, target[2] = sum[2] * s, target[3] = std::cos(angle * 0.5f);
    }
    const float w = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    quat_slerp(rotation, rotation, target, w);
}

int32_t JointInverseTable::find(int16_t joint) const {
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (joints[mid] == joint) return mid;
        if (joints[mid] < joint)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void JointInverseTable::fill_subtree(const Pose* pose, const float world[16], int16_t joint) {
    if (!pose || !pose->valid_joint(joint)) return;
    const int32_t k = find(joint);
    if (k >= 0) mat4_inverse(matrices + 16 * static_cast<size_t>(k), world);
    DynArray<2> children;
    children.init(-1);
    pose->collect_children(joint, children);
    for (int32_t i = 0; i < children.count; ++i) {
        const int16_t c = children.as<int16_t>(i);
        float w[16];
        mat4_product(w, pose->local_matrix(c), world);
        fill_subtree(pose, w, c);
    }
    children.release();
}

void JointInverseTable::fill_from_saved(const Pose* pose, const SavedJointMatrix* saved, int32_t saved_count) {
    if (!pose || !saved) return;
    for (int32_t i = 0; i < saved_count; ++i) {
        const int16_t j = static_cast<int16_t>(saved[i].joint);
        if (!pose->valid_joint(j)) continue;
        float w[16];
        const int16_t parent = pose->parent(j);
        // A root has no parent to carry it: its saved local matrix is its world matrix.
        if (pose->valid_joint(parent))
            mat4_product(w, saved[i].matrix, pose->world_matrix(parent));
        else
            std::memcpy(w, saved[i].matrix, 64);
        // Where saved joints share a subtree, the later entry overwrites the inverses of the
        // earlier one, so the order of the entries matters.
        fill_subtree(pose, w, j);
    }
}
