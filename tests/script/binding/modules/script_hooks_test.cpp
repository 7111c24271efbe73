/*
 * Checks that the life of script watch sets reaches Lua hook functions through a queue. Creating
 * or collecting a ScriptWatchSet queues an event, and ScriptHooks.dispatch later delivers it to
 * the functions given to ScriptHooks.set. The tests record hook calls in a Lua log and compare its
 * text after garbage collections and dispatches, since their order decides what is reported. They
 * share the global g_script_hooks, which the fixture resets before and after each of its tests. A
 * last test covers the name map behind g_hook_name_map.
 */
#include "script/binding/modules/script_hooks.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "script/binding/fatal_error.h"
#include "tests/support/script_fixture.h"

namespace {

class ScriptHooksTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_script_hooks.forget();
        // record makes a hook that logs its tag and arguments as one entry, writing a userdata as
        // its name. install is just defined here, so a test can begin with no hooks set.
        run("log = {}\n"
            "function record(tag) return function(...) local t = {tag} for i = 1, select('#', ...) do\n"
            "  local v = select(i, ...) t[#t + 1] = type(v) == 'userdata' and v.name or tostring(v) end\n"
            "  log[#log + 1] = table.concat(t, ' ') end end\n"
            "function install() ScriptHooks.set(record('h1'), record('h2'), record('created'), record('destroyed'),\n"
            "  record('released')) end");
    }
    void TearDown() override {
        // Sets still held by these globals are collected before forget runs, so that their end
        // queues nothing into the shared hooks after the reset.
        run("set = nil; other = nil");
        collect();
        g_script_hooks.forget();
        g_fatal_error_hook = nullptr;
        ScriptFixture::TearDown();
    }
    std::string log() { return text("table.concat(log, ';')"); }
};

TEST_F(ScriptHooksTest, WatchSetLifeReachesTheHooks) {
    run("install()");
    run("set = ScriptWatchSet('alpha')");
    EXPECT_EQ(text("set.name"), "alpha");
    EXPECT_EQ(log(), "") << "events wait for the dispatch";
    run("ScriptHooks.dispatch()");
    EXPECT_EQ(log(), "created alpha");
    run("ScriptHooks.dispatch()");
    EXPECT_EQ(log(), "created alpha") << "each event is delivered once";
    run("set = nil");
    collect();
    run("ScriptHooks.dispatch()");
    EXPECT_EQ(log(), "created alpha;destroyed alpha") << "the destruction event carries the name";
    // A set dropped before its creation was delivered lives until the dispatch hands it to the
    // hook; its end is reported by the dispatch after its collection.
    run("other = ScriptWatchSet('beta'); other = nil");
    collect();
    // The one live event is beta's queued creation, which keeps the set from being collected until
    // it is delivered.
    EXPECT_EQ(g_script_hooks.live_events, 1);
    run("ScriptHooks.dispatch()");
    EXPECT_EQ(log(), "created alpha;destroyed alpha;created beta");
    collect();
    run("ScriptHooks.dispatch()");
    EXPECT_EQ(log(), "created alpha;destroyed alpha;created beta;destroyed beta");
    EXPECT_EQ(g_script_hooks.live_events, 0);
    run("ScriptHooks.call_hook2(1, 'x')");
    EXPECT_EQ(log(), "created alpha;destroyed alpha;created beta;destroyed beta;h2 1 x");
}

// The value a creation hook is handed is the set's own: kept by the hook, it keeps the set (its
// name still reads after the script's own value is dropped and collected), and the set's end is
// reported once the hook lets go.
TEST_F(ScriptHooksTest, TheHookIsHandedTheSetsOwnValue) {
    run("install(); ScriptHooks.set(record('h1'), record('h2'), function(s) kept = s end, record('destroyed'),\n"
        "  record('released'))");
    // The creation hook here stores the value without logging it, so the log stays empty until the
    // set's destruction.
    run("set = ScriptWatchSet('gamma'); ScriptHooks.dispatch(); same = rawequal(kept, set); set = nil");
    collect();
    run("ScriptHooks.dispatch()");
    EXPECT_TRUE(truth("same"));
    EXPECT_EQ(text("kept.name"), "gamma");
    EXPECT_EQ(log(), "");
    run("kept = nil");
    collect();
    run("ScriptHooks.dispatch()");
    EXPECT_EQ(log(), "destroyed gamma");
}

