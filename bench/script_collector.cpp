// Where the engine's script time goes on allocation-heavy scripts, one side changed at a time, in
// the same run:
// - the library's own state (its allocator, nothing registered);
// - the engine heap under a bare state: the allocator alone;
// - the engine heap under a state with every class of the engine registered (the state scripts
//   run in): the allocator and the collector, which traces the class tables on every cycle.
// Then one full collection of each kind of state, and of the library's own state grown to as many
// objects of each kind as the registered state holds. Peak memory of a run is the process's resident
// high-water mark over it (reset before each run), as counter peak_kb.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "script/binding/script_state.h"

namespace {

struct Script {
    const char* file;
    const char* argument;
};
constexpr Script kScripts[] = {{"trees.lua", "14"}, {"knucleotide.lua", "200000"}, {"tables.lua", "100000"}};

std::string source_of(const Script& script) {
    std::ifstream in(std::string(BENCH_LUA_DIR) + "/" + script.file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::char_traits<char>::length(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::stol(line.substr(n));
    return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int quiet_print(lua_State*) { return 0; }

enum Side { kLibraryOwn, kEngineHeapBare, kEngineRegistered };

lua_State* open_side(Side side) {
    if (side == kLibraryOwn) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        return L;
    }
    lua_State* L = ScriptState::create();
    if (side == kEngineRegistered) ScriptState::bring_up(L);
    return L;
}
// A class registers once per state: closing a registered state also forgets which classes were
// registered, so that the next registered state gets every class again rather than none.
void close_side(Side side, lua_State* L) {
    if (side == kLibraryOwn) lua_close(L);
    else if (side == kEngineHeapBare) ScriptState::close(L);
    else ScriptState::reset_for_tests();
}

// Each run opens its state outside the timing and times the script alone.
void BM_Script(benchmark::State& state, Side side) {
    const Script& script = kScripts[state.range(0)];
    const std::string code = source_of(script);
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lua_State* L = open_side(side);
        lua_pushcfunction(L, quiet_print);
        lua_setglobal(L, "print");
        const long before = status_kb("VmRSS:");
        reset_peak();
        state.ResumeTiming();
        const bool ok = luaL_loadbuffer(L, code.data(), code.size(), script.file) == 0 &&
                        (lua_pushstring(L, script.argument), lua_pcall(L, 1, 0, 0) == 0);
        state.PauseTiming();
        peak = status_kb("VmHWM:") - before;
        if (!ok) state.SkipWithError(lua_tostring(L, -1));
        close_side(side, L);
        state.ResumeTiming();
        if (!ok) break;
    }
    state.counters["peak_kb"] = static_cast<double>(peak);
    state.SetLabel(script.file);
}

// What a full collection traces: every object reachable from the registry and the globals
// (through table keys and values, metatables, environments and upvalues), counted by kind, and
// the table entries among them (strings fixed by the library and unreachable are not counted). Returns tables, Lua functions, C functions, userdata, strings,
// entries.
constexpr const char* kCensus = R"(
local getmetatable, getupvalue, getfenv, type, next = debug.getmetatable, debug.getupvalue, debug.getfenv, type, next
local seen, stack, n = {}, {debug.getregistry(), _G}, 2
local count = {table = 0, lua = 0, c = 0, userdata = 0, string = 0, thread = 0, entries = 0}
seen[seen], seen[stack], seen[count] = true, true, true
local function push(v)
  local t = type(v)
  if (t == "table" or t == "function" or t == "userdata" or t == "string" or t == "thread") and not seen[v] then
    seen[v] = true
    n = n + 1
    stack[n] = v
  end
end
while n > 0 do
  local v = stack[n]
  stack[n] = nil
  n = n - 1
  local t = type(v)
  if t == "table" then
    count.table = count.table + 1
    for k, x in next, v do
      count.entries = count.entries + 1
      push(k)
      push(x)
    end
  elseif t == "function" then
    if debug.getinfo(v, "S").what == "C" then count.c = count.c + 1 else count.lua = count.lua + 1 end
    for i = 1, 255 do
      local name, x = getupvalue(v, i)
      if name == nil then break end
      push(x)
    end
    push(getfenv(v))
  elseif t == "userdata" then
    -- A light userdata has no environment and is no object of the collector's.
    local env = getfenv(v)
    if env ~= nil then
      count.userdata = count.userdata + 1
      push(env)
    end
  else
    count[t] = count[t] + 1
  end
  if t ~= "string" then push(getmetatable(v)) end
end
return count.table, count.lua, count.c, count.userdata, count.string, count.entries
)";

constexpr int kCensusFields = 6;
constexpr const char* kCensusNames[kCensusFields] = {"tables",   "lua_functions", "c_functions",
                                                     "userdata", "strings",       "entries"};

// The census of the state on top of L, or false with the error on the stack.
bool take_census(lua_State* L, double (&out)[kCensusFields]) {
    if (luaL_loadbuffer(L, kCensus, std::char_traits<char>::length(kCensus), "census") != 0 ||
        lua_pcall(L, 0, kCensusFields, 0) != 0)
        return false;
    for (int i = 0; i < kCensusFields; ++i) out[i] = lua_tonumber(L, i - kCensusFields);
    lua_pop(L, kCensusFields);
    return true;
}

// Gives a stock state as many more tables, C functions, userdata, strings and table entries as
// the arguments say, all reachable from one global: the strings are keys of the entries, the C
// functions and userdata their first values, the rest numbers. The library makes C functions from
// scripts only as closures with upvalues (string.gmatch's carry three; a bound method carries
// none), so this side traces slightly more than the engine's.
constexpr const char* kGrowCensus = R"(
local tables, c_functions, userdata, strings, entries = ...
local names, list = {}, {}
for i = 1, strings do names[i] = "census_name_" .. i end
for i = 1, tables - 1 do list[i] = {} end
local proxy = newproxy(true)
entries = entries - (tables - 1)  -- the list's own entries
for k = 1, entries do
  local value = k
  if k <= c_functions then value = string.gmatch("", "")
  elseif k <= c_functions + userdata then value = newproxy(proxy) end
  list[k % (tables - 1) + 1][names[(k - 1) % strings + 1]] = value
end
census_objects = list
)";

