// The ground path kernel over hand-made rings: sample placement, pass and exit times,
// reachability, the size checks, the job on workers and the script class.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/types/ground_path.h"
#include "game/types/services/ring_queries.h"
#include "tests/support/script_fixture.h"

namespace {

// The ground path kernel runs here over sample rings made by hand, and each test checks the path
// it writes. PathFixture owns every input; run() puts them into the eleven slots the kernel reads
// by position, fills the path with junk and calls the kernel. A test therefore changes a member,
// calls run() again and reads path. The job test sends the same work through tables and worker
// threads, and the script test reads a native path through its class.
struct RingDeleter {
    void operator()(TimeSampleRing* r) const { TimeSampleRing::destroy(r); }
};
using RingPtr = std::unique_ptr<TimeSampleRing, RingDeleter>;
struct TableDeleter {
    void operator()(ComponentTable* t) const { ComponentTable::destroy(t); }
};
using TablePtr = std::unique_ptr<ComponentTable, TableDeleter>;

// One sample per 100 ticks from t = 0 at (x, h, z).
struct Point {
    float x, h, z;
};
// The longest course in these tests has 32 points, which just fits the default capacity.
RingPtr make_ring(const std::vector<Point>& points, int32_t capacity = 32) {
    RingPtr r(TimeSampleRing::create(capacity));
    for (size_t i = 0; i < points.size(); ++i) r->push(static_cast<int64_t>(i) * 100, points[i].x, points[i].h, points[i].z);
    return r;
}
// A step of 1 per 100 ticks is 10 units per second, as 1000 ticks make a second.
std::vector<Point> straight(int n, float step_x, float step_z = 0.0f) {
    std::vector<Point> p;
    for (int i = 0; i < n; ++i) p.push_back({step_x * i, 0.0f, step_z * i});
    return p;
}

// The defaults describe a subject for which a path is built, with no end chosen, no side number
// and no boundary outline. Each test changes only what it is about.
struct PathFixture : testing::Test {
    PathTuning tuning{};
    Boundary224 boundary{};
    Word16 now{};
    Component448 subject;
    MatchContext context;
    Word16 enable{};
    Record11280 play{};
    // Side numbers count from 1, so side 2 uses elements[1].
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    TablePtr positions{ComponentTable::create(4, 8, 128)};
    GroundPath other;
    GroundPath path;
    RingPtr ring;
    ComponentRef in[11] = {};
    ComponentRef out[1] = {};

