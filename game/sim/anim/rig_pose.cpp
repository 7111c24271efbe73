// Driven joint pose: the mode step, the joint poses it follows and the bearing library.
#include "game/sim/anim/rig_pose.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/data/defs/match_progress.h"
#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/binding/transforms.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

namespace {

// Poses one joint on request and works out a bearing in degrees from a reference point on the y
// axis. RigPose::apply_mode() takes a rotation and position from the stored fields, from joints of
// other entities read through joint_pose(), or from a blend of these, then writes the joint's
// matrix, refreshes the world transforms and fills a report. A request lasts for one call, because
// the mode goes back to idle at the end. The remaining code offers both records and the bearing
// function to Lua.
float length3(const float* v) {
    const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Lengths of about 1e-6 or less become exactly 0, so callers can test for 0 before they
    // divide.
    return sq > 1e-12f ? std::sqrt(sq) : 0.0f;
}

// f is not clamped, so a value outside 0 to 1 extrapolates.
void lerp3(float out[4], const float* a, const float* b, float f) {
    for (int k = 0; k < 3; ++k) out[k] = a[k] + (b[k] - a[k]) * f;
    out[3] = 0.0f;
}

// The world rotation and position of an end's joint; false when the end has no usable joint
// (no pose, a joint outside it, or a degenerate matrix), so the stored pose is kept.
bool joint_pose(const RigPoseEnd& end, float rotation[4], float position[4]) {
    if (end.entity == kRigNoEntity || !end.pose || !end.pose->valid_joint(end.joint)) return false;
    float t[4], axes[3][4], lengths[4];
    // Scale is removed and a mirrored frame has its X axis turned here, so the quaternion below
    // comes from a pure rotation.
    if (!mat4_decompose_axes(end.pose->world_matrix(end.joint), t, axes, lengths)) return false;
    float unit[16] = {};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) unit[r * 4 + k] = axes[r][k];
    unit[15] = 1.0f;
    const QuatTransform q = QuatTransform::from_matrix(unit);
    // The outputs are written only after the last failure exit, so a caller can pass buffers that
    // already hold its fallback pose.
    quat_mul(rotation, q.rotation, end.offset);
    std::memcpy(position, t, sizeof t);
    position[3] = 0.0f;
    return true;
}

}  // namespace

bool mat4_decompose_axes(const float* m, float translation[4], float axes[3][4], float lengths[4]) {
    float len[3];
    for (int r = 0; r < 3; ++r) len[r] = length3(m + 4 * r);
    // A nonzero length from length3() is at least about 1e-6, so this product is 0 because an axis
    // is degenerate and not through underflow.
    if (len[0] * len[1] * len[2] == 0.0f) return false;
    const float* x = m;
    const float* y = m + 4;
    const float* z = m + 8;
    float c[3];
    vec3_cross(c, x, y);
    // With X = (-1,0,0), Y = (0,1,0) and Z = (0,0,1), the cross product is (0,0,-1) and its dot
    // with Z is -1, so X is flipped to (1,0,0) and the frame becomes right-handed.
    const float sign = vec3_dot(z, c) < 0.0f ? -1.0f : 1.0f;
    for (int k = 0; k < 4; ++k) translation[k] = m[12 + k];
    for (int r = 0; r < 3; ++r) {
        const float f = (r == 0 ? sign : 1.0f) / len[r];
        for (int k = 0; k < 3; ++k) axes[r][k] = m[4 * r + k] * f;
        axes[r][3] = 0.0f;
    }
    lengths[0] = len[0];
    lengths[1] = len[1];
    lengths[2] = len[2];
    lengths[3] = len[1];
    return true;
}

// The half angle goes into the quaternion: w = (0,0,2) and s = 0.5 give h = 0.5, a turn of 1
// radian about z. For a spin of length 0 the sine is 0, so the placeholder x axis has no effect
// and out equals q.
void quat_apply_spin(float out[4], const float q[4], const float w[4], float s) {
    const float l = length3(w);
    float axis[3] = {1.0f, 0.0f, 0.0f};
    if (l > kSpinAxisEpsilon)
        for (int k = 0; k < 3; ++k) axis[k] = w[k] / l;
    const float h = l * s * 0.5f;
    const float sh = std::sin(h);
    const float e[4] = {axis[0] * sh, axis[1] * sh, axis[2] * sh, std::cos(h)};
    quat_mul(out, e, q);
}

// Zero bytes alone would name entity 0 at both ends and leave rotations of length 0, so the entity
// markers and the quaternion w components are set after the clear.
void RigPose::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    start_rotation[3] = end_rotation[3] = rotation[3] = 1.0f;
    source.entity = target.entity = kRigNoEntity;
    source.offset[3] = target.offset[3] = 1.0f;
}

