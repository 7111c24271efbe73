#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/sim/plan/def_target.h"

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

// A member at the origin facing +z, a motion at (0, 2) coming towards it at 1 per second, and
// kind-1 parts whose first placement lies 1 behind the member's aim (z offset byte 96 = -1).
struct DefTarget : testing::Test {
    TunablesRecord tuning;
    std::unique_ptr<ActionDef> def = std::make_unique<ActionDef>();
    std::unique_ptr<PlanMember> member = std::make_unique<PlanMember>();
    std::unique_ptr<Component38080> plan = std::make_unique<Component38080>();
    TargetMotion motion{{0.0f, 2.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}, 5000};
    PlanTarget out;

    DefTarget() {
        ActionDef::construct(def.get());
        PlanMember::init(member.get());
        member->facing[0] = 0.0f, member->facing[1] = 1.0f;
        Component38080::init(plan.get());
        float two = 2.0f;
        std::memcpy(reinterpret_cast<uint8_t*>(&tuning) + 8, &two, 4);  // arrivals within 2 s
        PlanTarget::reset(&out);
        out.key = 555;
    }
    // A part with a target key and a first placement turned by `turn` (0 = straight).
    void add_part(int64_t key, uint16_t turn = 32768, uint8_t hold = 3) {
        ActionDefPart* p = ActionDef::add_part(def.get(), 1);
        ASSERT_NE(p, nullptr);
        std::memcpy(p->bytes + 16, &key, 8);
        const uint16_t second[2] = {0x8080, 32768}, first[2] = {static_cast<uint16_t>(0x6080), turn};
        std::memcpy(p->bytes + 48, second, 4);
        std::memcpy(p->bytes + 52, first, 4);
        p->bytes[56] = hold;
    }
    float score() { return score_def_target(tuning, motion, *def, *member, &out, &plan->candidates); }
};

TEST_F(DefTarget, DefaultLimitsAreCosinesOfSixtyDegrees) {
    float limits[3];
    std::memcpy(limits, reinterpret_cast<const uint8_t*>(&tuning) + 12, sizeof limits);
    for (float l : limits) EXPECT_NEAR(std::cos(l * kDeg), 0.5f, 1e-6f);
    add_part(9);
    // The aim direction is +z; turning the reference direction by 59 degrees keeps a >= 0.5.
    const struct {
        float degrees;
        bool pass;
    } cases[] = {{0.0f, true}, {59.0f, true}, {61.0f, false}, {-59.0f, true}, {-61.0f, false}};
    for (const auto& c : cases) {
        motion.direction[0] = std::sin(c.degrees * kDeg), motion.direction[1] = std::cos(c.degrees * kDeg);
        plan->candidates.count = 0;
        const float cost = score();
        EXPECT_EQ(cost != def_target::kNoTargetCost, c.pass) << c.degrees;
        if (c.pass) {
            EXPECT_NEAR(cost, 1.0f + std::cos(c.degrees * kDeg), 1e-5f);
        }
        EXPECT_EQ(plan->candidates.count, 1);
    }
}

TEST_F(DefTarget, TheFirstPartToPassWinsAndEveryPartLookedAtIsListed) {
    add_part(0);             // no target: not looked at
    add_part(7, 0);          // first placement turned round: faces away from the member's facing
    add_part(8);             // passes
    add_part(9);             // passes too, but later
    const float cost = score();
    EXPECT_NEAR(cost, 2.0f, 1e-5f);
    EXPECT_EQ(out.key, 8);
    EXPECT_EQ(out.time, 5000 + 1000);  // 1 unit at 1 per second
    EXPECT_EQ(out.aux, 6000 + 300);    // three hold counts
    EXPECT_NEAR(out.values[0], 0.0f, 1e-5f);  // aim point (0, 1), aim direction +z
    EXPECT_NEAR(out.values[1], 1.0f, 1e-5f);
    EXPECT_NEAR(out.values[3], 1.0f, 1e-5f);
    ASSERT_EQ(plan->candidates.count, 2);
    EXPECT_EQ(plan->candidates.entries[0].key, 7);
    EXPECT_EQ(plan->candidates.entries[1].key, 8);

    // Nothing passes: the output stays as it was.
    motion.velocity[1] = 1.0f;  // moving away
    PlanTarget::reset(&out);
    out.key = 555;
    plan->candidates.count = 0;
    EXPECT_EQ(score(), def_target::kNoTargetCost);
    EXPECT_EQ(out.key, 555);
}

TEST_F(DefTarget, AFullCandidateListIsNotOverrunButPartsAreStillTested) {
    add_part(8);
    plan->candidates.count = 20;
    plan->candidates.entries[19].key = 1234;
    EXPECT_NEAR(score(), 2.0f, 1e-5f);
    EXPECT_EQ(out.key, 8);
    EXPECT_EQ(plan->candidates.count, 20);
    EXPECT_EQ(plan->candidates.entries[19].key, 1234);
    plan->candidates.count = 5000;  // a count from frame bytes
    EXPECT_NEAR(score(), 2.0f, 1e-5f);
    EXPECT_EQ(plan->candidates.count, 5000);
}

TEST_F(DefTarget, ArrivalTimes) {
    const float reach = 0.25f;  // the default reach radius
    const struct {
        const char* name;
        float px, pz, vx, vz;
        bool ok;
        int64_t time;
    } cases[] = {
        {"at the point", 0.0f, 0.00005f, 0.0f, 0.0f, true, 5000},
        {"not approached, within reach", 0.0f, reach * 0.5f, 0.0f, 0.0f, true, 5000},
        {"not approached, beyond reach", 0.0f, reach * 2.0f, 0.0f, 0.0f, false, -1},
        {"approached in time", 0.0f, 1.5f, 0.0f, -1.0f, true, 6500},
        {"approached too slowly", 0.0f, 1.5f, 0.0f, -0.5f, false, -1},
        {"moving away", 0.0f, 1.0f, 0.0f, 1.0f, false, -1},
    };
    const float point[2] = {0.0f, 0.0f};
    for (const auto& c : cases) {
        TargetMotion m{{c.px, c.pz}, {0, 1}, {c.vx, c.vz}, 5000};
        int64_t t = -1;
        EXPECT_EQ(arrival_time(tuning, m, point, &t), c.ok) << c.name;
        EXPECT_EQ(t, c.time) << c.name;
    }
}

}  // namespace
