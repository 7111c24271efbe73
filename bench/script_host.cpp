// The script host against the library's own: each script of bench/lua/ runs in the engine's script
// state (engine heap, iteration wrappers) and in a state the library makes itself (its own
// allocator, its own pairs and ipairs), in the same run. Then the engine heap against the C
// library's allocator and the global operator new on a churn of small blocks, on one thread and
// on four.
//
// The whole-process comparison with the library's standalone interpreter (time and peak memory)
// is bench/lua/compare.sh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "script/binding/heap.h"
#include "script/binding/script_state.h"

namespace {

struct Script {
    const char* file;
    const char* argument;  // smaller than the scripts' own defaults, for repeated runs
};
constexpr Script kScripts[] = {
    {"trees.lua", "12"}, {"knucleotide.lua", "100000"}, {"strings.lua", "30000"}, {"tables.lua", "40000"}, {"arith.lua", "150"}, {"iterate.lua", "200000"},
};

const std::string& source_of(const Script& script) {
    static std::string sources[std::size(kScripts)];
    std::string& text = sources[&script - kScripts];
    if (text.empty()) {
        std::ifstream in(std::string(BENCH_LUA_DIR) + "/" + script.file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    return text;
}

int quiet_print(lua_State*) { return 0; }

bool run(lua_State* L, const Script& script, benchmark::State& state) {
    lua_pushcfunction(L, quiet_print);
    lua_setglobal(L, "print");
    const std::string& code = source_of(script);
    if (luaL_loadbuffer(L, code.data(), code.size(), script.file) != 0 ||
        (lua_pushstring(L, script.argument), lua_pcall(L, 1, 0, 0) != 0)) {
        state.SkipWithError(lua_tostring(L, -1));
        return false;
    }
    return true;
}

void BM_EngineScriptState(benchmark::State& state) {
    const Script& script = kScripts[state.range(0)];
    for (auto _ : state) {
        lua_State* L = ScriptState::create();
        const bool ok = run(L, script, state);
        ScriptState::close(L);
        if (!ok) break;
    }
    state.SetLabel(script.file);
}

void BM_LibraryOwnState(benchmark::State& state) {
    const Script& script = kScripts[state.range(0)];
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        const bool ok = run(L, script, state);
        lua_close(L);
        if (!ok) break;
    }
    state.SetLabel(script.file);
}

BENCHMARK(BM_EngineScriptState)->DenseRange(0, std::size(kScripts) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryOwnState)->DenseRange(0, std::size(kScripts) - 1)->Unit(benchmark::kMillisecond);

// A ring of live blocks of mixed small sizes: each step frees the oldest and allocates anew, the
// short lives of script objects.
template <typename Allocate, typename Free>
void churn(benchmark::State& state, Allocate allocate, Free release) {
    constexpr size_t kRing = 4096;
    std::vector<void*> ring(kRing, nullptr);
    std::vector<size_t> sizes(kRing, 0);
    uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index());
    size_t slot = 0;
    for (auto _ : state) {
        if (ring[slot]) release(ring[slot], sizes[slot]);
        seed = seed * 1664525u + 1013904223u;
        const size_t size = 16 + (seed >> 24) * 2;
        void* p = allocate(size);
        *static_cast<char*>(p) = 1;
        ring[slot] = p;
        sizes[slot] = size;
        slot = (slot + 1) % kRing;
    }
    for (size_t i = 0; i < kRing; ++i)
        if (ring[i]) release(ring[i], sizes[i]);
}

void BM_EngineHeapChurn(benchmark::State& state) {
    Heap& heap = engine_heap();
    churn(state, [&](size_t n) { return heap.allocate(n); }, [&](void* p, size_t) { heap.free(p); });
}
void BM_MallocChurn(benchmark::State& state) {
    churn(state, [](size_t n) { return std::malloc(n); }, [](void* p, size_t) { std::free(p); });
}
// The global operator new with a sized delete (as std containers free their blocks) and with a
// delete without a size (as plain delete[] of bytes does), the one that asks the C library for the
// block's size to count a large block's release.
void BM_OperatorNewSizedDeleteChurn(benchmark::State& state) {
    churn(state, [](size_t n) { return ::operator new(n); }, [](void* p, size_t n) { ::operator delete(p, n); });
}
void BM_OperatorNewUnsizedDeleteChurn(benchmark::State& state) {
    churn(state, [](size_t n) { return ::operator new(n); }, [](void* p, size_t) { ::operator delete(p); });
}
BENCHMARK(BM_EngineHeapChurn)->Threads(1)->Threads(4);
BENCHMARK(BM_MallocChurn)->Threads(1)->Threads(4);
BENCHMARK(BM_OperatorNewSizedDeleteChurn)->Threads(1)->Threads(4);
BENCHMARK(BM_OperatorNewUnsizedDeleteChurn)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
