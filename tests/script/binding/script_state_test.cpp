// The script machine as the engine builds it: interpreter only, no FFI, 64-bit object layout.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "tests/support/script_fixture.h"

namespace {

class ScriptMachine : public ScriptFixture {
protected:
    // The highest heap count, in kilobytes, while a script makes short-lived tables from a
    // collected start.
    double heap_peak_while_allocating() {
        run(R"(
            collectgarbage()
            local peak = 0
            for i = 1, 300000 do
                local t = {i}
                if i % 32 == 0 then peak = math.max(peak, collectgarbage('count')) end
            end
            heap_peak = peak
        )");
        return number("heap_peak");
    }
};

TEST_F(ScriptMachine, LiteralsOfTheForeignFunctionInterfaceAreMalformedNumbers) {
    for (const char* code : {"return 1LL", "return 0x1ULL", "return 1i", "return 12ull + 1"}) {
        std::string error = run_error(code);
        EXPECT_NE(error.find("malformed number"), std::string::npos) << code << ": " << error;
    }
    // Neither the literal nor anything else brings the FFI library in.
    EXPECT_TRUE(truth("package.loaded.ffi == nil"));
    EXPECT_TRUE(truth("not pcall(require, 'ffi')"));
    EXPECT_TRUE(truth("package.loaded.ffi == nil"));
}

TEST_F(ScriptMachine, TheTraceCompilerCannotBeSwitchedOn) {
    EXPECT_NE(run_error("jit.on()").find("disabled"), std::string::npos);
    EXPECT_TRUE(truth("not jit.status()"));
}

TEST_F(ScriptMachine, StringBuffersHaveNoForeignReferences) {
    EXPECT_TRUE(truth("require('string.buffer').new():put('ab'):tostring() == 'ab'"));
    EXPECT_TRUE(truth("require('string.buffer').new().ref == nil"));
}

TEST_F(ScriptMachine, DumpedBytecodeCarriesTheTwoSlotFrameFlag) {
    // Header: ESC 'L' 'J', version 2, then the flags; 0x08 marks the 64-bit object layout and
    // 0x04 would mark FFI constants.
    run("return string.dump(function(x) return x + 1 end)", 1);
    size_t size = 0;
    const char* dump = lua_tolstring(L, -1, &size);
    ASSERT_GE(size, 5u);
    EXPECT_EQ(std::string(dump, 4), std::string("\x1bLJ\x02", 4));
    EXPECT_EQ(static_cast<unsigned char>(dump[4]) & 0x08, 0x08);
    EXPECT_EQ(static_cast<unsigned char>(dump[4]) & 0x04, 0);
    lua_pop(L, 1);
    // The dump is made, but no loader of the state takes it back.
    EXPECT_TRUE(truth("select(2, load(string.dump(function(x) return x * 3 end))) == "
                      "'cannot load a binary chunk: scripts load text only'"));
}

TEST_F(ScriptMachine, PairsAndIpairsGivePlainTablesTheLibrarysOwnResults) {
    // next itself comes back, so loops over plain tables keep the interpreter's own iteration.
    EXPECT_TRUE(truth("select(1, pairs({})) == next and select('#', pairs({})) == 3 and select(3, pairs({})) == nil"));
    EXPECT_TRUE(truth("select(3, ipairs({})) == 0 and select(1, ipairs({})) == select(1, ipairs({1}))"));
    run("t = setmetatable({5, 6, k = 7}, {})  s = 0  for _, v in pairs(t) do s = s + v end  for _, v in ipairs(t) do s = s + v end");
    EXPECT_EQ(number("s"), 29);
    for (const char* code : {"pairs(nil)", "ipairs(5)", "pairs(setmetatable({}, {__metatable = false}), 1) pairs('text')",
                             "for _ in ipairs(newproxy(true)) do end"}) {
        std::string error = run_error(code);
        EXPECT_NE(error.find("table expected"), std::string::npos) << code << ": " << error;
    }
}

TEST_F(ScriptMachine, PairsAndIpairsHonourMetamethodsOfScriptTables) {
    run(R"(
        local function three(t) return function(_, i) if i < 3 then return i + 1, i * 10 end end, t, 0 end
        walked = setmetatable({}, {__pairs = three, __ipairs = three})
        hidden = setmetatable({}, {__pairs = three, __metatable = 'locked'})
        other = setmetatable({}, {__pairs = function(t) return next, {a = 1}, nil end})
        function total(iterate, t) local s = 0 for k, v in iterate(t) do s = s + k + v end return s end
    )");
    EXPECT_EQ(number("total(pairs, walked)"), 36);
    EXPECT_EQ(number("total(ipairs, walked)"), 36);
    EXPECT_EQ(number("total(pairs, hidden)"), 36);  // a protected metatable still counts
    EXPECT_EQ(text("(next(select(2, pairs(other))))"), "a");
}

TEST_F(ScriptMachine, ArgumentsFollowTheStandaloneInterpretersConvention) {
    const char* argv[] = {"engine", "--frames", "2", "match.lua", "first", "", "-x"};
    lua_settop(L, 0);
    ASSERT_EQ(script_set_arguments(L, argv, 7, 3), 3);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_STREQ(lua_tostring(L, 1), "first");
    EXPECT_STREQ(lua_tostring(L, 3), "-x");
    lua_settop(L, 0);
    EXPECT_TRUE(truth("arg[0] == 'match.lua' and arg[-1] == '2' and arg[-2] == '--frames' and arg[-3] == 'engine'"));
    EXPECT_TRUE(truth("arg[1] == 'first' and arg[2] == '' and arg[3] == '-x' and #arg == 3 and arg[-4] == nil"));
    // No words after the script: an empty list, and nothing for the chunk.
    const char* only[] = {"engine", "main.lua"};
    EXPECT_EQ(script_set_arguments(L, only, 2, 1), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(truth("#arg == 0 and arg[0] == 'main.lua' and arg[-1] == 'engine'"));
}

TEST_F(ScriptMachine, TheRegisteredStateCollectsAtAPaceThatKeepsItsHeapLower) {
    const double registered = heap_peak_while_allocating();
    lua_gc(L, LUA_GCSETSTEPMUL, 200);  // the library's default pace
    const double library_pace = heap_peak_while_allocating();
    EXPECT_LT(registered, library_pace);
    // A state without the classes keeps the library's pace.
    lua_State* bare = ScriptState::create();
    EXPECT_EQ(lua_gc(bare, LUA_GCSETSTEPMUL, 200), 200);
    close_bare_state(bare);
}

// The state's budget counts exactly the bytes the collector counts, through small and large
// blocks, blocks that grow and shrink, and frees; a block past the limit is refused and the count
// stays exact.
TEST_F(ScriptMachine, TheMemoryBudgetCountsWhatTheCollectorCounts) {
    const auto collector_bytes = [&] {
        return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
    };
    EXPECT_EQ(ScriptState::memory_in_use(L), collector_bytes());
    run(R"(
        local kept = {}
        for i = 1, 20000 do
            local t = {i, tostring(i)}
            if i % 7 == 0 then kept[#kept + 1] = t end
        end
        local grown = {}
        for i = 1, 50000 do grown[i] = i end
        big = string.rep("z", 100000)
        grown = nil
        kept = nil
        collectgarbage()
    )");
    EXPECT_EQ(ScriptState::memory_in_use(L), collector_bytes());
    ScriptState::set_memory_limit(L, ScriptState::memory_in_use(L) + 64 * 1024);
    EXPECT_NE(run_error("local t = {} for i = 1, 1e6 do t[i] = {} end").find("not enough memory"), std::string::npos);
    EXPECT_EQ(ScriptState::memory_in_use(L), collector_bytes());
    ScriptState::set_memory_limit(L, SIZE_MAX);
    collect();
    EXPECT_EQ(ScriptState::memory_in_use(L), collector_bytes());
}

// The allocation function's edge calls, counted and uncounted: freeing no block (as the script
// machine does for an empty vector) takes no block and gives null; a block of 0 bytes is a free.
TEST_F(ScriptMachine, TheAllocationFunctionTakesNoBlockForAFreeOfNothing) {
    ScriptMemoryBudget budget;
    for (ScriptMemoryBudget* context : {&budget, static_cast<ScriptMemoryBudget*>(nullptr)}) {
        const int64_t live = engine_heap().live_blocks();
        EXPECT_EQ(script_heap_alloc(context, nullptr, 0, 0), nullptr);
        EXPECT_EQ(script_heap_alloc(context, nullptr, 24, 0), nullptr);
        EXPECT_EQ(engine_heap().live_blocks(), live);
        void* block = script_heap_alloc(context, nullptr, 0, 40);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(engine_heap().live_blocks(), live + 1);
        EXPECT_EQ(script_heap_alloc(context, block, 40, 0), nullptr);
        EXPECT_EQ(engine_heap().live_blocks(), live);
    }
    EXPECT_EQ(budget.used, 0u);
}

// Native functions that throw, as a bound call does when its `new` or container fails.
int throw_bad_alloc(lua_State*) { throw std::bad_alloc(); }
int throw_invalid_argument(lua_State*) { throw std::invalid_argument("the count is not a count"); }
int raise_script_error(lua_State* L) { return luaL_error(L, "a plain script error"); }
int call_back(lua_State* L) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 0);
    return 0;
}

// A C++ exception out of a native function is a script error the script can catch and read: a
// block that cannot be had is "not enough memory" naming the call, another std::exception its
// message and the call; the machine's own errors pass through the wrapper unchanged, also from a
// native function called back from a script a native function called; and a finaliser's
// bad_alloc is a script error where the collection ran. The state goes on working after each.
TEST_F(ScriptMachine, CppExceptionsOutOfNativeFunctionsAreScriptErrorsNamingTheCall) {
    const struct {
        const char* name;
        lua_CFunction f;
    } functions[] = {{"grow", throw_bad_alloc}, {"refuse", throw_invalid_argument},
                     {"raise", raise_script_error}, {"call_back", call_back}};
    for (const auto& f : functions) {
        lua_pushcfunction(L, f.f);
        lua_setglobal(L, f.name);
    }
    const struct {
        const char* code;
        const char* error;
    } rows[] = {
        {"return select(2, pcall(grow))", "not enough memory in a native function"},
        {"local ok, e = pcall(function() grow() end) return e", "test:1: not enough memory in 'grow'"},
        {"local t = {make = grow} local ok, e = pcall(function() t.make() end) return e",
         "test:1: not enough memory in 'make'"},
        {"local ok, e = pcall(function() refuse() end) return e", "test:1: the count is not a count (in 'refuse')"},
        {"local ok, e = pcall(function() raise() end) return e", "test:1: a plain script error"},
        {"local ok, e = pcall(call_back, function() grow() end) return e", "test:1: not enough memory in 'grow'"},
        {"local ok, e = pcall(call_back, function() raise() end) return e", "test:1: a plain script error"},
        {"local p = newproxy(true) getmetatable(p).__gc = grow p = nil\n"
         "return select(2, pcall(collectgarbage))",
         "not enough memory in a native function"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        run(row.code, 1);
        EXPECT_EQ(std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)"), row.error);
        lua_pop(L, 1);
        EXPECT_EQ(number("1 + 1"), 2);
    }
    // Unprotected, the error ends the chunk as its script error.
    EXPECT_NE(run_error("grow()").find("test:1: not enough memory in 'grow'"), std::string::npos);
}

// Native text that a finaliser overwrites (as freeing the object that holds it would): each push
// of it from C runs its collector step after the characters are copied, so the string holds the
// text as it was when pushed, while the step still runs the pending finaliser.
char g_native_text[32] = "the native text";
bool g_pushing = false;
bool g_clobbered_while_pushing = false;
int clobber_native_text(lua_State*) {
    std::memset(g_native_text, 'X', sizeof g_native_text - 1);
    g_clobbered_while_pushing = g_pushing;
    return 0;
}
int push_native_lstring(lua_State* L) {
    g_pushing = true;
    lua_pushlstring(L, g_native_text, std::strlen(g_native_text));
    g_pushing = false;
    return 1;
}
int push_native_string(lua_State* L) {
    g_pushing = true;
    lua_pushstring(L, g_native_text);
    g_pushing = false;
    return 1;
}
int push_native_fstring(lua_State* L) {
    g_pushing = true;
    lua_pushfstring(L, "<%s>", g_native_text);
    g_pushing = false;
    return 1;
}
// luaL_error's push, through a list of arguments.
void push_formatted(lua_State* L, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    lua_pushvfstring(L, format, arguments);
    va_end(arguments);
}
int push_native_vfstring(lua_State* L) {
    g_pushing = true;
    push_formatted(L, "[%s]", g_native_text);
    g_pushing = false;
    return 1;
}

TEST_F(ScriptMachine, AStringPushedFromNativeTextIsCopiedBeforeTheCollectorStepsFinalisersRun) {
    const struct {
        const char* name;
        lua_CFunction f;
        const char* expected;
    } rows[] = {{"push_lstring", push_native_lstring, "the native text"},
                {"push_string", push_native_string, "the native text"},
                {"push_fstring", push_native_fstring, "<the native text>"},
                {"push_vfstring", push_native_vfstring, "[the native text]"}};
    lua_pushcfunction(L, clobber_native_text);
    lua_setglobal(L, "clobber");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::strcpy(g_native_text, "the native text");
        g_clobbered_while_pushing = false;
        lua_pushcfunction(L, row.f);
        lua_setglobal(L, "push_text");
        // Single collector steps (one finaliser a step) until the first of several pending
        // finalisers has run; then the threshold is put at the heap's size, so that the next
        // collector check, the one inside the push, runs a step and the next finaliser.
        run(R"(
            collectgarbage('setstepmul', 1)
            local armed, ran = false, 0
            for _ = 1, 8 do
              local p = newproxy(true)
              getmetatable(p).__gc = function() ran = ran + 1 if armed then clobber() end end
            end
            local steps = 0
            while ran == 0 and steps < 100000 do collectgarbage('step', 0) steps = steps + 1 end
            armed = true
            collectgarbage('restart')
            local ok, text = pcall(push_text)
            collectgarbage('setstepmul', 200)
            got, clobbered = text, ran
        )");
        EXPECT_EQ(text("got"), row.expected);
        EXPECT_TRUE(g_clobbered_while_pushing) << "the push's collector step ran no finaliser";
        collect();
    }
}

}  // namespace
