#include "script/modules/key_joints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/hosting/component_table.h"

namespace {

TEST(PackedVector, EncodesToTheDocumentedBits) {
    struct Case {
        float v[4];
        float scale;
        uint32_t word;
    } cases[] = {
        {{1, -1, 0, 0}, 1.0f, 0xBFFFFC00u},   // bits 31 and 29, x 511, y 1023, z 0
        {{5, 5, 5, 0}, 2.0f, 0xFFFFFFFFu},    // saturated, all signs set
        {{0.5f, 0.5f, -0.5f, 0}, 1.0f, 0xCFF7FDFFu & 0xDFFFFFFFu},  // 255, 511, 511; z negative
        {{1, 1, 1, 0}, 0.0f, 0u},             // no scale
        {{NAN, 0, 0, 0}, 1.0f, 0x60000000u},  // a NaN counts as negative with a zero field
    };
    for (const Case& c : cases) EXPECT_EQ(PackedVector::encode(c.v, c.scale), c.word) << std::hex << c.word;
    float out[4];
    PackedVector::decode_one(0xBFFFFC00u, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
    PackedVector::decode_one(0u, out);
    EXPECT_TRUE(std::signbit(out[0]) && std::signbit(out[1]) && std::signbit(out[2]));
}

TEST(PackedVector, LerpReencodesAtScaleOne) {
    PackedKeyJoints a{}, b{}, out{};
    const float va[4] = {1, 0, 0, 0}, vb[4] = {-1, 1, 0, 0};
    for (int k = 0; k < 5; ++k) {
        a.words[k] = PackedVector::encode(va, 2.0f);  // x = 0.5 at scale 2: field 255
        b.words[k] = PackedVector::encode(vb, 1.0f);
    }
    PackedKeyJoints::lerp(out, 0.0f, a, b);
    EXPECT_EQ(out.words[0], PackedVector::encode(va, 2.0f));  // the same bits for t = 0 here
    PackedVector::lerp(out, 1.0f, a, b);
    EXPECT_EQ(out.words[4], b.words[4]);
    float five[5][4];
    PackedVector::decode(five, out);
    EXPECT_EQ(five[2][0], -1.0f);
    EXPECT_EQ(five[2][1], 1.0f);
    uint32_t words[4] = {1, 2, 3, 4};
    const uint32_t v = 9;
    fill_u32_range(words, reinterpret_cast<unsigned char*>(words) + 5, &v);  // 5 bytes: two words
    EXPECT_EQ(words[1], 9u);
    EXPECT_EQ(words[2], 3u);
    fill_u32_range(words + 3, words + 1, &v);
    EXPECT_EQ(words[3], 4u);
}

TEST(KeyJoints, IndicesAndPositionsInTheReferenceAxes) {
    // Names whose hashes are the key hashes are not known here; give the pose joints by hash.
    const char* names[] = {"ref", "a", "b"};
    const int16_t parents[] = {-1, 0, 0};
    Pose* pose = Pose::create(NameArg("p"), 3, names, parents, nullptr, false);
    pose->joints()[2].name_hash = static_cast<int32_t>(kKeyJointHashes[3]);
    KeyJointIndices idx;
    idx.resolve(pose);
    EXPECT_EQ(idx.joints[0], kInvalidJoint);
    EXPECT_EQ(idx.joints[3], 2);
    // Reference joint: a quarter turn about y and moved away; the result ignores its translation.
    float* r = pose->local_matrix(0);
    const float ref[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};
    std::memcpy(r, ref, 64);
    pose->local_matrix(2)[12] = 1.0f;  // one unit along the reference's x axis
    pose->world_dirty = 1;
    pose->update_world_transforms();
    KeyJointPositions pos;
    pos.compute(pose, idx);
    // World position of joint 2: (1,0,0) x ref + (5,6,7) = (5, 6, 6); rotated back into the axes.
    const float* w = pose->world_matrix(2) + 12;
    EXPECT_FLOAT_EQ(w[2], 6.0f);
    // (-6, 6, 5) x the reference rows gives (5, 6, 6) back.
    EXPECT_NEAR(pos.positions[3][0], -6.0f, 1e-5f);
    EXPECT_NEAR(pos.positions[3][1], 6.0f, 1e-5f);
    EXPECT_NEAR(pos.positions[3][2], 5.0f, 1e-5f);
    EXPECT_EQ(pos.positions[0][0], 0.0f);  // kInvalidJoint: zero
    Pose::free(pose);
}

TEST(KeyJoints, AffineInverseUndoesTheMatrix) {
    const float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    float inv[16];
    mat4_affine_inverse(inv, m, true);
    // p x M x inverse = p.
    const float p[3] = {0.5f, -1.0f, 2.0f};
    float q[3], back[3];
    for (int c = 0; c < 3; ++c) q[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    for (int c = 0; c < 3; ++c) back[c] = q[0] * inv[c] + q[1] * inv[4 + c] + q[2] * inv[8 + c] + inv[12 + c];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], p[c], 1e-5f);
    EXPECT_EQ(inv[15], 1.0f);
    EXPECT_EQ(inv[3], 0.0f);
}

struct FatalThrown {};
TEST(KeyJoints, KernelChecksRecordedSizes) {
    FatalErrorHook saved = g_fatal_error_hook;
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; };
    Pose* pose = Pose::create(2, 0);
    KeyJointIndices idx;
    KeyJointJobInput input{pose->block_size(), pose, 10, &idx};
    KeyJointPositions out;
    ComponentRef in[1] = {{sizeof input, &input}};
    ComponentRef o[1] = {{80, &out}};
    key_joint_positions_kernel(0, nullptr, in, nullptr, o);
    input.indices_size = 12;
    EXPECT_THROW(key_joint_positions_kernel(0, nullptr, in, nullptr, o), FatalThrown);
    input.indices_size = 10;
    input.pose_size += 1;
    EXPECT_THROW(key_joint_positions_kernel(0, nullptr, in, nullptr, o), FatalThrown);
    g_fatal_error_hook = saved;
    Pose::free(pose);
}

}  // namespace
