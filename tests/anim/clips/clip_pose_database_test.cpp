// Key-joint features over scripted clips, the sequential root-motion blend, and the clip pose
// database: records, variants, groups, best matches and the refusals that write nothing.
#include "anim/clips/clip_pose_database.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "tests/script/modules/clip_fixtures.h"

namespace {

// The order is significant: key_joint_pose gives entry k to joint k + 1.
constexpr uint32_t kKeyHashes[15] = {0x52ae7cd7u, 0x0ee2a86fu, 0x1818a2ccu, 0x05edb334u, 0xb70541fcu,
                                     0x6fd1b0d7u, 0xbf1c36b9u, 0x94af9c05u, 0x731cb44au, 0xcb82a410u,
                                     0x16224b01u, 0x68d78255u, 0x029c623fu, 0x56860b40u, 0x3224bf04u};

// A pose whose joints 1..15 carry the key-joint hashes (joint 0 stays unnamed).
Pose* key_joint_pose() {
    // The caller owns the pose and must give it back with Pose::free.
    Pose* p = Pose::create(16, 16);
    // Joint hashes are signed, so the cast keeps the 32 bits and entries above 0x7fffffff, such as
    // the fifth, become negative.
    for (int k = 0; k < 15; ++k) p->joints()[k + 1].name_hash = static_cast<int32_t>(kKeyHashes[k]);
    return p;
}

// A clip table of clips by key, each record's period first.
struct Table {
    // The constructor lays out an open-addressed hash table by hand, has ClipTableBlob build it,
    // then fills in the records. The records only point at the clip data, so the clips must
    // outlive the table.
    std::vector<std::pair<int, ClipPair>> pairs;
    std::vector<std::string> names;
    std::unique_ptr<ClipTableBlob> blob;
    Table(const std::vector<std::pair<uint32_t, const ClipData*>>& clips, float period) {
        // Twice the clips plus one leaves more than half of the slots free, so the probe below is
        // sure to end. Four clips get nine slots.
        const uint32_t slots = static_cast<uint32_t>(2 * clips.size() + 1);
        std::vector<int> used(slots, 0);
        for (size_t i = 0; i < clips.size(); ++i) {
            // Linear probing: a key starts at its remainder and moves on, wrapping at the end,
            // until a slot is free.
            uint32_t s = clips[i].first % slots;
            while (used[s]) s = (s + 1) % slots;
            used[s] = 1;
            // The value stored with a key is the clip's position in the argument list. Layer
            // entries use that same number to name a record.
            pairs.push_back({static_cast<int>(s), ClipPair{clips[i].first, static_cast<int32_t>(i)}});
            names.push_back("clip" + std::to_string(i));
        }
        blob = std::make_unique<ClipTableBlob>(pairs, slots, names);
        for (size_t i = 0; i < clips.size(); ++i) {
            ClipInstance* r = blob->table()->records() + i;
            r->time_mark = period;
            r->data = clips[i].second;
        }
    }
    const ClipTable* get() const { return blob->table(); }
};

// Builds a stack with a single entry. index is the record's position in the Table, not its key,
// and the period is given both to the entry and to the whole stack.
AnimLayerStack one_layer(int16_t index, float period, float weight = 1.0f) {
    AnimLayerStack s{};
    s.count = 1;
    s.entries.entries[0] = {0, index, 1, weight, period};
    s.duration = period;
    return s;
}

TEST(CharacterPose, ChainedJointsGiveModelSpaceRows) {
    ScriptedClip clip(0.5f);  // every joint's local translation is (0.5 t, 0, 0)
    Table table({{1u, clip.data()}}, 2.0f);
    Pose* pose = key_joint_pose();
    const AnimLayerStack stack = one_layer(0, 2.0f);
    CharacterPose out;
    CharacterPose::evaluate_key_joints(&out, stack, 0.5f, table.get(), pose);
    // Layer time = 0.5 x period 2 = 1: each joint adds 0.5 along x onto its parent key joint.
    const float half_pi = 1.5707963f;
    // The last column is the distance between the two joints of the row. All links point along x,
    // so it is simply the number of links times 0.5.
    EXPECT_NEAR(out.rows[2][3], 1.0f, 1e-5f);  // K2 -> K4: two links
    EXPECT_NEAR(out.rows[4][3], 0.5f, 1e-5f);  // K1 -> K8: one link
    EXPECT_NEAR(out.rows[0][3], 1.0f, 1e-5f);  // K9 -> K11
    EXPECT_NEAR(out.rows[6][3], 2.0f, 1e-5f);  // K1 -> K11: four links
    EXPECT_NEAR(out.rows[2][0], half_pi, 1e-5f);  // z against +x
    EXPECT_NEAR(out.rows[2][1], half_pi, 1e-5f);  // y against +x
    // The acos is very steep near 1: a cosine one float step below it already gives an angle of
    // about 0.00035. That is why the angles near zero get a wider tolerance than the right angles.
    EXPECT_NEAR(out.rows[2][2], 0.0f, 1e-3f);     // x along +x
    EXPECT_NEAR(out.rows[7][1], 0.0f, 1e-3f);     // no tilt
    EXPECT_NEAR(out.rows[8][1], half_pi, 1e-5f);  // asin of the same cosine
    EXPECT_FLOAT_EQ(out.heading_cos, 1.0f);
    EXPECT_FLOAT_EQ(out.heading_sin, 0.0f);
    // Without any key joint the record is still complete: coincident joints, distance 0.
    Pose* bare = Pose::create(3, 3);
    CharacterPose b;
    CharacterPose::evaluate_key_joints(&b, stack, 0.5f, table.get(), bare);
    for (auto& row : b.rows) {
        EXPECT_EQ(row[3], 0.0f);
        // Coincident joints have no direction between them. Normalising a zero-length vector would
        // produce NaN, so every entry is checked for being finite.
        for (float f : row) EXPECT_TRUE(std::isfinite(f));
    }
    Pose::free(bare);
    Pose::free(pose);
}

TEST(CharacterPose, AbsDiffSumIgnoresRootFields) {
    CharacterPose a, b;
    for (int r = 0; r < 9; ++r)
        for (int k = 0; k < 4; ++k) a.rows[r][k] = b.rows[r][k] = static_cast<float>(r * 4 + k);
    // The two poses now differ only outside the nine rows, and the sum must stay exactly zero.
    a.root_displacement[0] = 7.0f;
    a.heading_cos = 3.0f;
    EXPECT_EQ(vec4x9_abs_diff_sum(a, b), 0.0f);
    b.rows[0][0] += 0.5f;
    // The two changes have opposite signs. Adding absolute values gives 0.5 + 2 = 2.5, while a
    // plain sum would partly cancel.
    b.rows[8][3] -= 2.0f;
    EXPECT_FLOAT_EQ(vec4x9_abs_diff_sum(a, b), 2.5f);
}

// Each layer after the first moves the running displacement toward its own by its weight, d += w
// (x - d). The order of the layers therefore matters, and a later layer with full weight wipes out
// what came before.
TEST(AnimBlendRootMotion, LayersPullTheDisplacementInTurn) {
    LinearRootClip a({1.0f, 0.0f}, 0.0f, 0.0f, kClipPlanarRoot), b({0.0f, 4.0f}, 0.0f, 0.0f, kClipPlanarRoot);
    Table table({{1u, &a.data}, {2u, &b.data}}, 1.0f);
    AnimLayerStack s = one_layer(0, 1.0f, 0.3f);  // layer 0's weight does not scale it
    float d[2];
    AnimBlend::blend_root_motion(s, d, table.get(), 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    s.count = 2;
    s.entries.entries[1] = {0, 1, 1, 0.25f, 1.0f};
    // From (1, 0), a quarter of the way toward (0, 4) is (0.75, 1).
    AnimBlend::blend_root_motion(s, d, table.get(), 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(d[0], 0.75f);
    EXPECT_FLOAT_EQ(d[1], 1.0f);
    s.count = 3;
    s.entries.entries[2] = {0, 0, 1, 1.0f, 1.0f};
    AnimBlend::blend_root_motion(s, d, table.get(), 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_FLOAT_EQ(d[1], 0.0f);
    // A layer without a clip pulls toward zero by its weight.
    s.entries.entries[2] = {0, 9, 1, 0.5f, 1.0f};
    // Record 9 is beyond the table's two. The layer counts as standing still, so half of the 0.75
    // left by the first two layers remains.
    AnimBlend::blend_root_motion(s, d, table.get(), 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(d[0], 0.375f);
}

// Googletest builds a new fixture for each test, so every test starts with an empty database. The
// clips are declared before the table and so are destroyed after it, which keeps the table's data
// pointers valid.
struct DatabaseTest : ::testing::Test {
    ScriptedClip run{0.5f}, still{0.0f};
    std::unique_ptr<Table> table;
    Pose* pose = key_joint_pose();
    ClipPoseDatabase* db = ClipPoseDatabase::create();
    NameHandle* run_name = StringPool::instance().intern("run_record");
    void SetUp() override {
        // Every clip is entered under two keys, plain and alternate, because add_clip_list needs
        // both variants of each name. The records are 0 and 1 for run, 2 and 3 for still.
        table = std::make_unique<Table>(std::vector<std::pair<uint32_t, const ClipData*>>{
                                            {ClipPoseDatabase::clip_key("run", false), run.data()},
                                            {ClipPoseDatabase::clip_key("run", true), run.data()},
                                            {ClipPoseDatabase::clip_key("still", false), still.data()},
                                            {ClipPoseDatabase::clip_key("still", true), still.data()}},
                                        2.0f);
    }
    void TearDown() override {
        name_release(run_name);
        ClipPoseDatabase::destroy(db);
        Pose::free(pose);
    }
};

TEST_F(DatabaseTest, KeysRecordsAndBestMatch) {
    // Pins the size of the structure, so a changed member or array length is noticed here.
    EXPECT_EQ(sizeof(ClipPoseDatabase), 2124256u);
    EXPECT_EQ(ClipPoseDatabase::clip_key("RuN", false), clip_name_hash("run"));
    EXPECT_EQ(ClipPoseDatabase::clip_key("run", true), clip_name_hash("run_alt"));
    // A negative reference time means that the clip has none. The two times after it bound the
    // sampled part.
    ASSERT_EQ(db->add_clip("Run", run_name, false, -1.0f, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kOk);
    ASSERT_EQ(db->add_clip("run", run_name, true, -1.0f, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kOk);
    EXPECT_EQ(db->count, 2);
    EXPECT_EQ(db->names[0], run_name);
    EXPECT_STREQ(db->names[1]->c_str(), "run_record_alt");
    // Each record owns 20 consecutive samples, so record 0 ends at index 19 and record 1 starts at
    // 20.
    EXPECT_NEAR(db->times[19], 1.0f, 1e-6f);  // the last sample on the end
    EXPECT_EQ(db->points[0][0][0], 0.0f);     // no reference time: points untouched
    // The query is one of record 0's own samples, so the distance is exactly zero and the time is
    // that sample's. The alternate record holds the same motion, but under another name.
    const ClipPoseDatabase::Match m = db->best_match(db->samples[7], run_name);
    EXPECT_EQ(m.distance, 0.0f);
    EXPECT_FLOAT_EQ(m.time, db->times[7]);
    const ClipPoseDatabase::Match none = db->best_match(db->samples[7], StringPool::instance().empty());
    EXPECT_EQ(none.distance, 0.0f);
    EXPECT_EQ(none.time, 0.0f);
    // A clip whose samples all agree: the earliest sample wins the tie.
    NameHandle* still_name = StringPool::instance().intern("still_record");
    ASSERT_EQ(db->add_clip("still", still_name, false, -1.0f, 0.25f, 0.75f, table->get(), pose), ClipPoseAdd::kOk);
    // This is the third record, so its samples begin at 40. The still clip gives the same pose at
    // all times, so sample 5 ties with the rest, and the answer is the start time 0.25 rather than
    // the time of sample 5.
    const ClipPoseDatabase::Match tie = db->best_match(db->samples[40 + 5], still_name);
    EXPECT_EQ(tie.distance, 0.0f);
    EXPECT_FLOAT_EQ(tie.time, 0.25f);
    name_release(still_name);
}

TEST_F(DatabaseTest, ReferencePointsFollowTheReferenceTime) {
    // The reference time is a clip time, not a fraction of the period: 0.8 gives 0.5 * 0.8 = 0.4
    // along x, although the period is 2.
    ASSERT_EQ(db->add_clip("run", run_name, false, 0.8f, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kOk);
    // The reference joints are absent: joint 0, translated 0.5 x 0.8 along x; the tip adds +z.
    EXPECT_NEAR(db->points[3][0][0], 0.4f, 1e-5f);
    EXPECT_NEAR(db->points[3][1][0], 0.4f, 1e-5f);
    EXPECT_NEAR(db->points[3][2][0], 0.4f, 1e-5f);
    EXPECT_NEAR(db->points[3][2][2], 1.0f, 1e-5f);
}

TEST_F(DatabaseTest, RefusalsWriteNothingAndGroupsAreOverwritten) {
    EXPECT_EQ(db->add_clip("walk", run_name, false, -1.0f, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kMissingClip);
    const char* list[2] = {"run", "walk"};
    NameHandle* group = StringPool::instance().intern("moves");
    // The first name exists and only the second is missing. The count checked below stays 0, so
    // the whole list has to be verified before anything is stored.
    EXPECT_EQ(db->add_clip_list(group, list, 2, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kMissingClip);
    NameHandle* records[2] = {run_name, run_name};
    // Two record names but only one clip name to pair them with.
    EXPECT_EQ(db->add_clip_pairs(group, records, 2, list, 1, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kShortList);
    EXPECT_EQ(db->count, 0);
    EXPECT_EQ(db->groups.count, 0);
    // A list length of 1 uses only the first name. Each name adds its plain and its alternate
    // variant, so the two calls store four records.
    ASSERT_EQ(db->add_clip_list(group, list, 1, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kOk);
    ASSERT_EQ(db->add_clip_list(group, list, 1, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kOk);
    EXPECT_EQ(db->count, 4);
    EXPECT_EQ(db->groups.count, 1);
    const int32_t g = db->groups.find(NameArg("moves"));
    ASSERT_GE(g, 0);
    // The group now points at records 2 and 3 from the second call. Records 0 and 1 remain in the
    // database but no longer belong to it.
    EXPECT_EQ(db->groups.slots[g].count, 2);
    EXPECT_EQ(db->groups.slots[g].first, 2);
    EXPECT_EQ(db->groups.capacity, 13);
    // One free place is left, but a list entry needs two, so the call must be refused instead of
    // storing half a pair.
    db->count = ClipPoseDatabase::kRecords - 1;
    EXPECT_EQ(db->add_clip_list(group, list, 1, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kFull);
    // The true count is put back before the fixture destroys the database.
    db->count = 4;
    name_release(group);
}

// The group map's ten inline names: an eleventh group is refused before any record is added.
TEST_F(DatabaseTest, EleventhGroupIsRefused) {
    const char* list[1] = {"still"};
    for (int i = 0; i < 10; ++i) {
        NameHandle* g = StringPool::instance().intern(("g" + std::to_string(i)).c_str());
        ASSERT_EQ(db->add_clip_list(g, list, 1, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kOk);
        name_release(g);
    }
    // Ten groups of one clip in two variants make 20 records. Both ways of adding a group must
    // leave this number as it is.
    const int32_t count = db->count;
    NameHandle* eleventh = StringPool::instance().intern("g10");
    NameHandle* const records[1] = {eleventh};
    EXPECT_EQ(db->add_clip_list(eleventh, list, 1, 0.0f, 1.0f, table->get(), pose), ClipPoseAdd::kGroupsFull);
    EXPECT_EQ(db->add_clip_pairs(eleventh, records, 1, list, 1, 0.0f, 1.0f, table->get(), pose, nullptr),
              ClipPoseAdd::kGroupsFull);
    EXPECT_EQ(db->count, count);
    EXPECT_LT(db->groups.find(NameArg(eleventh)), 0);
    name_release(eleventh);
}

}  // namespace
