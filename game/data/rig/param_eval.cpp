// The two evaluation passes of a loaded parameter set's target.
#include <cmath>
#include <cstring>

#include "game/data/rig/param_set.h"
#include "render/pose.h"
#include "script/binding/vector_math.h"

// Runs a rig's nodes and turns their outputs into joint transforms. Each node writes either to a
// pose channel or to the given base block, at its own data offset. A pass then clears its slots,
// lets the items accumulate into them from the target's data block, and combines the slots into
// driven joints. Applying the pose runs the second pass and writes the results as world matrices.
// Node outputs therefore have to be in the data block before a pass reads them.
uint8_t* ParamBindingList::output_of(Pose* owner, const RigNode* node, uint8_t* base) {
    uint8_t* out = base;
    if (node->channel) {
        // A channel outside the pose's channel values has nowhere to write to.
        const uint16_t channel = node->channel->channel;
        if (!owner || !owner->channel_values || channel >= owner->channel_value_count) return nullptr;
        out = reinterpret_cast<uint8_t*>(owner->channel_values) + 4 * static_cast<size_t>(channel);
    }
    return out ? out + node->data_offset : nullptr;
}

void ParamBindingList::apply(Pose* owner, int32_t pass, const void* context, const ParamBindingList& list,
                             uint8_t* base) {
    for (int32_t i = 0; i < list.count; ++i) {
        RigNode* node = list.nodes[i];
        // A node without an evaluate function, or without a place to write, is passed over and the
        // rest still run.
        if (!node->type.evaluate) continue;
        if (uint8_t* out = output_of(owner, node, base)) node->type.evaluate(owner, pass, node, context, out);
    }
}

void ParamSet::evaluate_pass(ParamTarget* target, Pose* pose, const DriverItemTable& items, DynArray<64>& slots,
                             DynArray<80>& driven, int32_t pass) {
    for (int32_t i = 0; i < slots.count; ++i) {
        DriverSlot& s = slots.as<DriverSlot>(i);
        std::memset(s.sum.rotation, 0, sizeof(s.sum.rotation));
        std::memset(s.sum.translation, 0, sizeof(s.sum.translation));
        // Scale starts at 1 while rotation, translation and weight start at 0.
        for (float& v : s.sum.scale) v = 1.0f;
        s.weight = 0.0f;
    }
    // A driven joint that no slot reaches stays at identity.
    for (int32_t i = 0; i < driven.count; ++i) driven.as<DrivenJoint>(i).transform = RigTransform::identity();
    const uint8_t* data = static_cast<const uint8_t*>(target->data.data);
    // Each call starts at the item where the one before it stopped, which relies on the items
    // being ordered by node kind. Reordering the calls or the items would break that chain.
    int32_t next = RigEval::aim_rows_to_local(pose, pass, slots, items, 0, data);
    next = RigEval::add_weighted_offsets(pose, pass, slots, items, next, data);
    RigEval::add_weighted_offsets_unit(pose, pass, slots, items, next, data);
    for (int32_t i = 0; i < slots.count; ++i) {
        DriverSlot& s = slots.as<DriverSlot>(i);
        if (s.driven_joint < 0 || s.driven_joint >= driven.count) continue;
        RigTransform& e = driven.as<DrivenJoint>(s.driven_joint).transform;
        switch (s.kind) {
        // Kind 0 overwrites the transform, so it discards what earlier slots of the same joint
        // contributed; the other two kinds build on it. Slot order therefore matters.
        case 0: e = s.sum; break;
        case 1: RigAccumulator::apply_mean(e, s, s.weight); break;
        case 2: RigAccumulator::apply_sum(e, s, s.weight); break;
        default: break;
        }
    }
}

void ParamSet::apply_pose(Pose* pose) {
    if (!target || !pose) return;
    ParamTarget* t = target;
    evaluate_pass(t, pose, t->second_items, t->second_slots, t->second_driven, kParamPhaseSecond);
    for (int32_t i = 0; i < t->second_driven.count; ++i) {
        const DrivenJoint& e = t->second_driven.as<DrivenJoint>(i);
        const int32_t j = e.joint;
        if (!pose->valid_joint(j)) continue;
        const int32_t p = pose->parent(j);
        float s[16];
        mat4_from_quat_translation(s, e.transform.rotation, e.transform.translation);
        // Scales the three axis rows and leaves the translation row alone, so the scale acts
        // before the rotation.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) s[r * 4 + k] *= e.transform.scale[r];
        float c[16];
        // The parent's world matrix is read as it stands now, so changes made by joints earlier in
        // the list carry over to later ones. A root's transform is already in world space.
        if (pose->valid_joint(p))
            mat4_product(c, s, pose->world_matrix(p));
        else
            std::memcpy(c, s, sizeof(c));
        if (e.subtree.count > 0) {
            float d[16];
            // The inverse of the old world matrix times the new one gives the change that takes
            // the joint from old to new. Applying it to the subtree moves the descendants along.
            // It has to be taken while the old matrix is still in place.
            mat4_inverse(d, pose->world_matrix(j));
            mat4_product(d, d, c);
            pose->transform_subtree(j, d, kInvalidJoint);
        } else {
            std::memcpy(pose->world_matrix(j), c, sizeof(c));
        }
    }
}
