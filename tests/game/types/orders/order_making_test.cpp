// Orders from script descriptions: the description keys, refinement against a planner stand-in
// whose plans end in a follow-up event, the inputs' required keys and the references scripts
// end up holding.
#include "game/types/orders/order_making.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/types/orders/order_quantizers.h"
#include "game/types/services/motion_planning.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/name_lists.h"
#include "tests/support/script_fixture.h"

// Makes orders from Lua with make_order and refine_order, then checks which kind comes back and
// what it carries. A description first becomes a position order; refinement then plans the actor's
// motion and gives a move order instead when the plan ends in a follow-up event not yet consumed.
// The fixture installs FollowUpPlanner as the current planner and gives entity 6 an element in
// each of eight tables, which Lua sees through the global inputs. The tests vary the planner's
// mode, the description, or what the inputs and tables hold.
extern LuaBoundClass g_name_list_class;

namespace {

// The straight-line planner, except that plan_motion writes a plan of three events whose last
// one is chosen by the test.
struct FollowUpPlanner : MotionPlanner {
    // Only kFollowUpLast leads to a move order; each other mode spoils one condition for it.
    enum Mode { kFollowUpLast, kFollowUpConsumed, kOtherLast, kZeroOffset } mode = kFollowUpLast;
    MotionPlanner* base = straight_line_planner();
    // Counts plan_motion calls, so a test can tell that refinement stopped before planning.
    int plans = 0;

    void build_motion_state(StampedRecord* out, const int64_t* tick, const Component12528* motion,
                            const MotionStateInputs& inputs, float weight, uint8_t flag) override {
        base->build_motion_state(out, tick, motion, inputs, weight, flag);
        // Set after the base call, so the base planner's own position cannot replace it.
        out->position = {1.5f, -2.0f};
    }
    void build_motion_request(MotionRequest* out, const StampedRecord* state, int32_t selector, const int32_t* option,
                              const void* const* name, const PlanVec2* target, const int32_t* option_2,
                              const PlanVec2* direction, float limit) override {
        base->build_motion_request(out, state, selector, option, name, target, option_2, direction, limit);
    }
    void plan_motion(const StampedRecord*, MotionRequest*, Component12528* out, StampedRecord4400*) override {
        ++plans;
        out->init();
        // Index 1 selects the second entry of the fixture's name list, "Mid-on", which becomes the
        // move order's name_a.
        out->selected_index = 1;
        for (int i = 0; i < 3; ++i) {
            auto* e = reinterpret_cast<FollowUpEvent*>(out->add_event(static_cast<size_t>(i) * 48, sizeof(FollowUpEvent)));
            std::memset(e, 0, sizeof *e);
            e->kind = i == 2 && mode != kOtherLast ? kPredictedEventFollowUp : 1;
            // The coordinates depend on i, so the result shows which event was read: the last one
            // has first point (12, 20) and second point (30, 42).
            e->first[0] = 10.0f + i, e->first[1] = 20.0f;
            e->second[0] = 30.0f, e->second[1] = 40.0f + i;
        }
        // With three events, 3 places the current one past the end, so the follow-up counts as
        // already consumed.
        out->current_event = mode == kFollowUpConsumed ? 3 : 0;  // earlier events unconsumed
        // The event's bytes are still written; only its entry is zeroed, and that alone must make
        // refinement pass it over.
        if (mode == kZeroOffset) out->event_entries[2] = 0;
    }
    void finish_motion_plan(StampedRecord4400* s, int64_t end, int64_t start) override {
        base->finish_motion_plan(s, end, start);
    }
    const float* motion_sample(const Component12528* m, float* p, const int64_t* t, const void* c, float* h, float* v,
                               uint64_t* w) override {
        return base->motion_sample(m, p, t, c, h, v, w);
    }
    const uint8_t* select_motion_clip(const void* s, int32_t sel, float a, float b) override {
        return base->select_motion_clip(s, sel, a, b);
    }
    float clip_motion_value(const ClipInstance* c, const void* p, float e, float d, float cp, float s) override {
        return base->clip_motion_value(c, p, e, d, cp, s);
    }
};

class OrderMaking : public ScriptFixture {
protected:
    FollowUpPlanner planner;
    ComponentTable* tables[8] = {};
    // Kept as a fixture member because table_5 stores pointers to these rows, which must stay
    // valid for the whole test.
    uint64_t records[2][2] = {{1, 111}, {2, 222}};
    NameList names;

