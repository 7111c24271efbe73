// What every run pays before and beside its script: a script state brought up with every class of
// the engine registered, and one full collection of that state, against the library's own state
// (its allocator, its libraries, nothing registered) in the same run.
//
// Instructions: `bench_state_start --count <what> <n>` runs one of them n times inside the function
// count_loop, which callgrind collects alone (--collect-atstart=no --toggle-collect=count_loop):
//   bring_up           a state made, brought up and closed (what the engine program's start and
//                      stop do for its script);
//   library_state      the library's own state made, its libraries opened, and closed;
//   full_collection    one full collection of a brought-up state;
//   library_collection one full collection of the library's own state.
// bench/state_start_callgrind.sh prints those per iteration and the engine program's own count for
// an empty script (`engine --frames 0`), which must stay under 50 M instructions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "script/binding/script_state.h"

namespace {

lua_State* library_state() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    return L;
}

void BM_BringUp(benchmark::State& state) {
    for (auto _ : state) {
        lua_State* L = ScriptState::create();
        ScriptState::bring_up(L);
        benchmark::DoNotOptimize(L);
        ScriptState::reset_for_tests();
    }
}
BENCHMARK(BM_BringUp)->Unit(benchmark::kMillisecond);

void BM_LibraryState(benchmark::State& state) {
    for (auto _ : state) {
        lua_State* L = library_state();
        benchmark::DoNotOptimize(L);
        lua_close(L);
    }
}
BENCHMARK(BM_LibraryState)->Unit(benchmark::kMillisecond);

void BM_FullCollection(benchmark::State& state) {
    lua_State* L = ScriptState::create();
    ScriptState::bring_up(L);
    lua_gc(L, LUA_GCCOLLECT, 0);
    for (auto _ : state) lua_gc(L, LUA_GCCOLLECT, 0);
    state.counters["heap_kb"] = lua_gc(L, LUA_GCCOUNT, 0);
    ScriptState::reset_for_tests();
}
BENCHMARK(BM_FullCollection)->Unit(benchmark::kMicrosecond);

void BM_LibraryCollection(benchmark::State& state) {
    lua_State* L = library_state();
    lua_gc(L, LUA_GCCOLLECT, 0);
    for (auto _ : state) lua_gc(L, LUA_GCCOLLECT, 0);
    state.counters["heap_kb"] = lua_gc(L, LUA_GCCOUNT, 0);
    lua_close(L);
}
BENCHMARK(BM_LibraryCollection)->Unit(benchmark::kMicrosecond);

// The counted loops: the state a collection loop collects is made outside the loop.
enum class Counted { kBringUp, kLibraryState, kFullCollection, kLibraryCollection };

}  // namespace

// Unmangled, so that callgrind can toggle on it by name.
extern "C" [[gnu::noinline]] void count_loop(Counted what, lua_State* L, long n);
extern "C" void count_loop(Counted what, lua_State* L, long n) {
    for (long i = 0; i < n; ++i) {
        switch (what) {
        case Counted::kBringUp: {
            lua_State* S = ScriptState::create();
            ScriptState::bring_up(S);
            ScriptState::reset_for_tests();
            break;
        }
        case Counted::kLibraryState: lua_close(library_state()); break;
        case Counted::kFullCollection:
        case Counted::kLibraryCollection: lua_gc(L, LUA_GCCOLLECT, 0); break;
        }
    }
}

namespace {

int count(const char* what, long n) {
    const struct {
        const char* name;
        Counted counted;
    } kinds[] = {{"bring_up", Counted::kBringUp},
                 {"library_state", Counted::kLibraryState},
                 {"full_collection", Counted::kFullCollection},
                 {"library_collection", Counted::kLibraryCollection}};
    for (const auto& k : kinds) {
        if (std::strcmp(k.name, what) != 0) continue;
        lua_State* L = nullptr;
        if (k.counted == Counted::kFullCollection) {
            L = ScriptState::create();
            ScriptState::bring_up(L);
            lua_gc(L, LUA_GCCOLLECT, 0);
        } else if (k.counted == Counted::kLibraryCollection) {
            L = library_state();
            lua_gc(L, LUA_GCCOLLECT, 0);
        }
        count_loop(k.counted, L, n);
        if (k.counted == Counted::kFullCollection) ScriptState::reset_for_tests();
        else if (L) lua_close(L);
        return 0;
    }
    std::fprintf(stderr, "unknown count: %s\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0) return count(argv[2], std::atol(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
