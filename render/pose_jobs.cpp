// Pose-job slots, their blenders, the culling block of render objects and the key-joint angle job.
#include "render/pose_jobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/vector_math.h"

// ---------------------------------------------------------------------------------------------
// Blenders

PoseJobBlender::PoseJobBlender(const QuatTransform& s, float seconds, int64_t now)
    : start(s),
      duration_ticks(saturating_cast<int64_t>(seconds * kPoseJobTicksPerSecond)),
      end_time(saturating_add(now, duration_ticks)) {}

// Returns null when the heap has no room, so callers must test the result. The on_heap mark later
// makes destroy give the storage back; a blender built with construct_at lacks it.
PoseJobRotationBlend* PoseJobRotationBlend::create(const QuatTransform& start, float seconds, int64_t now) {
    void* p = engine_heap().allocate(sizeof(PoseJobRotationBlend), 16);
    if (!p) return nullptr;
    auto* b = new (p) PoseJobRotationBlend(start, seconds, now);
    b->on_heap = 1;
    return b;
}

PoseJobAxisRotation* PoseJobAxisRotation::create(const QuatTransform& start, float seconds, int64_t now) {
    void* p = engine_heap().allocate(sizeof(PoseJobAxisRotation), 16);
    if (!p) return nullptr;
    auto* b = new (p) PoseJobAxisRotation(start, seconds, now);
    b->on_heap = 1;
    return b;
}

void PoseJobBlender::destroy(PoseJobBlender* b) {
    if (!b) return;
    // Read before the destructor runs, because the fields may not be read once the object's
    // lifetime has ended.
    const bool on_heap = b->on_heap != 0;
    b->~PoseJobBlender();
    if (on_heap) engine_heap().free(b);
}

QuatTransform& PoseJobRotationBlend::evaluate(QuatTransform& out, const Pose*, const QuatTransform& target, int64_t now) {
    if (!active) return out = target;
    const float remaining = static_cast<float>(static_cast<double>(saturating_sub(end_time, now)) * kPoseJobSecondsPerTick);
    if (!(remaining > 0.0f)) return out = target;
    const float duration = static_cast<float>(static_cast<double>(duration_ticks) * kPoseJobSecondsPerTick);
    // With a 2000-tick duration and 500 ticks left, t is (2 - 0.5) / 2 = 0.75. The clamp covers a
    // now that lies before the blend began, which would make t negative.
    const float t = std::clamp((duration - remaining) / duration, 0.0f, 1.0f);
    QuatTransform i;
    QuatTransform::interpolate(&i, t, target, start);
    QuatTransform r = target;
    // Only the four rotation floats come from the blend; translation and scale stay the target's.
    std::memcpy(r.rotation, i.rotation, 16);
    return out = r;
}

