// The pose block: sizes and layout, the child lists, lookups, the world pass and subtree edits.
#include "render/pose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A Pose is one block: a 64-byte header, the local matrices, an optional section of world
// matrices, then the per-joint tables. The tests check that layout, then the operations on it:
// create refuses bad parents and channel totals, set_local_transform marks the pose dirty, and
// update_world_transforms chains each joint to its parent and clears the mark. Subtree edits write
// world matrices directly and leave the local ones alone. Names are held in a shared string pool,
// and a clone has its own hold on them and its own channel values.
struct PoseFree {
    void operator()(Pose* p) const { Pose::free(p); }
};
using PosePtr = std::unique_ptr<Pose, PoseFree>;

// An identity matrix with the translation in its last row; 64 bytes are its 16 floats.
void translation(float* m, float x, float y, float z) {
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(m, id, 64);
}

TEST(Pose, BlockSizeAndSectionOffsets) {
    // 64 + 64 W + 87 C, worked by hand.
    PosePtr shared{Pose::create(10, 0)};
    PosePtr apart{Pose::create(10, 10)};
    // 64 + 10 x 87 = 934. Ten world matrices add 640, which gives the 1574 of the other pose.
    EXPECT_EQ(shared->block_size(), 934);
    EXPECT_EQ(apart->block_size(), 1574);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(apart.get()) % 64, 0u);
    const auto* base = apart->bytes();
    // The world section follows the ten local matrices, so world matrix 2 has twelve matrices
    // before it.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(apart->world_matrix(2)) - base, 64 + 64 * 12);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(apart->parents()) - base, 64 + 64 * 20);
    // Ten 2-byte parents take 20 bytes, ten 16-byte joints reach 180 and ten flag bytes reach 190.
    // Ten 4-byte ranges then end at 230, and 1344 + 230 is the block size of 1574.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(apart->joints()) - base, 64 + 64 * 20 + 20);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(apart->joint_flags()) - base, 64 + 64 * 20 + 180);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(apart->channel_ranges()) - base, 64 + 64 * 20 + 190);
    // Without a world section the world matrix is the local one.
    EXPECT_EQ(shared->world_matrix(3), shared->local_matrix(3));
    EXPECT_EQ(apart->enabled, 1);
    EXPECT_EQ(apart->user_flag, 1);
    EXPECT_EQ(apart->world_dirty, 0);
}

TEST(Pose, ChildListsInReverseIndexOrder) {
    const char* names[] = {"Root", "a", "b"};
    const int16_t parents[] = {kInvalidJoint, 0, 0};
    PosePtr pose{Pose::create("p", 3, names, parents, nullptr, false)};
    DynArray<2> list;
    list.init();
    EXPECT_TRUE(pose->collect_children(0, list));
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.as<int16_t>(0), 2);
    EXPECT_EQ(list.as<int16_t>(1), 1);
    // A leaf returns false and adds nothing. The list keeps its earlier two entries because the
    // call does not clear it.
    EXPECT_FALSE(pose->collect_children(1, list));
    EXPECT_EQ(list.count, 2);
    list.release();
}

TEST(Pose, ParentsAfterTheirChildAndChannelOverflowAreRefused) {
    // The three bad tables have a parent with a higher index, a joint that is its own parent, and
    // a negative value other than kInvalidJoint, the only one that means no parent.
    const int16_t forward[] = {kInvalidJoint, 2, 0};
    const int16_t self[] = {kInvalidJoint, 1};
    const int16_t negative[] = {kInvalidJoint, -7};
    EXPECT_EQ(Pose::create("p", 3, nullptr, forward, nullptr, false), nullptr);
    EXPECT_EQ(Pose::create("p", 2, nullptr, self, nullptr, false), nullptr);
    EXPECT_EQ(Pose::create("p", 2, nullptr, negative, nullptr, false), nullptr);
    // The total may be at most 65,535, so this table is one channel too many and the next one just
    // fits.
    const int16_t big[] = {30000, 30000, 5536};  // 65,536 in all
    EXPECT_EQ(Pose::create("p", 3, nullptr, nullptr, big, false), nullptr);
    const int16_t fits[] = {30000, 30000, 5535};
    PosePtr ok{Pose::create("p", 3, nullptr, nullptr, fits, false)};
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->channel_value_count, 65535);
    // 60000 is beyond the range of int16_t, so first_channel must be able to hold more than the
    // counts passed in.
    EXPECT_EQ(int{ok->channel_ranges()[2].first_channel}, 60000);  // a copy: the ranges are packed
}

TEST(Pose, LookupsFoldCaseAndStoreLowerCase) {
    const char* names[] = {"Pelvis", "Spine_Upper", "HEAD"};
    const int16_t parents[] = {kInvalidJoint, 0, 1};
    PosePtr pose{Pose::create("p", 3, names, parents, nullptr, true)};
    EXPECT_EQ(pose->find_joint("spine_upper"), 1);
    EXPECT_EQ(pose->find_joint("head"), 2);
    EXPECT_EQ(pose->find_joint("neck"), kInvalidJoint);
    EXPECT_STREQ(pose->joints()[1].name->c_str(), "spine_upper");
    // FNV-1a of "head": independent vector.
    EXPECT_EQ(static_cast<uint32_t>(pose->joints()[2].name_hash), 0x32694bc3u);  // "HEAD" as given
    Name head("head");
    EXPECT_EQ(pose->find_joint_by_name_handle(head.get()), 2);
    EXPECT_EQ(pose->find_joint_containing("ine_u"), 1);
    EXPECT_EQ(pose->find_joint_containing("zz"), kInvalidJoint);
}

