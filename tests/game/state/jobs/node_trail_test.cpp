/*
 * Tests the kernel that makes eight trail points follow the joints of a pose and adds up low
 * slides as totals, together with the job owner that builds its records. The records hold pointers
 * into component tables, the pose block and the owner's parameters, so a test can change those in
 * place and run again without a new build. Most kernel cases call it directly on this thread,
 * while the dispatch cases go through workers and must wait before they read or change shared
 * data. Sizes are stored with the pointers, and the kernel compares them with what it expects
 * before it writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/model_link.h"
#include "game/state/jobs/node_trail.h"
#include "tests/game/state/jobs/jobs_test_support.h"

using namespace jobs_test;

namespace {

constexpr EntityIndex kEntity = 3;

// A block takes 64 bytes plus 87 per joint, and separate worlds add another 64 per joint: 64 + 8 *
// 87 = 760, then 760 + 8 * 64 = 1,272. With no joints the 64 remain.
TEST(PoseSize, JointsAndSeparateWorlds) {
    EXPECT_EQ(Pose::size_for(8, 8), 8 * 87 + 9 * 64);  // 1,272
    EXPECT_EQ(Pose::size_for(8, 0), 760);
    EXPECT_EQ(Pose::size_for(8, 3), 1272);  // any non-zero world count adds n matrices
    EXPECT_EQ(Pose::size_for(0, 0), 64);
}

// One entity with all four tables, a pose of 8 joints with separate worlds, and its job record.
struct TrailFixture : ::testing::Test {
    SystemPtr js{JobSystem::create(1)};
    TablePtr stats_table = make_table<NodeTrailStats>(4);
    TablePtr node_table = make_table<NodeIndexSet>(4);
    TablePtr trail_table = make_table<NodeTrail>(4);
    TablePtr link_table = make_table<ModelLink>(4);
    PosePtr pose{Pose::create(8, 8)};
    NodeTrailJobs jobs;
    NodeTrailStats* stats = nullptr;
    NodeTrail* trail = nullptr;
    ModelLink* link = nullptr;
    NodeIndexSet* joints = nullptr;

    // The rows are inserted and the pose is linked before build, because build stores their
    // addresses and the pose's size in the record. The joints start at height 1, well above the
    // 0.15 threshold, so a point adds nothing until a test lowers it.
    void SetUp() override {
        jobs.stats_table = stats_table.get();
        jobs.node_table = node_table.get();
        jobs.trail_table = trail_table.get();
        jobs.pose_table = link_table.get();
        stats = static_cast<NodeTrailStats*>(stats_table->insert(kEntity));
        *stats = NodeTrailStats{};
        trail = static_cast<NodeTrail*>(trail_table->insert(kEntity));
        *trail = NodeTrail::make_default();
        joints = static_cast<NodeIndexSet*>(node_table->insert(kEntity));
        // The reversed order makes point and joint numbers differ, so code that mixes them up
        // fails: point 2 follows joint 5, for example.
        for (int j = 0; j < 8; ++j) joints->joints[j] = static_cast<int16_t>(7 - j);  // trail point j follows joint 7 - j
        link = static_cast<ModelLink*>(link_table->insert(kEntity));
        *link = ModelLink{pose.get(), nullptr};
        for (int j = 0; j < 8; ++j) place(j, 10.0f * j, 1.0f, 0.0f);
        ASSERT_TRUE(jobs.build(js.get(), list_of({kEntity})));
    }
    // Puts the joint of trail point j at (x, y, z).
    void place(int point, float x, float y, float z) {
        // A world matrix is 16 floats, and its fourth row, from float 12 on, holds the
        // translation.
        float* row = pose->world(joints->joints[point]) + 12;
        row[0] = x, row[1] = y, row[2] = z, row[3] = 1.0f;
    }
    JobRecord& record() { return jobs.producer.records()[0]; }
    // Input 0 of the record points at jobs.params, so the values set here reach the kernel without
    // a rebuild.
    void run(float step, uint8_t snap = 0) {
        jobs.params.step = step;
        jobs.params.snap = snap;
        JobRecord& r = record();
        node_trail_kernel(0.0f, &r.context, r.inputs, nullptr, r.outputs);
    }
};

// The kernel finds its data by position, so this order is a contract between build and kernel.
// Stats and trail appear as inputs and again as outputs with the same address, which means they
// are updated in place and their old contents matter.
TEST_F(TrailFixture, RecordsFollowTheKernelsReferenceOrder) {
    const JobRecord& r = record();
    EXPECT_EQ(r.context.argument, 8);
    EXPECT_EQ(r.has_argument, 1);
    ASSERT_EQ(r.input_count, 5);
    ASSERT_EQ(r.output_count, 2);
    const void* in[5] = {&jobs.params, joints, stats, trail, pose.get()};
    const int64_t in_size[5] = {40, 16, 112, 192, 1272};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.inputs[i].data, in[i]) << i;
        EXPECT_EQ(r.inputs[i].size, in_size[i]) << i;
    }
    EXPECT_EQ(r.outputs[0].data, stats);
    EXPECT_EQ(r.outputs[1].data, trail);
    EXPECT_EQ(r.outputs[1].size, 192);
}

TEST_F(TrailFixture, AReplacedPoseIsTakenWithItsSizeOnTheNextBuild) {
    PosePtr other{Pose::create(8, 0)};
    link->pose = other.get();
    // The return value tells whether the records were refilled. It is false here, yet the pose
    // pointer and its size have been refreshed.
    EXPECT_FALSE(jobs.build(js.get(), list_of({kEntity})));  // no refill, only the block re-read
    EXPECT_EQ(record().inputs[4].data, other.get());
    EXPECT_EQ(record().inputs[4].size, 760);
    // The size is taken along with a new pointer. With the same pointer it stays 760, although
    // nine joints would need 64 + 9 * 87 = 847 bytes.
    other->joint_count = 9;  // resized in place: the build's size stays, so the kernel objects
    jobs.build(js.get(), list_of({kEntity}));
    EXPECT_EQ(record().inputs[4].size, 760);
    link->pose = nullptr;
    jobs.build(js.get(), list_of({kEntity}));
    EXPECT_EQ(record().inputs[4].data, nullptr);
    other->joint_count = 8;  // the block is freed as what it is
}

// A default trail carries a reposition request. The first run honours it by copying the joint
// positions, clears it, and counts no slide for the jump.
TEST_F(TrailFixture, ANewTrailStartsOnItsJoints) {
    run(0.1f);
    for (int j = 0; j < 8; ++j) EXPECT_FLOAT_EQ(trail->points[j][0], 10.0f * j);
    EXPECT_EQ(trail->points[0][3], 1.0f);  // the whole translation row is copied
    EXPECT_EQ(trail->reposition, 0);
    for (float t : stats->totals) EXPECT_EQ(t, 0.0f);
}

// A point moves when its joint is farther away than step * K1, here 0.25 * 2 = 0.5, so 0.5 stays
// and 0.75 moves. The amount is the depth below the height threshold times the slide: (0.15 -
// 0.05) * 0.75 = 0.075. A snap moves the point whatever the step and adds nothing.
TEST_F(TrailFixture, PointsMoveOnlyPastTheSpeedThresholdAndLowSlidesCount) {
    // K1 = 2 units per second; the threshold of point 0 is 0.15.
    struct Case {
        const char* what;
        float step;
        uint8_t snap;
        float y, dx;
        bool moves;
        float amount;
    };
    const Case cases[] = {
        {"exactly dt x K1 stays", 0.25f, 0, 0.05f, 0.5f, false, 0.0f},
        {"more than dt x K1 moves and counts", 0.25f, 0, 0.05f, 0.75f, true, (0.15f - 0.05f) * 0.75f},
        {"above its threshold moves without amount", 0.25f, 0, 0.5f, 0.75f, true, 0.0f},
        {"a slide of K1 or more is not counted", 0.25f, 0, 0.05f, 2.5f, true, 0.0f},
        {"step 0 keeps the point", 0.0f, 0, 0.05f, 0.75f, false, 0.0f},
        {"negative step keeps the point", -1.0f, 0, 0.05f, 0.75f, false, 0.0f},
        {"snap moves without amount", 0.0f, 1, 0.05f, 0.75f, true, 0.0f},
        {"snap with a step moves without amount", 0.25f, 1, 0.05f, 0.75f, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *stats = NodeTrailStats{};
        *trail = NodeTrail::make_default();
        // Point 0 is settled at x = 0 at the height under test, so the second run sees a slide of
        // exactly dx.
        place(0, 0.0f, c.y, 0.0f);
        run(c.step);  // on the joints
        place(0, c.dx, c.y, 0.0f);
        run(c.step, c.snap);
        EXPECT_EQ(trail->points[0][0], c.moves ? c.dx : 0.0f);
        EXPECT_FLOAT_EQ(stats->totals[0], c.amount);
        EXPECT_FLOAT_EQ(stats->totals[2], c.amount * 0.5f);  // carried from total 0
        EXPECT_EQ(stats->ground[0][0], trail->points[0][0]);
    }
}

TEST_F(TrailFixture, TotalsAccumulateUntilResetAndGroundPositionsFollowThePoints) {
    run(0.25f);
    for (int step = 1; step <= 2; ++step) {
        // The first step also drops the point from height 1 to 0.05, yet it counts 0.075 just like
        // the second. The slide is therefore measured in x and z, with the height used for the
        // threshold alone.
        place(1, 10.0f + 0.75f * step, 0.05f, 0.0f);
        place(5, 50.0f, 0.05f, 0.75f * step);
        run(0.25f);
    }
    EXPECT_FLOAT_EQ(stats->totals[1], 2 * 0.075f);
    // Total 3 carries half of total 1 after each step: 0.075 / 2, then 0.15 / 2 more.
    EXPECT_FLOAT_EQ(stats->totals[3], 0.0375f + 0.075f);
    EXPECT_FLOAT_EQ(stats->totals[5], 2 * 0.075f);
    EXPECT_FLOAT_EQ(stats->ground[5][1], 1.5f);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(stats->ground[k][0], trail->points[k][0]);
        EXPECT_EQ(stats->ground[k][1], trail->points[k][2]);
    }
    // There are nine ground positions but no separate point for the last three: entries 6 to 8 all
    // take x and z from point 6.
    for (int k = 6; k < 9; ++k) {
        EXPECT_EQ(stats->ground[k][0], trail->points[6][0]);
        EXPECT_EQ(stats->ground[k][1], trail->points[6][2]);
    }

    // The request clears the old totals before this run's amount is added, so total 1 ends at
    // 0.075 from the move 11.5 to 12.25, and total 5, whose point stood still, ends at 0. The
    // kernel then lowers the flag itself.
    stats->reset = 1;
    place(1, 12.25f, 0.05f, 0.0f);
    run(0.25f);
    EXPECT_EQ(stats->reset, 0);
    EXPECT_FLOAT_EQ(stats->totals[1], 0.075f);
    EXPECT_EQ(stats->totals[5], 0.0f);
    EXPECT_EQ(stats->ground[1][0], 12.25f);
}

TEST_F(TrailFixture, TheLastPairSplitsItsAmountByTheJointsOrientation) {
    struct Case {
        float r1[3], r2[3], scale;
        float t6, t7, t8;
    };
    const float q = 0.075f;  // both points of the pair slide 0.75 at height 0.05
    const Case cases[] = {
        {{0, 2, 0}, {0, 0, 3}, 1.0f, 0, q, 0},           // turned one way, o = 0: weight 1
        {{0, -1, 0}, {0, 0, 3}, 1.0f, q, 0, 0},          // turned the other way
        {{0, 1, 0}, {0, 3, 4}, 1.0f, 0, 0.4f * q, 0},    // o = 0.6: weight 1 - 0.6
        {{0, 1, 0}, {0, -2, 0}, 0.5f, 0, 0, 0.5f * q},   // negative orientation: -(o x q)
    };
    for (const Case& c : cases) {
        *stats = NodeTrailStats{};
        *trail = NodeTrail::make_default();
        jobs.params.orientation_scale = c.scale;
        place(6, 60.0f, 0.05f, 0.0f);
        place(7, 70.0f, 0.05f, 0.0f);
        // This run puts the points on their joints, so the slide of the second run alone is
        // counted. The orientation rows left by the previous case do no harm here, as they are
        // overwritten before that run.
        run(0.25f);
        float* m = pose->world(joints->joints[7]);
        std::memcpy(m + 4, c.r1, sizeof c.r1);
        std::memcpy(m + 8, c.r2, sizeof c.r2);
        place(6, 60.75f, 0.05f, 0.0f);
        place(7, 70.75f, 0.05f, 0.0f);
        run(0.25f);
        EXPECT_FLOAT_EQ(stats->totals[6], c.t6);
        EXPECT_FLOAT_EQ(stats->totals[7], c.t7);
        EXPECT_FLOAT_EQ(stats->totals[8], c.t8);
    }
}

// Indices 0 to 4 pick an input and 5 and 6 an output. Even ones are made a byte short and odd ones
// a byte long, so both directions are tried. Point 0 has been moved 0.75 from its trail point
// first, so a kernel that wrote before checking would change the bytes compared below.
TEST_F(TrailFixture, ASizeOffByOneEndsTheProcessBeforeAnyOutputChanges) {
    run(0.25f);
    place(0, 0.75f, 0.05f, 0.0f);
    const NodeTrailStats stats_before = *stats;
    const NodeTrail trail_before = *trail;
    for (int which = 0; which < 7; ++which) {
        SCOPED_TRACE(which);
        ComponentRef& ref = which < 5 ? record().inputs[which] : record().outputs[which - 5];
        const int64_t size = ref.size;
        ref.size = size + (which % 2 ? 1 : -1);
        {
            // Within this scope a fatal error is thrown as FatalThrown instead of ending the
            // process, which lets the loop go on.
            FatalScope fatal;
            EXPECT_THROW(run(0.25f), FatalThrown);
        }
        // The right size goes back before the next turn, so that one reference at a time is wrong.
        ref.size = size;
        EXPECT_EQ(std::memcmp(stats, &stats_before, sizeof *stats), 0);
        EXPECT_EQ(std::memcmp(trail, &trail_before, sizeof *trail), 0);
    }
    // A pose whose joint count changed after the build no longer matches its reference.
    pose->joint_count = 7;
    {
        FatalScope fatal;
        EXPECT_THROW(run(0.25f), FatalThrown);
    }
    pose->joint_count = 8;  // the block is freed as what it is
}

TEST_F(TrailFixture, NothingIsWrittenOnArgumentZeroWithoutAPoseOrWithJointsOutsideIt) {
    // A default trail asks for repositioning, and a run that gets through clears the request.
    // Finding it still at 1 shows that the kernel gave up before touching the trail.
    auto unchanged = [&](const char* what, auto&& change, auto&& undo) {
        SCOPED_TRACE(what);
        *trail = NodeTrail::make_default();
        change();
        run(0.25f);
        EXPECT_EQ(trail->reposition, 1);
        EXPECT_EQ(trail->points[0][0], 0.0f);
        undo();
    };
    unchanged("argument 0", [&] { record().context.argument = 0; }, [&] { record().context.argument = 8; });
    // This change is made in the record itself, so the undo releases the records and builds them
    // again from the tables.
    unchanged("no pose", [&] { record().inputs[4] = ComponentRef{0, nullptr}; }, [&] { jobs.producer.release(); jobs.build(js.get(), list_of({kEntity})); });
    // With eight joints the valid indices are 0 to 7, so 8 is the first one outside. The undo
    // values follow the fixture's rule of 7 - j: point 2 goes back to 5 and, in the next case,
    // point 4 to 3.
    unchanged("joint past the count", [&] { joints->joints[2] = 8; }, [&] { joints->joints[2] = 5; });
    unchanged("negative joint", [&] { joints->joints[4] = -1; }, [&] { joints->joints[4] = 3; });
    run(0.25f);
    EXPECT_EQ(trail->reposition, 0);  // the fixture itself is sound
}

// Rows are inserted from entity 127 down while the list runs from 0 up, so a record that took a
// row by slot number instead of by entity would get the wrong one. Each entity's joints sit at x =
// e, which makes such a mix-up visible in the result.
TEST(NodeTrailJobs, WorkersRunEveryEntitysTrail) {
    SystemPtr js(JobSystem::create(4));
    TablePtr stats_table = make_table<NodeTrailStats>(), node_table = make_table<NodeIndexSet>(),
             trail_table = make_table<NodeTrail>(), link_table = make_table<ModelLink>();
    std::vector<PosePtr> poses;
    EntityList all = EntityList::make();
    for (int e = 127; e >= 0; --e) {  // slots in another order than the entities
        *static_cast<NodeTrailStats*>(stats_table->insert(e)) = NodeTrailStats{};
        *static_cast<NodeTrail*>(trail_table->insert(e)) = NodeTrail{};  // no reposition request
        auto* j = static_cast<NodeIndexSet*>(node_table->insert(e));
        for (int k = 0; k < 8; ++k) j->joints[k] = static_cast<int16_t>(k);
        // Odd entities get separate worlds and even ones do not, so the records carry two pose
        // sizes, 1,272 and 760. The vector may grow, but it moves the owning pointers and not the
        // poses, so the links stay valid.
        poses.emplace_back(Pose::create(8, e % 2 ? 8 : 0));
        Pose* p = poses.back().get();
        for (int k = 0; k < 8; ++k) p->world(k)[12] = static_cast<float>(e), p->world(k)[13] = 0.05f;
        *static_cast<ModelLink*>(link_table->insert(e)) = ModelLink{p, nullptr};
        all.push(static_cast<EntityIndex>(127 - e));
    }
    NodeTrailJobs jobs;
    jobs.stats_table = stats_table.get();
    jobs.node_table = node_table.get();
    jobs.trail_table = trail_table.get();
    jobs.pose_table = link_table.get();
    jobs.dispatch(all, 0.25f, js.get());  // a new owner snaps every trail onto its joints
    EXPECT_EQ(jobs.reposition_all, 0);
    // Workers read the poses and params in place; the wait must come before the joints are moved
    // or the results are read.
    jobs.wait();
    EXPECT_EQ(jobs.params.snap, 1);
    for (const PosePtr& p : poses)
        for (int k = 0; k < 8; ++k) p->world(k)[12] += 0.75f;
    // Without a snap, 0.75 is farther than 0.25 * 2 = 0.5, so the points follow to e + 0.75 and
    // each entity gains (0.15 - 0.05) * 0.75 = 0.075.
    jobs.dispatch(all, 0.25f, js.get());
    jobs.wait();
    EXPECT_EQ(jobs.params.snap, 0);
    EXPECT_EQ(jobs.params.step, 0.25f);
    EXPECT_EQ(jobs.system, js.get());
    for (int e = 0; e < 128; ++e) {
        const auto* t = static_cast<const NodeTrail*>(trail_table->element(e));
        const auto* s = static_cast<const NodeTrailStats*>(stats_table->element(e));
        ASSERT_FLOAT_EQ(t->points[3][0], e + 0.75f) << e;
        ASSERT_FLOAT_EQ(s->totals[0], 0.075f) << e;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(js->group->busy[i].value.load(), 0);
    jobs.release();
    EXPECT_EQ(jobs.producer.records(), nullptr);
}

// Two like worlds moved alike, step after step: one by dispatches to a worker held on a processor
// of its own, the other by the kernel over a second owner's records on this thread. Every element
// of both tables must come out bit for bit the same, totals included (low slides, resets, the last
// pair's orientation split).
TEST(NodeTrailJobs, AWorkerWritesBitForBitWhatThisThreadWrites) {
    constexpr int kCount = 96;
    struct World {
        TablePtr stats = make_table<NodeTrailStats>(), nodes = make_table<NodeIndexSet>(),
                 trails = make_table<NodeTrail>(), links = make_table<ModelLink>();
        std::vector<PosePtr> poses;
        NodeTrailJobs jobs;
        World() {
            for (int e = 0; e < kCount; ++e) {
                *static_cast<NodeTrailStats*>(stats->insert(e)) = NodeTrailStats{};
                *static_cast<NodeTrail*>(trails->insert(e)) = NodeTrail::make_default();
                auto* j = static_cast<NodeIndexSet*>(nodes->insert(e));
                // Steps of 3 modulo 12 repeat after four points, so points k and k + 4 share a
                // joint. For entity 0 the joints are 0, 3, 6, 9, 0, 3, 6, 9, and the index stays
                // inside the 12-joint pose for any e.
                for (int k = 0; k < 8; ++k) j->joints[k] = static_cast<int16_t>((k * 3 + e) % 12);
                poses.emplace_back(Pose::create(12, e % 3 ? 12 : 0));
                *static_cast<ModelLink*>(links->insert(e)) = ModelLink{poses.back().get(), nullptr};
            }
            jobs.stats_table = stats.get(), jobs.node_table = nodes.get();
            jobs.trail_table = trails.get(), jobs.pose_table = links.get();
        }
    };
    World on_worker, here;
    SystemPtr js(JobSystem::create(1));
    EntityList all = EntityList::make();
    // 37 and 96 have no common factor, so the list holds each entity exactly once in a scattered
    // order: 0, 37, 74, 15 and so on.
    for (int e = 0; e < kCount; ++e) all.push(static_cast<EntityIndex>((e * 37) % kCount));
    // One build is enough for this side, since its rows, poses and params keep their addresses
    // through the loop.
    here.jobs.build(js.get(), all);

    uint32_t seed = 12345;
    // The unsigned arithmetic wraps by definition, so the sequence is the same on every run.
    // Dropping 8 bits leaves 24, which a float holds exactly, and dividing by 2^24 keeps the
    // result below 1.
    auto next = [&seed] {  // in [0, 1)
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int step = 0; step < 24; ++step) {
        for (int e = 0; e < kCount; ++e) {
            Pose* a = on_worker.poses[static_cast<size_t>(e)].get();
            Pose* b = here.poses[static_cast<size_t>(e)].get();
            for (int k = 0; k < 12; ++k) {
                float* m = a->world(k);
                m[12] += 3.0f * next() - 1.5f;  // slides from none to past the largest that counts
                m[13] = 0.3f * next();          // around the height thresholds
                m[14] += 3.0f * next() - 1.5f;
                for (int c = 4; c < 12; ++c) m[c] = 2.0f * next() - 1.0f;  // the orientation rows
                // The whole matrix is copied instead of drawing new numbers, which would advance
                // the sequence and make the two worlds differ.
                std::memcpy(b->world(k), m, 64);
            }
            if (step % 7 == 6) {
                static_cast<NodeTrailStats*>(on_worker.stats->element(e))->reset = 1;
                static_cast<NodeTrailStats*>(here.stats->element(e))->reset = 1;
            }
        }
        // Steps 4, 9, 14 and 19 use a zero time step, which holds the points in place; the others
        // cycle through 0.02, 0.03 and 0.04.
        const float dt = step % 5 == 4 ? 0.0f : 0.02f + 0.01f * static_cast<float>(step % 3);
        if (step == 12) on_worker.jobs.request_reposition_all();
        on_worker.jobs.dispatch(all, dt, js.get());
        on_worker.jobs.wait();
        here.jobs.params.step = dt;
        // This side does not go through dispatch, so the snap is set by hand on the same steps as
        // the other: step 0, when a new owner repositions everything, and step 12, when it was
        // requested.
        here.jobs.params.snap = step == 0 || step == 12;
        JobRecord* r = here.jobs.producer.records();
        for (int32_t i = 0; i < here.jobs.producer.record_count(); ++i) job_run_inline(&r[i], 0.0f);
        for (int e = 0; e < kCount; ++e) {
            // The tables are compared after each step, so a difference is reported where it first
            // appears, before later steps carry it on.
            ASSERT_EQ(std::memcmp(on_worker.stats->element(e), here.stats->element(e), sizeof(NodeTrailStats)), 0)
                << "step " << step << " entity " << e;
            ASSERT_EQ(std::memcmp(on_worker.trails->element(e), here.trails->element(e), sizeof(NodeTrail)), 0)
                << "step " << step << " entity " << e;
        }
    }
    // The motion reached every branch: contact amounts were summed, the last pair's included.
    float totals = 0.0f, last_pair = 0.0f;
    // Two worlds with nothing but zero totals would also compare equal. These sums show that
    // slides were counted after the last reset, at step 20.
    for (int e = 0; e < kCount; ++e) {
        const auto* s = static_cast<const NodeTrailStats*>(here.stats->element(e));
        for (int k = 0; k < 9; ++k) totals += s->totals[k];
        last_pair += s->totals[6] + s->totals[7] + s->totals[8];
    }
    EXPECT_GT(totals, 0.0f);
    EXPECT_GT(last_pair, 0.0f);
    on_worker.jobs.release();
    here.jobs.release();
}

}  // namespace

namespace {

// Both the job system and its data are created in here, so that the worker threads start inside
// the child process of the death test. The second build, made by dispatch, sees the same pose
// pointer and keeps the old size, which leaves the mismatch for the kernel to find.
void run_with_resized_pose() {
    SystemPtr js(JobSystem::create(2));
    TablePtr stats_table = make_table<NodeTrailStats>(2), node_table = make_table<NodeIndexSet>(2),
             trail_table = make_table<NodeTrail>(2), link_table = make_table<ModelLink>(2);
    PosePtr pose{Pose::create(8, 8)};
    *static_cast<NodeTrailStats*>(stats_table->insert(1)) = NodeTrailStats{};
    *static_cast<NodeTrail*>(trail_table->insert(1)) = NodeTrail::make_default();
    *static_cast<NodeIndexSet*>(node_table->insert(1)) = NodeIndexSet{};
    *static_cast<ModelLink*>(link_table->insert(1)) = ModelLink{pose.get(), nullptr};
    NodeTrailJobs jobs;
    jobs.stats_table = stats_table.get(), jobs.node_table = node_table.get();
    jobs.trail_table = trail_table.get(), jobs.pose_table = link_table.get();
    const EntityList list = list_of({1});
    jobs.build(js.get(), list);
    pose->joint_count = 7;
    jobs.dispatch(list, 0.1f, js.get());
    jobs.wait();
}

TEST(NodeTrailJobsDeath, APoseResizedAfterTheBuildEndsTheProcessOnTheWorker) {
    EXPECT_DEATH(run_with_resized_pose(), "");
}

TEST(EngineJobSystem, OneSystemWithOneToThirtyOneWorkers) {
    // Repeated calls return the same system, so it is not handed to a SystemPtr as the systems
    // made by these tests are.
    JobSystem* js = engine_job_system();
    ASSERT_NE(js, nullptr);
    EXPECT_EQ(engine_job_system(), js);
    EXPECT_GE(js->group->worker_count, 1);
    EXPECT_LE(js->group->worker_count, 31);
}

}  // namespace