// The caller must set mode again before each step that should act. An idle call clears applied and
// touches neither the pose nor a report.
void RigPose::apply_mode(Pose* pose, RigPoseReport* caller_report) {
    if (mode == kRigIdle) {
        applied = 0;
        return;
    }
    float r[4] = {0, 0, 0, 1}, p[4] = {0, 0, 0, 0};
    bool write = true;
    if (mode == kRigExplicit) {
        std::memcpy(r, rotation, sizeof r);
        std::memcpy(p, position, sizeof p);
    } else if (mode == kRigInterpolate) {
        float r0[4], p0[4], r1[4], p1[4];
        std::memcpy(r0, start_rotation, sizeof r0);
        std::memcpy(p0, start_position, sizeof p0);
        std::memcpy(r1, end_rotation, sizeof r1);
        std::memcpy(p1, end_position, sizeof p1);
        float f = blend;
        const bool has_source = source.entity != kRigNoEntity;
        const bool has_target = target.entity != kRigNoEntity;
        if (!has_source && !has_target) {
            lerp3(p, p0, p1, f);
            float a[4], b[4];
            // In free flight the start rotation is spun forward by the elapsed time and the end
            // rotation is wound back by the remaining time. With elapsed 0 and blend 0 this gives
            // the start rotation, and with remaining 0 and blend 1 the end rotation.
            const float back[4] = {-spin[0], -spin[1], -spin[2], 0.0f};
            quat_apply_spin(a, start_rotation, spin, elapsed);
            quat_apply_spin(b, end_rotation, back, remaining);
            quat_slerp(r, a, b, f);
        } else {
            // The result can be ignored: on failure r0 and p0 still hold the stored start pose
            // copied above.
            if (has_source) joint_pose(source, r0, p0);
            float rt[4], pt[4];
            if (has_target && joint_pose(target, rt, pt)) {
                // With both ends attached, blend runs from one live joint to the other, whatever
                // time remains.
                if (has_source) {
                    std::memcpy(r1, rt, sizeof r1);
                    std::memcpy(p1, pt, sizeof p1);
                } else if (remaining <= kRigHandoverTime) {
                    // In flight until now: start from where the flight has reached, end at the taker.
                    float pm[4], rm[4];
                    lerp3(pm, p0, p1, f);
                    quat_slerp(rm, start_rotation, end_rotation, f);
                    std::memcpy(p0, pm, sizeof p0);
                    std::memcpy(r0, rm, sizeof r0);
                    std::memcpy(r1, rt, sizeof r1);
                    std::memcpy(p1, pt, sizeof p1);
                    // The blend restarts over the last quarter second: remaining 0.25 gives 0, 0.1
                    // gives 0.6 and 0 gives 1. At 0.25 the result is therefore the flight pose
                    // just computed, so there is no jump.
                    f = 1.0f - remaining * kRigHandoverRate;
                }
            } else if (has_source && !has_target) {
                // Until the last quarter second the position stays on the source joint, because
                // both ends of the lerp are equal; only after that does it move towards the stored
                // end position.
                if (remaining > kRigHandoverTime) std::memcpy(p1, p0, sizeof p1);
                else f = 1.0f - remaining * kRigHandoverRate;
            }
            lerp3(p, p0, p1, f);
            quat_slerp(r, r0, r1, f);
        }
    } else {
        write = false;  // any other mode only refreshes the pose
    }
    const bool has_joint = pose && pose->valid_joint(kRigDrivenJoint);
    if (write && has_joint) {
        // Normalised because explicit and stored rotations may not have unit length; a zero
        // quaternion is left alone to avoid dividing by 0.
        const float lr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
        if (lr > 0.0f)
            for (float& c : r) c /= lr;
        float m[16];
        mat4_from_quat_translation(m, r, p);
        // Only the first twelve floats, the axis rows, are scaled; the translation in the last row
        // is not.
        for (int i = 0; i < 12; ++i) m[i] *= kRigUnitScale;
        std::memcpy(pose->local_matrix(kRigDrivenJoint), m, sizeof m);
        pose->world_dirty = 1;
    }
    // This must come after the local matrix is written and before the report reads the world
    // matrix, or the report would hold the previous position.
    if (pose) pose->update_world_transforms();
    RigPoseReport* out = mode == kRigInterpolate && report ? report : caller_report;
    if (out) {
        // Without the driven joint the first three components of the reported position keep their
        // old values, while the key is still copied.
        if (has_joint) std::memcpy(out->position, pose->world_matrix(kRigDrivenJoint) + 12, sizeof out->position);
        out->position[3] = 0.0f;
        std::memcpy(out->key, key, sizeof key);
    }
    // Must be tested before mode is reset on the next line. Only an interpolating step leaves the
    // requested state as it was.
    if (mode != kRigInterpolate) requested_state = current_state;
    mode = kRigIdle;
    applied = 1;
}