// A pose and each copy of it hold their names: the names live while any of them does and go with
// the last.
TEST(Pose, ItsNamesLiveWhileThePoseOrACopyDoes) {
    const char* names[] = {"Pose_Test_Only_Joint"};
    // The pool is shared by the whole process, so the test uses names of its own and compares
    // sizes against this one.
    const size_t before = StringPool::instance().size();
    Pose* pose = Pose::create("pose_test_only_pose", 1, names, nullptr, nullptr, true);
    // One entry is the pose's name and the other its joint's.
    EXPECT_EQ(StringPool::instance().size(), before + 2);
    Pose* copy = Pose::clone(pose);
    // The original goes first, so the copy's names survive only if the copy holds them itself.
    Pose::free(pose);
    EXPECT_STREQ(copy->joints()[0].name->c_str(), "pose_test_only_joint");
    EXPECT_STREQ(copy->name->c_str(), "pose_test_only_pose");
    copy->set_name("pose_test_only_renamed");
    Pose::free(copy);
    EXPECT_EQ(StringPool::instance().size(), before);
}

TEST(Pose, JointHashIsFoldedSignedFnv1a) {
    // Worked by hand: FNV-1a 32 over "a" is 0xe40c292c; "A" folds to it.
    EXPECT_EQ(pose_joint_hash("a"), 0xe40c292cu);
    EXPECT_EQ(pose_joint_hash("A"), 0xe40c292cu);
    // A byte above 0x7F is mixed in sign-extended: (basis ^ 0xFFFFFF80) * prime.
    EXPECT_EQ(pose_joint_hash("\x80"), (0x811c9dc5u ^ 0xFFFFFF80u) * 16777619u);
}

TEST(Pose, WorldPassChainsParentsAndClearsDirty) {
    const int16_t parents[] = {kInvalidJoint, 0, 1};
    PosePtr pose{Pose::create("p", 3, nullptr, parents, nullptr, false)};
    float m[16];
    translation(m, 1, 0, 0);
    pose->set_local_transform(0, m);
    translation(m, 0, 2, 0);
    pose->set_local_transform(1, m);
    translation(m, 0, 0, 3);
    pose->set_local_transform(2, m);
    EXPECT_EQ(pose->world_dirty, 1);
    pose->update_world_transforms();
    EXPECT_EQ(pose->world_dirty, 0);
    const float* w = pose->world_matrix(2);
    // Each joint moves along a different axis, so (1, 2, 3) shows that each link of the chain
    // counted exactly once.
    EXPECT_FLOAT_EQ(w[12], 1);
    EXPECT_FLOAT_EQ(w[13], 2);
    EXPECT_FLOAT_EQ(w[14], 3);
    // Clean: a changed local matrix is not seen until it is marked dirty again.
    translation(pose->local_matrix(0), 9, 9, 9);
    // Writing through local_matrix does not set world_dirty, unlike set_local_transform, so this
    // call leaves the old world matrices in place.
    pose->update_world_transforms();
    EXPECT_FLOAT_EQ(pose->world_matrix(2)[12], 1);
}

