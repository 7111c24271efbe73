/*
 * Checks the target references that scripts create and the byte format in which pose job state is
 * written and read back. The script tests build references of four classes around one interned
 * name and follow its count through garbage collection. The state tests start from the Jobs
 * fixture: write_state packs the slots with an active blender into a StateStream, and read_state
 * applies entries from a first stream to the driven poses while moving a second stream past its
 * own entries. The position kept in each stream shows how much was written or consumed.
 */
#include "script/modules/target_refs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/pose.h"
#include "render/pose_jobs.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class TargetRefScript : public ScriptFixture {};

TEST_F(TargetRefScript, DerivedClassesShareTheBaseMembersAndOneNameReference) {
    // The test's own reference keeps the handle valid after the script objects are gone, and
    // name_release gives it back at the end.
    NameHandle* held = StringPool::instance().intern("hand_target");
    const int32_t before = held->count.load();
    // Storing the four references in a global keeps them alive after the chunk's locals end, so
    // their share of the count can be read.
    run(R"(
        local target = ClipWeightArray()
        local a = ObjectTargetRef(target, "hand_target")
        local b = ObjectTargetRefEx(target, "hand_target")
        local c = PoseJobsTargetRef(target, "hand_target")
        local d = PoseJobsTargetRefEx(target, "hand_target")
        assert(a.name == "hand_target" and b.name == "hand_target" and c.name == "hand_target" and d.name == "hand_target")
        assert(a.linked_object == nil and c.pose_jobs == nil)
        local jobs = PoseCopyJobs(2)
        c.pose_jobs = jobs
        d.pose_jobs = jobs
        assert(c.pose_jobs ~= nil and d.pose_jobs ~= nil)
        _G.keep = {a, b, c, d}
    )");
    EXPECT_EQ(held->count.load(), before + 4);  // one reference per target reference
    // The pose jobs the targets were given (and the views read back) keep them a collection longer.
    run("_G.keep = nil");
    collect();
    collect();
    collect();
    EXPECT_EQ(held->count.load(), before);
    name_release(held);
    EXPECT_NE(run_error("ObjectTargetRef(1, 'x')").find("bound object"), std::string::npos);
    // A ClipWeightArray is accepted as the target but not as the linked object, which has to be an
    // InteractiveObject.
    EXPECT_NE(run_error("ObjectTargetRef(ClipWeightArray(), 'x').linked_object = ClipWeightArray()").find("InteractiveObject"),
              std::string::npos);
}

TEST_F(TargetRefScript, MemberOffsetsMatchTheBase) {
    // Members are looked up by the hash of their name. Equal offsets show that name lies at the
    // same place in the derived objects as in the base.
    const LuaMemberEntry* base = g_named_target_ref_class.descriptor.members.find_member(static_cast<int32_t>(hash_name32("name")));
    ASSERT_NE(base, nullptr);
    for (LuaBoundClass* c : {&g_object_target_ref_class, &g_pose_jobs_target_ref_ex_class}) {
        const LuaMemberEntry* e = c->descriptor.members.find_member(static_cast<int32_t>(hash_name32("name")));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->offset, base->offset);
    }
}

// Three slots with two filled: driven[0] takes slot 0 and driven[1] slot 1, which the state tests
// rely on, and slot 2 stays without a driven pose.
struct Jobs {
    PoseCopyJobs jobs{3};
    Pose* driven[2];
    Pose* anchor;
    Jobs() {
        anchor = Pose::create(1, 0);
        for (Pose*& p : driven) p = Pose::create(2, 0);
        jobs.add(driven[0], anchor, 0, QuatTransform::identity(), false, false);
        jobs.add(driven[1], anchor, 0, QuatTransform::identity(), false, false);
    }
    // The jobs refer to the poses, so both are removed from the table before any pose is freed.
    ~Jobs() {
        jobs.remove(driven[0]);
        jobs.remove(driven[1]);
        for (Pose* p : driven) Pose::free(p);
        Pose::free(anchor);
    }
};

