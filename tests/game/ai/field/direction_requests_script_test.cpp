// Scripts fill the direction request list from description tables and set directions by owner.
#include <gtest/gtest.h>

#include "game/ai/direction_records.h"
#include "game/ai/match_ai/match_ai.h"
#include "tests/support/script_fixture.h"

namespace {

class DirectionRequestsScript : public ScriptFixture {
protected:
    const char* kRequest = R"(
        function describe(extra)
            local t = {name = "cover", sector_range_a = Vec2(1, 0), sector_range_b = Vec2(0, 1),
                       value_a = 1.5, value_b = 2.5}
            for k, v in pairs(extra or {}) do t[k] = v end
            return t
        end
        list = Component10768()
    )";
};

TEST_F(DirectionRequestsScript, DescriptionTablesWithDefaults) {
    run(kRequest);
    run(R"(
        steps = 0
        for i, r in list:entries() do steps = steps + 1 end
        list:add_from_table(describe({anchor = Float4ValueA(3, 0, 4, 1), owner = 7}))
        list:add_from_table(describe({position = Float4ValueA(9, 0, 9, 0), mode = 3, weight_e = 0.25}))
        first = nil
        for i, r in list:entries() do if i == 1 then first = r end end
    )");
    EXPECT_EQ(number("steps"), 0);
    EXPECT_EQ(number("list.count"), 2);
    EXPECT_EQ(number("first.position.x"), 3);  // position defaults to the anchor
    EXPECT_EQ(number("first.position.z"), 4);
    EXPECT_EQ(number("first.extent.w"), 1);
    EXPECT_EQ(text("first.name"), "cover");
    EXPECT_EQ(number("first.value_c"), 0);
    EXPECT_EQ(number("first.kind"), 3);
    EXPECT_EQ(number("first.weight_e"), kUnitFactor);
    EXPECT_TRUE(truth("first.entity == nil and first.direction == nil and not first.processed"));
    EXPECT_EQ(number("first:instance_size()"), 336);
    EXPECT_EQ(number("list:instance_size()"), 10768);
}

TEST_F(DirectionRequestsScript, SetDirectionByOwnerAndFullList) {
    run(kRequest);
    run(R"(
        list:add_from_table(describe({owner = 5}))
        list:add_from_table(describe({owner = 6}))
        list:add_from_table(describe({owner = 6}))
        list:set_direction({name = "x", owner = 6, direction = Vec2(0.5, -0.5), flag = true})
        list:set_direction({name = "x", owner = 99, direction = Vec2(1, 1)})
        got = {}
        for i, r in list:entries() do got[i] = r end
    )");
    EXPECT_TRUE(truth("got[1].direction == nil and got[3].direction == nil"));
    EXPECT_EQ(number("got[2].direction.x"), 0.5);
    run(R"(
        for i = 1, 40 do list:add_from_table(describe({})) end
        list:reset()
        list:add_from_table(describe({}))
    )");
    EXPECT_EQ(number("list.count"), 1);
}

void add_without(const char* key) {
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ScriptState::bring_up(L);
    const std::string code = std::string(R"(
        local t = {name = "cover", sector_range_a = Vec2(1, 0), sector_range_b = Vec2(0, 1), value_a = 1, value_b = 2}
        t.)") + key + R"( = nil
        Component10768():add_from_table(t))";
    script_run_string(L, code.c_str(), "=test", 0);
}

TEST(DirectionRequestsDeath, MissingRequiredKeyIsAFatalReport) {
    for (const char* key : {"name", "sector_range_a", "sector_range_b", "value_a", "value_b"}) {
        SCOPED_TRACE(key);
        EXPECT_DEATH(add_without(key), "fatal error 245");
    }
}

}  // namespace
