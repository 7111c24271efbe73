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
        run("log = {}\n"
            "function record(tag) return function(...) local t = {tag} for i = 1, select('#', ...) do\n"
            "  local v = select(i, ...) t[#t + 1] = type(v) == 'userdata' and v.name or tostring(v) end\n"
            "  log[#log + 1] = table.concat(t, ' ') end end\n"
            "function install() ScriptHooks.set(record('h1'), record('h2'), record('created'), record('destroyed'),\n"
            "  record('released')) end");
    }
    void TearDown() override {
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
    // A set collected before its creation was delivered reports only its end.
    run("other = ScriptWatchSet('beta'); other = nil");
    collect();
    run("ScriptHooks.dispatch()");
    EXPECT_EQ(log(), "created alpha;destroyed alpha;destroyed beta");
    run("ScriptHooks.call_hook2(1, 'x')");
    EXPECT_EQ(log(), "created alpha;destroyed alpha;destroyed beta;h2 1 x");
}

TEST_F(ScriptHooksTest, HooksAreChecked) {
    const std::string e = run_error("ScriptHooks.set(print, print, 3, print, print)");
    EXPECT_NE(e.find("#3"), std::string::npos) << e;
    EXPECT_NE(e.find("function"), std::string::npos) << e;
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
        ScriptWatchEntry* e = entry;
        std::memcpy(s->entries.value_at(i), &e, sizeof e);
    }
    run("set:dispatch(function() count = count + 1 end)");
    EXPECT_EQ(number("count"), 0) << "an unchanged set reports nothing";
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
    delete extra;
    EXPECT_EQ(g_script_hooks.pending_count, ScriptHooks::kQueueCapacity);
    run("install(); ScriptHooks.dispatch()");
    EXPECT_EQ(g_script_hooks.pending_count, 0);
}

}  // namespace
