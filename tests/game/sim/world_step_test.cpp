// The fixture world steps through the planning kernels on workers, writing a frame per step;
// the frames read back into a second world.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/state/jobs/job_system.h"
#include "tests/game/sim/world_fixture.h"

using namespace world_fixture;

namespace {

struct Systems {
    JobSystem* system = JobSystem::create(4);
    ~Systems() { JobSystem::destroy(system); }
};

std::vector<uint8_t> table_bytes(ComponentTable* t, EntityIndex e) {
    const auto* p = static_cast<const uint8_t*>(t->element(e));
    return std::vector<uint8_t>(p, p + t->stride);
}

TEST(WorldStep, KernelsOnWorkersMatchThePlainLoopAndPlanTheFielders) {
    Systems s;
    FixtureWorld a, b;
    for (int32_t step = 0; step < 30; ++step) {
        a.step(s.system, 1.0f / 60);
        b.plan->step_inline(s.system, b.list, 1.0f / 60);
        b.plan->clock.now += static_cast<int64_t>(1.0f / 60 * kTicksPerSecond);
    }
    int32_t planned = 0, chosen = 0;
    for (int32_t e = 0; e < kEntities; ++e) {
        const auto ent = static_cast<EntityIndex>(e);
        int32_t which = 0;
        for (ComponentTable* PlanWorld::*t : {&PlanWorld::path_slots, &PlanWorld::move_lists, &PlanWorld::move_choices}) {
            const auto x = table_bytes((*a.plan).*t, ent), y = table_bytes((*b.plan).*t, ent);
            size_t d = 0;
            while (d < x.size() && x[d] == y[d]) ++d;
            EXPECT_EQ(d, x.size()) << "entity " << e << " table " << which;
            ++which;
        }
        const auto* c = static_cast<const Component3184*>(a.plan->path_slots->element(ent));
        const auto* l = static_cast<const MovePlanList*>(a.plan->move_lists->element(ent));
        const auto* m = static_cast<const MoveChoice*>(a.plan->move_choices->element(ent));
        const bool fielder = e >= 11 && e < kBall;
        // Fielder 11 stands on the current member, fielder 12 runs to member 0 in time; the
        // option choices run their gate (no member has matched definitions) and keep time.
        const auto* slot = static_cast<const MemberSlot*>(a.plan->member_slots->element(ent));
        const auto* slot_b = static_cast<const MemberSlot*>(b.plan->member_slots->element(ent));
        EXPECT_EQ(std::memcmp(slot, slot_b, sizeof *slot), 0) << e;
        EXPECT_EQ(slot->flag, e == 11 || e == 12 ? 1 : 0) << e;
        EXPECT_EQ(slot->current_member.state, e == 11 || e == 12 ? 3 : 1) << e;
        if (e == 12) {
            EXPECT_FLOAT_EQ(slot->current_member.position[0], -10.0f + 5.0f + 3.0f);
        }
        // The member plan kernel planned the fielders' member (the last step's output now
        // waits as the previous state): one speed band bit, the same on workers and in the loop.
        const auto* state = static_cast<const Component38080*>(a.plan->previous_plan_states->element(ent));
        const auto* state_b = static_cast<const Component38080*>(b.plan->previous_plan_states->element(ent));
        EXPECT_EQ(state->members.count, fielder ? 1 : 0) << e;
        EXPECT_TRUE(state->members.entries[0].tags == state_b->members.entries[0].tags) << e;
        if (fielder) {
            int32_t bands = 0;
            for (uint32_t bit = 12; bit <= 16; ++bit) bands += state->members.entries[0].tags.test_bit(bit);
            EXPECT_EQ(bands, 1) << e;
        }
        const auto* option = static_cast<const Component5872*>(a.plan->option_choices->element(ent));
        const auto* option_b = static_cast<const Component5872*>(b.plan->option_choices->element(ent));
        EXPECT_EQ(option->last_time, a.plan->clock.now - 16) << e;
        EXPECT_EQ(option->last_time, option_b->last_time) << e;
        EXPECT_EQ(option->in_range, 0) << e;
        EXPECT_EQ(c->owner_key, fielder ? 0x1234 : 0) << e;
        if (fielder) {
            EXPECT_EQ(c->windows.count, 1) << e;  // the rising window has passed
            planned += l->count > 0;
            chosen += m->plans.count > 0 && m->plan.time != -1;
        } else {
            EXPECT_EQ(l->count, 0) << e;
            EXPECT_EQ(m->plans.count, 0) << e;
        }
    }
    EXPECT_EQ(planned, 11);
    EXPECT_EQ(chosen, 11);
}

TEST(WorldStep, FramesPerStepReadBackPairwiseIntoASecondWorld) {
    Systems s;
    FixtureWorld a;
    ByteBuffer buffer;
    buffer.init();
    std::vector<uint32_t> starts;
    const EntityList* cell = &a.list;
    for (int32_t step = 0; step < 4; ++step) {
        a.step(s.system, 1.0f / 60);
        starts.push_back(buffer.size);
        ASSERT_TRUE(a.frames.writer.write_frame(&buffer, nullptr, &cell));
    }
    starts.push_back(buffer.size);
    auto frame = [&](int32_t k) {
        return std::vector<uint8_t>(buffer.data + starts[k], buffer.data + starts[k + 1]);
    };
    // The move choices of the last step, as the frames hold them.
    std::vector<std::vector<uint8_t>> last;
    for (int32_t e = 0; e < kEntities; ++e) last.push_back(table_bytes(a.plan->move_choices, static_cast<EntityIndex>(e)));
    for (float t : {0.0f, 0.5f, 1.0f}) {
        FixtureWorld second;  // never stepped
        for (int32_t e = 0; e < kEntities; ++e) std::memcpy(second.frames.pose(e), a.frames.pose(e), sizeof(PoseTargets));
        ASSERT_TRUE(second.frames.read(frame(3), frame(2), t, second.list)) << t;
        // Entities whose choices match share the first one's stored value: the compared fields
        // (plan time, tags, kind, owner key, anchor) are each entity's own.
        for (int32_t e = 0; e < kEntities; ++e) {
            const auto* got = static_cast<const MoveChoice*>(second.plan->move_choices->element(static_cast<EntityIndex>(e)));
            const auto* want = reinterpret_cast<const MoveChoice*>(last[e].data());
            EXPECT_EQ(got->plan.time, want->plan.time) << e << " " << t;
            EXPECT_EQ(got->plan.tags, want->plan.tags) << e;
            EXPECT_EQ(got->plan.kind, want->plan.kind) << e;
            EXPECT_EQ(got->owner_key, want->owner_key) << e;
            EXPECT_EQ(got->anchor.approach_time, want->anchor.approach_time) << e;
        }
        // Read, then write: the bytes of the frame read from both sides.
        ASSERT_TRUE(second.frames.read(frame(3), frame(3), t, second.list));
        const auto again = second.frames.write(second.list);
        ASSERT_EQ(again.size(), frame(3).size());
        const auto f3 = frame(3);
        size_t first_diff = 0;
        while (first_diff < f3.size() && f3[first_diff] == again[first_diff]) ++first_diff;
        EXPECT_EQ(first_diff, f3.size()) << t;
    }
    buffer.release();
}

}  // namespace
