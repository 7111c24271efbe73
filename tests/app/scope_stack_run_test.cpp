// The engine's scope stack in the running engine: scripts cannot make one, so the program gives
// its own to the entry script, whose scopes and entry lists answer as a game script uses them.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, TheProgramsScopeStackAnswersAGameScript) {
    const EngineRun r = run_one_frame(
        "local st = engine.scope_stack\n"
        "print('made by scripts: ' .. tostring(pcall(function() return ScopeStack() end)))\n"
        "local sc = st:push_scope(7, 'menu')\n"
        "local a, b = st:create_entry('a', 't', nil), st:create_entry('b', 't', nil)\n"
        "local list = sc.entries\n"
        "list:push(a)\n"
        "list:insert(1, b)\n"
        "local names = ''\n"
        "for i = 1, list:length() do names = names .. list:get(i).name end\n"
        "print('depth ' .. st.depth .. ', entries ' .. names .. ', found key ' .. st:find_scope('menu', 7).key)\n"
        "print('outside: ' .. tostring(select(2, pcall(function() return list:get(3) end))))\n");
    EXPECT_HAS(r.out, "made by scripts: false");
    EXPECT_HAS(r.out, "depth 1, entries ba, found key 7");
    EXPECT_HAS(r.out, "outside: position 3 outside 1..2");
    EXPECT_HAS(r.out, "scope stack      stopping             depth 1, 2 entries made");
}

// Every node of the entry pool can be taken, the one past them is the script error naming the
// pool's size, and a reset makes all of them free again.
TEST_F(EngineProgram, TheProgramsScopeStackEntryPoolRunsOutAndResets) {
    const EngineRun r = run_one_frame(
        "local st = engine.scope_stack\n"
        "local last\n"
        "for i = 1, 4096 do last = st:create_entry('e', 't', nil) end\n"
        "print('last id ' .. last.id)\n"
        "print('past: ' .. tostring(select(2, pcall(function() return st:create_entry('x', 't', nil) end))))\n"
        "st:reset()\n"
        "for i = 1, 4096 do last = st:create_entry('f', 't', nil) end\n"
        "print('again ' .. last.id .. ' ' .. last.name)\n");
    EXPECT_HAS(r.out, "last id 4096");
    EXPECT_HAS(r.out, "past: the entry pool is empty (4096 entries)");
    EXPECT_HAS(r.out, "again 4096 f");
}

}  // namespace