QuatTransform& PoseJobAxisRotation::evaluate(QuatTransform& out, const Pose*, const QuatTransform& target, int64_t now) {
    if (!active) return out = target;
    const double remaining_s = static_cast<double>(saturating_sub(end_time, now)) * kPoseJobSecondsPerTick;
    const float remaining = static_cast<float>(remaining_s);
    if (remaining > 0.0f) {
        // Zero doubles as "not measured yet": the angle is taken on the first call before the end
        // time and then kept, even if the target turns later. A result of exactly zero is measured
        // again on the next call.
        if (cached_angle == 0.0f) {
            float mt[16], ms[16];
            mat4_from_quat_translation(mt, target.rotation, target.translation);
            mat4_from_quat_translation(ms, start.rotation, start.translation);
            float d = 0.0f;
            // Dot product of the two z axes, each multiplied by its own z scale. Scale or rounding
            // can push it past 1, where acos would give NaN, hence the clamp below.
            for (int k = 0; k < 3; ++k) d += mt[8 + k] * target.scale[2] * ms[8 + k] * start.scale[2];
            cached_angle = std::acos(std::clamp(d, -1.0f, 1.0f));
        }
    } else {
        const double duration_s = static_cast<double>(duration_ticks) * kPoseJobSecondsPerTick;
        // Past the end the turn goes on until the overrun exceeds half the duration: for 2
        // seconds, more than 1 second late. A call landing exactly on the end stops it at once.
        if (remaining == 0.0f || -remaining_s > duration_s * kOvershootRatio) {
            active = 0;
            return out = target;
        }
    }
    // A turn by the cached angle about the vertical axis, applied after the target's rotation.
    const float half = 0.5f * cached_angle * kAngleFactor;
    // Quaternion in x, y, z, w order, built from half the angle: a quarter turn gives about (0,
    // 0.707, 0, 0.707).
    const float turn[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    QuatTransform r = target;
    quat_mul(r.rotation, target.rotation, turn);
    const float len = std::sqrt(r.rotation[0] * r.rotation[0] + r.rotation[1] * r.rotation[1] + r.rotation[2] * r.rotation[2] +
                                r.rotation[3] * r.rotation[3]);
    if (len > 0.0f)
        for (float& c : r.rotation) c /= len;
    return out = r;
}

// ---------------------------------------------------------------------------------------------
// Slots

void PoseJob::clear() {
    // A null driven_pose is what marks the slot as free for add.
    driven_pose = nullptr;
    anchor_pose = nullptr;
    anchor_joint = kInvalidJoint;
    flag_a = flag_b = 0;
    driven_size = anchor_size = 0;
    // A slot cleared from native code (its pose released with its model) takes the script value
    // handed out for its blender with it: the value reads as destroyed.
    if (blender) LuaBinding::detach_handed_out(blender);
    // Comes after the detach, so that no script value still refers to the blender when it is
    // freed.
    PoseJobBlender::destroy(blender);
    blender = nullptr;
}

void PoseJob::set_blender(PoseJobBlender* b) {
    // Passing the current blender only reactivates it; falling through would destroy it and then
    // store the dead pointer.
    if (b == blender) {
        if (b) b->active = 1;
        return;
    }
    PoseJobBlender::destroy(blender);
    blender = b;
    if (b) b->active = 1;
}

PoseCopyJobs::PoseCopyJobs(int32_t n) : capacity(n < 0 ? 0 : n), count(capacity) {
    // At least one slot is requested even for capacity 0, so a null result means the allocation
    // failed.
    slots = static_cast<PoseJob*>(engine_heap().allocate(sizeof(PoseJob) * static_cast<size_t>(capacity ? capacity : 1), 16));
    if (!slots) {
        capacity = count = 0;
        return;
    }
    for (int32_t i = 0; i < capacity; ++i) {
        std::memset(&slots[i], 0, sizeof(PoseJob));
        // Zero is a valid joint index, so zeroing the slot is not enough to mark it as having no
        // joint.
        slots[i].anchor_joint = kInvalidJoint;
    }
}

PoseCopyJobs::~PoseCopyJobs() {
    for (int32_t i = 0; i < count; ++i) slots[i].clear();
    engine_heap().free(slots);
}

PoseJob* PoseCopyJobs::add(Pose* driven, Pose* anchor, int16_t anchor_joint, const QuatTransform& offset, bool flag_a, bool flag_b) {
    if (!driven || !anchor) return nullptr;
    // Dropping the old slot first keeps one slot per driven pose and lets a re-add succeed in a
    // full table. The old blender is destroyed with it.
    remove(driven);
    for (int32_t i = 0; i < count; ++i) {
        PoseJob& s = slots[i];
        if (s.driven_pose) continue;
        s.offset = offset;
        s.driven_pose = driven;
        s.anchor_pose = anchor;
        s.anchor_joint = anchor_joint;
        s.flag_a = flag_a ? 1 : 0;
        s.flag_b = flag_b ? 1 : 0;
        s.driven_size = driven->block_size();
        s.anchor_size = anchor->block_size();
        s.blender = nullptr;
        return &s;
    }
    return nullptr;
}

void PoseCopyJobs::remove(const Pose* driven) {
    if (!driven) return;
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].driven_pose == driven) {
            slots[i].clear();
            return;
        }
}

void PoseCopyJobs::remove_anchor(const Pose* anchor) {
    if (!anchor) return;
    // Several driven poses may share an anchor, so unlike remove this scan does not stop at the
    // first match.
    for (int32_t i = 0; i < count; ++i)
        if (slots[i].driven_pose && slots[i].anchor_pose == anchor) slots[i].clear();
}

// ---------------------------------------------------------------------------------------------
// Culling block

size_t JointMask::block_size(int32_t n) {
    // For n = 3 the header, masks and enabled bytes end at 39, rounded up to 40 for the int16
    // array; its 6 bytes end at 46, rounded up to 48 for the boxes, and 192 bytes of boxes make
    // 240. The accessors in JointMask repeat this arithmetic and must change with it.
    const size_t m = static_cast<size_t>(n);
    const size_t after_flags = (24 + 5 * m + 1) & ~size_t{1};
    return 64 * m + ((after_flags + 2 * m + 15) & ~size_t{15});
}