    void SetUp() override {
        ScriptFixture::SetUp();
        // The planner is a process-wide pointer to a fixture member, so TearDown resets it before
        // the fixture goes away.
        set_motion_planner(&planner);
        // Strides and global names run in parallel: index 0 is the motion component, and index 4
        // has 24 bytes, room for 8 bytes and two record pointers.
        const int32_t strides[8] = {sizeof(Component12528), 8, 8, 8, 24, 4, 8, 8};
        const char* globals[8] = {"t1", "a2", "t3", "t4", "t5", "t6", "a4", "a5"};
        for (int i = 0; i < 8; ++i) {
            tables[i] = ComponentTable::create(8, strides[i], 4);
            // Entity 6 is the only one with elements, which is why the scripts use it as actor and
            // 7 as the actor without data.
            void* e = tables[i]->insert(6);
            std::memset(e, 0, static_cast<size_t>(strides[i]));
            LuaBinding::push_object(L, &g_component_table_class.descriptor, tables[i]);
            lua_setglobal(L, globals[i]);
        }
        static_cast<Component12528*>(tables[0]->element(6))->init();
        uint8_t* e5 = static_cast<uint8_t*>(tables[4]->element(6));
        const void* ptrs[2] = {records[0], records[1]};
        // With 8-byte pointers these land at offsets 8 and 16; a later test clears the second one.
        std::memcpy(e5 + 8, ptrs, sizeof ptrs);
        record_table_element_class(tables[4], &g_refine_record_refs.descriptor);  // the engine's table of records
        names.append(StringPool::instance().intern("Cover"));
        names.append(StringPool::instance().intern("Mid-on"));
        LuaBinding::push_object(L, &g_name_list_class.descriptor, &names);
        lua_setglobal(L, "names");
        run("obj = OrderQueue()\n"
            "inputs = {tables = {table_1 = t1, aux_2 = a2, table_3 = t3, table_4 = t4, table_5 = t5, table_6 = t6,\n"
            "          aux_3 = names}, state_input_e = obj, state_input_g = obj,\n"
            "          more_tables = {aux_4 = a4, aux_5 = a5}}");
    }
    void TearDown() override {
        // The script side is torn down while the tables its globals refer to still exist;
        // destroying the tables first would leave those objects with dangling pointers.
        ScriptFixture::TearDown();
        set_motion_planner(nullptr);
        for (ComponentTable* t : tables) ComponentTable::destroy(t);
    }
};

TEST_F(OrderMaking, FollowUpEventGivesAMoveOrderCarryingTheNames) {
    run("o = make_order(6, nil, 500, inputs, {name_b = 'Slip', name_c = 'Gully', other_entity = 300, flag = true,\n"
        "                                      destination = Float2ValueA(3, 4)})");
    EXPECT_EQ(number("o.kind"), kOrderKindMove);
    EXPECT_EQ(number("o:references()"), 1);  // the script holds the only reference
    EXPECT_EQ(number("o.target.x"), 12);     // the last event's first point
    EXPECT_EQ(number("o.second_point.y"), 42);
    EXPECT_EQ(text("o.name_a"), "Mid-on");   // the planner's selected index
    EXPECT_EQ(text("o.name_b"), "Slip");
    EXPECT_EQ(text("o.name_c"), "Gully");
    // Only the low byte of the number is kept: 300 - 256 = 44.
    EXPECT_EQ(number("o.other_entity"), 44);
    EXPECT_TRUE(truth("o.flag"));
    EXPECT_EQ(number("o.actor"), 6);
}

TEST_F(OrderMaking, PlansWithoutAFollowUpKeepThePositionOrder) {
    const FollowUpPlanner::Mode modes[] = {FollowUpPlanner::kFollowUpConsumed, FollowUpPlanner::kOtherLast,
                                           FollowUpPlanner::kZeroOffset};
    for (auto m : modes) {
        // The checks after the loop look at the order from the last mode, since each round
        // replaces the global o.
        planner.mode = m;
        run("o = make_order(6, nil, 500, inputs, {})");
        EXPECT_EQ(number("o.kind"), kOrderKindPosition) << m;
        EXPECT_EQ(number("o:references()"), 1);
    }
    // An empty description: no position, no facing, the default name three times, no other entity.
    EXPECT_EQ(text("o.name_a"), "");
    EXPECT_EQ(text("o.name_b"), "");
    EXPECT_EQ(text("o.name_c"), "");
    EXPECT_TRUE(truth("o.other_entity == nil and o.flag == false"));
}

// With no actor the refinement keeps the position order without planning, so the description
// alone decides its fields.
TEST_F(OrderMaking, DescriptionKeysBecomeBucketsAndBytes) {
    run("return make_order(nil, nil, 5, inputs, {facing = Float2ValueA(0, 0),\n"
        "  destination = Float2ValueA(-10, 2.5), other_entity = -5, name_a = 7})",
        1);
    // The pointer is borrowed from the value on the Lua stack, so it may be used only until the
    // lua_pop below.
    auto* o = static_cast<PositionOrder*>(order_arg(L, -1));
    EXPECT_EQ(planner.plans, 0);
    EXPECT_EQ(o->kind, kOrderKindPosition);
    EXPECT_EQ(o->parameters.actor, kNoEntity);
    EXPECT_EQ(o->parameters.issued_time, 5);
    EXPECT_EQ(o->facing_present, 1);
    EXPECT_EQ(o->facing_bucket, 90u);  // x = 0 counts as x >= 0: -acos(0) = -90 degrees, 90 buckets above -180
    EXPECT_EQ(o->position_present, 1);
    EXPECT_EQ(o->position_bucket_x, 760u);  // (-10 + 200) / 0.25
    // The same steps as for x: (2.5 + 200) / 0.25 = 810.
    EXPECT_EQ(o->position_bucket_y, 810u);
    EXPECT_EQ(o->other_entity, kNoEntity);
    // A negative number is stored as present with no entity, which differs from leaving the key
    // out.
    EXPECT_EQ(o->other_entity_present, 1);
    // A number given as a name is taken as its text.
    EXPECT_STREQ(o->name_a->c_str(), "7");
    lua_pop(L, 1);
    run("return make_order(nil, nil, 5, inputs, {facing = Float2ValueA(-1, 0)})", 1);
    EXPECT_EQ(static_cast<PositionOrder*>(order_arg(L, -1))->facing_bucket, 270u);  // +90 for x < 0
    lua_pop(L, 1);
}

TEST_F(OrderMaking, RefineReturnsATargetOrderUnreadAndReportsMissingInputs) {
    // The inputs are an empty table, so this would raise an error if refinement read them before
    // looking at the order's kind.
    run("t = TargetOrder(6, nil, 2, Float2ValueA(0, 0), 0, {})\n"
        "r = refine_order(6, nil, 10, {}, t)");
    EXPECT_TRUE(truth("rawequal(r, t)"));
    EXPECT_EQ(number("t:references()"), 1);
    EXPECT_EQ(planner.plans, 0);
    const char* keys[] = {"tables.table_1", "tables.aux_3", "state_input_g", "more_tables.aux_5"};
    for (const char* k : keys) {
        const std::string path(k);
        const size_t dot = path.find('.');
        const std::string clear = dot == std::string::npos ? "i." + path + " = nil"
                                                           : "i." + path.substr(0, dot) + "." + path.substr(dot + 1) + " = nil";
        // Each round clears one key in a copy, nested tables included, so the shared inputs stay
        // complete for the next round and the later calls.
        const std::string e = run_error("local i = {tables = {}, more_tables = {}}\n"
                                        "for k, v in pairs(inputs.tables) do i.tables[k] = v end\n"
                                        "for k, v in pairs(inputs.more_tables) do i.more_tables[k] = v end\n"
                                        "i.state_input_e = obj; i.state_input_g = obj\n" +
                                        clear + "\nmake_order(6, nil, 0, i, {})");
        // The message must name the full path of the missing key, not just its last part.
        EXPECT_NE(e.find(k), std::string::npos) << e;
    }
    EXPECT_NE(run_error("make_order(6, nil, 0, inputs, {other_entity = 'x'})").find("number"), std::string::npos);
    EXPECT_NE(run_error("make_order(6, nil, 0, inputs, {facing = 3})").find("Float2ValueA"), std::string::npos);
    // An actor without elements, or a null record in table_5: the position order itself.
    run("o = make_order(7, nil, 0, inputs, {})");
    EXPECT_EQ(number("o.kind"), kOrderKindPosition);
    // Offset 16 is the second record pointer. Everything else entity 6 needs is in place, so the
    // null record alone stops the refinement.
    std::memset(static_cast<uint8_t*>(tables[4]->element(6)) + 16, 0, 8);
    run("o = make_order(6, nil, 0, inputs, {})");
    EXPECT_EQ(number("o.kind"), kOrderKindPosition);
    // Covers the whole test: each call above ended, by error or early return, before planning.
    EXPECT_EQ(planner.plans, 0);
    // Dropping the globals and collecting releases the orders while the planner and tables still
    // exist. Lua runs finalizers in one cycle and frees the objects in a later one, hence two
    // calls.
    run("o = nil; t = nil; r = nil; collectgarbage(); collectgarbage()");
}

}  // namespace