void BM_FullCollection(benchmark::State& state, Side side) {
    lua_State* L = open_side(side);
    lua_gc(L, LUA_GCCOLLECT, 0);
    for (auto _ : state) lua_gc(L, LUA_GCCOLLECT, 0);
    state.counters["heap_kb"] = lua_gc(L, LUA_GCCOUNT, 0);
    double census[kCensusFields];
    if (take_census(L, census)) {
        for (int i = 0; i < kCensusFields; ++i) state.counters[kCensusNames[i]] = census[i];
    } else {
        state.SkipWithError(lua_tostring(L, -1));
    }
    close_side(side, L);
}

// The library's own state grown to the census of the registered engine state: what one full
// collection of that many objects costs the library's collector under its own allocator.
void BM_FullCollectionSameCensus(benchmark::State& state) {
    double target[kCensusFields], own[kCensusFields], grown[kCensusFields];
    lua_State* E = open_side(kEngineRegistered);
    const bool counted = take_census(E, target);
    if (!counted) state.SkipWithError(lua_tostring(E, -1));
    close_side(kEngineRegistered, E);
    if (!counted) return;
    lua_State* L = open_side(kLibraryOwn);
    const auto grow = [&] {
        if (!take_census(L, own) ||
            luaL_loadbuffer(L, kGrowCensus, std::char_traits<char>::length(kGrowCensus), "grow census") != 0)
            return false;
        for (int i : {0, 2, 3, 4, 5}) lua_pushnumber(L, target[i] - own[i]);
        return lua_pcall(L, 5, 0, 0) == 0 && take_census(L, grown);
    };
    if (!grow()) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    for (auto _ : state) lua_gc(L, LUA_GCCOLLECT, 0);
    state.counters["heap_kb"] = lua_gc(L, LUA_GCCOUNT, 0);
    for (int i = 0; i < kCensusFields; ++i) state.counters[kCensusNames[i]] = grown[i];
    lua_close(L);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Script, library_own, kLibraryOwn)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, engine_heap_bare, kEngineHeapBare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Script, engine_registered, kEngineRegistered)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullCollection, library_own, kLibraryOwn)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullCollection, engine_registered, kEngineRegistered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullCollectionSameCensus)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
