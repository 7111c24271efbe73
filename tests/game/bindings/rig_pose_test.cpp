// Driven joint pose: the modes, following source and target joints, the hand-over, the kernel.
#include "game/sim/anim/rig_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/bindings/rig_pose_kernel.h"
#include "render/pose.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "tests/support/script_fixture.h"

namespace {

using namespace jobs_test;

constexpr float kPi = 3.14159265358979f;

// Joint 0 is the root and joints 1 and 2 hang from it. The parent table covers three joints, which
// limits the count a test may ask for.
PosePtr make_pose(int32_t joints) {
    const int16_t parents[3] = {kInvalidJoint, 0, 0};
    return PosePtr(Pose::create(NameArg("rig"), joints, nullptr, parents, nullptr, false));
}
void set4(float* out, float a, float b, float c, float d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}
RigPose base_rig() {
    RigPose r;
    r.init();
    for (int i = 0; i < 16; ++i) r.key[i] = static_cast<uint8_t>(i + 1);
    r.current_state = 7;
    return r;
}
// A pose whose joint 0 sits at (x, 0, 0) with the identity rotation.
PosePtr joint_at(float x) {
    PosePtr p = make_pose(1);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
    std::memcpy(p->world(0), m, sizeof m);
    return p;
}

TEST(RigPose, ExplicitModeNormalisesAndReports) {
    PosePtr pose = make_pose(2);
    RigPose r = base_rig();
    r.mode = kRigExplicit;
    set4(r.rotation, 0, 2, 0, 0);  // a half turn about y, twice too long
    set4(r.position, 1, 2, 3, 0);
    RigPoseReport report{};
    r.apply_mode(pose.get(), &report);
    const float* m = pose->local_matrix(kRigDrivenJoint);
    // Normalised, (0, 2, 0, 0) is (0, 1, 0, 0), whose matrix has the diagonal -1, 1, -1. Left at
    // length 2 it would give 1 - 2 * 4 = -7 for the first element.
    EXPECT_NEAR(m[0], -1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(m[10], -1.0f, 1e-6f);
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(report.position[2], 3.0f);  // the world transform was refreshed
    EXPECT_EQ(report.key[15], 16);
    // Explicit mode works once: it falls back to idle, sets applied and copies current_state, here
    // 7, to requested_state.
    EXPECT_EQ(r.mode, kRigIdle);
    EXPECT_EQ(r.applied, 1);
    EXPECT_EQ(r.requested_state, 7);
    r.apply_mode(pose.get(), &report);  // idle: only the flag clears
    EXPECT_EQ(r.applied, 0);
}

TEST(RigPose, RefreshModeLeavesTheLocalMatrix) {
    PosePtr pose = make_pose(2);
    pose->local_matrix(kRigDrivenJoint)[13] = 4.0f;
    // The matrix was changed directly, so world_dirty is set by hand to have the world transforms
    // rebuilt before the report reads them.
    pose->world_dirty = 1;
    RigPose r = base_rig();
    r.mode = kRigRefresh;
    RigPoseReport report{};
    r.apply_mode(pose.get(), &report);
    EXPECT_EQ(pose->local_matrix(kRigDrivenJoint)[13], 4.0f);
    EXPECT_EQ(report.position[1], 4.0f);
    EXPECT_EQ(r.mode, kRigIdle);
    EXPECT_EQ(r.applied, 1);
}

TEST(RigPose, FreeFlightInterpolatesWithSpin) {
    PosePtr pose = make_pose(2);
    RigPose r = base_rig();
    r.mode = kRigInterpolate;
    set4(r.end_rotation, 0, std::sin(kPi / 4), 0, std::cos(kPi / 4));  // a quarter turn about y
    set4(r.end_position, 2, 4, 0, 0);
    // Halfway to (2, 4, 0) is (1, 2, 0), and halfway to a quarter turn is 45 degrees, whose cosine
    // 0.7071 is m[0]. The end rotation is built from half its angle, hence kPi / 4 for 90 degrees.
    r.blend = 0.5f;
    r.elapsed = 1.0f;
    r.remaining = 1.0f;
    RigPoseReport own{}, caller{};
    r.report = &own;
    r.requested_state = 3;
    r.apply_mode(pose.get(), &caller);
    const float* m = pose->local_matrix(kRigDrivenJoint);
    EXPECT_NEAR(m[12], 1.0f, 1e-6f);
    EXPECT_NEAR(m[13], 2.0f, 1e-6f);
    EXPECT_NEAR(m[0], std::cos(kPi / 4), 1e-5f);  // an eighth turn
    EXPECT_EQ(own.position[1], 2.0f);             // mode 3 reports to its own report
    EXPECT_EQ(caller.position[1], 0.0f);
    EXPECT_EQ(r.requested_state, 3);  // kept in mode 3

    float spun[4];
    const float id[4] = {0, 0, 0, 1}, w[4] = {0, 0, kPi, 0};
    quat_apply_spin(spun, id, w, 1.0f);
    // A spin of pi about z for one unit of time is a half turn: (0, 0, sin 90, cos 90) = (0, 0, 1,
    // 0).
    EXPECT_NEAR(spun[2], 1.0f, 1e-6f);
    EXPECT_NEAR(spun[3], 0.0f, 1e-6f);
    const float none[4] = {0, 0, 0, 0};
    // Here w serves as a rotation of length pi; its z comes back as pi, so zero spin also skips
    // normalising.
    quat_apply_spin(spun, w, none, 5.0f);  // no spin: unchanged
    EXPECT_EQ(spun[2], kPi);
}

TEST(RigPose, SourceAndTargetJoints) {
    PosePtr pose = make_pose(2);
    PosePtr src = joint_at(5.0f);
    PosePtr dst = joint_at(10.0f);
    // The last column is the expected x, with start 1, end 7, source joint 5 and target joint 10.
    // With time left, an attached source holds the driven joint at its own place, or at the stored
    // start if it has no usable joint; blend does not move it towards the end. At 0.125 remaining
    // the hand-over is half done and is not taken from blend: 5 + (7 - 5) / 2 = 6, where a blend
    // of 0.9 would give 6.8.
    const struct {
        const char* what;
        const Pose* source_pose;
        int16_t source_joint;
        bool source;
        const Pose* target_pose;
        bool target;
        float remaining, blend, x;
    } cases[] = {
        {"source, unset pose keeps the stored start", nullptr, 0, true, nullptr, false, 1.0f, 0.5f, 1.0f},
        {"source joint outside its pose keeps the start", src.get(), 1, true, nullptr, false, 1.0f, 0.5f, 1.0f},
        {"held at the source joint", src.get(), 0, true, nullptr, false, 1.0f, 0.5f, 5.0f},
        {"source hand-over by the remaining time", src.get(), 0, true, nullptr, false, 0.125f, 0.9f, 6.0f},
        {"source to target joint", src.get(), 0, true, dst.get(), true, 1.0f, 0.25f, 6.25f},
        {"target too far ahead is ignored", nullptr, 0, false, dst.get(), true, 0.5f, 0.5f, 4.0f},
        // Flight has reached 1 + (7 - 1) / 2 = 4; from there halfway to the target joint.
        {"flight hands over to the target", nullptr, 0, false, dst.get(), true, 0.125f, 0.5f, 7.0f},
    };
    // With both joints attached, blend runs between them: 5 + 0.25 * (10 - 5) = 6.25. With a
    // target alone, the flight counts until little time remains: at 0.5 remaining x is 1 + 0.5 *
    // (7 - 1) = 4 and the target has no effect.
    for (const auto& c : cases) {
        RigPose r = base_rig();
        r.mode = kRigInterpolate;
        set4(r.start_position, 1, 0, 0, 0);
        set4(r.end_position, 7, 0, 0, 0);
        r.blend = c.blend;
        r.remaining = c.remaining;
        // The entity marks the source as attached, apart from its pose pointer, so the first row
        // can attach one with a null pose.
        if (c.source) r.source.entity = 3;
        r.source.pose = c.source_pose;
        r.source.joint = c.source_joint;
        if (c.target) r.target.entity = 4;
        r.target.pose = c.target_pose;
        RigPoseReport report{};
        r.apply_mode(pose.get(), &report);
        EXPECT_NEAR(pose->local_matrix(kRigDrivenJoint)[12], c.x, 1e-5f) << c.what;
    }
}

TEST(RigPose, PoseWithoutTheDrivenJointIsNotWritten) {
    PosePtr pose = make_pose(1);
    RigPose r = base_rig();
    r.mode = kRigExplicit;
    set4(r.position, 1, 2, 3, 0);
    RigPoseReport report{};
    r.apply_mode(pose.get(), &report);
    // One joint means no driven joint. Joint 0 is not written in its place and the reported
    // position stays 0, yet the key is copied and applied is set, so applied alone does not prove
    // that a matrix was written.
    EXPECT_EQ(pose->local_matrix(0)[12], 0.0f);
    EXPECT_EQ(report.position[0], 0.0f);
    EXPECT_EQ(report.key[0], 1);
    EXPECT_EQ(r.applied, 1);
}

TEST(RigPose, DecomposeAxes) {
    const float zero_axis[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    float t[4] = {9, 9, 9, 9}, axes[3][4], len[4];
    EXPECT_FALSE(mat4_decompose_axes(zero_axis, t, axes, len));
    EXPECT_EQ(t[0], 9.0f);
    // Scaled and left-handed: X is negated, lengths (2, 3, 4, 3).
    const float m[16] = {-2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    ASSERT_TRUE(mat4_decompose_axes(m, t, axes, len));
    // The first row scales to (-1, 0, 0) and is then negated to (1, 0, 0), which makes the axes
    // right-handed; its length stays +2.
    EXPECT_EQ(axes[0][0], 1.0f);
    EXPECT_EQ(axes[1][1], 1.0f);
    EXPECT_EQ(axes[2][2], 1.0f);
    EXPECT_EQ(len[0], 2.0f);
    EXPECT_EQ(len[2], 4.0f);
    EXPECT_EQ(len[3], 3.0f);
    EXPECT_EQ(t[2], 3.0f);
}

TEST(RigPose, BearingFromTheEnd) {
    // The reference point lies at y = end * d, and the angle is measured there from the direction
    // towards the origin. With end -1 and d 10 it is (0, -10), so (5, -10) lies square to that
    // direction: 90 degrees. Without an end, a distance or an offset from the reference point
    // there is no direction, and the result is 0.
    const struct {
        int8_t end;
        float x, y, d, degrees;
    } cases[] = {
        {-1, 0, -5, 10, 0},    // on the pitch axis towards the origin
        {-1, 5, -10, 10, -90},
        {1, 0, 5, 10, 0},
        {1, 5, 10, 10, 90},    // the other end mirrors the sense
        {-1, 0, -15, 10, 180},  // behind the reference point
        {-1, 0, 5, 10, 0},      // beyond the origin
        {-1, 3, 4, 0, 0},      // no distance
        {0, 3, 4, 10, 0},      // no end
        {1, 0, 10, 10, 0},     // the reference point itself
    };
    // Magnitudes are compared, as a half turn may come out as 180 or -180; the signs of the
    // quarter turns are checked after the loop.
    for (const auto& c : cases)
        EXPECT_NEAR(std::fabs(bearing_from_end_value(c.end, c.x, c.y, c.d)), std::fabs(c.degrees), 1e-3f) << c.x << c.y;
    EXPECT_LT(bearing_from_end_value(-1, 5, -10, 10), 0.0f);
    EXPECT_GT(bearing_from_end_value(1, 5, 10, 10), 0.0f);
}

TEST(RigPoseKernel, CopiesAndDrivesTheHeldObject) {
    PosePtr in_pose = make_pose(2);
    PosePtr out_pose = make_pose(2);
    PosePtr src = joint_at(5.0f);
    RigPose in_rig = base_rig(), out_rig{};
    in_rig.mode = kRigInterpolate;
    in_rig.source.entity = 2;
    in_rig.source.pose = src.get();
    in_rig.remaining = 1.0f;
    RigPoseReport in_report{}, out_report{};
    // This is 174 + 192 = 366 bytes for two joints. The kernel refuses a block one byte short, so
    // a change in the pose layout needs a new sum here.
    const int32_t pose_bytes = 2 * 87 + 3 * 64;
    ASSERT_EQ(in_pose->block_size(), pose_bytes);
    ComponentRef in[3] = {{pose_bytes, in_pose.get()}, {sizeof(RigPose), &in_rig}, {sizeof(RigPoseReport), &in_report}};
    ComponentRef out[3] = {{pose_bytes, out_pose.get()}, {sizeof(RigPose), &out_rig}, {sizeof(RigPoseReport), &out_report}};
    rig_pose_kernel(0, nullptr, in, nullptr, out);
    EXPECT_EQ(out_pose->local_matrix(kRigDrivenJoint)[12], 5.0f);
    // The kernel drives the output copies: the input joint stays at 0 and the input rig keeps its
    // mode.
    EXPECT_EQ(in_pose->local_matrix(kRigDrivenJoint)[12], 0.0f);
    EXPECT_EQ(out_rig.applied, 1);
    EXPECT_EQ(in_rig.mode, kRigInterpolate);
    EXPECT_EQ(out_report.key[0], 1);

    FatalScope fatal;
    for (int k = 0; k < 3; ++k) {
        ComponentRef bad[3] = {in[0], in[1], in[2]};
        bad[k].size -= 1;
        EXPECT_THROW(rig_pose_kernel(0, nullptr, bad, nullptr, out), FatalThrown) << k;
    }
    PosePtr shared(Pose::create(2, 0));  // worlds shared with the locals: not the kernel's block
    ComponentRef shared_in[3] = {{shared->block_size(), shared.get()}, in[1], in[2]};
    EXPECT_THROW(rig_pose_kernel(0, nullptr, shared_in, nullptr, out), FatalThrown);
}

class RigPoseScript : public ScriptFixture {};

TEST_F(RigPoseScript, BearingLibraryAndClasses) {
    run("r = RigPose() assert(r.mode == 0 and not r.applied) r.mode = 2 assert(r.source == nil)");
    run("assert(RigPoseReport():instance_size() == 32 and r:instance_size() == 496)");
    EXPECT_NE(run_error("Bearing.bearing(1, Float2ValueA(0, 1), 2)").find("expected"), std::string::npos);
}

}  // namespace