// Zero degrees points from the reference point through the origin. For end 1 and d 10 the point
// (5, 5) gives offset (5, -5), s = -1 and a bearing of 45.
float bearing_from_end_value(int8_t end, float x, float y, float d) {
    const float a = static_cast<float>(end) * d;
    if (a == 0.0f) return 0.0f;  // no reference end to measure from
    const float dx = x, dy = y - a;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0f) return 0.0f;
    const float vx = dx / len, vy = dy / len;
    // The sign turns the frame by half a circle for the opposite end, so end -1 with point (-5,
    // -5) also gives 45.
    const float s = -a > 0.0f ? 1.0f : -1.0f;
    return std::atan2(-vx * s, vy * s) * kAngleUnitScale;
}

float bearing_from_end(const MatchProgress& progress, float x, float y, float d) {
    return bearing_from_end_value(progress.direction, x, y, d);
}

LuaBoundClass g_rig_pose_class;
LuaBoundClass g_rig_pose_report_class;
extern LuaBoundClass g_match_progress_class;

namespace {

// (MatchProgress, 2-D point, distance) -> the bearing.
int bearing_script(lua_State* L) {
    const auto* mp = static_cast<const MatchProgress*>(LuaBinding::to_native(L, &g_match_progress_class.descriptor, 1, nullptr));
    const auto* pt = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 2, nullptr));
    // A third argument that is not a number raises a Lua error here.
    const float d = static_cast<float>(luaL_checknumber(L, 3));
    lua_pushnumber(L, bearing_from_end(*mp, pt[0], pt[1], d));
    return 1;
}

void construct_rig(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<RigPose*>(object)->init(); }
void rig_members(LuaClassBuilder& b) {
    // sourceJointWord covers four bytes, the 16-bit joint and two bytes of the padding behind it,
    // which init() sets to 0.
    b.field("mode", &RigPose::mode)
        .add_value_field<g_float4_value_class>("position", offsetof(RigPose, position))
        .add_value_field<g_float4_value_class>("rotation", offsetof(RigPose, rotation))
        .add_value_field<g_float4_value_class>("startRotation", offsetof(RigPose, start_rotation))
        .add_value_field<g_float4_value_class>("startPosition", offsetof(RigPose, start_position))
        .add_value_field<g_float4_value_class>("spin", offsetof(RigPose, spin))
        .add_entity_field("source", offsetof(RigPose, source.entity))
        .add_int32_field_readonly("sourceJointWord", offsetof(RigPose, source.joint))
        .add_value_field<g_float4_value_class>("sourceOffset", offsetof(RigPose, source.offset))
        .add_value_field<g_float4_value_class>("endRotation", offsetof(RigPose, end_rotation))
        .add_value_field<g_float4_value_class>("endPosition", offsetof(RigPose, end_position))
        .add_entity_field("target", offsetof(RigPose, target.entity))
        .add_value_field<g_float4_value_class>("targetOffset", offsetof(RigPose, target.offset))
        .field("elapsed", &RigPose::elapsed)
        .field("remaining", &RigPose::remaining)
        .field("blend", &RigPose::blend)
        .field("requestedState", &RigPose::requested_state)
        .field("currentState", &RigPose::current_state)
        .add_bool_field_readonly("applied", offsetof(RigPose, applied));
}
void report_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_float4_value_class>("position", offsetof(RigPoseReport, position));
}

constexpr LuaMethod kBearingFunctions[] = {{"bearing", bearing_script}};
LuaBoundClass* const kRigPrerequisites[] = {&g_float4_value_class};
LuaBoundClass* const kBearingPrerequisites[] = {&g_float2_value_class, &g_match_progress_class};

// The alignment given here has to agree with the alignas(16) on RigPose, and likewise for the
// report below.
const LuaClassSpec kRigSpec{.name = "RigPose", .bound = &g_rig_pose_class, .storage = kLuaStorageObject,
                            .alignment = 16, .size_of = lua_size_of<RigPose>, .construct = construct_rig,
                            .members = rig_members, .prerequisites = kRigPrerequisites, .size_method = true};
const LuaClassSpec kReportSpec{.name = "RigPoseReport", .bound = &g_rig_pose_report_class,
                               .storage = kLuaStorageObject, .alignment = 16, .size_of = lua_size_of<RigPoseReport>,
                               .construct = lua_construct_default<RigPoseReport>, .members = report_members,
                               .prerequisites = kRigPrerequisites, .size_method = true};
// There is no bound class, as this entry provides a module with a function and no object type.
const LuaClassSpec kBearingSpec{.name = "Bearing", .bound = nullptr, .alignment = 1, .module = "Bearing",
                                .module_functions = kBearingFunctions, .prerequisites = kBearingPrerequisites};
LUA_REGISTER_CLASS(kRigSpec);
LUA_REGISTER_CLASS(kReportSpec);
LUA_REGISTER_CLASS(kBearingSpec);

}  // namespace
