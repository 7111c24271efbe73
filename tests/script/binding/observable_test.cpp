// Observable values as scripts and engine code use them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/binding/heap.h"
#include "script/binding/observable.h"
#include "tests/support/script_fixture.h"

namespace {

class Observables : public ScriptFixture {
protected:
    // The native record behind the script global `name`.
    ObservableValue* native(const char* name, LuaBoundClass& bound) {
        // The pointer is good for as long as the script keeps the observable alive; popping the
        // stack does not end that while the global remains.
        lua_getglobal(L, name);
        auto* o = static_cast<ObservableValue*>(LuaBinding::test_native(L, &bound.descriptor, -1));
        lua_pop(L, 1);
        return o;
    }
};

// An engine listener that records how many script listener calls had happened when it ran.
struct EngineProbe {
    lua_State* L;
    std::vector<double> script_calls_seen;
};
// Reads the script's own counter at the moment it runs. A 0 seen during the first change proves
// that no script listener had run by then.
void engine_probe(void* user_data, ObservableValue*) {
    auto* probe = static_cast<EngineProbe*>(user_data);
    lua_getglobal(probe->L, "calls");
    probe->script_calls_seen.push_back(lua_tonumber(probe->L, -1));
    lua_pop(probe->L, 1);
}

}  // namespace

TEST_F(Observables, ChangeRunsEngineThenScriptListenersOnce) {
    run("calls = 0; seen = nil; o = ObservableInt(4); o:add_listener(function(v) calls = calls + 1; seen = v end)");
    ObservableValue* o = native("o", g_observable_int_class);
    ASSERT_NE(o, nullptr);
    // The observable is given the probe's address and uses it at each change, so the probe must
    // outlive the last assignment in this test.
    EngineProbe probe{L, {}};
    ASSERT_TRUE(o->add_engine_listener({engine_probe, &probe}));

    // Setting the value it already has is no change: neither kind of listener runs and no mark
    // stays behind.
    run("o:set(4)");
    EXPECT_EQ(number("calls"), 0);
    EXPECT_TRUE(probe.script_calls_seen.empty());
    EXPECT_EQ(o->changed, 0);

    run("o:set(9)");
    EXPECT_EQ(number("calls"), 1);
    EXPECT_EQ(number("seen"), 9);
    ASSERT_EQ(probe.script_calls_seen.size(), 1u);
    EXPECT_EQ(probe.script_calls_seen[0], 0);  // the engine listener ran first
    EXPECT_EQ(o->changed, 0);
    EXPECT_EQ(number("o.value"), 9);
    EXPECT_EQ(number("o:get()"), 9);

    // Engine-side assignment notifies the same way.
    o->set_int(10);
    EXPECT_EQ(number("calls"), 2);
    EXPECT_EQ(probe.script_calls_seen.size(), 2u);
}

// The first value is stored without leaving the change mark set, so a new observable looks settled
// to whoever checks it next.
TEST_F(Observables, CreateAndConstructionDoNotLeaveAChange) {
    run("a = ObservableInt.create(5); b = ObservableBool(true); c = ObservableName.create('cover')");
    EXPECT_EQ(native("a", g_observable_int_class)->changed, 0);
    EXPECT_EQ(native("b", g_observable_bool_class)->changed, 0);
    EXPECT_EQ(number("a:get()"), 5);
    EXPECT_TRUE(truth("b:get() == true"));
    EXPECT_EQ(text("c.value"), "cover");
    EXPECT_EQ(text("ObservableName.create(''):get()"), "");
}

TEST_F(Observables, NumbersCompareAsFloats) {
    run("calls = 0; n = ObservableNumber(0.1); n:add_listener(function() calls = calls + 1 end)");
    // The value is stored as a float, so 0.1 reads back as the nearest float widened to double,
    // not as the script's 0.1.
    EXPECT_EQ(number("n:get()"), static_cast<double>(0.1f));
    EXPECT_EQ(number("n:get()"), 0.100000001490116119384765625);
    struct Case {
        const char* assignment;
        // This is a running total over the cases, not the calls made by one assignment, so their
        // order matters.
        double calls_after;
    } cases[] = {
        {"n:set(0.10000000000000001)", 0},  // narrows to the stored float
        {"n:set(0/0)", 0},                  // NaN is never a change
        {"n:set(0)", 1},
        {"n:set(-0.0)", 1},                 // -0 equals +0
        {"n:set(1e300)", 2},                // narrows to infinity
        {"n:set(1/0)", 2},
    };
    for (const Case& c : cases) {
        run(c.assignment);
        EXPECT_EQ(number("calls"), c.calls_after) << c.assignment;
    }
    // A stored NaN is stuck under set: comparing it with 3 does not count as a change either, so
    // the value stays NaN.
    run("m = ObservableNumber(0/0); m:set(3)");
    EXPECT_TRUE(std::isnan(number("m:get()")));
}

TEST_F(Observables, IntegersKeepTheLow32Bits) {
    run("i = ObservableInt(0)");
    struct Case {
        const char* value;
        double read;
    } cases[] = {{"4294967301", 5}, {"4294967295", -1}, {"-2", -2}, {"2147483648", -2147483648.0}};
    for (const Case& c : cases) {
        run(std::string("i:set(") + c.value + ")");
        EXPECT_EQ(number("i:get()"), c.read) << c.value;
    }
    EXPECT_NE(run_error("i:set('x')").find("number expected"), std::string::npos);
    // A method taken from one observable class must refuse an object of another, so a number
    // cannot be handled as an integer.
    EXPECT_NE(run_error("ObservableInt.set(ObservableNumber(1), 2)").find("ObservableInt expected"), std::string::npos);
    // A failed construction leaves no listener storage behind (the first round warms up the
    // script machine's own allocations).
    int64_t blocks = 0;
    for (int round = 0; round < 3; ++round) {
        EXPECT_NE(run_error("ObservableInt('x')").find("number expected"), std::string::npos);
        EXPECT_NE(run_error("ObservableName(nil)").find("string expected"), std::string::npos);
        collect();
        // The baseline is taken after the second round, and the third must then end with the same
        // number of blocks.
        if (round == 1) blocks = engine_heap().live_blocks();
    }
    EXPECT_EQ(engine_heap().live_blocks(), blocks);
}

