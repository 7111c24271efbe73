// Cost of the binding runtime against hand-written script glue, and IntHashMap against
// std::unordered_map. The ratio benchmark times both sides of each pair in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <random>
#include <unordered_map>
#include <vector>

#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"

namespace {

struct Counter {
    int32_t value = 3;
    double total = 0;
};

LuaBoundClass g_counter_class;

int counter_add(lua_State* L) {
    Counter* c = lua_self<Counter>(L, g_counter_class);
    c->total += luaL_checknumber(L, 2) * luaL_checknumber(L, 3);
    return 0;
}

// Hand-written glue: no type check beyond the userdata, plain reads.
int raw_add(lua_State* L) {
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    Counter* c = static_cast<Counter*>(h->object);
    c->total += lua_tonumber(L, 2) * lua_tonumber(L, 3);
    return 0;
}

int raw_index(lua_State* L) {
    auto* c = static_cast<Counter*>(static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1))->object);
    size_t length;
    const char* key = lua_tolstring(L, 2, &length);
    if (length == 5 && key[0] == 'v') {
        lua_pushinteger(L, c->value);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

void counter_members(LuaClassBuilder& b) { b.add_int32_field("value", offsetof(Counter, value)); }
// raw_add sits in the same class table, so both loops look the method up the same way and differ
// only in the function called.
constexpr LuaMethod kCounterMethods[] = {{"add", counter_add}, {"raw_add", raw_add}};
const LuaClassSpec kCounterSpec{.name = "BenchCounter", .bound = &g_counter_class, .storage = kLuaStorageObject,
                                .alignment = 8, .size_of = lua_size_of<Counter>,
                                .construct = lua_construct_default<Counter>, .methods = kCounterMethods,
                                .members = counter_members};
LUA_REGISTER_CLASS(kCounterSpec);

struct Scripts {
    lua_State* L;
    Scripts() {
        L = ScriptState::create();
        ScriptState::bring_up(L);
        lua_pushcfunction(L, raw_add);
        lua_setglobal(L, "raw_add");
        // A second class of userdata with a hand-written __index closure.
        const char* setup = R"(
            bound = BenchCounter()
            raw_mt = { __index = raw_index_fn }
        )";
        lua_pushcfunction(L, raw_index);
        lua_setglobal(L, "raw_index_fn");
        script_run_string(L, setup);
        // raw: a userdata with the same layout whose metatable has the hand-written __index.
        auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_newuserdata(L, sizeof(LuaBinding::UserdataHeader) + sizeof(Counter)));
        h->object = h + 1;
        new (h->object) Counter();
        lua_getglobal(L, "raw_mt");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "raw");
        script_run_string(L, R"(
            function bound_calls(n) local o = bound for i = 1, n do o:add(i, 2) end end
            function raw_calls(n) local o = bound for i = 1, n do o:raw_add(i, 2) end end
            function plain_calls(n) local o, f = bound, raw_add for i = 1, n do f(o, i, 2) end end
            function bound_reads(n) local o, s = bound, 0 for i = 1, n do s = s + o.value end return s end
            function raw_reads(n) local o, s = raw, 0 for i = 1, n do s = s + o.value end return s end
        )");
    }
    ~Scripts() { ScriptState::close(L); }
    double run(const char* function, int n) {
        auto start = std::chrono::steady_clock::now();
        lua_getglobal(L, function);
        lua_pushinteger(L, n);
        script_pcall(L, 1, 0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

Scripts& scripts() {
    static Scripts s;
    return s;
}

void script_loop(benchmark::State& state, const char* function) {
    constexpr int kCalls = 100000;
    for (auto _ : state) scripts().run(function, kCalls);
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_BoundMethodCall(benchmark::State& s) { script_loop(s, "bound_calls"); }
void BM_RawCFunctionCall(benchmark::State& s) { script_loop(s, "raw_calls"); }
void BM_PlainFunctionCall(benchmark::State& s) { script_loop(s, "plain_calls"); }
BENCHMARK(BM_PlainFunctionCall);
void BM_BoundMemberRead(benchmark::State& s) { script_loop(s, "bound_reads"); }
void BM_RawIndexRead(benchmark::State& s) { script_loop(s, "raw_reads"); }
BENCHMARK(BM_BoundMethodCall);
BENCHMARK(BM_RawCFunctionCall);
BENCHMARK(BM_BoundMemberRead);
BENCHMARK(BM_RawIndexRead);

std::vector<int32_t> make_keys(size_t n) {
    std::mt19937 rng(12345);
    std::vector<int32_t> keys(n);
    for (auto& k : keys) {
        do k = static_cast<int32_t>(rng());
        while (k == -1);
    }
    return keys;
}

struct Entry {
    int32_t key;
    int32_t value;
};

void BM_IntHashMapFind(benchmark::State& state) {
    auto keys = make_keys(static_cast<size_t>(state.range(0)));
    HeapIntHashMap map;
    map.init(-1, -1, sizeof(Entry));
    map.reserve(static_cast<int32_t>(keys.size()));
    for (int32_t k : keys) {
        bool found;
        int32_t i = map.find_or_insert(&k, &found);
        *reinterpret_cast<Entry*>(map.slot(i)) = {k, k ^ 7};
    }
    size_t i = 0;
    for (auto _ : state) {
        int32_t slot = map.find(keys[i]);
        benchmark::DoNotOptimize(reinterpret_cast<Entry*>(map.slot(slot))->value);
        if (++i == keys.size()) i = 0;
    }
    map.release();
}
void BM_UnorderedMapFind(benchmark::State& state) {
    auto keys = make_keys(static_cast<size_t>(state.range(0)));
    std::unordered_map<int32_t, int32_t> map;
    map.reserve(keys.size());
    for (int32_t k : keys) map.emplace(k, k ^ 7);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(keys[i])->second);
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_IntHashMapFind)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_UnorderedMapFind)->Arg(16)->Arg(1024)->Arg(65536);

// Both sides of each script pair timed back to back, alternating, in one benchmark.
void BM_Ratios(benchmark::State& state) {
    constexpr int kCalls = 200000;
    double bound_call = 0, raw_call = 0, plain_call = 0, bound_read = 0, raw_read = 0;
    for (auto _ : state) {
        bound_call += scripts().run("bound_calls", kCalls);
        raw_call += scripts().run("raw_calls", kCalls);
        plain_call += scripts().run("plain_calls", kCalls);
        bound_read += scripts().run("bound_reads", kCalls);
        raw_read += scripts().run("raw_reads", kCalls);
    }
    state.counters["method_call_ratio"] = bound_call / raw_call;
    state.counters["method_vs_plain_function_ratio"] = bound_call / plain_call;
    state.counters["member_read_ratio"] = bound_read / raw_read;
}
BENCHMARK(BM_Ratios)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
