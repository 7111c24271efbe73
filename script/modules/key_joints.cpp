/*
 * Reduces a pose to five joint positions turned into the axes of joint 0, and packs vectors of
 * that kind into 32-bit words. Joint indices are resolved against a pose first and then passed,
 * with that pose, to the position step, in which the job kernel and the script update both end.
 * The packing half stands apart: it works on plain float vectors, and blending two packed records
 * goes through floats and back.
 */
#include "script/modules/key_joints.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/binding/lua_class.h"
#include "script/binding/vector_math.h"

void KeyJointIndices::resolve(const Pose* pose) {
    for (int k = 0; k < 5; ++k) joints[k] = pose->find_joint_by_hash(static_cast<int32_t>(kKeyJointHashes[k]));
}

// Row and column fix the output slot, r * 4 + k: root lands in out[6], and head_front, present in
// both rows, fills out[2] and out[7].
const char* const kSkeletonNameRows[2][4] = {{"spine_top", "neck_base", "head_front", "head_top"},
                                             {"pelvis", "chest_c", "root", "head_front"}};

void SkeletonNameMap::resolve(int16_t out[8], const Pose* pose) {
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) out[r * 4 + k] = pose->find_joint(kSkeletonNameRows[r][k]);
}

// Inverts the upper 3x3 through cross products of its rows, then derives the translation from that
// result. The matrix is assembled in a local array and copied last, so out may be m itself.
void mat4_affine_inverse(float out[16], const float m[16], bool clean) {
    const float* r0 = m;
    const float* r1 = m + 4;
    const float* r2 = m + 8;
    float c12[3], c20[3], c01[3];
    vec3_cross(c12, r1, r2);
    vec3_cross(c20, r2, r0);
    vec3_cross(c01, r0, r1);
    const float det = vec3_dot(r2, c01);
    float inv = 0.0f;
    // A determinant of exactly zero leaves inv at 0, which makes the 3x3 part all zeros instead of
    // infinities.
    if (det != 0.0f) {
        inv = 1.0f / det;
        for (int i = 0; i < 2; ++i) inv = 2.0f * inv - inv * inv * det;
    }
    // The adjugate's columns are the cross products: inverse row i = (c12[i], c20[i], c01[i]) / det.
    float r[16] = {};
    for (int i = 0; i < 3; ++i) {
        r[i * 4 + 0] = c12[i] * inv;
        r[i * 4 + 1] = c20[i] * inv;
        r[i * 4 + 2] = c01[i] * inv;
        r[i * 4 + 3] = clean ? 0.0f : m[i * 4 + 3];
    }
    const float* t = m + 12;
    // Needs the three finished rows above: the new translation is -t times the inverted 3x3. With
    // axes scaled by 2 and t = (4, 0, 0) it is (-2, 0, 0).
    for (int k = 0; k < 3; ++k) r[12 + k] = -(t[0] * r[k] + t[1] * r[4 + k] + t[2] * r[8 + k]);
    r[15] = clean ? 1.0f : m[15];
    std::memcpy(out, r, 64);
}

void KeyJointPositions::compute(const Pose* pose, const KeyJointIndices& indices) {
    float m[16];
    if (pose->valid_joint(kKeyJointReference))
        mat4_affine_inverse(m, pose->world_matrix(kKeyJointReference), true);
    else
        std::memset(m, 0, sizeof m);
    for (int k = 0; k < 5; ++k) {
        const int16_t j = indices.joints[k];
        if (!pose->valid_joint(j)) {
            std::memset(positions[k], 0, 16);
            continue;
        }
        const float* p = pose->world_matrix(j) + 12;
        // Row 3 of the inverse is left out, so the point is turned and not moved. A scale of the
        // reference is divided out: axes scaled by 2 turn p = (4, 0, 0) into (2, 0, 0).
        for (int c = 0; c < 3; ++c) positions[k][c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c];
        positions[k][3] = 0.0f;
    }
}

namespace {
// Maps |c| / scale to an integer from 0 to top, rounding down: 0.5 with top 511 gives 255. The
// clamp keeps the value inside its bit field; a larger one would spill into the neighbouring bits.
uint32_t field(float c, float scale, float top) {
    float v = std::fabs(c) / scale;
    if (!(v >= 0.0f)) v = 0.0f;  // NaN
    if (v > 1.0f) v = 1.0f;
    return static_cast<uint32_t>(v * top);
}
}  // namespace

// A scale that is zero, negative or NaN gives the word 0. Zero components count as positive, and
// v[3] is not stored. Example: (1, 0, -1) at scale 1 sets bits 31 and 30, x = 511 and z = 1023,
// giving 0xDFF003FF.
uint32_t PackedVector::encode(const float v[4], float scale) {
    if (!(scale > 0.0f)) return 0;
    uint32_t w = 0;
    if (v[0] >= 0.0f) w |= 1u << 31;
    if (v[1] >= 0.0f) w |= 1u << 30;
    if (v[2] >= 0.0f) w |= 1u << 29;
    w |= field(v[0], scale, 511.0f) << 20;
    w |= field(v[1], scale, 1023.0f) << 10;
    w |= field(v[2], scale, 1023.0f);
    return w;
}

