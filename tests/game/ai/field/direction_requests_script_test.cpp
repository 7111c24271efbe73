// Scripts fill the direction request list from description tables and set directions by owner.
#include <gtest/gtest.h>

#include "game/ai/direction_records.h"
#include "game/ai/field/direction_requests.h"
#include "game/ai/match_ai/match_ai.h"
#include "game/types/request_template.h"
#include "script/hosting/component_table.h"
#include "script/binding/name_handle.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_component10768_class;

namespace {

class DirectionRequestsScript : public ScriptFixture {
protected:
    // Defines the globals describe and list, which later run calls in the same test use. describe
    // starts from the five required fields and lets extra override or add to them, so a test
    // states only what matters to it.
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
    // Iterating a list with no requests must end at once, without a single step.
    EXPECT_EQ(number("steps"), 0);
    EXPECT_EQ(number("list.count"), 2);
    EXPECT_EQ(number("first.position.x"), 3);  // position defaults to the anchor
    EXPECT_EQ(number("first.position.z"), 4);
    // The first description gives no extent, value_c, kind or weight_e, so this and the checks
    // below read defaults. The mode and weight_e that are set belong to the second request and
    // must not show up here.
    EXPECT_EQ(number("first.extent.w"), 1);
    EXPECT_EQ(text("first.name"), "cover");
    EXPECT_EQ(number("first.value_c"), 0);
    EXPECT_EQ(number("first.kind"), 3);
    EXPECT_EQ(number("first.weight_e"), kUnitFactor);
    // Unset entity and direction read as nil in scripts, not as zero values.
    EXPECT_TRUE(truth("first.entity == nil and first.direction == nil and not first.processed"));
    EXPECT_EQ(number("first:instance_size()"), 336);
    // The size agrees with 32 slots of 336 bytes: 32 * 336 = 10752, which leaves 16 bytes for the
    // rest of the list.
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
    // Two requests have owner 6, and only the first of them receives the direction. Owner 99
    // matches no request, and that call changes nothing.
    EXPECT_TRUE(truth("got[1].direction == nil and got[3].direction == nil"));
    EXPECT_EQ(number("got[2].direction.x"), 0.5);
    // Forty more descriptions on top of the three present exceed the 32 slots. The list must
    // survive this and, after a reset, count again from the start.
    run(R"(
        for i = 1, 40 do list:add_from_table(describe({})) end
        list:reset()
        list:add_from_table(describe({}))
    )");
    EXPECT_EQ(number("list.count"), 1);
}

// Owners are OwnerRef values compared by all 64 bits: an owner that shares only its low word with
// another is a different owner.
TEST_F(DirectionRequestsScript, OwnersCompareByAllBits) {
    run(kRequest);
    run(R"(
        high = OwnerRef("4294967302")  -- 0x100000006
        list:add_from_table(describe({owner = 6}))
        list:add_from_table(describe({owner = high}))
        list:set_direction({name = "x", owner = OwnerRef("4294967302"), direction = Vec2(0.25, 0.75)})
        got = {}
        for i, r in list:entries() do got[i] = r end
    )");
    // 4294967302 is 2^32 + 6, so its low word is 6. The request of owner 6 comes first in the
    // list, so a comparison of low words alone would have given it the direction.
    EXPECT_TRUE(truth("got[1].direction == nil"));
    EXPECT_EQ(number("got[2].direction.y"), 0.75);
    EXPECT_EQ(text("tostring(got[2].owner)"), "0x0000000100000006");
    // A plain number given as owner reads back as the equal OwnerRef, and an OwnerRef made without
    // arguments is the zero owner.
    EXPECT_TRUE(truth("got[2].owner == high and got[1].owner ~= high and got[1].owner == OwnerRef(6)"));
    EXPECT_TRUE(truth("OwnerRef() == OwnerRef(0)"));
}

// A description without one of its required fields is a script error naming the field; the
// process goes on.
TEST(DirectionRequests, MissingRequiredKeyIsAScriptErrorNamingIt) {
    for (const char* key : {"name", "sector_range_a", "sector_range_b", "value_a", "value_b"}) {
        SCOPED_TRACE(key);
        ScriptState::reset_for_tests();
        lua_State* L = ScriptState::create();
        ScriptState::bring_up(L);
        // Assigning nil removes the key from a Lua table, so each pass leaves out exactly one
        // required field. pcall catches the error, which lets the chunk return the message and the
        // list's count as one string.
        const std::string code = std::string(R"(
            local t = {name = "cover", sector_range_a = Vec2(1, 0), sector_range_b = Vec2(0, 1), value_a = 1, value_b = 2}
            t.)") + key + R"( = nil
            local list = Component10768()
            local ok, message = pcall(list.add_from_table, list, t)
            return tostring(ok) .. " " .. message .. " " .. list.count)";
        ASSERT_TRUE(script_run_string(L, code.c_str(), "=test", 1)) << last_script_error();
        // The 0 at the end is list.count: a rejected description must not leave a partly filled
        // request behind.
        EXPECT_EQ(std::string(lua_tostring(L, -1)),
                  std::string("false direction request description: missing field '") + key + "' 0");
        ScriptState::close(L);
    }
}

// A slot that held a request before a reset: templates overwrite what they carry, clear the
// direction, offsets, entity and flags b to f, and leave link, value_e to value_h, flag_a, tag and
// extra alone.
class RequestTemplates : public ScriptFixture {
protected:
    Component10768 list{};
    RequestTemplateList templates{};
    void SetUp() override {
        ScriptFixture::SetUp();
        list.init();
        // Gives the slot non-zero values both in fields that a template clears and in fields that
        // it leaves alone. Without them, a field that was cleared and one that was never touched
        // would both read zero.
        DirectionRequest& old = *list.append();
        old.link = 99, old.value_e = 2.5f, old.value_h = 3.5f, old.flag_a = 1, old.tag = 7, old.extra = 5;
        old.processed = 1, old.flag_b = 1, old.flag_f = 1, old.direction_set = 1, old.direction_flag = 1;
        old.direction[0] = 4, old.offset_a[0] = 1, old.offset_c[1] = 2, old.weight_c = 9, old.entity = 3;
        list.count = 0;  // what reset does: the slot keeps its contents
        templates.init();
        RequestTemplate& t = templates.templates[0];
        t.position[2] = 6, t.anchor[0] = 1, t.vector_e[3] = 2, t.extent[1] = 8;
        // The owner needs more than 32 bits, so a copy that kept only the low word would read 1.
        t.sector_range_b[1] = -1, t.time = 1234, t.owner = 0x100000001ull;
        t.value_a = 1, t.value_d = 4, t.weight_e = 0.5f, t.count_b = 11, t.code = 13;
        t.kind = 2, t.force_sector = 1, t.mode = 4;
        std::memcpy(t.name, "abcdefghijklmnopqrstuvwx", 24);  // fills its field: no terminator
        std::strcpy(t.label, "cover");
        std::strcpy(templates.templates[1].name, "second");
        templates.count = 2;
    }
};

TEST_F(RequestTemplates, TemplatesFillTheirFieldsAndKeepTheRest) {
    // The script works on the C++ members themselves, which is why the checks below can read list
    // directly after the run.
    g_component10768_class.descriptor.push(L, &g_component10768_class.descriptor, &list);
    lua_setglobal(L, "list");
    g_request_template_list_class.descriptor.push(L, &g_request_template_list_class.descriptor, &templates);
    lua_setglobal(L, "templates");
    run("list:add_templates(templates)");
    ASSERT_EQ(list.count, 2);
    const DirectionRequest& r = list.requests[0];
    EXPECT_EQ(r.position[2], 6.0f);
    EXPECT_EQ(r.anchor[0], 1.0f);
    EXPECT_EQ(r.vector_e[3], 2.0f);
    EXPECT_EQ(r.extent[1], 8.0f);
    EXPECT_EQ(r.sector_range_b[1], -1.0f);
    EXPECT_EQ(r.time, 1234);
    EXPECT_EQ(r.owner, 0x100000001ull);
    EXPECT_EQ(r.value_a, 1.0f);
    EXPECT_EQ(r.value_d, 4.0f);
    EXPECT_EQ(r.weight_e, 0.5f);
    EXPECT_EQ(r.count_b, 11);
    EXPECT_EQ(r.code, 13);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.force_sector, 1);
    EXPECT_EQ(r.mode, 4);
    ASSERT_NE(r.name, nullptr);
    // The name uses all 24 bytes, so the copy has to stop at the field's width and not look for a
    // terminator.
    EXPECT_EQ(std::string(r.name->c_str(), r.name->length()), "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(std::string(r.label->c_str()), "cover");
    // Cleared.
    EXPECT_EQ(r.weight_c, 0.0f);
    EXPECT_EQ(r.entity, kNoEntity);
    // The flags are combined with OR, so a single one left set makes the result non-zero.
    EXPECT_EQ(r.direction_set | r.direction_flag | r.processed | r.flag_b | r.flag_f, 0);
    EXPECT_EQ(r.direction[0], 0.0f);
    EXPECT_EQ(r.offset_a[0], 0.0f);
    EXPECT_EQ(r.offset_c[1], 0.0f);
    // Kept.
    EXPECT_EQ(r.link, 99u);
    EXPECT_EQ(r.value_e, 2.5f);
    EXPECT_EQ(r.value_h, 3.5f);
    EXPECT_EQ(r.flag_a, 1);
    EXPECT_EQ(r.tag, 7);
    EXPECT_EQ(r.extra, 5);
    EXPECT_EQ(std::string(list.requests[1].name->c_str()), "second");
    // A request list is not a template list: passing the wrong class must raise a script error,
    // and the templates keep their count.
    EXPECT_NE(run_error("list:add_templates(list)"), "");
    EXPECT_EQ(number("templates.count"), 2);
    EXPECT_EQ(number("RequestTemplateList():instance_size()"), 1936);
}

TEST_F(RequestTemplates, AFullListTakesOnlyWhatFits) {
    // One slot is free for two templates: the first, with code 13, takes slot 31 and the second is
    // dropped. The next call finds the list full and changes nothing.
    list.count = 31;
    add_request_templates(list, templates);
    EXPECT_EQ(list.count, 32);
    EXPECT_EQ(list.requests[31].code, 13);
    add_request_templates(list, templates);
    EXPECT_EQ(list.count, 32);
}

}  // namespace
