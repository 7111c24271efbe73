// The owner list, the 64-byte element array, joint chains and the inverse joint walk.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/joint_chains.h"
#include "anim/rig/rig_containers.h"
#include "render/pose.h"
#include "script/binding/vector_math.h"

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct CountedShared : RigSharedObject {
    int* destroyed;
    bool allow = true;
    explicit CountedShared(int* d) : destroyed(d) {}
    ~CountedShared() override { ++*destroyed; }
    bool release_check() override { return allow; }
};
struct CountedOwned : RigOwnedObject {
    int* destroyed;
    explicit CountedOwned(int* d) : destroyed(d) {}
    ~CountedOwned() override { ++*destroyed; }
};

TEST(OwnerListTest, ClearReleasesTheSharedObjectAndDeletesEachOwnedOnce) {
    int shared_gone = 0, owned_gone = 0;
    OwnerList list;
    auto* shared = new CountedShared(&shared_gone);
    shared->add_ref();
    shared->add_ref();  // another holder keeps it alive
    shared->state = 9;
    list.shared = shared;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.add(new CountedOwned(&owned_gone)));
    OwnerList::clear(list);
    EXPECT_EQ(list.shared, nullptr);
    EXPECT_EQ(list.owned.count, 0);
    EXPECT_EQ(owned_gone, 3);
    EXPECT_EQ(shared_gone, 0);
    EXPECT_EQ(shared->state, 0);
    EXPECT_EQ(shared->references, 1);
    OwnerList::clear(list);  // nothing left to delete twice
    EXPECT_EQ(owned_gone, 3);
    shared->release();
    EXPECT_EQ(shared_gone, 1);
}

TEST(Mat4ArrayTest, InsertAtTheFrontOfAFullArrayDoublesAndShifts) {
    Mat4Array a;
    a.init(-1);
    ASSERT_TRUE(a.reserve(4));
    for (int i = 0; i < 4; ++i) {
        float* m = reinterpret_cast<float*>(a.insert_at(a.count));
        ASSERT_NE(m, nullptr);
        m[0] = static_cast<float>(i);
    }
    float* front = reinterpret_cast<float*>(a.insert_at(0));
    ASSERT_NE(front, nullptr);
    front[0] = -1;
    EXPECT_EQ(a.capacity, 8);
    EXPECT_EQ(a.count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.matrix(i)[0], static_cast<float>(i - 1)) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data) % 16, 0u);
    a.release();
    Mat4Array fixed;
    fixed.init(0);
    EXPECT_EQ(fixed.insert_at(0), nullptr);
}

class JointWalkTest : public ::testing::Test {
protected:
    // root(0) -> a(1) -> b(2); c(3) under the root. Each local matrix a translation.
    void SetUp() override {
        static const char* const kNames[] = {"root", "a", "b", "c"};
        static const int16_t kParents[] = {-1, 0, 1, 0};
        pose = Pose::create(NameArg("walk"), 4, kNames, kParents, nullptr, false);
        ASSERT_NE(pose, nullptr);
        const float t[4][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {4, 0, 0}};
        for (int j = 0; j < 4; ++j) {
            float m[16];
            std::memcpy(m, kIdentity, 64);
            m[12] = t[j][0], m[13] = t[j][1], m[14] = t[j][2];
            pose->set_local_transform(j, m);
        }
        pose->update_world_transforms();
    }
    void TearDown() override { Pose::free(pose); }
    Pose* pose = nullptr;
};

