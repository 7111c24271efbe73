/*
 * Evaluates a stack of weighted clips, either for one joint or for root travel. The joint
 * functions look the joint's hash up in the pose and share blend_joint, which gathers clips,
 * weights and times for the fold in clip_blend_joint; one returns the local transform, another
 * composes it onto the parent. Root motion runs its own fold over the same entries. No state is
 * kept between calls.
 */
#include "anim/clip_blend.h"

#include "anim/clip_data.h"
#include "render/pose.h"
#include "script/binding/vector_math.h"
#include "script/modules/clip_tables.h"

namespace {
// The clip data of an entry, or null when the entry names nothing sampled.
const ClipData* entry_clip(const ClipTable* table, const ClipWeight& e) {
    const ClipInstance* r = table ? table->record(e.clip_index) : nullptr;
    return r ? r->data : nullptr;
}
}  // namespace

namespace AnimBlend {

QuatTransform blend_joint(const ClipBlend& blend, const ClipTable* table, uint32_t joint_hash, float phase) {
    const ClipData* clips[ClipWeightArray::kCount];
    float weights[ClipWeightArray::kCount], times[ClipWeightArray::kCount];
    int32_t n = 0;
    for (int32_t i = 0; i < blend.used(); ++i) {
        const ClipWeight& e = blend.entries.entries[i];
        const ClipData* clip = entry_clip(table, e);
        // A skipped entry leaves the running blend as it was. Only n counts kept entries, so the
        // three arrays stay packed and aligned.
        if (!clip) continue;
        clips[n] = clip;
        weights[n] = e.weight;
        // Direction signs the time: phase 0.25 of a 2-second clip samples at 0.5 for direction 1
        // and at -0.5 for -1.
        times[n] = phase * e.duration * static_cast<float>(e.direction);
        ++n;
    }
    return clip_blend_joint(clips, weights, n, joint_hash, times);
}

void blend_transforms_b(const ClipBlend& blend, QuatTransform* out, const ClipTable* table, int32_t joint, float phase,
                        const Pose* pose, bool) {
    if (!pose || !pose->valid_joint(joint)) {
        *out = QuatTransform::identity();
        return;
    }
    *out = blend_joint(blend, table, static_cast<uint32_t>(pose->joints()[joint].name_hash), phase);
}

float blend_root_motion(const ClipBlend& blend, float out[2], const ClipTable* table, float from, float to, float scale) {
    // Layer 0 sets the running displacement; each further layer pulls it toward its own delta by
    // its weight (a layer without a clip toward zero). Layer 0 is read even for an empty stack:
    // a cleared stack has period 0, so its delta is zero.
    float d[2] = {0, 0}, heading = 0;
    const int32_t n = blend.used() > 0 ? blend.used() : 1;
    for (int32_t i = 0; i < n; ++i) {
        const ClipWeight& e = blend.entries.entries[i];
        const ClipInstance* r = table ? table->record(e.clip_index) : nullptr;
        float di[2] = {0, 0}, hi = 0;
        if (r && r->data) {
            const float k = e.duration * static_cast<float>(e.direction);
            r->root_motion_delta(from * k, to * k, scale, di, &hi);
        }
        // Layer 0's weight is ignored here, whereas the joint fold mixes its first entry with the
        // identity by that weight.
        if (i == 0) {
            d[0] = di[0], d[1] = di[1], heading = hi;
            continue;
        }
        // With forward deltas 4, 2, 1 and weights of 0.5 on the later layers, the result runs 4,
        // 3, 2.
        d[0] = d[0] * (1.0f - e.weight) + di[0] * e.weight;
        d[1] = d[1] * (1.0f - e.weight) + di[1] * e.weight;
        heading += (hi - heading) * e.weight;
    }
    out[0] = d[0];
    out[1] = d[1];
    return heading;
}

void blend_transforms_a(const ClipBlend& blend, QuatTransform* out, const ClipTable* table, int32_t joint, float phase,
                        const Pose* pose, int32_t, const QuatTransform& parent) {
    if (!pose || !pose->valid_joint(joint)) {
        *out = parent;
        return;
    }
    const QuatTransform local = blend_joint(blend, table, static_cast<uint32_t>(pose->joints()[joint].name_hash), phase);
    // Built in a temporary because out may point at the transform passed as parent, which is read
    // until the end.
    QuatTransform r;
    quat_mul(r.rotation, parent.rotation, local.rotation);
    float t[3];
    QuatTransform::rotate(t, parent.rotation, local.translation);
    // The parent's scale multiplies the offset after the rotation, so it stretches along model
    // axes, not the parent joint's own.
    for (int k = 0; k < 3; ++k) r.translation[k] = parent.translation[k] + parent.scale[k] * t[k];
    r.translation[3] = 0.0f;
    for (int k = 0; k < 4; ++k) r.scale[k] = parent.scale[k] * local.scale[k];
    *out = r;
}

}  // namespace AnimBlend

void CharacterPose::evaluate_joint_by_name(const ClipBlend& blend, QuatTransform* out, const ClipTable* table,
                                           const char* joint_name, float phase, const Pose* pose, bool flag) {
    // A missing pose or name is passed on as the invalid joint, so blend_transforms_b alone
    // decides the fallback.
    const int16_t j = pose && joint_name ? pose->find_joint(joint_name) : kInvalidJoint;
    AnimBlend::blend_transforms_b(blend, out, table, j, phase, pose, flag);
}
