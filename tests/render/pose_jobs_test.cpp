// Pose-job slots, the blenders, the culling block and the key-joint angle job.
#include "render/pose_jobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {

// The tests cover the slot table that ties driven poses to anchor joints, the two blenders a slot
// can hold, the memory layout of JointMask and the key-joint angle job. A blender is created
// inactive, becomes active when set_blender gives it to a slot, and is destroyed by that slot when
// it is cleared, replaced or destroyed with its table. The tests call evaluate directly with a
// target and a time in ticks. The angle job instead takes a payload of block size, pose and output
// array, and the fixture places joints by writing their local matrices.
struct PoseFree {
    void operator()(Pose* p) const { Pose::free(p); }
};
using PosePtr = std::unique_ptr<Pose, PoseFree>;

// A turn of r about y is the quaternion (0, sin(r/2), 0, cos(r/2)), so expected values below use
// half the angle. The translation of 3 lets a test tell whose translation came through.
QuatTransform about_y(float radians) {
    QuatTransform t = QuatTransform::identity();
    t.rotation[1] = std::sin(radians / 2);
    t.rotation[3] = std::cos(radians / 2);
    t.translation[0] = 3;
    return t;
}

TEST(PoseCopyJobs, SlotsAreReplacedReusedAndCleared) {
    PosePtr a{Pose::create(10, 0)}, b{Pose::create(10, 10)}, anchor{Pose::create(4, 4)};
    // Counted after the three outer poses are made and compared while they still live, so only
    // what the table leaves behind could change it.
    const size_t live = engine_heap().live_blocks();
    {
        PoseCopyJobs jobs(2);
        EXPECT_EQ(jobs.count, 2);
        PoseJob* first = jobs.add(a.get(), anchor.get(), 1, QuatTransform::identity(), true, true);
        ASSERT_NE(first, nullptr);
        // The sizes are those of the whole pose blocks: 64 + 10 x 87 = 934 with no world section.
        // The anchor's four world matrices add 4 x 64, which gives 668 on the next line.
        EXPECT_EQ(first->driven_size, 934);
        EXPECT_EQ(first->anchor_size, 4 * 87 + 5 * 64);
        first->set_blender(PoseJobRotationBlend::create(QuatTransform::identity(), 1.0f, 0));
        EXPECT_EQ(first->blender->active, 1);
        PoseJob* second = jobs.add(b.get(), anchor.get(), 2, QuatTransform::identity(), true, false);
        EXPECT_EQ(second->driven_size, 1574);
        // The table is full: a third pose gets nothing.
        PosePtr c{Pose::create(1, 0)};
        EXPECT_EQ(jobs.add(c.get(), anchor.get(), 0, QuatTransform::identity(), true, true), nullptr);
        // A second job for the same driven pose replaces the first, blender and all.
        PoseJob* again = jobs.add(a.get(), b.get(), 3, QuatTransform::identity(), true, true);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->blender, nullptr);
        int used = 0;
        for (int i = 0; i < jobs.count; ++i) used += jobs.slots[i].driven_pose == a.get();
        EXPECT_EQ(used, 1);
        // Every slot with the anchor goes, however many.
        jobs.add(a.get(), anchor.get(), 0, QuatTransform::identity(), true, true);
        // Both slots name this anchor now: the one for a was just moved back from b, and the one
        // for b has named it since it was added.
        jobs.remove_anchor(anchor.get());
        for (int i = 0; i < jobs.count; ++i) {
            EXPECT_FALSE(jobs.slots[i].in_use());
            EXPECT_EQ(jobs.slots[i].anchor_joint, kInvalidJoint);
        }
        // This blender is left in its slot on purpose, so that the table's destructor has one to
        // free.
        jobs.add(a.get(), anchor.get(), 0, QuatTransform::identity(), true, true)
            ->set_blender(PoseJobAxisRotation::create(QuatTransform::identity(), 1.0f, 0));
    }
    EXPECT_EQ(engine_heap().live_blocks(), live);  // the destructor freed the last blender too
}

