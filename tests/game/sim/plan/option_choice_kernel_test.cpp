#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/sim/anim/shape_volume.h"
#include "game/sim/plan/action_def.h"
#include "game/sim/plan/action_eval.h"
#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/owner_plan.h"
#include "game/state/jobs/job_record.h"
#include "game/types/scheduled_records.h"  // the layout and the inline pending test only
#include "script/binding/hash.h"
#include "tests/game/sim/plan/plan_fixture.h"
#include "vector/value_pair.h"

namespace {

using plan_test::Block;

void init_event(ScheduledEvent* e) {
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->stamp = e->due_time = -1;
}

uint32_t word(int ix, int iy, int iz) {
    uint32_t w = 0;
    if (ix >= 0) w |= 1u << 31;
    if (iy >= 0) w |= 1u << 30;
    if (iz >= 0) w |= 1u << 29;
    return w | (static_cast<uint32_t>(std::abs(ix)) << 20) | (static_cast<uint32_t>(std::abs(iy)) << 10) |
           static_cast<uint32_t>(std::abs(iz));
}

// Entity 5 standing still at (0, -1) facing +z, the fixture's ball flying through a catching box
// carried 1 ahead of it at the height where the ball passes x = 0: each definition evaluates to a
// valid candidate of score 9 whose distance lies under the near limit 0.1, ending near 0.5 s.
struct OptionWorld {
    plan_test::PlanInputs world;
    static constexpr int kAy = 608, kAz = 128, kH = 128;
    static constexpr int64_t kKey = 0x1234;
    NameHandle* const key_a = reinterpret_cast<NameHandle*>(&world);  // compared, never read
    NameHandle* const key_b = reinterpret_cast<NameHandle*>(&world.set);
    NameHandle* const key_missing = reinterpret_cast<NameHandle*>(&world.side);
    std::unique_ptr<ActionDef[]> defs{new ActionDef[2]};
    Block list{24}, eval{16}, big192{192}, context{1540}, owner12528{12528}, path{48}, move{4064}, event{144}, log{704},
        plan{38080}, previous{5872}, output{5872}, sides{16};
    ComponentTable* events = ComponentTable::create(16, 144, 32);
    ComponentRef in[option_choice::kInputs] = {};