TEST_F(Observables, NamesCompareByIdentityAndBooleansByTruth) {
    run("calls = 0; s = ObservableName('slip'); s:add_listener(function() calls = calls + 1 end)");
    // The text is joined at run time, yet equal texts lead to the same name, so comparing identity
    // finds no change.
    run("s:set('sl' .. 'ip')");
    EXPECT_EQ(number("calls"), 0);
    run("s:set('gully')");
    EXPECT_EQ(number("calls"), 1);
    EXPECT_EQ(text("s:get()"), "gully");
    run("b = ObservableBool(false); b:add_listener(function() calls = calls + 1 end); b:set(nil); b:set(0)");
    EXPECT_EQ(number("calls"), 2);  // nil is false (no change); 0 is true
}

TEST_F(Observables, EditMarksAndNotifyClears) {
    run("calls = 0; o = ObservableInt(3); o:add_listener(function() calls = calls + 1 end)");
    ObservableValue* o = native("o", g_observable_int_class);
    // edit returns the value and sets the mark but calls nobody; listeners wait for notify, which
    // here runs them even though the value is still 3.
    EXPECT_EQ(number("o:edit()"), 3);
    EXPECT_EQ(o->changed, 1);
    EXPECT_EQ(number("calls"), 0);
    run("o:notify()");
    EXPECT_EQ(number("calls"), 1);
    EXPECT_EQ(o->changed, 0);
    // Without listeners, notify must still clear the mark.
    run("p = ObservableInt(1); p:edit(); p:notify()");
    EXPECT_EQ(native("p", g_observable_int_class)->changed, 0);
}

TEST_F(Observables, ListenerIdsAndRemoval) {
    run("a = ObservableInt(0); b = ObservableBool(false); log = ''");
    run("ia = a:add_listener(function() log = log .. 'a' end); ib = b:add_listener(function() end)");
    // Ids come from one counter shared by observables of different types, so consecutive
    // registrations differ by 1.
    EXPECT_EQ(number("ib - ia"), 1);
    // An id that was never given out is ignored, and the existing listener still runs.
    run("a:remove_listener(ib + 100); a:set(1)");
    EXPECT_EQ(text("log"), "a");
    run("a:remove_listener(ia); a:set(2)");
    EXPECT_EQ(text("log"), "a");
    EXPECT_EQ(native("a", g_observable_int_class)->script_listeners.count, 0);
}

TEST_F(Observables, ListenersEditedDuringANotification) {
    // The first listener removes the second and adds a third: the second is not called, the third
    // waits for the next notification, and the listener after the removed one still runs.
    run(R"(
        log = ''
        o = ObservableInt(0)
        o:add_listener(function()
            log = log .. '1'
            if second then o:remove_listener(second); second = nil
                o:add_listener(function() log = log .. '3' end) end
        end)
        second = o:add_listener(function() log = log .. '2' end)
        o:add_listener(function() log = log .. '4' end)
        o:set(1)
    )");
    EXPECT_EQ(text("log"), "14");
    // The second listener is already gone and its variable is nil, so the first changes nothing
    // this time. The late addition runs after the others, in order of registration.
    run("log = ''; o:set(2)");
    EXPECT_EQ(text("log"), "143");
}

TEST_F(Observables, FailingListenerStopsTheWalkAndKeepsTheChange) {
    run("log = ''; o = ObservableInt(0); o:add_listener(function() log = log .. 'a' end)");
    // A value that is not a function is accepted when added and fails only when its turn comes, so
    // the listener after it is never reached.
    run("o:add_listener(42); o:add_listener(function() log = log .. 'c' end)");
    std::string e = run_error("o:set(1)");
    EXPECT_NE(e.find("function expected"), std::string::npos) << e;
    EXPECT_EQ(text("log"), "a");
    // The mark stays set because the walk did not finish, so the value still counts as changed.
    EXPECT_EQ(native("o", g_observable_int_class)->changed, 1);
    e = run_error("o:add_listener(function() error('boom') end); log = ''; o:set(2)");
    // The walk stops at the 42 again, before it reaches the listener that raises its own error.
    EXPECT_EQ(text("log"), "a");
}

TEST_F(Observables, CollectingAReferenceObservableReleasesEveryReference) {
    run(R"(
        weak = setmetatable({}, {__mode = 'v'})
        local value, listener = {}, function() end
        weak.value, weak.listener = value, listener
        r = ObservableRef(value)
        r:add_listener(listener)
    )");
    // The weak table does not keep its values alive and the locals ended with the chunk, so the
    // observable is what holds them now.
    EXPECT_TRUE(truth("r:get() == weak.value"));
    run("r = nil");
    // The first collection can finalize the observable and drop its references; the second can
    // then free what they held.
    collect();
    collect();
    EXPECT_TRUE(truth("weak.value == nil and weak.listener == nil"));
    // Reference observables offer neither set nor create to scripts; the value comes from the
    // constructor, which also takes nil.
    EXPECT_TRUE(truth("ObservableRef.set == nil and ObservableRef.create == nil"));
    run("n = ObservableRef(nil)");
    EXPECT_TRUE(truth("n:get() == nil"));
}
