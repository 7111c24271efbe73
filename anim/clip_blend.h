#pragma once
// Clip blends: up to six weighted clips sampled together, and the blending operations over them
// (joint transforms, root motion, joints found by name in a pose).
#include <cstddef>
#include <cstdint>

#include "script/binding/transforms.h"

struct ClipTable;
struct Pose;

struct ClipWeight {
    uint32_t clip_hash;
    int16_t clip_index;
    int16_t direction;  // signed factor of the sample time
    float weight;       // lerp factor into the result of the entries before it
    float duration;     // seconds
};
static_assert(sizeof(ClipWeight) == 16 && offsetof(ClipWeight, weight) == 8 && offsetof(ClipWeight, duration) == 12);

struct ClipWeightArray {
    static constexpr int32_t kCount = 6;
    ClipWeight entries[kCount];
};
static_assert(sizeof(ClipWeightArray) == 96);

struct ClipBlend {
    int32_t count;
    ClipWeightArray entries;
    float duration_override;
    uint8_t override_set;
    uint8_t clip_flag;  // bit 31 of each pushed clip's third header word, ORed
    uint8_t pad[2];
    float duration;

    float effective_duration() const { return override_set ? duration_override : duration; }
    // Entries below the count (clamped to 0..6).
    int32_t used() const { return count < 0 ? 0 : (count > ClipWeightArray::kCount ? ClipWeightArray::kCount : count); }
};
static_assert(sizeof(ClipBlend) == 112 && offsetof(ClipBlend, duration_override) == 100 && offsetof(ClipBlend, duration) == 108);

namespace AnimBlend {
// The joint (by its pose joint hash) blended over the entries at phase: entry i samples its clip
// at phase x duration x direction. Entries whose clip index names no record of the table, or whose
// record has no clip data, are left out. The flag is passed on to samplers that distinguish
// additive clips; the least samplers ignore it.
QuatTransform blend_joint(const ClipBlend& blend, const ClipTable* table, uint32_t joint_hash, float phase);
void blend_transforms_b(const ClipBlend& blend, QuatTransform* out, const ClipTable* table, int32_t joint,
                        float phase, const Pose* pose, bool flag);
// The planar root displacement between two phases, folded by the weights; returns the heading change.
float blend_root_motion(const ClipBlend& blend, float out[2], const ClipTable* table, float from, float to, float scale);
}  // namespace AnimBlend

// The weighted clip layers of a character as the pose evaluations read them.
using AnimLayerStack = ClipBlend;

namespace AnimBlend {
// The chained sampler: the joint's blended local transform composed onto its parent's model-space
// transform; the parent's transform itself when the pose lacks the joint.
void blend_transforms_a(const ClipBlend& blend, QuatTransform* out, const ClipTable* table, int32_t joint, float phase,
                        const Pose* pose, int32_t parent_joint, const QuatTransform& parent);
}  // namespace AnimBlend

// The key-joint feature record: nine rows (three axis angles and a distance between fixed key
// joints), the root displacement to the end of the clips and the heading change as cosine/sine.
struct alignas(16) CharacterPose {
    float rows[9][4];
    float root_displacement[2];
    float heading_cos;
    float heading_sin;

    CharacterPose() { root_displacement[0] = root_displacement[1] = 0.0f; }

    // The identity when the pose lacks the joint.
    static void evaluate_joint_by_name(const ClipBlend& blend, QuatTransform* out, const ClipTable* table,
                                       const char* joint_name, float phase, const Pose* pose, bool flag);
    // Fills the record at normalised time t from the layers.
    static void evaluate_key_joints(CharacterPose* out, const AnimLayerStack& stack, float t, const ClipTable* table,
                                    const Pose* pose);
};
static_assert(sizeof(CharacterPose) == 160);

// The sum of |a - b| over the nine rows and four lanes (displacement and heading not compared).
float vec4x9_abs_diff_sum(const CharacterPose& a, const CharacterPose& b);
