// Reach records, candidate lists, path reach and arrival times over the straight-line planner
// (top speed 7, so a movement time is distance / 7).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/types/ground_path.h"
#include "game/types/roles/reach_records.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"

namespace {

// Runs the role kernels directly on hand-built arrays of component references and compares their
// outputs with distances and times worked out by hand. Each fixture owns the inputs as members, a
// helper puts them at the positions a kernel reads, and the tests read the output component
// afterwards. Entities have to be placed before a kernel runs, because placing creates their table
// rows and list entry. The candidate tests build on the same per-entity tables and add two sides,
// while the path tests use a fixture of their own.
constexpr float kSpeed = straight_line::kDefaultSpeed;

// Owns one component table until the fixture ends. Keep it as a member and don't copy it: the
// destructor destroys t, so a second holder would destroy the same table again.
struct TablePtr {
    ComponentTable* t;
    explicit TablePtr(int32_t stride, int32_t alignment = 8) : t(ComponentTable::create(alignment, stride, 16)) {}
    ~TablePtr() { ComponentTable::destroy(t); }
    // The size is read at the moment of the call, so the helpers build a new reference for each
    // kernel run instead of storing one.
    ComponentRef ref() const { return {static_cast<int64_t>(t->byte_size()), t}; }
};

// Shared inputs for one side's entities. The defaults are side 1 and a boundary distance of 40, so
// a low stand-off of 2 gives the 42 that several tests expect.
struct RolesFixture : testing::Test {
    RoleAssignConfig config{};
    MatchContext context;
    Boundary224 boundary{};
    Word16 now{};
    ReachTargets targets{};
    EntityList list = EntityList::make();
    TablePtr plans{sizeof(Component12528)};
    // Four floats per entity. Only the arrival test inserts rows here; the reach and candidate
    // tests run with this table empty.
    TablePtr speeds{16, 4};
    TablePtr records{sizeof(ReachRecord), 4};
    TablePtr arrivals{sizeof(ArrivalTimes), 4};
    ComponentTable header{};