JointMask* JointMask::create(const NameArg& name, int32_t n) {
    if (n < 0) return nullptr;
    auto* mask = static_cast<JointMask*>(engine_heap().allocate(block_size(n)));
    if (!mask) return nullptr;
    NameHandle* own = nullptr;
    name_handle_from_text(name, &own);
    mask->name = own;
    mask->count = n;
    mask->frame_selected = mask->selected = mask->highlighted = mask->spare = 0;
    mask->reserved = 0;
    std::memset(mask->values(), 0, 4 * static_cast<size_t>(n));
    std::memset(mask->enabled(), 1, static_cast<size_t>(n));
    // 64 bytes per group clear both box arrays, since the local boxes directly follow the world
    // boxes.
    std::memset(mask->world_box(0), 0, 64 * static_cast<size_t>(n));
    return mask;
}

void JointMask::free(JointMask* mask) {
    if (!mask) return;
    name_release(mask->name);
    engine_heap().free(mask);
}

// ---------------------------------------------------------------------------------------------
// Key-joint angles

float KeyJointAdjustSettings::angle_scale_1 = 45.0f;
float KeyJointAdjustSettings::angle_scale_2 = 90.0f;

// run refers to these by index, so the order matters: it measures directions from 0 to 1, 5 to 3
// and 6 to 4.
const char* const KeyJointAdjustJob::kJointNames[7] = {"root", "spine_top", "pelvis", "neck_base", "head_front", "chest_c", "head_top"};

namespace {

constexpr float kLo = -1.0f, kHi = 1.0f;
constexpr float kDegrees = 57.29578f;
constexpr float kDeadZone1 = 2.0f, kDeadZone2 = 5.0f;

// Takes positions from elements 12 to 14 of the matrices. Joints at the same place give the y axis
// instead of a division by zero.
void unit_between(const float* from, const float* to, float out[3]) {
    const float d[3] = {to[12] - from[12], to[13] - from[13], to[14] - from[14]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0.0f) {
        for (int k = 0; k < 3; ++k) out[k] = d[k] / len;
    } else {
        out[0] = 0.0f;
        out[1] = 1.0f;
        out[2] = 0.0f;
    }
}

float scaled(float value, float scale) { return scale != 0.0f ? value / scale : 0.0f; }

}  // namespace

void KeyJointAdjustJob::run(const KeyJointAdjustPayload& payload) {
    const Pose* pose = payload.pose;
    if (!pose) return;
    if (static_cast<int32_t>(payload.size) != pose->block_size()) fatal_error("pose jobs: a pose payload of the wrong size");
    // Early returns write nothing, so out keeps whatever it held before the call.
    if (!pose->enabled || !payload.out) return;
    int16_t j[7];
    for (int k = 0; k < 7; ++k) {
        j[k] = pose->find_joint(kJointNames[k]);
        if (j[k] == kInvalidJoint) return;  // a skeleton without one of them is left alone
    }
    float inv[16], m[16];
    mat4_inverse(inv, pose->world_matrix(j[0]));
    // Joint 2 expressed in the frame of joint 0, so turning the whole skeleton does not change
    // angle0.
    mat4_product(m, pose->world_matrix(j[2]), inv);
    const float a = std::clamp(m[8], kLo, kHi);
    const float angle0 = std::asin(a) * kDegrees;
    // Moves the angle 2 degrees toward zero without crossing it: 24.5 becomes 22.5, which at a
    // scale of 45 gives 0.5, while -1 becomes 0.
    const float d = angle0 > 0.0f ? std::max(angle0 - kDeadZone1, 0.0f) : std::min(angle0 + kDeadZone1, 0.0f);
    float v[3], w[3], f[3];
    unit_between(pose->world_matrix(j[0]), pose->world_matrix(j[1]), v);
    unit_between(pose->world_matrix(j[5]), pose->world_matrix(j[3]), w);
    unit_between(pose->world_matrix(j[6]), pose->world_matrix(j[4]), f);
    const float angle1 = std::acos(std::clamp(v[0] * w[0] + v[1] * w[1] + v[2] * w[2], kLo, kHi)) * kDegrees;
    const float angle2 = std::acos(std::clamp(v[0] * f[0] + v[1] * f[1] + v[2] * f[2], kLo, kHi)) * kDegrees;
    const float s2 = KeyJointAdjustSettings::angle_scale_2;
    payload.out[0] = std::clamp(scaled(d, KeyJointAdjustSettings::angle_scale_1), kLo, kHi);
    // acos yields no sign, so the dead zone is cut from one side only. An angle of 50 gives 45 *
    // (1 / 90) = 0.5 at a scale of 90.
    payload.out[1] = std::clamp(std::max(angle1 - kDeadZone2, 0.0f) * scaled(kHi, s2), kLo, kHi);
    payload.out[2] = std::clamp(std::max(angle2 - kDeadZone2, 0.0f) * scaled(kHi, s2), kLo, kHi);
}