TEST_F(ScriptHooksTest, HooksAreChecked) {
    const std::string e = run_error("ScriptHooks.set(print, print, 3, print, print)");
    EXPECT_NE(e.find("#3"), std::string::npos) << e;
    EXPECT_NE(e.find("function"), std::string::npos) << e;
    // The refused set call above leaves the hooks unset, and dispatch fails even with nothing
    // queued.
    EXPECT_NE(run_error("ScriptHooks.dispatch()").find("function"), std::string::npos) << "unset hooks fail the dispatch";
    run("install()");
    const int top = lua_gettop(L);
    run("ScriptHooks.dispatch()");
    EXPECT_EQ(lua_gettop(L), top) << "the fetched hooks leave the stack";
    EXPECT_EQ(log(), "");
    run("ScriptHooks.release()");
    EXPECT_EQ(log(), "released");
    EXPECT_NE(run_error("ScriptHooks.dispatch()").find("function"), std::string::npos) << "release unsets them";
    run("ScriptHooks.release()");
    EXPECT_EQ(log(), "released") << "without a release hook nothing is called";
}

struct Reporter : ScriptWatchEntry {
    int reports = 0;
    void report(lua_State* L, const LuaStackRef& function, ScriptWatchEntry*) override {
        ++reports;
        lua_pushvalue(L, function.index);
        lua_pushinteger(L, reports);
        lua_call(L, 1, 0);
    }
};

TEST_F(ScriptHooksTest, FlushReportsOnlyChangedSets) {
    run("install(); set = ScriptWatchSet('gamma'); count = 0");
    lua_getglobal(L, "set");
    auto* s = static_cast<ScriptWatchSet*>(LuaBinding::to_native(L, &g_script_watch_set_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    Reporter a, b;
    for (auto [key, entry] : {std::pair{"a", &a}, std::pair{"b", &b}}) {
        bool found = false;
        const int32_t i = s->entries.find_or_insert(NameArg(key), &found);
        ASSERT_GE(i, 0);
        s->entries.key_at(i) = StringPool::instance().intern(key, 1);
        // The map stores ScriptWatchEntry pointers as raw bytes, so the Reporter pointer is
        // converted to its base type before the copy.
        ScriptWatchEntry* e = entry;
        std::memcpy(s->entries.value_at(i), &e, sizeof e);
    }
    run("set:dispatch(function() count = count + 1 end)");
    EXPECT_EQ(number("count"), 0) << "an unchanged set reports nothing";
    // Entries put straight into the map leave changed at 0, so it is raised by hand; one dispatch
    // then calls the function once for each of the two reporters and clears it.
    s->changed = 1;
    run("set:dispatch(function() count = count + 1 end)");
    EXPECT_EQ(number("count"), 2);
    EXPECT_EQ(s->changed, 0);
    const std::string e = run_error("set:dispatch(5)");
    EXPECT_NE(e.find("function expected"), std::string::npos) << e;
}

TEST_F(ScriptHooksTest, AFullQueueIsFatal) {
    struct Nothing : ScriptHookEvent {
        void dispatch(lua_State*, const LuaStackRef&, const LuaStackRef&, const LuaStackRef&, const LuaStackRef&) override {}
    };
    for (int32_t i = 0; i < ScriptHooks::kQueueCapacity; ++i) g_script_hooks.push_pending(new Nothing);
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); };
    Nothing* extra = new Nothing;
    EXPECT_THROW(g_script_hooks.push_pending(extra), std::runtime_error);
    // The refused push did not take the event, so the test still owns it; the ones accepted belong
    // to the queue.
    delete extra;
    EXPECT_EQ(g_script_hooks.pending_count, ScriptHooks::kQueueCapacity);
    run("install(); ScriptHooks.dispatch()");
    EXPECT_EQ(g_script_hooks.pending_count, 0);
}

}  // namespace

namespace {

// The hook name map is made when first reached, with every slot free and room for 65,536 names;
// a name stored in it is found again by the same handle.
TEST(HookNameMap, FirstUseBuildsTheFullEmptyMap) {
    HookNameMap& map = g_hook_name_map.get();
    EXPECT_EQ(&map, &g_hook_name_map.get());
    EXPECT_EQ(map.capacity, 87381);
    // A full map holds 65,536 names in 87,381 slots, about three quarters, so 21,845 slots stay
    // free.
    EXPECT_EQ(map.limit, 65536);
    EXPECT_EQ(map.entry_size, 16);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.empty_key, StringPool::instance().empty());
    int32_t free_slots = 0;
    for (int32_t i = 0; i < map.capacity; ++i) free_slots += map.is_free(i) ? 1 : 0;
    EXPECT_EQ(free_slots, 87381);

    NameHandle* name = StringPool::instance().intern("hook name", 9);
    bool found = true;
    // find_or_insert just picks the slot; the caller must store the key before find can return it.
    // found starts true to show that the call writes it.
    const int32_t slot = g_hook_name_map->find_or_insert(name, &found);
    ASSERT_GE(slot, 0);
    EXPECT_FALSE(found);
    map.store_key(slot, name);
    EXPECT_EQ(map.find(name), slot);
    EXPECT_EQ(map.count, 1);
    // The map is global, so it is emptied again; a repeated run in the same process would
    // otherwise fail the count check above.
    map.clear();
    EXPECT_EQ(map.find(name), -1);
    name_release(name);
}

}  // namespace