    RolesFixture() {
        config.construct();
        context.clear();
        context.set_number(context_keys::kSideNumber, 1);
        boundary.distance = 40.0f;
    }
    // Gives entity e a plan that holds at p, a zeroed record and a place in the list. The order of
    // calls matters, because reach() selects by list position: the first entity placed is index 0,
    // whatever its number.
    void place(uint8_t e, PlanVec2 p) {
        straight_line::plan_hold(static_cast<Component12528*>(plans.t->insert(e)), p);
        std::memset(records.t->insert(e), 0, sizeof(ReachRecord));
        // The new row isn't filled here, so its contents mean nothing until arrival_times has run.
        arrivals.t->insert(e);
        list.push(e);
    }
    // The thirteen motion-state inputs from index `first`.
    void motion_inputs(ComponentRef* in, int32_t first) {
        // Only three of the thirteen inputs are filled: with first = 5 they land at 5, 6 and 17.
        // The ten between stay as the caller zeroed them, and the caller's array needs at least
        // first + 13 elements.
        in[first] = plans.ref();
        in[first + 1] = speeds.ref();
        in[first + 12] = {16, &now};
    }
    // Refers to the table row itself, so e must have been placed, and writing through the result
    // sets the input that by_reach() later reads.
    ReachRecord& record(uint8_t e) { return *static_cast<ReachRecord*>(records.t->element(e)); }
    void reach(int32_t index) {
        ComponentRef in[19] = {};
        in[0] = {sizeof config, &config};
        in[1] = {sizeof list, &list};
        in[2] = {sizeof targets, &targets};
        in[3] = {224, &boundary};
        in[4] = {sizeof context, &context};
        motion_inputs(in, 5);
        in[18] = {sizeof header, &header};
        ComponentRef out[1] = {records.ref()};
        EntityContext ctx{};
        // The kernel handles one entity per call and takes its list position from here, not its
        // entity number.
        ctx.argument = index;
        compute_reach_records(0.0f, &ctx, in, nullptr, out);
    }
};

// With no origin there is no ramp, so the stand-off is the low limit: 40 + 2 = 42 along z, which
// takes 42 / 7 = 6 seconds from (0, 0). The high limit of 9 plays no part.
TEST_F(RolesFixture, AxisPointsWithoutOriginPushOutByTheLowDistance) {
    place(3, {0, 0});
    config.distance_range = {2.0f, 9.0f};
    reach(0);
    const ReachRecord& r = record(3);
    EXPECT_EQ(r.first.point.x, 0.0f);
    EXPECT_FLOAT_EQ(r.first.point.z, 42.0f);
    EXPECT_FLOAT_EQ(r.first.distance, 42.0f);
    EXPECT_FLOAT_EQ(r.first.time, 42.0f / kSpeed);
    EXPECT_FLOAT_EQ(r.second.point.z, 42.0f);  // a tuning number of 0 keeps both on the positive side
    EXPECT_EQ(r.first_segment.present, 0);
    EXPECT_EQ(r.second_segment.present, 0);
    // A negative end sign mirrors the first point to the other end of the z axis at the same
    // distance.
    context.set_number(context_keys::kEndSign, -1.0);
    reach(0);
    EXPECT_FLOAT_EQ(record(3).first.point.z, -42.0f);
}

// The stand-off moves from the low to the high distance as the origin's distance crosses the reach
// range. Here 40 lies halfway through 0 to 80, so half of 10 - 2 is added to the low 2, giving 6
// and a point at 46.
TEST_F(RolesFixture, OriginRampsTheStandOffAndEqualRangeLimitsGiveTheLowOne) {
    place(3, {0, 0});
    config.distance_range = {2.0f, 10.0f};
    config.reach_range = {0.0f, 80.0f};
    targets.origin = {0, 0};
    targets.origin_present = 1;
    reach(0);
    EXPECT_FLOAT_EQ(record(3).first.point.z, 40.0f + 2.0f + 0.5f * 8.0f);  // |P - S| = 40 of 80
    // Equal limits leave a range of zero width, which can't be divided by. The low distance is
    // expected even though 40 lies well above 5.
    config.reach_range = {5.0f, 5.0f};
    reach(0);
    EXPECT_FLOAT_EQ(record(3).first.point.z, 42.0f);
}

// Reach goes from the entity to the closest point of the segment, and along goes from the
// segment's start to that point. From (0, 0) the first segment's closest point is (0, 5), so reach
// is 5 and along is 10.
TEST_F(RolesFixture, SegmentsGiveReachAndAlongParts) {
    place(3, {0, 0});
    targets.first = {{-10, 5}, {10, 5}, 1, {}};
    // Since the closest point is the start (0, 3), both along values must be exactly 0.
    targets.second = {{0, 3}, {0, 20}, 1, {}};  // closest point is the start
    reach(0);
    const ReachRecord& r = record(3);
    ASSERT_EQ(r.first_segment.present, 1);
    EXPECT_FLOAT_EQ(r.first_segment.value.reach.point.x, 0.0f);
    EXPECT_FLOAT_EQ(r.first_segment.value.reach.distance, 5.0f);
    EXPECT_FLOAT_EQ(r.first_segment.value.reach.time, 5.0f / kSpeed);
    EXPECT_FLOAT_EQ(r.first_segment.value.along.distance, 10.0f);
    EXPECT_FLOAT_EQ(r.first_segment.value.along.time, 10.0f / kSpeed);
    EXPECT_EQ(r.second_segment.value.along.distance, 0.0f);
    EXPECT_EQ(r.second_segment.value.along.time, 0.0f);
}

TEST_F(RolesFixture, IndexPastTheListWritesNothing) {
    place(3, {0, 0});
    // A pattern no valid record has in its present byte, so that a write by the kernel would show.
    // The list holds one entity, which makes index 1 the first position past its end.
    std::memset(&record(3), 0x11, sizeof(ReachRecord));
    reach(1);
    EXPECT_EQ(record(3).first_segment.present, 0x11);
}

// Adds the two sides and their candidate lists. Each fill kernel starts from a copy of previous
// and replaces only its own lists in result: 0 and 1 by reach, 2 and 3 by axis, 4 and 5 by score.
struct CandidateFixture : RolesFixture {
    SidePair<EntityList> sides{};
    SidePair<RoleCandidates> previous{}, result{};
    TablePtr scores{8, 4};

