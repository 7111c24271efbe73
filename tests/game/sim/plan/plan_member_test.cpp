/*
 * Checks PlanMember from both sides: first the native init, reset and is_active, then the same
 * record through its Lua class. The script test writes into the native object behind a Lua global
 * and reads the result back through Lua, so both views must share one piece of memory.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "game/sim/plan/plan_member.h"

namespace {

TEST(PlanMember, FreshMemberIsWaitingAndNotActive) {
    auto m = std::make_unique<PlanMember>();
    // Filling the memory with junk first means a field that init skips shows up as 0x6B bytes
    // rather than as a lucky zero.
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

// A member is active when it has at least one candidate key and its time is not -1. Time 0 counts
// as a real time, so a test for a positive time would be wrong.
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
    // The bound is the 128 names the list has room for, not the capacity, which is still 64 here.
    EXPECT_EQ(m->candidate_keys.in_use(), 128);
}

}  // namespace

#include "game/sim/plan/plan_member_script.h"
#include "tests/support/script_fixture.h"

namespace {

using PlanMemberScript = ScriptFixture;

TEST_F(PlanMemberScript, MembersAndKeyLists) {
    run("m = PlanMember()");
    EXPECT_EQ(number("m:instance_size()"), 2224);
    EXPECT_FALSE(truth("m:is_active()"));
    EXPECT_TRUE(truth("m.state == PlanMemberState.Waiting"));
    EXPECT_EQ(text("m.extra"), "nil");
    EXPECT_EQ(number("m.value_d"), 24);
    EXPECT_EQ(number("#m.candidate_keys"), 0);
    EXPECT_EQ(number("m.tags:count()"), 0);

    // Three counted key names read back as three strings; the matched list stays empty.
    lua_getglobal(L, "m");
    // The pointer stays valid after the pop because the global m keeps the object alive.
    auto* member = static_cast<PlanMember*>(LuaBinding::to_native(L, &g_plan_member_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(member, nullptr);
    const Name a("fine_leg"), b("gully"), c("point");
    // get() lends the handle while a, b and c keep ownership. The count must return to 0 before
    // the member is collected, or it would still list names it does not own.
    member->candidate_keys.names[0] = a.get();
    member->candidate_keys.names[1] = b.get();
    member->candidate_keys.names[2] = c.get();
    member->candidate_keys.count = 3;
    member->time = 40;
    EXPECT_EQ(text("table.concat(m.candidate_keys, ',')"), "fine_leg,gully,point");
    EXPECT_EQ(number("#m.matched_keys"), 0);
    EXPECT_TRUE(truth("m:is_active()"));
    member->candidate_keys.count = 0;  // the handles belong to the test
}

}  // namespace