    OptionWorld() {
        TunablesRecord& t = *world.tunables();
        world.set_tunable(64, 0.4f), world.set_tunable(68, 0.4f);
        world.set_tunable(148, 0.1f), world.set_tunable(152, 10.0f);
        const float offsets[5] = {-0.5f, -0.25f, 0.0f, 0.25f, 1.0f};
        for (int k = 0; k < 5; ++k) world.set_tunable(156 + 4 * k, offsets[k]);
        world.set_tunable(256, 5.0f);
        world.set_tunable(92, 1.0f), world.set_tunable(96, -1.0f), world.set_tunable(100, 1.0f);
        t.mask_c = Mask128::bit(1), t.mask_a = t.mask_b = Mask128{{0, 0}};
        // The kernel's own tuning: no look-ahead, hold 0.04 s, near 0.1, far 0.75, reach 10,
        // event window 0.4 s.
        world.set_tunable(60, 0.0f), world.set_tunable(72, 0.04f), world.set_tunable(76, 0.1f);
        world.set_tunable(80, 0.75f), world.set_tunable(84, 10.0f), world.set_tunable(224, 0.4f);

        for (int i = 0; i < 2; ++i) {
            ActionDef* def = &defs[i];
            ActionDef::construct(def);
            def->key = i == 0 ? key_a : key_b;
            def->duration = 0.5f;
            def->preferred = Mask128::bit(1) | Mask128::bit(2);
            def->penalised = Mask128::bit(3);
            def->own_tags = Mask128::bit(40);
            def->anchor_word = word(0, kAy, kAz);
            const int box[9][3] = {{0, 0, 0},     {-kH, -kH, -kH}, {kH, -kH, -kH}, {kH, -kH, kH}, {-kH, -kH, kH},
                                   {-kH, kH, -kH}, {kH, kH, -kH},   {kH, kH, kH},   {-kH, kH, kH}};
            for (const auto& b : box) set_part_position_word(ActionDef::add_part(def, 4), word(b[0], kAy + b[1], kAz + b[2]));
            ShapeBuilder::build(t, def);
        }
        *list.as<ActionDefList>() = ActionDefList{defs.get(), 2, 2, 0};
        *eval.as<float>() = 1.0f;
        static_cast<WorldContext*>(static_cast<void*>(context.data))->clear();
        const int32_t predicting = 1;
        std::memcpy(owner12528.data + 336, &predicting, 4);
        auto* p = path.as<MotionPathRecord>();
        motion_path_record_init(p);
        p->time = 0, p->position[0] = 0.0f, p->position[1] = -1.0f, p->direction[0] = 0.0f, p->direction[1] = 1.0f;
        MoveChoice::init(move.as<MoveChoice>());
        init_event(event.as<ScheduledEvent>());
        auto* c = Component38080::init(plan.as<Component38080>());
        c->owner = kKey;
        PlanMember& m = c->current_member;
        m.time = 100;
        m.candidate_keys.count = 1;
        m.tags = Mask128::bit(1) | Mask128::bit(2) | Mask128::bit(3);
        set_matched({key_a});
        Component5872::init(previous.as<Component5872>());
        Component5872::init(output.as<Component5872>());
        auto* pair = sides.as<ValuePair>();
        pair->alignment = 1, pair->element_size = 4;
        world.side.data[0] = 1;

        ComponentRef refs[option_choice::kInputs] = {
            world.tuning.ref(), world.polygon.ref(), world.clock.ref(), world.owner.ref(), world.side.ref(), world.anchor.ref(),
            world.set.ref(), world.track.ref(), list.ref(), eval.ref(), big192.ref(), context.ref(), owner12528.ref(),
            {}, path.ref(), {}, move.ref(), event.ref(), log.ref(), plan.ref(), previous.ref(), sides.ref(),
            {static_cast<int64_t>(events->byte_size()), events}};
        std::memcpy(in, refs, sizeof refs);
        // The entity's ground position lies on the owner's (both the origin).
        std::memset(world.anchor.data, 0, 16);
    }
    ~OptionWorld() {
        Component5872::release(previous.as<Component5872>());
        Component5872::release(output.as<Component5872>());
        ComponentTable::destroy(events);
    }
    void set_matched(std::initializer_list<NameHandle*> keys) {
        PlanNameList& l = plan.as<Component38080>()->current_member.matched_keys;
        l.count = 0;
        for (NameHandle* k : keys) l.names[l.count++] = k;
    }
    void set_side_entity(uint8_t side, EntityIndex e) {
        static_cast<uint8_t*>(ValuePair::element_at(sides.as<ValuePair>(), side - 1))[3] = e;
    }
    Component5872& run(int64_t now = 0, EntityIndex e = 5) {
        world.clock.as<PlanClock>()->now = now;
        EntityContext ctx{{}, e};
        ComponentRef out{5872, output.data};
        option_choice_kernel(0.0f, &ctx, in, nullptr, &out);
        return *output.as<Component5872>();
    }
    // The output carried into the next step.
    void carry() { Component5872::copy(previous.as<Component5872>(), *output.as<Component5872>()); }
};

struct OptionKernel : testing::Test, OptionWorld {};

TEST_F(OptionKernel, TakesTheCandidateAsNearAndFarAndTimesTheRecord) {
    Component5872& r = run(20);
    EXPECT_EQ(r.key, kKey);
    EXPECT_EQ(r.in_range, 1);
    EXPECT_EQ(r.near.name_a, key_a);
    EXPECT_EQ(r.far.name_a, key_a);
    EXPECT_EQ(r.near.score, 9);
    EXPECT_EQ(r.first_time, 20);
    EXPECT_EQ(r.last_time, 20);
    EXPECT_EQ(r.committed, 0);
    // The motion predicted at now + look-ahead (0) from the path record.
    EXPECT_EQ(r.motion.time, 20);
    EXPECT_FLOAT_EQ(r.motion.position[1], -1.0f);
    EXPECT_FLOAT_EQ(r.motion.direction[1], 1.0f);

    // Held longer than 0.04 s: committed; the first time stays.
    carry();
    Component5872& later = run(70);
    EXPECT_EQ(later.first_time, 20);
    EXPECT_EQ(later.last_time, 70);
    EXPECT_EQ(later.committed, 1);
}

TEST_F(OptionKernel, ScoresOrderCandidatesAndEqualOnesKeepListOrder) {
    // Equal score and distance: the earlier key stays.
    set_matched({key_b, key_a});
    EXPECT_EQ(run().near.name_a, key_b);
    // A key without a definition is still evaluated (to nothing): not in range, the rest taken.
    set_matched({key_missing, key_a});
    Component5872& r = run();
    EXPECT_EQ(r.in_range, 0);
    EXPECT_EQ(r.near.name_a, key_a);
    // Tag 21 adds 1024 to every valid candidate.
    plan.as<Component38080>()->current_member.tags.words[0] |= uint64_t{1} << 21;
    EXPECT_EQ(run().near.score, 9 + 1024);
}

TEST_F(OptionKernel, AGateThatFailsLeavesTheChoicesAndClearsInRange) {
    const struct {
        const char* name;
        void (*apply)(OptionWorld&);
    } cases[] = {
        {"entity not in the set", [](OptionWorld& k) { k.world.set.as<EntitySet>()->clear(); }},
        {"no matched keys", [](OptionWorld& k) { k.set_matched({}); }},
        {"plan of another owner", [](OptionWorld& k) { k.plan.as<Component38080>()->owner = 99; }},
        {"prediction unavailable", [](OptionWorld& k) { std::memset(k.owner12528.data + 336, 0, 4); }},
        {"out of reach", [](OptionWorld& k) { k.world.anchor.as<float>()[0] = 10.0f; }},
        {"own event pending", [](OptionWorld& k) {
             auto* e = k.event.as<ScheduledEvent>();
             e->due_time = 500, e->owner.bits = kKey, e->other_key.key.bits = kKey, e->other_key.present = 1;
         }},
        {"side entity's event pending", [](OptionWorld& k) {
             k.set_side_entity(1, 9);
             auto* e = static_cast<ScheduledEvent*>(k.events->insert(9));
             init_event(e);
             e->other_key.key.bits = kKey, e->other_key.present = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionWorld k;
        // A first run takes the near choice, then the gate fails on the next one.
        k.run(0);
        k.carry();
        c.apply(k);
        Component5872& r = k.run(10);
        EXPECT_EQ(r.in_range, 0);
        EXPECT_EQ(r.near.name_a, k.key_a);  // still live: kept
        EXPECT_EQ(r.last_time, 10);
    }
}

TEST_F(OptionKernel, ASideOutsideOneAndTwoSelectsNoSideEntity) {
    // Entity 9's pending event would close the gate if side 3 read past the table's two entries.
    set_side_entity(2, 9);
    auto* e = static_cast<ScheduledEvent*>(events->insert(9));
    init_event(e);
    e->other_key.key.bits = kKey, e->other_key.present = 1;
    world.side.data[0] = 2;
    EXPECT_EQ(run().in_range, 0);
    world.side.data[0] = 3;
    EXPECT_EQ(run().in_range, 1);
}

TEST_F(OptionKernel, ANewOwnerKeyOrAStaleNearChoiceEmptiesTheRecord) {
    run(0);
    Component5872& r = *output.as<Component5872>();
    r.committed = 1;
    carry();
    world.set.as<EntitySet>()->clear();  // no evaluation: only the reset decides
    // Same key, 0.4 s later: within the 0.5 s grace.
    EXPECT_EQ(run(400).first_time, 0);
    // 0.6 s later the non-leading entity's near choice is stale.
    Component5872& stale = run(600);
    EXPECT_EQ(stale.first_time, -1);
    EXPECT_EQ(stale.committed, 0);
    EXPECT_EQ(stale.near.name_a, nullptr);
    // The leading entity keeps it.
    static_cast<WorldContext*>(static_cast<void*>(context.data))->set(hash_name32(kLeadEntityName), 2, 5.0);
    EXPECT_EQ(run(600).committed, 1);
    // A new owner key empties it whoever leads.
    world.owner.as<PlanOwnerRecord>()->owner_key = kKey + 1;
    Component5872& fresh = run(10);
    EXPECT_EQ(fresh.key, 0);
    EXPECT_EQ(fresh.committed, 0);
    EXPECT_EQ(fresh.far.name_a, nullptr);
}

TEST_F(OptionKernel, ARecentKeyEventOfTheEventEntityRejectsTheCandidate) {
    auto* ctx = static_cast<WorldContext*>(static_cast<void*>(context.data));
    ctx->set(hash_name32(kEventEntityName), 2, 7.0);
    // Entity 7 logged the owner key at tick 0; the candidate ends about 0.5 s later, the member's
    // time (0.1 s) is within the 0.4 s window.
    KeyEvent& k = log.as<KeyEventLog>()->entries[0];
    k.key = kKey, k.time = 0, k.entity = 7, k.valid = 1;
    world.set_tunable(224, 0.6f);
    Component5872& r = run();
    EXPECT_EQ(r.recent_event, 1);
    EXPECT_EQ(r.near.name_a, nullptr);
    EXPECT_EQ(r.far.name_a, nullptr);
    // In the window the log is not consulted.
    move.as<MoveChoice>()->in_window = 1;
    Component5872& w = run();
    EXPECT_EQ(w.recent_event, 0);
    EXPECT_EQ(w.near.name_a, key_a);
}

TEST_F(OptionKernel, AnInputOfTheWrongSizeIsFatalBeforeAnyWrite) {
    plan_test::FatalThrows guard;
    for (int32_t i : {0, 3, 7, 14, 19, 20, 21, 22}) {
        SCOPED_TRACE(i);
        OptionWorld k;
        k.in[i].size -= 1;
        k.output.as<Component5872>()->last_time = 77;
        EXPECT_THROW(k.run(5), std::runtime_error);
        EXPECT_EQ(k.output.as<Component5872>()->last_time, 77);
    }
}

}  // namespace
