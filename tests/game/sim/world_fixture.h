#pragma once
// The fixture world: 23 entities (players 0 to 10 batting, 11 to 21 fielding, the ball 22) with
// every component at its checked size, the ball on a 256-sample parabolic track, the planning
// kernels' tables, and a table or block for every frame slot. The list holds the fielders first.
#include <cstring>
#include <memory>

#include "game/sim/plan/plan_world.h"
#include "tests/game/sim/frames/frame_fixture.h"
#include "vector/value_pair.h"

namespace world_fixture {

constexpr int32_t kEntities = 23;
constexpr EntityIndex kBall = 22;

inline float flight_height(float t) { return 1.0f + 10.0f * t - 5.0f * t * t; }

struct FixtureWorld {
    std::unique_ptr<PlanWorld> plan{new PlanWorld};
    frame_test::FrameWorld frames{16, kMaxEntities};
    EntityList list = EntityList::make();

    FixtureWorld() {
        PlanWorld& w = *plan;
        w.progress.batting_side = 1;
        // Sixteen slots around each anchor: heights 0.5 to 8, forward offsets -3 to 3.
        for (int32_t i = 0; i < 16; ++i) {
            SlotDef d;
            std::memset(&d, 0, sizeof d);
            d.code_a = 30 + i % 4, d.code_b = 34;
            d.vector[0] = -1.0f;
            d.forward_offset = -3.0f + 0.4f * static_cast<float>(i);
            d.height = 0.5f + 0.5f * static_cast<float>(i);
            d.reach = 2.0f;
            d.params[0] = d.params[2] = -1.0f, d.params[1] = d.params[3] = 5.0f;
            d.lead_seconds = 0.25f;
            d.align_limit = 90.0f;
            d.min_speed = 1.0f;
            std::memcpy(reinterpret_cast<uint8_t*>(&w.tuning) + 320 + 96 * i, &d, sizeof d);
        }
        const float p[][2] = {{8, 0.5f}, {56, 2.0f}, {12, 0.5f}, {16, 0.6f}, {20, 2.0f}, {24, 2.1f}, {28, 4.0f}, {32, 4.1f},
                              {40, 6.0f}, {44, 6.1f}, {48, 9.0f}, {4, 1.5f}, {100, 5.0f}, {104, 7.0f}};
        for (const auto& v : p) w.profile.set(static_cast<int32_t>(v[0]), v[1]);
        w.polygon.count = 4;
        const float square[4][2] = {{-80, -80}, {80, -80}, {80, 80}, {-80, 80}};
        std::memcpy(w.polygon.points, square, sizeof square);
        w.polygon.length = 20.0f;
        PathTrack* track = w.path_track();
        for (int32_t i = 0; i < PlanWorld::kTrackSamples; ++i) {
            const float t = 0.01f * static_cast<float>(i);
            track->append(10 * i, 7,  // keyed by the owner of the fielders' plans
                           -10.0f + 20.0f * t, 0.0f, flight_height(t), i + 1 < PlanWorld::kTrackSamples ? 2u : 0u);
        }
        for (int32_t e = 0; e < kEntities; ++e) {
            const auto ent = static_cast<EntityIndex>(e);
            w.add_entity(ent);
            frames.add(e, static_cast<uint32_t>(e + 1));
            *static_cast<uint8_t*>(w.side->element(ent)) = e == kBall ? 0 : (e < 11 ? 1 : 2);
            const float x = e == kBall ? 0.0f : -10.0f + 2.5f * static_cast<float>(e % 11) * 2.0f;
            const float z = e < 11 ? 30.0f : static_cast<float>((e % 3) - 1) * 0.5f;
            *static_cast<SlotAnchor*>(w.anchor->element(ent)) = SlotAnchor{{x, z}, {0, 1}};
            auto* g = static_cast<float*>(w.ground_pose->element(ent));
            g[0] = x, g[1] = z, g[2] = 0.0f, g[3] = 1.0f;
            auto* r = static_cast<MotionPathRecord*>(w.path_record->element(ent));
            r->time = 0, r->position[0] = x, r->position[1] = z;
            if (e >= 11 && e < kBall) {
                auto* o = static_cast<PlanOwnerRecord*>(w.owner->element(ent));
                o->owner = 7, o->owner_key = 0x1234, o->state = 1;
                o->has_reference_time = 1, o->reference_time = 0;
                static_cast<PlanFlag16*>(w.enable->element(ent))->value = 1;
            }
        }
        // The owner's member plans: the current member where fielder 11 stands, member 0 a run of
        // 3 from fielder 12 due in 2 s. The fielding side's pair names fielders 11 and 12.
        w.tuning.flags[1] = 1;  // byte 133: member slots enabled
        const float reach = 2.0f;
        std::memcpy(reinterpret_cast<uint8_t*>(&w.tuning) + 136, &reach, 4);
        Component38080& plans = w.member_plans;
        plans.owner = 0x1234;
        auto place = [](PlanMember* m, EntityIndex at, float dx) {
            m->position[0] = -10.0f + 5.0f * static_cast<float>(at % 11) + dx;
            m->position[1] = static_cast<float>((at % 3) - 1) * 0.5f;
            m->time = 2000, m->key_b = 0, m->state = 2;
            m->candidate_keys.count = 1;
        };
        place(&plans.current_member, 11, 0.0f);
        plans.members.count = 1;
        place(&plans.members.entries[0], 12, 3.0f);
        // Every fielder starts from these plans (the member plan kernel builds on them each step).
        for (int32_t e = 11; e < kBall; ++e)
            std::memcpy(static_cast<void*>(w.previous_plan_states->element(static_cast<EntityIndex>(e))), &plans, sizeof plans);
        auto* pair_entry = static_cast<uint8_t*>(ValuePair::element_at(reinterpret_cast<ValuePair*>(w.pair), 1));
        pair_entry[3] = 11, pair_entry[4] = 12;
        // The fielding side first: their jobs are the long ones, and the job system judges from
        // the first jobs of a list whether other workers should help.
        for (int32_t e = 11; e < 22; ++e) list.push(static_cast<EntityIndex>(e));
        for (int32_t e = 0; e < 11; ++e) list.push(static_cast<EntityIndex>(e));
        list.push(kBall);
        // The planning tables and the track are the world's; the rest come from the frame tables.
        for (void** slots : {frames.writer.slots, frames.reader.slots}) {
            slots[18] = w.member_slots;
            slots[19] = w.option_choices;
            slots[21] = w.path_slots;
            slots[28] = w.track;
        }
        frames.writer.slots[13] = w.move_choices;
        frames.reader.slots[12] = w.move_choices;
    }
    // One step at dt: the kernels on the job system, the clock moved on.
    void step(JobSystem* system, float dt) {
        plan->step(system, list, dt);
        plan->clock.now += static_cast<int64_t>(dt * kTicksPerSecond);
    }
};

}  // namespace world_fixture
