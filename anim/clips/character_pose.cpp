// The key-joint feature record: fifteen key joints evaluated in model space by chaining each onto
// its parent key joint, nine feature rows of axis angles and distances between joint pairs, and
// the blended root motion to the end of the clips.
#include <cmath>

#include "anim/clip_blend.h"
#include "render/pose.h"
#include "script/binding/quat_math.h"

namespace {

struct KeyJoint {
    uint32_t hash;
    int8_t parent;  // key joint index, -1 for the first
};
constexpr KeyJoint kKeyJoints[15] = {
    {0x52ae7cd7u, -1}, {0x0ee2a86fu, 0}, {0x1818a2ccu, 1}, {0x05edb334u, 2}, {0xb70541fcu, 0},
    {0x6fd1b0d7u, 4},  {0xbf1c36b9u, 5}, {0x94af9c05u, 0}, {0x731cb44au, 7}, {0xcb82a410u, 8},
    {0x16224b01u, 9},  {0x68d78255u, 7}, {0x029c623fu, 11}, {0x56860b40u, 12}, {0x3224bf04u, 0},
};
// Feature rows: the pair (A, B) by key joint index; rows 7 and 8 carry the first joint's tilt in
// their second lane.
constexpr int8_t kRowPairs[9][2] = {{8, 10}, {11, 13}, {1, 3}, {4, 6}, {0, 7}, {0, 13}, {0, 10}, {0, 6}, {0, 3}};

// Axes U1, U2, U3 and the scales of the angles, tilts and heading (radians throughout).
const Float4 kU1 = Float4::set(1, 0, 0, 0), kU2 = Float4::set(0, 1, 0, 0), kU3 = Float4::set(0, 0, 1, 0);
constexpr float kAngleScale = 1.0f, kTiltScale = 1.0f, kHeadingScale = 1.0f;
constexpr float kDistanceEpsilon = 1e-12f;

float clamp1(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

// |v| by the reciprocal square root and two Newton steps; 0 at or below the epsilon.
float length_refined(Float4 v, float* squared) {
    const Float4 s = simd_dot3(v, v);
    *squared = s.x;
    if (!(*squared > kDistanceEpsilon)) return 0.0f;
    return (s * simd_rsqrt<2>(s)).x;
}

Float4 position(const QuatTransform& t) { return Float4::set(t.translation[0], t.translation[1], t.translation[2], 0.0f); }
Float4 rotation(const QuatTransform& t) { return Float4::load(t.rotation); }

float axis_angle(const QuatTransform& a, Float4 dir, Float4 axis) {
    return std::acos(clamp1(simd_dot3(simd_quat_rotate(rotation(a), axis), dir).x)) * kAngleScale;
}

}  // namespace

float vec4x9_abs_diff_sum(const CharacterPose& a, const CharacterPose& b) {
    Float4 sum = Float4::zero();
    for (int r = 0; r < 9; ++r) sum = sum + simd_abs(Float4::load(a.rows[r]) - Float4::load(b.rows[r]));
    return sum.lane(0) + sum.lane(1) + sum.lane(2) + sum.lane(3);
}

void CharacterPose::evaluate_key_joints(CharacterPose* out, const AnimLayerStack& stack, float t, const ClipTable* table,
                                        const Pose* pose) {
    const float h = AnimBlend::blend_root_motion(stack, out->root_displacement, table, t, 1.0f, 1.0f);
    out->heading_cos = std::cos(h * kHeadingScale);
    out->heading_sin = std::sin(h * kHeadingScale);
    int16_t joints[15];
    for (int k = 0; k < 15; ++k)
        joints[k] = pose ? pose->find_joint_by_hash(static_cast<int32_t>(kKeyJoints[k].hash)) : kInvalidJoint;
    QuatTransform x[15];
    AnimBlend::blend_transforms_b(stack, &x[0], table, joints[0], t, pose, false);
    for (int k = 1; k < 15; ++k) {
        const int p = kKeyJoints[k].parent;
        const QuatTransform parent = x[p];
        AnimBlend::blend_transforms_a(stack, &x[k], table, joints[k], t, pose, joints[p], parent);
    }
    for (int r = 0; r < 9; ++r) {
        const QuatTransform& a = x[kRowPairs[r][0]];
        const QuatTransform& b = x[kRowPairs[r][1]];
        const Float4 d = position(b) - position(a);
        float squared;
        const float dist = length_refined(d, &squared);
        const Float4 dir = dist > 0.0f ? d * (1.0f / dist) : Float4::zero();
        out->rows[r][0] = axis_angle(a, dir, kU3);
        out->rows[r][1] = axis_angle(a, dir, kU2);
        out->rows[r][2] = axis_angle(a, dir, kU1);
        out->rows[r][3] = dist;
    }
    // Tilt of the first key joint: its rotated U3 against U3.
    const Float4 up = simd_quat_rotate(rotation(x[0]), kU3);
    float sq;
    const float len = length_refined(up, &sq);
    const float c = len > 0.0f ? clamp1(simd_dot3(up, kU3).x / len) : 1.0f;
    out->rows[7][1] = std::acos(c) * kTiltScale;
    out->rows[8][1] = std::asin(c) * kTiltScale;
}