TEST(PoseJobRotationBlend, StartHalfwayAndPastTheEnd) {
    const QuatTransform start = about_y(1.0f);
    const QuatTransform target = about_y(0.0f);
    PoseJobRotationBlend* blend = PoseJobRotationBlend::create(start, 2.0f, 1000);
    // 2.0 seconds become 2000 ticks, and a start at 1000 puts the end at 3000.
    EXPECT_EQ(blend->duration_ticks, 2000);
    EXPECT_EQ(blend->end_time, 3000);
    QuatTransform out;
    // Inactive until attached to a slot.
    blend->evaluate(out, nullptr, start, 1000);
    EXPECT_FLOAT_EQ(out.rotation[1], start.rotation[1]);
    blend->active = 1;
    QuatTransform moved = target;
    moved.translation[0] = 9;
    // At the start tick itself the target's rotation is expected, about 0. The translation is the
    // target's 9, not the 3 stored in start.
    blend->evaluate(out, nullptr, moved, 1000);
    EXPECT_NEAR(out.rotation[1], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(out.translation[0], 9);
    blend->evaluate(out, nullptr, target, 2000);
    // Tick 2000 is halfway, so 0.5 of the 1 radian is left, and its half angle is 0.25.
    EXPECT_NEAR(out.rotation[1], std::sin(0.25f), 1e-5);
    EXPECT_NEAR(out.rotation[3], std::cos(0.25f), 1e-5);
    blend->evaluate(out, nullptr, target, 5000);
    EXPECT_NEAR(out.rotation[1], 0.0f, 1e-6);
    PoseJob slot{};
    // The slot takes ownership here and clear destroys the blender, so the test must not free it
    // as well.
    slot.set_blender(blend);
    slot.clear();
}

TEST(PoseJobAxisRotation, DeactivatesAtTheEndAndTurnsBeforeIt) {
    PoseJobAxisRotation* turn = PoseJobAxisRotation::create(about_y(0.5f), 1.0f, 0);
    turn->active = 1;
    QuatTransform out;
    const QuatTransform target = about_y(0.0f);
    turn->evaluate(out, nullptr, target, 500);
    // The cached angle is the full 0.5 radians between start and target. The output at tick 500 is
    // still turned by all of it, since sin(0.25) is the sine of half that angle.
    EXPECT_NEAR(turn->cached_angle, 0.5f, 1e-4);
    EXPECT_NEAR(out.rotation[1], std::sin(0.25f), 1e-4);
    // Remaining exactly 0: off at once, target passed through.
    turn->evaluate(out, nullptr, target, 1000);
    EXPECT_EQ(turn->active, 0);
    EXPECT_FLOAT_EQ(out.rotation[1], 0.0f);
    // No slot ever owned this blender, so the test ends it by hand: the destructor first, then its
    // memory back to the engine heap.
    turn->~PoseJobAxisRotation();
    engine_heap().free(turn);
}

TEST(JointMask, LayoutForFiveGroups) {
    JointMask* mask = JointMask::create("obj", 5);
    ASSERT_NE(mask, nullptr);
    // 64 x 5 + align16(align2(24 + 25) + 10) = 320 + 64
    EXPECT_EQ(JointMask::block_size(5), 384u);
    const auto* base = reinterpret_cast<unsigned char*>(mask);
    // Five 4-byte values from offset 24 end at 44, and five flag bytes end at 49, which is rounded
    // up to 50 for the next array.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(mask->enabled()) - base, 44);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(mask->spare_array()) - base, 50);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(mask->world_box(0)) - base, 64);
    // Boxes take 32 bytes each, the five world boxes first, so local box 4 has nine before it. It
    // ends at 384, the block size.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(mask->local_box(4)) - base, 64 + 9 * 32);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(mask->enabled()[k], 1);
        EXPECT_EQ(mask->values()[k], 0u);
    }
    EXPECT_EQ(mask->selected, 0);
    EXPECT_STREQ(mask->name->c_str(), "obj");
    JointMask::free(mask);
}

struct KeyJointFixture : ::testing::Test {
    PosePtr pose;
    // -7 marks an output that the job did not write.
    float out[3] = {-7, -7, -7};
    void SetUp() override {
        pose.reset(Pose::create("k", 7, KeyJointAdjustJob::kJointNames, nullptr, nullptr, true));
        // Root at the origin; J1 straight up; J3 - J5 straight up too; J4 - J6 along x.
        place(1, 0, 1, 0);
        place(5, 0, 0, 0);
        place(3, 0, 2, 0);
        place(6, 0, 0, 0);
        place(4, 1, 0, 0);
    }
    void place(int j, float x, float y, float z) {
        float* m = pose->local_matrix(j);
        m[12] = x;
        m[13] = y;
        m[14] = z;
    }
    // The size must equal the pose's block size, or the job stops the process.
    KeyJointAdjustPayload payload() { return {static_cast<uint32_t>(pose->block_size()), pose.get(), nullptr, out}; }
};

TEST_F(KeyJointFixture, MeasuresAnglesThroughTheDeadZones) {
    KeyJointAdjustJob::run(payload());
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);  // parallel
    // 90 degrees, less the 5-degree dead zone, over the scale of 90.
    EXPECT_NEAR(out[2], 85.0f / KeyJointAdjustSettings::angle_scale_2, 1e-4);
}

TEST_F(KeyJointFixture, DisabledPoseMissingJointAndZeroScale) {
    pose->enabled = 0;
    KeyJointAdjustJob::run(payload());
    EXPECT_FLOAT_EQ(out[2], -7);
    pose->enabled = 1;
    // The scale is static and shared with other tests, so it is put back after use.
    const float saved = KeyJointAdjustSettings::angle_scale_2;
    KeyJointAdjustSettings::angle_scale_2 = 0.0f;
    KeyJointAdjustJob::run(payload());
    // A scale of zero gives 0 instead of a division by zero, and the output is still written,
    // unlike with a disabled pose.
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    KeyJointAdjustSettings::angle_scale_2 = saved;
    // With only the first three names some joints the job needs are absent, and it leaves the
    // output alone.
    PosePtr other{Pose::create("k", 3, KeyJointAdjustJob::kJointNames, nullptr, nullptr, true)};
    out[2] = -7;
    KeyJointAdjustJob::run({static_cast<uint32_t>(other->block_size()), other.get(), nullptr, out});
    EXPECT_FLOAT_EQ(out[2], -7);
}

TEST_F(KeyJointFixture, WrongSizeIsFatal) {
    auto p = payload();
    p.size += 16;
    // The death test runs the call in a child process, so this one goes on; the empty pattern
    // accepts any message.
    EXPECT_DEATH(KeyJointAdjustJob::run(p), "");
}

}  // namespace
