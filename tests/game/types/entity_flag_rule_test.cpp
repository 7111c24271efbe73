// The entity flag rule against a world's flag table, its field visit, and the idle system's
// argument checks.
#include "game/types/entity_flag_rule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/state/visitor.h"
#include "script/binding/heap.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_world.h"
#include "tests/support/script_fixture.h"

namespace {

// Drives a flag rule from Lua against one byte of entity flags and checks that byte from C++.
// SetUp gives the script two worlds, one whose table holds entity 3 and one without the table for
// the failing path. A scripted visitor replays chosen answers to show how field values narrow when
// stored. The idle system's property types and update arguments are checked through the same
// fixture.
class FlagRuleTest : public ScriptFixture {
protected:
    EntityWorld world;
    EntityWorld bare;  // no flag table
    // Looks the byte up afresh on each call; the result is dereferenced unchecked, so ask for
    // entity 3, the one SetUp inserts.
    uint8_t* flags(EntityIndex e) {
        return static_cast<uint8_t*>(world.find_table(NameArg(kEntityFlagTableName))->element(e));
    }
    void SetUp() override {
        ScriptFixture::SetUp();
        ComponentTable* t = world.add_table(NameArg(kEntityFlagTableName), 1, 1, 8);
        // A failed assertion here makes gtest skip the test body, so no test runs with a null
        // table.
        ASSERT_NE(t, nullptr);
        *static_cast<uint8_t*>(t->insert(3)) = 0xFF;
        LuaBinding::push_object(L, &g_entity_world_class.descriptor, &world);
        lua_setglobal(L, "world");
        LuaBinding::push_object(L, &g_entity_world_class.descriptor, &bare);
        lua_setglobal(L, "bare");
    }
};

TEST_F(FlagRuleTest, TestAndApplyOnTheFlagByte) {
    run("r = EntityFlagRule()");
    EXPECT_TRUE(truth("r.entity == nil and r.set_bit == -1 and r.test_bit == -1"));
    run("r.entity = 3");
    EXPECT_FALSE(truth("r:test(world)"));  // bit -1 tests bit 31: never set in a byte
    struct Case {
        int test_bit;
        uint8_t byte;
        bool set;
    };
    // 0xF7 has every bit but 3, so it catches a test for a non-zero byte; bit 8 lies outside the
    // byte and fails even with 0xFF.
    const Case cases[] = {{3, 0x08, true}, {3, 0xF7, false}, {0, 0x01, true}, {7, 0x80, true}, {8, 0xFF, false}};
    for (const Case& c : cases) {
        *flags(3) = c.byte;
        run("r.test_bit = " + std::to_string(c.test_bit));
        EXPECT_EQ(truth("r:test(world)"), c.set) << c.test_bit << " " << int(c.byte);
    }
    *flags(3) = 0xF5;
    run("r.set_bit = 3");
    EXPECT_TRUE(truth("r:apply(world)"));
    EXPECT_EQ(*flags(3), 8);  // every other bit cleared
    // 1 << 9 is 0x200, whose low byte is 0: apply still reports true and clears the byte.
    run("r.set_bit = 9");
    EXPECT_TRUE(truth("r:apply(world)"));
    EXPECT_EQ(*flags(3), 0);
    // No element or no table: false and nothing written.
    run("r.entity = 4");
    EXPECT_FALSE(truth("r:apply(world) or r:test(world)"));
    // Entity 3 exists again, so a stray write through the bare world's call would show as 2 in the
    // byte.
    run("r.entity = 3; r.set_bit = 1");
    EXPECT_FALSE(truth("r:apply(bare) or r:test(bare)"));
    EXPECT_EQ(*flags(3), 0);
    EXPECT_NE(run_error("r:test(r)").find("EntityWorld"), std::string::npos);
    run("r = nil; collectgarbage(); collectgarbage()");
}

struct ScriptedVisitor : Visitor {
    std::vector<int64_t> answers;
    std::vector<uint64_t> ranges;
    size_t next = 0;
    // Answers are handed out in visiting order; at() throws if more fields are visited than were
    // scripted.
    int32_t visit_ranged(int32_t, int32_t range, void*) override {
        ranges.push_back(static_cast<uint64_t>(range));
        return static_cast<int32_t>(answers.at(next++));
    }
    void visit_u64(uint64_t* value, uint64_t maximum) override {
        ranges.push_back(maximum);
        *value = static_cast<uint64_t>(answers.at(next++));
    }
};

TEST(EntityFlagRule, VisitStoresBackWithTheEntityRule) {
    auto* r = new (engine_heap().allocate(sizeof(EntityFlagRule), 8)) EntityFlagRule();
    ScriptedVisitor v;
    // Entity, set bit and test bit, in that order; 0xFFFFFFFF becomes -1 as a 32-bit int.
    v.answers = {-5, 0xFFFFFFFFll, 6};
    r->visit_fields(&v);
    EXPECT_EQ(r->entity, kNoEntity);  // -5 stores 128
    EXPECT_EQ(r->set_bit, -1);
    EXPECT_EQ(r->test_bit, 6);
    EXPECT_EQ(v.ranges.at(0), 129u);
    // Too large an entity is cut, not clamped: 300 - 256 = 44.
    v.answers = {300, 0, 0};
    v.next = 0;
    r->visit_fields(&v);
    EXPECT_EQ(r->entity, 44);  // the low byte
    r->on_script_released();
}

TEST_F(FlagRuleTest, IdleSystemChecksItsArguments) {
    run("s = IdleSystem(); q = OrderQueue(); s.keyed_object = q; s.linked_object = nil");
    EXPECT_EQ(number("s.keyed_object:count()"), 0);
    EXPECT_TRUE(truth("s.collision_world == nil and s.linked_object == nil"));
    // The accepted call comes first; each of the next three spoils one argument: the queue, the
    // number, then the world.
    run("s:update(world, 5, q)");
    EXPECT_FALSE(run_error("s:update(world, 5, world)").empty());
    EXPECT_FALSE(run_error("s:update(world, 'x', q)").empty());
    EXPECT_FALSE(run_error("s:update(3, 5, q)").empty());
    EXPECT_NE(run_error("s.collision_world = q").find("CollisionWorld"), std::string::npos);
}

}  // namespace