    PathFixture() {
        // With limits of 100 seconds and 1000 units no gap in these short courses is split, unless
        // a test lowers one of them.
        tuning.split_time = 100.0f;
        tuning.split_distance = 1000.0f;
        tuning.speed_low = 1.0f;
        tuning.speed_lower = 0.5f;
        tuning.speed_high = 20.0f;
        boundary.polygon.init();
        boundary.distance = 10.0f;
        boundary.max_distance = 60.0f;
        Component448::init_default(0, &subject);
        // Both keys must be nonzero, and enable.time must be set, or the kernel leaves an empty
        // path.
        subject.owner_key.bits = 7;
        subject.owner.bits = 9;
        context.clear();
        enable.time = 1;
        play.value = 1;
        GroundPath::init(&other);
    }
    // The polygon is set up by hand in the constructor, so it has to be released by hand here.
    ~PathFixture() override { boundary.polygon.release(); }
    // Four corners as x, z pairs around the centre; a half size of 5.5 puts the sides at -5.5 and
    // 5.5.
    void square_boundary(float half) {
        const float pts[8] = {-half, -half, half, -half, half, half, -half, half};
        Span8 span{4, pts};
        boundary.polygon.set_points(span);
    }
    void place(int e, float x, float z) {
        auto* p = static_cast<float*>(positions->insert(e));
        p[0] = x;
        p[1] = z;
    }
    void run() {
        in[0] = {sizeof tuning, &tuning};
        in[1] = {sizeof boundary, &boundary};
        in[2] = {sizeof now, &now};
        in[3] = {sizeof subject, &subject};
        in[4] = {sizeof context, &context};
        in[5] = {sizeof enable, &enable};
        // The ring passes its own byte size because its length depends on its capacity; without a
        // ring the reference is null with size 0.
        in[6] = {ring ? ring->byte_size : 0, ring.get()};
        in[7] = {sizeof play, &play};
        in[8] = {sizeof sides, &sides};
        in[9] = {static_cast<int64_t>(positions->byte_size()), positions.get()};
        in[10] = {sizeof other, &other};
        out[0] = {sizeof path, &path};
        // Junk bytes make a field that the kernel leaves unwritten show up, and keep results of an
        // earlier run from passing as new ones.
        std::memset(&path, 0xCD, sizeof path);
        ground_path_kernel(0.0f, nullptr, in, nullptr, out);
    }
};

TEST_F(PathFixture, StraightLevelCourseKeepsItsTwoEnds) {
    ring = make_ring(straight(11, 1.0f));
    run();
    // Eleven points on a level straight line need no samples between the ends, so only those at 0
    // and 1000 ticks remain.
    ASSERT_EQ(path.count, 2);
    EXPECT_EQ(path.samples[0].time, 0);
    EXPECT_EQ(path.samples[1].time, 1000);
    EXPECT_FLOAT_EQ(path.samples[1].position[0], 10.0f);
    // The source key is taken from subject.owner, which is 9, and not from owner_key, which is 7.
    EXPECT_EQ(path.source_key.bits, 9u);
    EXPECT_EQ(path.aux_time, -1);
    EXPECT_EQ(path.pass_time, -1);  // mode 0 (no end choice): no pass time, path still built
    EXPECT_EQ(path.exit_time, -1);  // no boundary outline
    EXPECT_EQ(path.pairs[1].first, -1);
    EXPECT_FALSE(path.reachable);   // no side number
    // Ground speed 10 per second: neither slow nor fast; the play record's value is set.
    EXPECT_EQ(path.samples[0].flags, 0);
}

TEST_F(PathFixture, BounceAndTroughGetTheirSample) {
    // Rises to a peak at 2, falls to a trough at 5, rises again.
    std::vector<Point> p = straight(9, 1.0f);
    // Index 5 holds the lowest height between two rises, so its time is 500. The peak at index 2
    // gets no sample, which leaves the two ends and the trough.
    const float h[9] = {0.0f, 1.0f, 2.0f, 1.5f, 0.8f, 0.3f, 0.9f, 1.2f, 1.0f};
    for (int i = 0; i < 9; ++i) p[i].h = h[i];
    ring = make_ring(p);
    run();
    ASSERT_EQ(path.count, 3);
    EXPECT_EQ(path.samples[1].time, 500);
    EXPECT_FLOAT_EQ(path.samples[1].position[1], 0.3f);
}

TEST_F(PathFixture, SubdivisionSplitsLongGapsAndStopsAtEighty) {
    ring = make_ring(straight(32, 1.0f));  // 3.1 s long
    tuning.split_time = 0.5f;
    run();
    // Gaps halve until none exceeds 0.5 s: 3100 -> 8 gaps of 387 ticks.
    EXPECT_EQ(path.count, 9);
    for (int i = 1; i < path.count; ++i) EXPECT_GT(path.samples[i].time, path.samples[i - 1].time);
    // No gap can be as short as 0 seconds, so only the limit of 80 samples ends the splitting.
    tuning.split_time = 0.0f;
    run();
    EXPECT_EQ(path.count, 80);
}

TEST_F(PathFixture, NothingBuiltForInactiveExcludedOrDisabledSubjects) {
    ring = make_ring(straight(11, 1.0f));
    const struct {
        uint64_t owner_key, owner;
        int32_t status;
        int64_t enable;
    } cases[] = {{0, 9, 0, 1}, {7, 0, 0, 1}, {7, 9, 5, 1}, {7, 9, 0, 0}};
    // Each case spoils one condition and keeps the others good: owner_key 0, owner 0, status 5,
    // then enable 0.
    for (const auto& c : cases) {
        subject.owner_key.bits = c.owner_key;
        subject.owner.bits = c.owner;
        subject.status = c.status;
        enable.time = c.enable;
        run();
        EXPECT_EQ(path.count, 0);
        EXPECT_EQ(path.source_key.bits, 0u);
        EXPECT_EQ(path.exit_time, -1);
    }
}

TEST_F(PathFixture, TrajectoryOverBeforeNow) {
    ring = make_ring(straight(11, 1.0f));
    // The last sample is at 1000 ticks, so at 5000 the whole course lies in the past.
    now.time = 5000;
    run();
    EXPECT_EQ(path.count, 0);
    EXPECT_FALSE(path.reachable);
    context.set_number(context_keys::kSideNumber, 1.0);
    run();
    EXPECT_TRUE(path.reachable);  // fewer than 5 samples with a side
    context.set_number(context_keys::kSideNumber, 3.0);  // not a side: absent
    run();
    EXPECT_FALSE(path.reachable);
}

TEST_F(PathFixture, AnEmptyTrajectoryEndsTheRunReset) {
    ring = make_ring({});
    context.set_number(context_keys::kSideNumber, 1.0);
    // The first value means that no end is chosen, the second chooses end 1. An empty ring must
    // give the same reset path in both modes.
    for (const OptionalEnum choice : {OptionalEnum{0, 0}, OptionalEnum{1, 1}}) {
        subject.end_choice = choice;
        run();
        EXPECT_EQ(path.count, 0) << choice.value;
        EXPECT_EQ(path.source_key.bits, 0u) << choice.value;
        EXPECT_EQ(path.pass_time, -1) << choice.value;
        EXPECT_FALSE(path.reachable) << "nothing to reach, whatever the side; mode " << choice.value;
    }
}

TEST_F(PathFixture, PassTimeAtTheChosenEnd) {
    // The expected times below rely on the two ends being mirror images, one at +d and one at -d.
    ASSERT_EQ(ground_path_constants::kEndScaleB, -ground_path_constants::kEndScaleA);
    // Along +z from the centre at 10 units per second; the ends lie at z = +-10.
    ring = make_ring(straight(21, 0.0f, 1.0f));
    subject.end_choice = {1, 1};
    run();
    EXPECT_EQ(path.pass_time, 1000);  // g absent counts as 0: end 1 is +d
    context.set_number(context_keys::kEndSign, -1.0);
    run();
    EXPECT_EQ(path.pass_time, -1);  // end 1 is now -d, behind the course
    // The fallback time is set here already, yet the next run gives 1000: a pass time found on the
    // course itself comes first.
    other.pass_time = 4321;
    subject.end_choice = {2, 1};  // g <= threshold: end 2 is +d
    context.set_number(context_keys::kEndSign, -1.0);
    run();
    EXPECT_EQ(path.pass_time, 1000);
    // A target ahead but beyond the course: the other path's pass time is the fallback.
    boundary.distance = 50.0f;
    run();
    // The course stops at z = 20, short of the target at 50, so its own search finds nothing.
    EXPECT_EQ(path.pass_time, 4321);
    // A course without velocity: the run ends reset.
    ring = make_ring({{0.0f, 0.0f, 0.0f}});
    run();
    EXPECT_EQ(path.count, 0);
    EXPECT_EQ(path.pass_time, -1);
}

TEST_F(PathFixture, EntityPassTimeWhenNoEndIsChosen) {
    ring = make_ring(straight(11, 1.0f));
    // The course comes nearest to (6, 2) at x = 6, which it reaches after 600 ticks.
    place(3, 6.0f, 2.0f);
    subject.lead_entities[3] = 3;
    run();
    EXPECT_EQ(path.entity_pass_time, 600);
    // The slot keeps its place while the entity changes to 4, which was never placed.
    subject.lead_entities[3] = 4;  // no element in the position table: skipped
    run();
    EXPECT_EQ(path.entity_pass_time, -1);
}

TEST_F(PathFixture, ExitTimeAndReachability) {
    square_boundary(5.5f);
    ring = make_ring(straight(11, 1.0f));
    // The 10 units are halved until no gap exceeds 1.5: 10, 5, 2.5, 1.25. That makes 8 gaps.
    tuning.split_distance = 1.5f;  // samples every 1.25 units: 9 samples
    context.set_number(context_keys::kSideNumber, 2.0);
    run();
    // With fewer than 5 samples a path counts as reachable as soon as there is a side, so the
    // checks below need at least 5.
    ASSERT_GE(path.count, 5);
    // The side of the square at x = 5.5 is crossed at 550 ticks, between the points at 500 and
    // 600.
    EXPECT_EQ(path.exit_time, 550);
    EXPECT_FALSE(path.reachable);  // side 2's list is empty
    // A fielder far ahead of the ball's arrival only reaches samples after the exit time.
    place(5, 10.0f, 6.0f);
    sides.elements[1].push(5);
    run();
    EXPECT_FALSE(path.reachable);
    // This square holds the whole course, so there is no exit time and the late samples near
    // entity 5 count again.
    square_boundary(20.0f);
    run();
    EXPECT_EQ(path.exit_time, -1);
    EXPECT_TRUE(path.reachable);
    // An entity without a position element is skipped.
    sides.elements[1] = EntityList::make();
    // The list is replaced first, because entity 5 would still make the path reachable. Entity 60
    // fits the table's 128 places but has no element there.
    sides.elements[1].push(60);
    run();
    EXPECT_FALSE(path.reachable);
}

TEST_F(PathFixture, SpeedFlags) {
    // The speed of 0.8 lies below speed_low, which is 1, and far below speed_high, which is 20.
    ring = make_ring(straight(11, 0.08f));  // 0.8 units per second
    play.value = 0;
    run();
    ASSERT_EQ(path.count, 2);
    EXPECT_EQ(path.samples[0].flags, kPathFlagNoPlay | kPathFlagSlow);
    // Now 0.8 is above speed_high as well: the slow and fast flags are tested separately and can
    // both be set.
    tuning.speed_high = 0.5f;
    run();
    EXPECT_EQ(path.samples[0].flags, kPathFlagNoPlay | kPathFlagSlow | kPathFlagFast);
}

TEST(GroundPathDeath, AnInputOneByteOffEndsTheProcess) {
    auto run_with = [](int which) {
        // Deriving from the fixture gives the death test the same inputs. TestBody is pure virtual
        // in testing::Test, so it needs a body before the struct can be created.
        struct Local : PathFixture {
            void TestBody() override {}
        } f;
        f.ring = make_ring(straight(4, 1.0f));
        // Fill the references as run() does, then put one size off by a byte.
        f.run();
        f.in[which].size += 1;
        ground_path_kernel(0.0f, nullptr, f.in, nullptr, f.out);
    };
    // The death test runs the call in a child process, so the loop goes on after each expected
    // death. The list names the inputs tried here, not all eleven.
    for (int which : {0, 3, 4, 6, 8, 9, 10}) EXPECT_DEATH(run_with(which), "") << which;
}

TEST(GroundPathJobs, KernelsOnWorkersFillEveryEntitysPath) {
    std::unique_ptr<JobSystem, void (*)(JobSystem*)> js(JobSystem::create(4), JobSystem::destroy);
    auto jobs = std::make_unique<GroundPathJobs>();
    TablePtr subjects(ComponentTable::create(16, sizeof(Component448), 16));
    // The elements are pointers to rings, not rings, hence the size of a pointer.
    TablePtr rings(ComponentTable::create(8, sizeof(void*), 16));
    TablePtr positions(ComponentTable::create(4, 8, 16));
    TablePtr paths(ComponentTable::create(16, sizeof(GroundPath), 16));
    jobs->tuning.split_time = 100.0f;
    jobs->tuning.split_distance = 1000.0f;
    jobs->enable.time = 1;
    jobs->subjects = subjects.get();
    jobs->rings = rings.get();
    jobs->positions = positions.get();
    jobs->paths = paths.get();
    // The table stores only addresses, so this vector must keep the rings alive until the jobs
    // have finished.
    std::vector<RingPtr> owned;
    EntityList list = EntityList::make();
    for (int e = 0; e < 6; ++e) {
        auto* s = static_cast<Component448*>(subjects->insert(e));
        Component448::init_default(0, s);
        s->owner_key.bits = 1;
        s->owner.bits = 100 + e;
        // Entity e gets e + 2 points and so ends at (e + 1) * 100 ticks; a path written for the
        // wrong entity would show a wrong end time and key.
        owned.push_back(make_ring(straight(e + 2, 1.0f)));
        TimeSampleRing* r = owned.back().get();
        std::memcpy(rings->insert(e), &r, sizeof r);
        paths->insert(e);
        list.push(static_cast<EntityIndex>(e));
    }
    ASSERT_TRUE(jobs->producer.dispatch(js.get(), jobs.get(), list));
    // The paths may be read only after this wait, since workers write them.
    jobs->producer.wait();
    for (int e = 0; e < 6; ++e) {
        const auto* p = static_cast<const GroundPath*>(paths->element(e));
        EXPECT_EQ(p->source_key.bits, static_cast<uint64_t>(100 + e));
        ASSERT_EQ(p->count, 2);
        EXPECT_EQ(p->samples[1].time, (e + 1) * 100);
    }
    jobs->producer.release();
}

class GroundPathScript : public ScriptFixture {};

TEST_F(GroundPathScript, SamplesCountLastAndReadOnlyMembers) {
    auto path = std::make_unique<GroundPath>();
    GroundPath::init(path.get());
    path->count = 2;
    path->samples[0].time = 10;
    path->samples[1].time = 20;
    path->samples[1].position[2] = 4.5f;
    path->samples[1].flags = 6;
    path->pass_time = 77;
    path->reachable = 1;
    LuaBinding::push_object(L, &g_ground_path_class.descriptor, path.get());
    lua_setglobal(L, "p");
    EXPECT_EQ(number("p.count"), 2);
    EXPECT_EQ(number("#p.samples"), 2);
    // Scripts count samples from 1, so sample(2) is samples[1].
    EXPECT_EQ(number("p:sample(2).time:to_number()"), 20);
    EXPECT_EQ(number("p.last.position.z"), 4.5);
    EXPECT_EQ(number("p.last.flags"), 6);
    // Index 0 and any index above count give nil, although the array behind them has room for more
    // samples.
    EXPECT_TRUE(truth("p:sample(3) == nil and p:sample(0) == nil"));
    EXPECT_EQ(number("p.pass_time:to_number()"), 77);
    EXPECT_EQ(number("p.exit_time:to_number()"), -1);
    EXPECT_TRUE(truth("p.reachable"));
    EXPECT_EQ(number("GroundPath():instance_size()"), 2640);
    // A new path has count 0, so there is no last sample to return.
    EXPECT_TRUE(truth("GroundPath().last == nil"));
    run_error("p.pass_time = Int64Value(1)");
}

}  // namespace