TEST(Pose, WorldPassUsesRowVectorOrder) {
    // Parent rotates 90 degrees about z (x -> y); child is offset 1 along x in the parent.
    const int16_t parents[] = {kInvalidJoint, 0};
    PosePtr pose{Pose::create("p", 2, nullptr, parents, nullptr, false)};
    const float rot[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    pose->set_local_transform(0, rot);
    float m[16];
    translation(m, 1, 0, 0);
    pose->set_local_transform(1, m);
    pose->update_world_transforms();
    // The child's (1, 0, 0) turns into (0, 1, 0) and the parent's 5 is added, giving (5, 1, 0).
    // Multiplying in the opposite order would give (6, 0, 0).
    EXPECT_FLOAT_EQ(pose->world_matrix(1)[12], 5);
    EXPECT_FLOAT_EQ(pose->world_matrix(1)[13], 1);
}

TEST(Pose, SubtreeStopsBelowTheStopJoint) {
    // 0 -> 1 -> 2 -> 3
    const int16_t parents[] = {kInvalidJoint, 0, 1, 2};
    PosePtr pose{Pose::create("p", 4, nullptr, parents, nullptr, false)};
    float m[16];
    translation(m, 0, 0, 4);
    // The stop joint still moves with the subtree; only joint 3 below it stays. Just the world
    // matrices change, so the local matrix of joint 1 keeps its 0.
    pose->transform_subtree(1, m, 2);
    EXPECT_FLOAT_EQ(pose->world_matrix(0)[14], 0);
    EXPECT_FLOAT_EQ(pose->world_matrix(1)[14], 4);
    EXPECT_FLOAT_EQ(pose->world_matrix(2)[14], 4);
    EXPECT_FLOAT_EQ(pose->world_matrix(3)[14], 0);
    EXPECT_FLOAT_EQ(pose->local_matrix(1)[14], 0);

    translation(m, 7, 0, 0);
    // Joint 1 goes from (0, 0, 4) to (7, 0, 0), a change of (7, 0, -4) that the joints below it
    // follow. Joint 3 was still at the origin and so ends at z -4.
    pose->set_world_transform(1, m, kInvalidJoint);
    EXPECT_FLOAT_EQ(pose->world_matrix(1)[12], 7);
    EXPECT_FLOAT_EQ(pose->world_matrix(1)[14], 0);
    EXPECT_FLOAT_EQ(pose->world_matrix(3)[12], 7);
    EXPECT_FLOAT_EQ(pose->world_matrix(3)[14], -4);
}

TEST(Pose, SetParentRelinksAndRefusesBadParents) {
    const int16_t parents[] = {kInvalidJoint, 0, 0, 1};
    PosePtr pose{Pose::create("p", 4, nullptr, parents, nullptr, false)};
    // Joint 3 must leave the child list of 1 and enter that of 2, or the lists would disagree with
    // the parent table.
    ASSERT_TRUE(pose->set_parent(3, 2));
    EXPECT_EQ(pose->parent(3), 2);
    EXPECT_EQ(pose->joints()[1].first_child, kInvalidJoint);
    EXPECT_EQ(pose->joints()[2].first_child, 3);
    struct Case {
        int32_t joint, parent;
    };
    // In order: a parent after its child, a joint as its own parent, a joint past the end, a
    // negative joint, a parent past the end, and a negative parent other than kInvalidJoint.
    for (const Case c : {Case{1, 3}, Case{1, 1}, Case{4, 0}, Case{-1, 0}, Case{2, 99}, Case{0, -5}}) {
        EXPECT_FALSE(pose->set_parent(c.joint, c.parent)) << c.joint << "," << c.parent;
    }
    // A refused call leaves the old link as it was.
    EXPECT_EQ(pose->parent(1), 0);
    // Detaching makes a root.
    EXPECT_TRUE(pose->set_parent(3, kInvalidJoint));
    EXPECT_EQ(pose->joints()[2].first_child, kInvalidJoint);
}

TEST(Pose, CloneCopiesChannelsIndependently) {
    const int16_t channels[] = {2, 0, 3};
    PosePtr pose{Pose::create("p", 3, nullptr, nullptr, channels, false)};
    ASSERT_EQ(pose->channel_value_count, 5);
    EXPECT_EQ(int{pose->channel_ranges()[2].first_channel}, 2);  // a copy: the ranges are packed
    // Index 4 is the last of the 2 + 0 + 3 values, so a copy that stopped short would miss it.
    pose->channel_values[4] = 77;
    PosePtr copy{Pose::clone(pose.get())};
    ASSERT_NE(copy->channel_values, pose->channel_values);
    EXPECT_EQ(copy->channel_values[4], 77u);
    copy->channel_values[4] = 1;
    EXPECT_EQ(pose->channel_values[4], 77u);
    // Three local and three world matrices lie side by side, so one comparison covers all six.
    EXPECT_EQ(std::memcmp(copy->local_matrix(0), pose->local_matrix(0), 64 * 6), 0);

    PosePtr plain{Pose::create(2, 0)};
    PosePtr plain_copy{Pose::clone(plain.get())};
    // A pose without channels has no value array, and its clone gets none either.
    EXPECT_EQ(plain_copy->channel_values, nullptr);
}

TEST(Pose, RootScaleRescalesRowsAndZeroRowsStayZero) {
    PosePtr pose{Pose::create(1, 1)};
    const float m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1};
    pose->set_local_transform(0, m);
    float s[4];
    mat4_axis_scale(pose.get(), s);
    // The scale of an axis is the length of its matrix row: 2, 3 and 0 here. The fourth value is
    // 3, the largest of them.
    EXPECT_FLOAT_EQ(s[0], 2);
    EXPECT_FLOAT_EQ(s[1], 3);
    EXPECT_FLOAT_EQ(s[2], 0);
    EXPECT_FLOAT_EQ(s[3], 3);
    // Cleared so that the last check shows set_root_scale marking the pose dirty by itself.
    pose->world_dirty = 0;
    const float want[4] = {5, 6, 7, 0};
    pose->set_root_scale(want);
    const float* r = pose->local_matrix(0);
    // The new scale replaces the old one: a row of length 2 becomes 5, not 10.
    EXPECT_FLOAT_EQ(r[0], 5);
    EXPECT_FLOAT_EQ(r[5], 6);
    EXPECT_FLOAT_EQ(r[10], 0);  // no direction to scale
    EXPECT_FLOAT_EQ(r[12], 1);
    EXPECT_EQ(pose->world_dirty, 1);
}

}  // namespace
