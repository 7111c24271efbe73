// The override block's and the step table's script classes.
#include <gtest/gtest.h>

#include "game/data/step_table.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_step_table_class;

namespace {

class OverrideBlockScript : public ScriptFixture {};

TEST_F(OverrideBlockScript, Members) {
    run("b = OverrideBlock()");
    EXPECT_EQ(number("b.param35"), 0.5);
    EXPECT_EQ(number("b.param00"), -666666.0);
    EXPECT_EQ(number("b.count1"), 2);
    EXPECT_EQ(number("b.count6"), 0);
    EXPECT_FALSE(truth("b.flag"));
    // The length includes the terminator, so a script can store 19 characters, as the cut text
    // below shows.
    EXPECT_EQ(number("OverrideBlock.TEXT_LENGTH"), 20);
    run("b.text = 'abcdefghijklmnopqrstuvwxy' b.param10 = 1.5 b.option2 = true b.count3 = 44");
    // A value out of range raises an error and is not stored: count3 still reads 44 afterwards.
    EXPECT_NE(run_error("b.count3 = 300").find("count3: integer from 0 to 255 expected, got 300"), std::string::npos);
    EXPECT_EQ(text("b.text"), "abcdefghijklmnopqrs");
    EXPECT_EQ(number("b.param10"), 1.5);
    EXPECT_TRUE(truth("b.option2"));
    EXPECT_EQ(number("b.count3"), 44);
    run("c = OverrideBlock() c:assign(b)");
    EXPECT_EQ(text("c.text"), "abcdefghijklmnopqrs");
    EXPECT_EQ(number("c.param10"), 1.5);
    EXPECT_TRUE(truth("ParamSlotId.param56 ~= nil"));
    // Called with a dot, so b is passed as the object itself and 3 is the argument of the wrong
    // type. The message has to name the class.
    EXPECT_NE(run_error("OverrideBlock.assign(b, 3)").find("OverrideBlock"), std::string::npos);
}

// A step table pushed into the script as the global `steps`.
class StepTableScript : public ScriptFixture {
protected:
    StepTable table;
    // Builds the table from keys in the given order and names the entries step0, step1 and so on,
    // so a looked-up name shows which entry was chosen. Each interned name is released again in
    // TearDown.
    void make(std::initializer_list<int16_t> keys) {
        table.steps.init();
        int i = 0;
        for (int16_t k : keys) {
            StepEntry e{};
            e.key = k;
            e.name = StringPool::instance().intern(("step" + std::to_string(i++)).c_str());
            ASSERT_TRUE(table.steps.push(e));
        }
        // push leaves the table's script object on the Lua stack, and lua_setglobal takes it off
        // again.
        g_step_table_class.descriptor.push(L, &g_step_table_class.descriptor, &table);
        lua_setglobal(L, "steps");
    }
    // The order matters: the script drops its object and collects it while the table still exists,
    // the names are released while the entries can still be reached, and the base class comes last
    // because run needs the script state.
    void TearDown() override {
        run("steps = nil");
        collect();
        for (int32_t i = 0; i < table.count(); ++i) name_release(table.step(i).name);
        table.steps.release();
        ScriptFixture::TearDown();
    }
};

TEST_F(StepTableScript, Lookup) {
    make({-100, 0, 10, 20, 100});
    // In these rows the outermost entries are not returned: -100 already gives step1, and 32767,
    // far above the last key, gives step3. 50 lies between the keys 20 and 100 and gives step3 as
    // well.
    const struct {
        int value;
        const char* name;
        int index;
    } cases[] = {{5, "step1", 0}, {10, "step2", 1}, {-5, "step1", 0}, {50, "step3", 2}, {-100, "step1", 0},
                 {0, "step1", 0}, {19, "step2", 1}, {20, "step3", 2}, {32767, "step3", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(text("steps:lookup(" + std::to_string(c.value) + ")"), c.name) << c.value;
        EXPECT_EQ(number("steps:index_for(" + std::to_string(c.value) + ")"), c.index) << c.value;
    }
    EXPECT_EQ(number("steps.first_key"), -100);
    EXPECT_EQ(number("steps.last_key"), 100);
}

TEST_F(StepTableScript, LowerBoundAndSixteenBits) {
    make({0, 5, 10, 100});
    EXPECT_EQ(text("steps:lookup(3)"), "step0");
    // index_for is one less than the number of the step that lookup returns, so step0 gives -1 and
    // step1 gives 0.
    EXPECT_EQ(number("steps:index_for(3)"), -1);
    EXPECT_EQ(text("steps:lookup(-3)"), "step1");
    EXPECT_EQ(number("steps:index_for(-3)"), 0);
    // 70000 is cut to 4464: beyond the last inner key.
    EXPECT_EQ(text("steps:lookup(70000)"), "step2");
    // 65536 + 3 is 3.
    EXPECT_EQ(text("steps:lookup(65539)"), "step0");
}

TEST_F(StepTableScript, TooFewSteps) {
    make({7});
    EXPECT_TRUE(truth("steps:lookup(1) == nil"));
    // The same -1 is also the answer for step0 in a longer table, so only the nil from lookup
    // shows that there are too few steps.
    EXPECT_EQ(number("steps:index_for(1)"), -1);
    EXPECT_EQ(number("steps.first_key"), 7);
}

}  // namespace
