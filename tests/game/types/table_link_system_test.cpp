// The table link system's reference members and argument checks, and the entity link table.
#include "game/types/table_link_system.h"

#include <gtest/gtest.h>

#include "script/hosting/component_table_script.h"
#include "tests/support/script_fixture.h"

namespace {

class TableLinkTest : public ScriptFixture {
protected:
    ComponentTable* table = nullptr;
    void SetUp() override {
        ScriptFixture::SetUp();
        table = ComponentTable::create(4, 8, 4);
        LuaBinding::push_object(L, &g_component_table_class.descriptor, table);
        lua_setglobal(L, "vel");
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        ComponentTable::destroy(table);
    }
};

TEST_F(TableLinkTest, MembersAreReferencesOfTheirClasses) {
    run("s = TableLinkSystem(); links = EntityLinkTable(); q = OrderQueue()\n"
        "s.velocities = vel; s.link_table = links; s.aux_5 = q");
    EXPECT_TRUE(truth("s.clock == nil"));
    EXPECT_EQ(number("s.velocities.stride"), 8);
    EXPECT_EQ(number("s.aux_5:count()"), 0);
    run("links:set(3, 9); s.link_table:set(4, 0)");  // one table, seen through both values
    EXPECT_EQ(number("s.link_table:get(3)"), 9);
    EXPECT_EQ(number("links:get(4)"), 0);
    EXPECT_TRUE(truth("links:get(5) == nil"));
    EXPECT_NE(run_error("s.velocities = links").find("ComponentTable"), std::string::npos);
    EXPECT_NE(run_error("s.link_table = vel").find("EntityLinkTable"), std::string::npos);
    EXPECT_NE(run_error("links:set(128, 1)").find("entity"), std::string::npos);
}

// The clock refers to the script's time value; the system keeps that value alive after the script
// drops it, and releases it when the clock is cleared.
TEST_F(TableLinkTest, ClockHoldsTheScriptValue) {
    run("s = TableLinkSystem(); do local c = Int64Value(10); s.clock = c end");
    run("collectgarbage(); collectgarbage(); for i = 1, 200 do local x = Int64Value(99) end; collectgarbage()");
    EXPECT_EQ(number("s.clock:to_number()"), 10);
    run("s.clock = nil");
    EXPECT_TRUE(truth("s.clock == nil"));
    run("s:update(s, Int64Value(5)); s:update(s, 7)");
    EXPECT_FALSE(run_error("s:update(3, 7)").empty());
    EXPECT_FALSE(run_error("s:update(s, 'x')").empty());
}

}  // namespace
