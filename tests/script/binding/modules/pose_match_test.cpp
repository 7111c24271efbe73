/*
 * Runs pose searches over a small synthetic database and checks which pose wins, at what cost and
 * at what time. Db builds a zeroed database holding two clips, request fills a query for one of
 * them, and the search tests lower chosen pose costs before reading the result. Mode 0 is tested
 * on pose cost alone, mode 1 adds headings, and modes 2 and 3 use contact heights and an entity
 * table. The last two tests cover the size checks of pose_match_kernel and the Lua view of request
 * and result.
 */
#include "script/binding/modules/pose_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "script/binding/fatal_error.h"
#include "script/binding/name_hash_map.h"
#include "script/hosting/component_table.h"
#include "tests/support/script_fixture.h"

namespace {

// A group is 20 poses, so the first group and the group count passed to add give the pose range:
// walk starts at 2 * 20 = 40, run at 10 * 20 = 200. Pose i has time i * 0.1, which lets a test
// tell the winning pose from pose_time.
struct Db {
    std::unique_ptr<PoseDatabase> db = std::make_unique<PoseDatabase>();
    Name walk{"walk", 4}, run{"run", 3}, other{"other", 5};
    Db() {
        std::memset(static_cast<void*>(db.get()), 0, sizeof(PoseDatabase));
        // The zeroed slots hold null names, so each gets the empty handle, the key that marks a
        // free slot, before add probes the map.
        NameHandle* empty = StringPool::instance().empty();
        db->clip_empty_key = empty;
        db->clip_capacity = kPoseMatchClipSlots;
        db->clip_stride = 16;
        for (auto& s : db->clip_slots) s.name = empty;
        add(walk.get(), 2, 1);   // poses 40..59
        add(run.get(), 10, 3);   // poses 200..259
        for (int g = 0; g < kPoseMatchGroups; ++g) db->group_names[g] = other.get();
        for (int g = 2; g < 3; ++g) db->group_names[g] = walk.get();
        for (int g = 10; g < 13; ++g) db->group_names[g] = run.get();
        // Every pose differs from a zero query by 100 unless a test says otherwise.
        for (int i = 0; i < kPoseMatchPoses; ++i) {
            db->poses[i].vectors[0].x = 100.0f;
            db->times[i] = static_cast<float>(i) * 0.1f;
        }
    }
    void add(NameHandle* name, int32_t first, int32_t groups) {
        bool found = false;
        const NameArg key(name);
        const int32_t i = NameHashMap::find_slot_b(db->clip_slots, db->clip_empty_key, db->clip_capacity, 16, key.hash(), key, &found);
        db->clip_slots[i] = {name, groups, first};
        db->clip_count += 1;
    }
    void cost(int i, float c) { db->poses[i].vectors[0].x = c; }
};

PoseMatchRequest request(NameHandle* clip, int32_t mode = 0) {
    PoseMatchRequest q;
    q.init();
    name_release(q.clip_name);
    q.clip_name = clip;
    q.entity = 1;
    q.mode = mode;
    return q;
}

TEST(PoseMatch, BestPoseOfTheClip) {
    Db d;
    d.cost(45, 3.0f);
    d.cost(52, 2.0f);
    d.cost(57, 2.0f);  // a tie: the earlier one wins
    d.cost(100, 0.0f);  // outside the clip
    PoseMatchRequest q = request(d.walk.get());
    PoseMatchResult r;
    pose_match_search(q, nullptr, d.db.get(), nullptr, &r);
    EXPECT_STREQ(r.clip.c_str(), "walk");
    // Pose 52 at 52 * 0.1 = 5.2; pose 100 costs less but lies past walk's last pose, 59.
    EXPECT_FLOAT_EQ(r.pose_time, 5.2f);
    EXPECT_EQ(r.best_cost, 2.0f);
    EXPECT_FLOAT_EQ(r.playback_time, 5.2f) << "rate 1 without a rate lookup";
    EXPECT_EQ(r.pose.vectors[0].x, 2.0f);
    EXPECT_EQ(r.has_point, 0);

    g_clip_rate_lookup = [](const void*, const NameHandle*) { return 2.0f; };
    const char rates[1] = {};
    pose_match_search(q, nullptr, d.db.get(), rates, &r);
    EXPECT_FLOAT_EQ(r.playback_time, 10.4f);
    g_clip_rate_lookup = nullptr;

    q.entity = kNoEntity;
    // r still holds walk's result from the search before, so the checks below also show that the
    // empty result overwrites it.
    pose_match_search(q, nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(r.clip.handle, StringPool::instance().empty()) << "no entity: the empty result, the database unread";
    EXPECT_EQ(r.best_cost, 0.0f);
    PoseMatchRequest unknown = request(d.other.get());
    pose_match_search(unknown, nullptr, d.db.get(), nullptr, &r);
    EXPECT_EQ(r.clip.handle, StringPool::instance().empty()) << "a clip outside the map";
}

TEST(PoseMatch, PartsSplitTheRange) {
    Db d;
    // run: 60 poses 200..259; three parts of 20 each. walk: 20 poses in three parts of 6, 6 and 8.
    d.cost(58, 1.0f);
    d.cost(44, 5.0f);
    PoseMatchRequest q = request(d.walk.get());
    q.part_count = 3;
    PoseMatchResult r;
    // 20 / 3 gives 6 poses a part, the last taking the remainder: 40..45, 46..51 and 52..59. Parts
    // 0 and 2 contain a cheaper pose, 44 and 58; in part 1 all poses cost 100, so the first, 46,
    // wins the tie.
    struct Case {
        int32_t part;
        float time;
    } cases[] = {{0, 4.4f}, {1, 4.6f}, {2, 5.8f}};
    for (const Case& c : cases) {
        q.part_index = c.part;
        pose_match_search(q, nullptr, d.db.get(), nullptr, &r);
        EXPECT_FLOAT_EQ(r.pose_time, c.time) << "part " << c.part;
    }
    q.part_index = 3;
    pose_match_search(q, nullptr, d.db.get(), nullptr, &r);
    EXPECT_EQ(r.clip.handle, StringPool::instance().empty()) << "a part outside the count";
}

TEST(PoseMatch, HeadingTowardsTheTarget) {
    Db d;
    // Equal poses; the candidate whose heading faces the target wins by the heading term.
    for (int i = 40; i < 60; ++i) d.cost(i, 1.0f);
    auto set_heading = [&](int i, float x, float y) {
        std::memcpy(&d.db->poses[i].extra[0], &x, 4);
        std::memcpy(&d.db->poses[i].extra[1], &y, 4);
    };
    for (int i = 40; i < 60; ++i) set_heading(i, 0, -1);
    set_heading(47, 1, 0);
    PoseMatchRequest q = request(d.walk.get(), 1);
    q.heading[0] = 1;  // no rotation
    q.origin[0] = 0;
    q.target[0] = 10;  // +x
    PoseMatchResult r;
    pose_match_search(q, nullptr, d.db.get(), nullptr, &r);
    EXPECT_FLOAT_EQ(r.pose_time, 4.7f);
    EXPECT_NEAR(r.secondary_cost, 0.0f, 1e-3f);
    // With the request turned by 90 degrees, (0, -1) is carried onto +x.
    q.heading[0] = 0;
    // The same turn carries pose 47's (1, 0) onto (0, 1), across the target direction, so the
    // other poses now face the target and the earliest, 40, wins the tie.
    q.heading[1] = 1;
    pose_match_search(q, nullptr, d.db.get(), nullptr, &r);
    EXPECT_FLOAT_EQ(r.pose_time, 4.0f);
    EXPECT_NEAR(r.best_cost, 1.0f, 1e-3f);
}

TEST(PoseMatch, ContactHeights) {
    Db d;
    ComponentTable* entities = ComponentTable::create(4, 8, 4);
    // Stored under id 1, the entity that request sets; the search scales the contact points by
    // this row's second float.
    float* e = static_cast<float*>(entities->insert(1));
    e[1] = 2.0f;  // the scale factor
    // Group starts of run: 200, 220, 240. Points of 220 reach height 1.5 (scaled 3).
    d.db->extras[220][0][2] = 1.5f;
    d.db->extras[240][2][2] = 1.5f;
    d.db->extras[240][2][0] = 3.0f;
    d.cost(221, 0.0f);  // not a group start: never a candidate in these modes
    PoseMatchRequest q = request(d.run.get(), 2);
    q.heading[0] = 1;
    q.heading[1] = 1;  // heading y 1: yaw 0
    q.height_threshold = 2.5f;
    PoseMatchResult r;
    pose_match_search(q, entities, d.db.get(), nullptr, &r);
    // Groups 220 and 240 both reach 1.5 * 2 = 3, above 2.5, and cost the same, so the earlier
    // start wins: 220 * 0.1 = 22.
    EXPECT_FLOAT_EQ(r.pose_time, 22.0f);
    q.height_threshold = 3.5f;
    pose_match_search(q, entities, d.db.get(), nullptr, &r);
    EXPECT_EQ(r.clip.handle, StringPool::instance().empty()) << "no candidate reaches the height";
    // Mode 3 picks 240 over 220 although both reach the height: its point lies 3 * 2 = 6 from the
    // origin in x, while 220's lies at 0. With the origin at 1 the point lands at 6 + 1 = 7.
    q.mode = 3;
    q.height_threshold = 2.5f;
    q.origin[0] = 1.0f;
    pose_match_search(q, entities, d.db.get(), nullptr, &r);
    EXPECT_FLOAT_EQ(r.pose_time, 24.0f);
    EXPECT_EQ(r.has_point, 1);
    EXPECT_FLOAT_EQ(r.point[0], 7.0f) << "scaled by 2 and moved by the origin";
    EXPECT_FLOAT_EQ(r.point[2], 3.0f);
    EXPECT_FLOAT_EQ(r.secondary_cost, 6.0f);
    EXPECT_EQ(r.playback_time, 0.0f);
    ComponentTable::destroy(entities);
}

TEST(PoseMatch, KernelChecksItsInputs) {
    Db d;
    ComponentTable* entities = ComponentTable::create(4, 8, 4);
    PoseMatchRequest q = request(d.walk.get());
    PoseMatchResult r;
    std::vector<char> rates(kPoseMatchRateTableSize);
    // Each argument is a byte size and a pointer. The exact sizes are written again on each pass,
    // since the loop leaves the one it changed off by one.
    auto refs = [&](ComponentRef* in, ComponentRef* out) {
        in[0] = {224, &q};
        in[1] = {static_cast<int64_t>(entities->byte_size()), entities};
        in[2] = {static_cast<int64_t>(sizeof(PoseDatabase)), d.db.get()};
        in[3] = {kPoseMatchRateTableSize, rates.data()};
        out[0] = {240, &r};
    };
    ComponentRef in[4], out[1];
    refs(in, out);
    d.cost(50, 0.5f);
    pose_match_kernel(0, nullptr, in, nullptr, out);
    EXPECT_FLOAT_EQ(r.pose_time, 5.0f);
    // Throwing turns the fatal error into something EXPECT_THROW can catch, so all five size
    // mismatches run in one process. The hook is global and is therefore removed afterwards.
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); };
    for (int k = 0; k < 5; ++k) {
        refs(in, out);
        ComponentRef& bad = k < 4 ? in[k] : out[0];
        bad.size += 1;
        EXPECT_THROW(pose_match_kernel(0, nullptr, in, nullptr, out), std::runtime_error) << k;
    }
    g_fatal_error_hook = nullptr;
    ComponentTable::destroy(entities);
}