// The scale is not in the word, so results run from about -1 to 1 and a caller who encoded with
// another scale must multiply it back.
void PackedVector::decode_one(uint32_t w, float out[4]) {
    out[0] = static_cast<float>((w >> 20) & 511u) * ((w >> 31) & 1 ? 1.0f / 511.0f : -1.0f / 511.0f);
    out[1] = static_cast<float>((w >> 10) & 1023u) * ((w >> 30) & 1 ? 1.0f / 1023.0f : -1.0f / 1023.0f);
    out[2] = static_cast<float>(w & 1023u) * ((w >> 29) & 1 ? 1.0f / 1023.0f : -1.0f / 1023.0f);
    out[3] = 0.0f;
}

void PackedVector::decode(float out[5][4], const PackedKeyJoints& record) { record.decode(out); }
void PackedVector::lerp(PackedKeyJoints& out, float t, const PackedKeyJoints& a, const PackedKeyJoints& b) {
    PackedKeyJoints::lerp(out, t, a, b);
}

void PackedKeyJoints::decode(float out[5][4]) const {
    for (int k = 0; k < 5; ++k) PackedVector::decode_one(words[k], out[k]);
}

// Blends in floats and packs again at scale 1. t is not clamped: beyond 0 to 1 it extrapolates,
// and encode then saturates each component. x going from 1 to -1 at t = 0.25 becomes 0.5, stored
// as 255.
void PackedKeyJoints::lerp(PackedKeyJoints& out, float t, const PackedKeyJoints& a, const PackedKeyJoints& b) {
    float va[5][4], vb[5][4];
    a.decode(va);
    b.decode(vb);
    const uint32_t zero = 0;
    // Stays after both decodes, because out may be the same record as a or b.
    fill_u32_range(out.words, out.words + 5, &zero);
    for (int k = 0; k < 5; ++k) {
        float v[4];
        for (int c = 0; c < 4; ++c) v[c] = va[k][c] + (vb[k][c] - va[k][c]) * t;
        out.words[k] = PackedVector::encode(v, 1.0f);
    }
}

void fill_u32_range(void* begin, void* end, const uint32_t* value) {
    auto* b = static_cast<unsigned char*>(begin);
    auto* e = static_cast<unsigned char*>(end);
    if (e <= b) return;
    const size_t words = (static_cast<size_t>(e - b) + 3) / 4;
    for (size_t i = 0; i < words; ++i) std::memcpy(b + 4 * i, value, 4);
}

void key_joint_positions_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    const auto* input = in[0].as<const KeyJointJobInput>();
    auto* positions = out[0].as<KeyJointPositions>();
    if (!input || !input->pose || !input->indices || !positions) return;  // nothing to compute from
    // The 10 is sizeof(KeyJointIndices), which the header asserts; the two have to change
    // together.
    if (input->pose_size != input->pose->block_size() || input->indices_size != 10) fatal_error("key joints: a pose or index block of the wrong size");
    positions->compute(input->pose, *input->indices);
}

const JobTypeDescriptor kKeyJointPositionsJobType = make_job_type(key_joint_positions_kernel, 0x5C3E0401);
static const JobTypeRegistration s_key_joint_job(kKeyJointPositionsJobType);

// ---- Script classes ----
extern LuaBoundClass g_pose_class;
LuaBoundClass g_key_joint_positions_class;
LuaBoundClass g_key_joint_indices_class;

namespace {
const Pose* pose_arg(lua_State* L, int arg) { return static_cast<const Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, arg, nullptr)); }
int positions_update(lua_State* L) {
    auto* self = lua_self<KeyJointPositions>(L, g_key_joint_positions_class);
    const Pose* pose = pose_arg(L, 2);
    const auto* indices = static_cast<const KeyJointIndices*>(LuaBinding::to_native(L, &g_key_joint_indices_class.descriptor, 3, nullptr));
    // A default KeyJointIndices holds five zeros, so without its own update first, all five
    // positions would be that of joint 0.
    self->compute(pose, *indices);
    return 0;
}
int indices_update(lua_State* L) {
    lua_self<KeyJointIndices>(L, g_key_joint_indices_class)->resolve(pose_arg(L, 2));
    return 0;
}
const LuaMethod kPositionsMethods[] = {{"update", positions_update}};
const LuaMethod kIndicesMethods[] = {{"update", indices_update}};
LuaBoundClass* const kPrerequisites[] = {&g_pose_class, &g_key_joint_indices_class};
const LuaClassSpec kPositionsSpec = lua_constructible_value_class<KeyJointPositions>(
    {.name = "KeyJointPositions",
     .bound = &g_key_joint_positions_class,
     .alignment = 16,
     .methods = kPositionsMethods,
     .prerequisites = kPrerequisites,
     .size_method = true});
const LuaClassSpec kIndicesSpec = lua_constructible_value_class<KeyJointIndices>(
    {.name = "KeyJointIndices",
     .bound = &g_key_joint_indices_class,
     .alignment = 2,
     .methods = kIndicesMethods,
     .prerequisites = kPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kIndicesSpec);
LUA_REGISTER_CLASS(kPositionsSpec);
}  // namespace
