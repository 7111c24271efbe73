// The target order: construction defaults, properties, the visitor round trip and the window
// against plans of the motion planner stand-in.
#include "game/types/orders/target_order.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/state/visitor.h"
#include "game/types/services/motion_planning.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks TargetOrder through its Lua properties, through serialisation and against a motion plan.
// TapeVisitor appends each visited value to a tape when writing and plays the tape back in the
// same order when reading, so a round trip works only if visit makes matching calls in both modes.
// The window fields stay off the tape, as resolve_window computes them from the target's plan.
struct TapeVisitor : Visitor {
    std::vector<uint64_t> tape;
    size_t next = 0;
    int32_t visit_ranged(int32_t value, int32_t range, void*) override {
        if (writing()) {
            EXPECT_LT(static_cast<int64_t>(value), static_cast<int64_t>(range));
            tape.push_back(static_cast<uint64_t>(value));
            return value;
        }
        // at() throws when more values are read than were written. Narrowing also restores
        // negative values, which were sign-extended on the way in.
        return static_cast<int32_t>(tape.at(next++));
    }
    void visit_u64(uint64_t* value, uint64_t maximum) override {
        if (writing()) {
            // A maximum of 0 means no limit; any other value is an exclusive upper bound.
            if (maximum) {
                EXPECT_LT(*value, maximum);
            }
            tape.push_back(*value);
        } else {
            *value = tape.at(next++);
        }
    }
};

class TargetOrderScript : public ScriptFixture {};

TEST_F(TargetOrderScript, NewOrderDefaultsAndProperties) {
    run("t = TargetOrder(4, nil, 9, Float2ValueA(2.5, -3), 100, {})");
    EXPECT_EQ(number("t.kind"), 3);
    EXPECT_EQ(number("t.actor"), 4);
    EXPECT_EQ(number("t.target_entity"), 9);
    EXPECT_TRUE(truth("t.speed_class ~= nil and t.speed_class == SpeedClass.sprint and t.speed_class ~= SpeedClass.run"));
    EXPECT_TRUE(truth("t.value_c == nil and t.target_flag == false and t.other_entity == nil"));
    // The point is stored as bucket numbers, so it comes back only to within the tolerance.
    EXPECT_NEAR(number("t.point.x"), 2.5, 0.125);
    EXPECT_NEAR(number("t.point.y"), -3.0, 0.125);
    // Any true Lua value sets the flag, and an empty string selects the default name.
    run("t.value_c = 12.5; t.target_flag = 'yes'; t.name_a = 'Keeper'; t.name_b = ''");
    EXPECT_EQ(number("t.value_c"), 12.5);
    EXPECT_TRUE(truth("t.target_flag"));
    EXPECT_EQ(text("t.name_a"), "Keeper");
    EXPECT_EQ(text("t.name_b"), "");  // the default name
    run("t.other_entity = 128");
    EXPECT_TRUE(truth("t.other_entity == nil"));  // present, but no entity
    run("t.other_entity = 300");
    // The low byte of 300 is 44.
    EXPECT_EQ(number("t.other_entity"), 44);
    run("t.other_entity = -5");
    EXPECT_TRUE(truth("t.other_entity == nil"));
    // value_c reads as nil while absent, yet assigning nil is an error, so a script cannot clear
    // it this way.
    EXPECT_FALSE(run_error("t.value_c = nil").empty());
    EXPECT_FALSE(run_error("TargetOrder(1, nil, 2, 5, 100, {})").empty());  // point must be a vector
    EXPECT_EQ(number("t:references()"), 1);
    run("t = nil; collectgarbage(); collectgarbage()");
}

TEST(TargetOrder, VisitorRoundTripKeepsAllButTheWindow) {
    const float p[2] = {10.0f, -20.0f};
    auto* a = new TargetOrder(3, nullptr, kNoEntity, p, 50);
    order_add_ref(a);
    a->value_c_bucket = 17, a->value_c_present = 1;
    a->target_flag = 1;
    a->duration_bucket = 42;
    a->speed_class = 1;
    a->other_entity = 7, a->other_entity_present = 1;
    a->flag = 1;
    NameHandle* n = StringPool::instance().intern("Slip");
    a->set_name_a(n);
    a->set_name_c(n);
    // The order holds its own references by now, so the one from intern can go.
    name_release(n);
    // Non-zero window values in the source, so the zeros checked in b show they were not carried
    // over.
    a->end_time = 999, a->start_sample[0] = 4, a->end_velocity[1] = 2;
    TapeVisitor w;
    w.mode = 1;
    a->visit(&w);
    // Built with another actor, target and time, so that matching fields must have come from the
    // tape.
    auto* b = new TargetOrder(0, nullptr, 5, p, 0);
    order_add_ref(b);
    TapeVisitor r;
    r.tape = w.tape;
    b->visit(&r);
    // Reading must use up the whole tape; a leftover would mean that a field was written but not
    // read.
    EXPECT_EQ(r.next, w.tape.size());
    EXPECT_EQ(b->target_entity, kNoEntity);  // 128 survives
    EXPECT_EQ(b->point_buckets[0], a->point_buckets[0]);
    EXPECT_EQ(b->point_buckets[1], a->point_buckets[1]);
    EXPECT_EQ(b->value_c_bucket, 17u);
    EXPECT_EQ(b->value_c_present, 1);
    EXPECT_EQ(b->target_flag, 1);
    EXPECT_EQ(b->duration_bucket, 42u);
    EXPECT_EQ(b->speed_class, 1);
    EXPECT_EQ(b->other_entity, 7);
    EXPECT_EQ(b->flag, 1);
    EXPECT_STREQ(b->name_a->c_str(), "Slip");
    EXPECT_STREQ(b->name_c->c_str(), "Slip");
    EXPECT_EQ(b->end_time, 0);  // the window is not serialised
    EXPECT_EQ(b->start_sample[0], 0.0f);
    EXPECT_EQ(b->end_velocity[1], 0.0f);
    order_release(a);
    order_release(b);
}

TEST(TargetOrder, WindowSamplesTheTargetsPlan) {
    ComponentTable* plans = ComponentTable::create(8, sizeof(Component12528), 2);
    auto* plan = static_cast<Component12528*>(plans->insert(6));
    plan->init();
    // 7 units along +x from tick 1000 over 1000 ticks.
    straight_line::plan_move(plan, {0, 0}, {7, 0}, 1000, 1000);
    const float p[2] = {0, 0};
    auto* o = new TargetOrder(1, nullptr, 6, p, 0);
    order_add_ref(o);
    o->duration_bucket = 5;  // 0.5 s
    // Ticks are milliseconds here: 0.5 s from tick 1000 ends at 1500, halfway along the 7 units
    // (3.5), at 7 units per second.
    ASSERT_TRUE(o->resolve_window(plans, nullptr, 1000));
    EXPECT_EQ(o->end_time, 1500);
    EXPECT_NEAR(o->start_sample[0], 0.0f, 1e-3);
    EXPECT_NEAR(o->end_sample[0], 3.5f, 1e-3);
    EXPECT_NEAR(o->end_velocity[0], 7.0f, 1e-2);
    o->target_entity = 2;  // no plan element
    // A marker value, to show that a failed call leaves end_time untouched.
    o->end_time = -1;
    EXPECT_FALSE(o->resolve_window(plans, nullptr, 1000));
    EXPECT_EQ(o->end_time, -1);
    order_release(o);
    ComponentTable::destroy(plans);
}

}  // namespace