TEST_F(JointWalkTest, SavedLocalsRebuildInversesOverTheSubtree) {
    const int16_t joints[2] = {0, 2};  // the first and the last joint of the table
    float matrices[2][16];
    std::memset(matrices, 0x7F, sizeof matrices);
    JointInverseTable table{2, joints, &matrices[0][0]};
    // a saved with a different local: translation (0, 5, 0) instead of (0, 2, 0).
    SavedJointMatrix saved{};
    saved.joint = 1;
    std::memcpy(saved.matrix, kIdentity, 64);
    saved.matrix[13] = 5;
    table.fill_from_saved(pose, &saved, 1);
    // b's world is then (1, 5, 3): its inverse translates by the negation.
    EXPECT_FLOAT_EQ(matrices[1][12], -1.0f);
    EXPECT_FLOAT_EQ(matrices[1][13], -5.0f);
    EXPECT_FLOAT_EQ(matrices[1][14], -3.0f);
    EXPECT_FLOAT_EQ(matrices[1][0], 1.0f);
    // The root is outside a's subtree: untouched.
    float untouched[16];
    std::memset(untouched, 0x7F, sizeof untouched);
    EXPECT_EQ(std::memcmp(matrices[0], untouched, 64), 0);

    // A saved root is its own world; its whole tree is walked.
    SavedJointMatrix root{};
    root.joint = 0;
    std::memcpy(root.matrix, kIdentity, 64);
    root.matrix[12] = 10;
    table.fill_from_saved(pose, &root, 1);
    EXPECT_FLOAT_EQ(matrices[0][12], -10.0f);
    EXPECT_FLOAT_EQ(matrices[1][12], -10.0f);
    EXPECT_FLOAT_EQ(matrices[1][13], -2.0f);

    // A subtree without listed joints (c) leaves the table as it was.
    float before[2][16];
    std::memcpy(before, matrices, sizeof before);
    SavedJointMatrix c{};
    c.joint = 3;
    std::memcpy(c.matrix, kIdentity, 64);
    table.fill_from_saved(pose, &c, 1);
    EXPECT_EQ(std::memcmp(before, matrices, sizeof before), 0);
}

TEST_F(JointWalkTest, ChainsStartFromTheRootWorldAndMultiplyTheLocalsBelowIt) {
    // The root's world moved apart from its local matrix (as a rig or a cloth step leaves it):
    // the chains follow the world, the locals below it are taken as they are.
    pose->world_matrix(0)[12] = 10.0f;
    JointChainSet set;
    const JointChainSlot b = set.add_chain(nullptr, pose, 2);
    const JointChainSlot root = set.add_chain(nullptr, pose, 0);
    const JointChainSlot none = set.add_chain(nullptr, pose, kInvalidJoint);
    ASSERT_EQ(set.count, 3);
    EXPECT_EQ(set.result_count, 3);
    ASSERT_NE(none.result, nullptr);
    EXPECT_EQ(none.valid, 1);
    EXPECT_EQ(set.chains[2].joints.count, 0);
    EXPECT_EQ(set.chains[1].joints.count, 1);
    // The end joint first, the root last.
    ASSERT_EQ(set.chains[0].joints.count, 3);
    EXPECT_EQ(set.chains[0].joints.as<int16_t>(0), 2);
    EXPECT_EQ(set.chains[0].joints.as<int16_t>(2), 0);
    set.update(nullptr);
    EXPECT_FLOAT_EQ(b.result[12], 10.0f);  // (1, 0, 0) of the local would give 1
    EXPECT_FLOAT_EQ(b.result[13], 2.0f);
    EXPECT_FLOAT_EQ(b.result[14], 3.0f);
    EXPECT_EQ(std::memcmp(root.result, pose->world_matrix(0), 64), 0);
    EXPECT_EQ(std::memcmp(none.result, kIdentity, 64), 0);

    // A given pose serves every chain in place of their own.
    static const char* const kNames[] = {"root", "a", "b", "c"};
    static const int16_t kParents[] = {-1, 0, 1, 0};
    Pose* other = Pose::create(NameArg("other"), 4, kNames, kParents, nullptr, false);
    ASSERT_NE(other, nullptr);
    for (int j = 0; j < 4; ++j) other->set_local_transform(j, kIdentity);
    other->local_matrix(1)[12] = -4.0f;
    other->world_dirty = 1;
    other->update_world_transforms();
    set.update(other);
    EXPECT_FLOAT_EQ(b.result[12], -4.0f);
    EXPECT_FLOAT_EQ(b.result[13], 0.0f);
    EXPECT_EQ(std::memcmp(root.result, kIdentity, 64), 0);
    Pose::free(other);

    // A full set gives no chain; clearing frees every chain's joints and empties both lists.
    for (int i = set.count; i < JointChainSet::kCapacity; ++i) set.add_chain(nullptr, pose, 1);
    const JointChainSlot refused = set.add_chain(nullptr, pose, 1);
    EXPECT_EQ(refused.result, nullptr);
    EXPECT_EQ(refused.valid, 0);
    EXPECT_EQ(set.count, JointChainSet::kCapacity);
    set.clear();
    EXPECT_EQ(set.count + set.result_count, 0);
    EXPECT_EQ(set.chains[0].joints.data, nullptr);
    EXPECT_EQ(set.chains[0].joints.capacity, 0);
}

}  // namespace
