#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "game/sim/plan/plan_member.h"

namespace {

TEST(PlanMember, FreshMemberIsWaitingAndNotActive) {
    auto m = std::make_unique<PlanMember>();
    std::memset(static_cast<void*>(m.get()), 0x6B, sizeof *m);
    PlanMember::init(m.get());
    EXPECT_EQ(m->time, -1);
    EXPECT_EQ(m->key_a, -1);
    EXPECT_EQ(m->key_b, -1);
    EXPECT_EQ(m->facing[1], 1.0f);
    EXPECT_EQ(m->value_b, FLT_MAX);
    EXPECT_EQ(m->value_d, 24.0f);
    EXPECT_EQ(m->state, 1);
    EXPECT_EQ(m->extra_present, 0);
    EXPECT_EQ(m->extra, 0.0f);
    for (const PlanNameList* l : {&m->candidate_keys, &m->matched_keys}) {
        EXPECT_EQ(l->count, 0);
        EXPECT_EQ(l->capacity, 128);
        EXPECT_EQ(l->grow_step, 0);
    }
    EXPECT_FALSE(m->is_active());
}

TEST(PlanMember, ActiveNeedsKeysAndATime) {
    auto m = std::make_unique<PlanMember>();
    PlanMember::init(m.get());
    m->candidate_keys.count = 2;
    EXPECT_FALSE(m->is_active());  // time still -1
    m->time = 0;
    EXPECT_TRUE(m->is_active());
    m->candidate_keys.count = 0;
    EXPECT_FALSE(m->is_active());

    // Reset keeps the capacities a loader may have set and clears the rest.
    m->candidate_keys.capacity = 64;
    m->candidate_keys.count = 5;
    m->state = 3;
    m->extra_present = 1;
    m->extra = 2.0f;
    PlanMember::reset(m.get());
    EXPECT_EQ(m->candidate_keys.capacity, 64);
    EXPECT_EQ(m->candidate_keys.count, 0);
    EXPECT_EQ(m->state, 1);
    EXPECT_EQ(m->extra_present, 0);
    EXPECT_EQ(m->time, -1);
    m->candidate_keys.count = 1000;
    EXPECT_EQ(m->candidate_keys.in_use(), 128);
}

}  // namespace