    CandidateFixture() {
        sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
        // The pair headers are set by hand for both pairs. Only previous needs its lists
        // initialised, because the kernels overwrite result.
        previous.alignment = result.alignment = 4;
        previous.stride = result.stride = sizeof(RoleCandidates);
        for (auto& c : previous.elements) c.init();
        previous.elements[0].lists[3].push(99, 1.0f);  // a value the kernels copy through
    }
    // Places e and adds it to a side numbered from 1. The score goes into the second float of the
    // eight-byte row; the first is left unset.
    void member(int side, uint8_t e, PlanVec2 p, float score = 0) {
        place(e, p);
        sides.elements[side - 1].push(e);
        static_cast<float*>(scores.t->insert(e))[1] = score;
    }
    ComponentRef sides_ref() { return {static_cast<int64_t>(sizeof sides), &sides}; }
    ComponentRef prev_ref() { return {static_cast<int64_t>(sizeof previous), &previous}; }
    void score() {
        ComponentRef in[5] = {{sizeof config, &config}, {16, &now}, sides_ref(), scores.ref(), prev_ref()};
        ComponentRef out[1] = {{sizeof result, &result}};
        fill_score_candidates(0.0f, nullptr, in, nullptr, out);
    }
    // Reads the records as they stand, so they must be filled before this call, either by reach()
    // or directly by the test. Inputs 3 and 4 stay empty.
    void by_reach() {
        ComponentRef in[7] = {{sizeof config, &config}, {sizeof context, &context}, sides_ref(), {}, {}, records.ref(),
                              prev_ref()};
        ComponentRef out[1] = {{sizeof result, &result}};
        fill_reach_candidates(0.0f, nullptr, in, nullptr, out);
    }
    void by_axis() {
        ComponentRef in[18] = {};
        in[0] = {224, &boundary};
        in[1] = {sizeof config, &config};
        in[2] = {sizeof context, &context};
        in[3] = sides_ref();
        // Starting at 4, the motion inputs take positions 4 to 16, which puts the previous lists
        // at 17.
        motion_inputs(in, 4);
        in[17] = prev_ref();
        ComponentRef out[1] = {{sizeof result, &result}};
        fill_axis_candidates(0.0f, nullptr, in, nullptr, out);
    }
    const RoleCandidateList& list_of(int side, int i) const { return result.elements[side - 1].lists[i]; }
};

// Lists are ordered by rising cost, so a score is stored negated to bring the highest first: 7
// becomes -7 and precedes -5 and -3.
TEST_F(CandidateFixture, ScoresSortDescendingAsNegatedCosts) {
    member(1, 1, {0, 0}, 3), member(1, 2, {0, 0}, 7), member(1, 3, {0, 0}, 5);
    score();
    for (int l : {4, 5}) {
        ASSERT_EQ(list_of(1, l).count, 3);
        EXPECT_EQ(list_of(1, l).entries[0].entity, 2);
        EXPECT_EQ(list_of(1, l).entries[0].cost, -7.0f);
        EXPECT_EQ(list_of(1, l).entries[1].cost, -5.0f);
        EXPECT_EQ(list_of(1, l).entries[2].cost, -3.0f);
    }
    EXPECT_EQ(list_of(1, 3).entries[0].entity, 99);  // untouched lists keep the copied value
}

TEST_F(CandidateFixture, TwelveMembersLeaveScoreAndAxisListsEmpty) {
    // Twelve is one more than the eleven entries a candidate list holds.
    for (uint8_t e = 0; e < 12; ++e) member(1, e, {0, static_cast<float>(e)}, e);
    // Entries put in beforehand show that the kernels empty these lists instead of leaving the
    // copied contents. List 3 already has its entry 99 from the fixture.
    previous.elements[0].lists[4].push(1, 1.0f);
    previous.elements[0].lists[2].push(1, 1.0f);
    score();
    EXPECT_EQ(list_of(1, 4).count, 0);
    EXPECT_EQ(list_of(1, 5).count, 0);
    by_axis();
    EXPECT_EQ(list_of(1, 2).count, 0);
    EXPECT_EQ(list_of(1, 3).count, 0);
}

TEST_F(CandidateFixture, ReachListsWeightTheSegmentTimes) {
    member(1, 1, {0, 0}), member(1, 2, {0, 0}), member(1, 3, {0, 0});
    // With these weights the along time counts double and the reach time once, so entity 2 wins
    // with 4 + 2 * 0.5 = 5 although entity 1 has the shorter reach.
    config.time_weight = 2.0f;
    config.along_weight = 1.0f;
    record(1).first_segment = {{{{0, 0}, 0, 1.0f}, {{0, 0}, 0, 3.0f}}, 1, {}};  // 1 + 6
    record(2).first_segment = {{{{0, 0}, 0, 4.0f}, {{0, 0}, 0, 0.5f}}, 1, {}};  // 4 + 1
    // Costs 0 + 2 * 1 = 2 in list 1. The two segments feed separate lists, so entity 2 appears in
    // both.
    record(2).second_segment = {{{{0, 0}, 0, 0.0f}, {{0, 0}, 0, 1.0f}}, 1, {}};
    by_reach();
    ASSERT_EQ(list_of(1, 0).count, 2);  // entity 3 has neither segment
    EXPECT_EQ(list_of(1, 0).entries[0].entity, 2);
    EXPECT_EQ(list_of(1, 0).entries[0].cost, 5.0f);
    EXPECT_EQ(list_of(1, 0).entries[1].cost, 7.0f);
    ASSERT_EQ(list_of(1, 1).count, 1);
    EXPECT_EQ(list_of(1, 1).entries[0].cost, 2.0f);
}

TEST_F(CandidateFixture, MissingOrWrongSideLeavesTheOutputEqualToTheInput) {
    member(1, 1, {0, 0}, 3);
    for (double side : {0.0, 3.0, -1.0}) {
        context.set_number(context_keys::kSideNumber, side);
        // Filling result with another pattern first proves that the whole pair is written, headers
        // included, even when the side is rejected.
        std::memset(&result, 0x3C, sizeof result);
        by_reach();
        EXPECT_EQ(std::memcmp(&result, &previous, sizeof result), 0) << side;
        std::memset(&result, 0x3C, sizeof result);
        by_axis();
        EXPECT_EQ(std::memcmp(&result, &previous, sizeof result), 0) << side;
    }
    // An absent side number must act like an invalid one.
    context.remove(context_keys::kSideNumber);
    std::memset(&result, 0x3C, sizeof result);
    by_axis();
    EXPECT_EQ(std::memcmp(&result, &previous, sizeof result), 0);
}

// The axis kernel works out its times without the reach records, so both kernels must agree on the
// same points for either end sign.
TEST_F(CandidateFixture, AxisTimesMatchTheReachRecordsAndOnlyTheFocusGetsItsBonus) {
    member(1, 1, {5, 10}), member(1, 2, {-3, -20});
    config.keep_bonus_first_point = 0.25f;
    for (double sign : {-1.0, 1.0}) {
        context.set_number(context_keys::kEndSign, sign);
        // Clears the focus left by the previous pass of the loop; otherwise entity 1 would still
        // carry its bonus in the comparison below.
        context.set_number(context_keys::kFocusEntity, -1);
        by_axis();
        // One call per list position: index 0 is entity 1 and index 1 is entity 2.
        reach(0);
        reach(1);
        for (int i = 0; i < 2; ++i) {
            const CandidateEntry& c2 = list_of(1, 2).entries[i];
            const CandidateEntry& c3 = list_of(1, 3).entries[i];
            EXPECT_FLOAT_EQ(c2.cost, record(c2.entity).first.time) << sign;
            EXPECT_FLOAT_EQ(c3.cost, record(c3.entity).second.time) << sign;
        }
        const float before = record(1).first.time;
        context.set_number(context_keys::kFocusEntity, 1);
        by_axis();
        // Walks the whole array and not just the first count entries, so the entity checks pick
        // out the two that matter.
        for (const CandidateEntry& c : list_of(1, 2).entries) {
            if (c.entity == 1) {
                EXPECT_FLOAT_EQ(c.cost, before - 0.25f);
            } else if (c.entity == 2) {
                EXPECT_FLOAT_EQ(c.cost, record(2).first.time);
            }
        }
    }
}

// One entity, number 5, that is both listed and eligible, and a path that starts empty. Each test
// adds samples with rising times and then calls run().
struct PathReachFixture : testing::Test {
    Word16 now{};
    EntityList list = EntityList::make(), eligible = EntityList::make();
    TablePtr heights{4, 4};
    float ground[4] = {0, 0, 0, 0};
    std::unique_ptr<GroundPath> path = std::make_unique<GroundPath>();
    uint8_t body[44] = {};
    PathReach out_reach{};