// The stream is a 4-byte count followed by 13-byte entries: one byte for the slot, then six 16-bit
// values, three for the joint's direction and three for its position. One active slot therefore
// ends at 4 + 13 = 17.
TEST(PoseJobState, WritesActiveSlotsAndReadsThemBack) {
    Jobs j;
    std::vector<unsigned char> bytes(64);
    StateStream out{bytes.data(), 0, bytes.size()};
    PoseJobsTargetRef ref(nullptr, nullptr);
    ref.pose_jobs = &j.jobs;
    ASSERT_TRUE(ref.write_state(out));
    EXPECT_EQ(out.position, 4u);  // no active blenders: the count alone
    int32_t n;
    std::memcpy(&n, bytes.data(), 4);
    EXPECT_EQ(n, 0);
    // Slot 1 gets an active blender and a turned, moved tracked joint.
    j.jobs.slots[1].set_blender(PoseJobRotationBlend::create(QuatTransform::identity(), 1.0f, 0));
    float* m = j.driven[1]->local_matrix(kPoseStateJoint);
    const float s = std::sqrt(0.5f);
    // Row 2, (s, 0, s), is the direction that gets written, and the last row holds the position
    // (2, -3, 4).
    const float turned[16] = {s, 0, -s, 0, 0, 1, 0, 0, s, 0, s, 0, 2, -3, 4, 1};
    std::memcpy(m, turned, 64);
    out.position = 0;
    ASSERT_TRUE(ref.write_state(out));
    EXPECT_EQ(out.position, 17u);
    EXPECT_EQ(bytes[4], 1);
    uint16_t packed[6];
    std::memcpy(packed, bytes.data() + 5, 12);
    EXPECT_EQ(packed[1], 0x8000);  // y = 0: zero magnitude, sign set
    // Bit 15 is set for a value that is not negative, and the low 15 bits hold its magnitude as a
    // share of the position range.
    EXPECT_EQ(packed[3], 0x8000 | static_cast<uint16_t>(2.0f / kPoseStatePositionRange * 32767.0f));
    EXPECT_EQ(packed[4], static_cast<uint16_t>(3.0f / kPoseStatePositionRange * 32767.0f));  // negative: bit 15 clear
    // Read into a fresh pose: rows rebuilt from the direction and the old row 1.
    std::memset(m, 0, 64);
    // Row 1 is not part of an entry, so the pose must already hold a usable one for the cross
    // product.
    m[5] = 1.0f;
    StateStream in{bytes.data(), 0, out.position};
    std::vector<unsigned char> second_bytes(40, 0);
    const int32_t two = 2;
    std::memcpy(second_bytes.data(), &two, 4);
    StateStream second{second_bytes.data(), 0, second_bytes.size()};
    ref.read_state(in, 0, second);
    EXPECT_NEAR(m[8], s, 1e-4f);
    EXPECT_NEAR(m[10], s, 1e-4f);
    EXPECT_NEAR(m[0], -s, 1e-4f);  // D x r1 = (s, 0, s) x (0, 1, 0)
    EXPECT_NEAR(m[2], s, 1e-4f);
    EXPECT_NEAR(m[12], 2.0f, 1e-3f);
    EXPECT_NEAR(m[13], -3.0f, 1e-3f);
    EXPECT_EQ(j.driven[1]->world_dirty, 1);
    EXPECT_EQ(second.position, 4u + 26u);  // advanced past its own two entries
}

TEST(PoseJobState, ReadSkipsWhatItCannotApplyAndStopsAtTheEnd) {
    Jobs j;
    // Two entries: slot 2 (no driven pose) and slot 9 (beyond the table); then a truncated one.
    std::vector<unsigned char> bytes(4 + 13 * 2 + 5, 0);
    const int32_t n = 3;
    std::memcpy(bytes.data(), &n, 4);
    // Entries begin at bytes 4 and 17 with their slot number. The count promises three, but only 5
    // bytes of the third are present.
    bytes[4] = 2;
    bytes[17] = 9;
    StateStream in{bytes.data(), 0, bytes.size()};
    // Two bytes cannot hold even a count, so the reader also has to cope with a second stream that
    // ends at once.
    std::vector<unsigned char> none(2, 0);
    StateStream second{none.data(), 0, none.size()};
    PoseJobsTargetRefEx ref(nullptr, nullptr);
    ref.set_pose_jobs(&j.jobs);
    const float before = j.driven[0]->local_matrix(0)[0];
    ref.read_state(in, 0, second);
    EXPECT_EQ(in.position, 30u);  // two whole entries consumed, the partial one left
    EXPECT_EQ(j.driven[0]->local_matrix(0)[0], before);
    PoseJobsTargetRefEx empty(nullptr, nullptr);  // no table: entries consumed, nothing applied
    in.position = 0;
    empty.read_state(in, 0, second);
    EXPECT_EQ(in.position, 30u);
    std::vector<unsigned char> small(3);
    StateStream tiny{small.data(), 0, small.size()};
    // Three bytes are too few for the 4-byte count, so the write fails even with no table to save.
    EXPECT_FALSE(empty.write_state(tiny));
}

}  // namespace