class PoseMatchScript : public ScriptFixture {};

TEST_F(PoseMatchScript, ValueClasses) {
    run("q = PoseMatchRequest()");
    EXPECT_TRUE(truth("q.entity == nil and q.mode == 0 and q.clip_name == ''"));
    run("q.clip_name = 'walk'; q.entity = 3; q.origin = Float2ValueA(1, 2)");
    EXPECT_EQ(text("q.clip_name"), "walk");
    EXPECT_EQ(number("q.origin.y"), 2);
    EXPECT_EQ(number("q.query:instance_size()"), 160);
    run("q.query:check(Float4ValueA(0,0,0,0), Float4ValueA(0,0,0,0), 1)");
    EXPECT_NE(run_error("q.query:check(1, 2, 3)").find("Float4ValueA"), std::string::npos);
    PoseMatchResult r;
    // A result that was just initialised has no point, which Lua sees as nil, not as a zero
    // vector.
    r.init();
    r.best_cost = 4.5f;
    g_pose_match_result_class.descriptor.push(L, &g_pose_match_result_class.descriptor, &r);
    lua_setglobal(L, "r");
    EXPECT_EQ(number("r.best_cost"), 4.5);
    EXPECT_TRUE(truth("r.point == nil and r.clip == ''"));
}

}  // namespace