    PathReachFixture() {
        GroundPath::init(path.get());
        list.push(5);
        eligible.push(5);
        *static_cast<float*>(heights.t->insert(5)) = 1.0f;
        const float radius = 1.0f;
        // The radius occupies the last four of the 44 bytes; the rest stay zero.
        std::memcpy(body + 40, &radius, 4);  // reach height limit: 1 + 1 + 0.5
    }
    // Appends without a bounds check. Here y is the height, and setting count back to 0 starts a
    // new path in the same storage.
    void sample(float x, float y, float z, int64_t t) {
        GroundPathSample& s = path->samples[path->count++];
        s.position[0] = x, s.position[1] = y, s.position[2] = z, s.position[3] = 0;
        s.time = t;
    }
    void run() {
        ComponentRef in[7] = {{16, &now},       {sizeof list, &list}, {sizeof eligible, &eligible}, heights.ref(),
                              {16, ground},     {sizeof(GroundPath), path.get()}, {44, body}};
        ComponentRef out[1] = {{sizeof out_reach, &out_reach}};
        EntityContext ctx{};
        path_reach_time(0.0f, &ctx, in, nullptr, out);
    }
};

TEST_F(PathReachFixture, ThreeSamplesExamineOnlyTheFirstPair) {
    // x goes from -5 to 5 between ticks 1000 and 2000, so it passes 0 at 1500.
    sample(-5, 0, 0.5f, 1000), sample(5, 0, 0.5f, 2000), sample(5, 0, 0, 3000);
    run();
    EXPECT_EQ(out_reach.reachable, 1);
    EXPECT_EQ(out_reach.tick, 1500);  // halfway along the first pair
    EXPECT_EQ(out_reach.near, 1);
    path->count = 0;
    sample(50, 0, 50, 1000), sample(60, 0, 60, 2000), sample(-5, 0, 0, 3000), sample(5, 0, 0, 4000);
    path->count = 3;  // the crossing pair ends at the last sample: not examined
    run();
    EXPECT_EQ(out_reach.reachable, 0);
    EXPECT_EQ(out_reach.tick, -1);
}

TEST_F(PathReachFixture, HighPairsPastCrossingsAndUnlistedEntitiesAreNotReachable) {
    // The third sample only closes the path: the pair ending at the last sample isn't examined, so
    // two samples alone would test nothing.
    sample(-5, 3, 0, 1000), sample(5, 3, 0, 2000), sample(5, 3, 0, 3000);
    run();
    EXPECT_EQ(out_reach.reachable, 0);  // both samples above 2.5
    path->count = 0;
    sample(-5, 0, 0, 1000), sample(5, 0, 0, 2000), sample(5, 0, 0, 3000);
    now.time = 1600;  // the crossing at 1500 is past
    run();
    EXPECT_EQ(out_reach.reachable, 0);
    EXPECT_EQ(out_reach.near, 0);
    // Turning the clock back puts the crossing in the future again, which leaves the empty
    // eligible list as the only reason to refuse.
    now.time = 0;
    eligible.count = 0;
    run();
    EXPECT_EQ(out_reach.tick, -1);
    EXPECT_EQ(out_reach.reachable, 0);
}

// The entity stands at z = 10 and the points at 40 and -40, so the distances are 30 and 50. Each
// of the four times divides one of these by its own speed, for example 50 / 2 = 25.
TEST_F(RolesFixture, ArrivalTimesPlanFourSpeedsOrNothingWithoutFlags) {
    place(3, {0, 10});
    float* s = static_cast<float*>(speeds.t->insert(3));
    s[0] = 1, s[1] = 2, s[2] = 4, s[3] = 5;
    auto run = [&] {
        ComponentRef in[17] = {};
        in[0] = {224, &boundary};
        in[1] = {sizeof list, &list};
        motion_inputs(in, 2);
        in[15] = {sizeof context, &context};
        in[16] = {sizeof header, &header};
        ComponentRef out[1] = {arrivals.ref()};
        EntityContext ctx{};
        arrival_times(0.0f, &ctx, in, nullptr, out);
    };
    run();
    // Refers to the table row, so the checks after the second run see the new values through the
    // same name.
    const auto& a = *static_cast<const ArrivalTimes*>(arrivals.t->element(3));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.first[k], reach_record_constants::kNoArrivalTime);
        EXPECT_EQ(a.second[k], reach_record_constants::kNoArrivalTime);
    }
    context.set_flag(context_keys::kArrivalFlag, true);
    context.set_number(context_keys::kEndSign, 1.0);  // second point on the far side
    run();
    EXPECT_FLOAT_EQ(a.first[0], 30.0f / 1);
    EXPECT_FLOAT_EQ(a.first[3], 30.0f / 5);
    EXPECT_FLOAT_EQ(a.second[1], 50.0f / 2);
}

}  // namespace
