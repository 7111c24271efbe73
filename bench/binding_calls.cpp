// Cost of the binding runtime against a hand-written binding of the same class, in one script
// state and one run.
//
// The hand-written side is glue as one writes it without the runtime: a userdata holding the
// object, its own metatable whose C __index closure answers the one member directly and finds
// methods in an upvalue table, a __newindex likewise, methods that check their self against the
// metatable and read their numbers with luaL_checknumber, and no __gc (the class has no
// destructor). The bound side is the same class registered through LuaClassSpec.
//
// BM_Ratios runs each of the ten loops (empty, then hand and bound for call, read, write and
// construction) for 3,000,000 iterations per round, interleaved, with the collector running;
// the empty loop of the same round is subtracted and best and median are reported.
//
// Instructions per iteration: `bench_binding_calls --count <loop> <n>` runs one loop alone inside
// the function count_loop, which callgrind collects alone (--collect-atstart=no
// --toggle-collect=count_loop); bench/binding_calls_callgrind.sh does this for every loop and
// prints the counts per iteration with the empty loop subtracted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"

namespace {

// The class both sides bind: one float member and one method, no destructor. The bound side also
// has an integer and a byte member, whose writes are counted on their own (member writes of every
// kind take the checked conversion of their type).
struct Point {
    float x = 0;
    float weight = 2;
    int32_t count = 0;
    uint8_t level = 0;
};

// ---- the bound side -------------------------------------------------------------------------

LuaBoundClass g_point_class;

int point_add(lua_State* L) {
    Point* p = lua_self<Point>(L, g_point_class);
    lua_pushnumber(L, p->weight * luaL_checknumber(L, 2) + luaL_checknumber(L, 3));
    return 1;
}

// add_from(other): a method whose second argument is converted too, an instance or a view.
int point_add_from(lua_State* L) {
    Point* p = lua_self<Point>(L, g_point_class);
    const auto* other = static_cast<const Point*>(LuaBinding::to_native(L, &g_point_class.descriptor, 2, nullptr));
    lua_pushnumber(L, p->weight + other->x);
    return 1;
}
// view(): the point as a view that keeps it.
int point_view(lua_State* L) { return LuaBinding::push_object(L, &g_point_class.descriptor, lua_self<Point>(L, g_point_class), 1); }

int point_get_weight(lua_State* L) {
    lua_pushnumber(L, lua_self<Point>(L, g_point_class)->weight);
    return 1;
}
int point_set_weight(lua_State* L) {
    lua_self<Point>(L, g_point_class)->weight = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}

void point_members(LuaClassBuilder& b) { b.field("x", &Point::x).field("count", &Point::count).field("level", &Point::level); }
// "add_writing" and "add_reading" are "add" registered as a method that writes its instance
// (lua_writes) and one that reads it (lua_reads), so that the calls differ only by the binding
// core's check of held ranges; "weight" is a property with a setter.
constexpr LuaMethod kPointMethods[] = {
    {"add", point_add}, {"add_writing", lua_writes<point_add>}, {"add_reading", lua_reads<point_add>},
    {"add_from", point_add_from}, {"view", point_view}};
constexpr LuaProperty kPointProperties[] = {{"weight", point_get_weight, point_set_weight}};
const LuaClassSpec kPointSpec{.name = "BenchPoint", .bound = &g_point_class, .storage = kLuaStorageObject,
                              .alignment = 8, .size_of = lua_size_of<Point>,
                              .construct = lua_construct_default<Point>, .methods = kPointMethods,
                              .properties = kPointProperties, .members = point_members};
LUA_REGISTER_CLASS(kPointSpec);

// ---- the hand-written side ------------------------------------------------------------------

// Upvalue 1 of every closure below is the metatable of hand-written points.
Point* hand_self(lua_State* L) {
    void* p = lua_touserdata(L, 1);
    if (p && lua_getmetatable(L, 1)) {
        const bool same = lua_rawequal(L, -1, lua_upvalueindex(1));
        lua_pop(L, 1);
        if (same) return static_cast<Point*>(p);
    }
    luaL_argerror(L, 1, "HandPoint expected");
    return nullptr;
}

int hand_add(lua_State* L) {
    Point* p = hand_self(L);
    lua_pushnumber(L, p->weight * luaL_checknumber(L, 2) + luaL_checknumber(L, 3));
    return 1;
}

int hand_new(lua_State* L) {
    new (lua_newuserdata(L, sizeof(Point))) Point();
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

// __index: upvalue 1 the methods table.
int hand_index(lua_State* L) {
    auto* p = static_cast<Point*>(lua_touserdata(L, 1));
    size_t length = 0;
    const char* key = lua_tolstring(L, 2, &length);
    if (p && key && length == 1 && key[0] == 'x') {
        lua_pushnumber(L, p->x);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

int hand_newindex(lua_State* L) {
    auto* p = static_cast<Point*>(lua_touserdata(L, 1));
    size_t length = 0;
    const char* key = lua_tolstring(L, 2, &length);
    if (p && key && length == 1 && key[0] == 'x') {
        p->x = static_cast<float>(luaL_checknumber(L, 3));
        return 0;
    }
    return luaL_error(L, "HandPoint has no member '%s'", key ? key : "?");
}

// HandPoint = { new = ... }, its instances' metatable with __index, __newindex and methods.
void install_hand_binding(lua_State* L) {
    lua_newtable(L);
    const int mt = lua_gettop(L);
    lua_newtable(L);
    const int methods = lua_gettop(L);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, hand_add, 1);
    lua_setfield(L, methods, "add");
    lua_pushvalue(L, methods);
    lua_pushcclosure(L, hand_index, 1);
    lua_setfield(L, mt, "__index");
    lua_pushcfunction(L, hand_newindex);
    lua_setfield(L, mt, "__newindex");
    lua_newtable(L);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, hand_new, 1);
    lua_setfield(L, -2, "new");
    lua_setglobal(L, "HandPoint");
    lua_settop(L, mt - 1);
}

// ---- the loops ------------------------------------------------------------------------------

constexpr const char* kLoopScript = R"(
    local hand, bound = HandPoint.new(), BenchPoint.new()
    local HandPoint, BenchPoint = HandPoint, BenchPoint
    loops = {}
    function loops.empty(n) local s = 0 for i = 1, n do s = s + i end return s end
    function loops.hand_call(n) local v, s = hand, 0 for i = 1, n do s = s + v:add(i, 1) end return s end
    function loops.bound_call(n) local v, s = bound, 0 for i = 1, n do s = s + v:add(i, 1) end return s end
    function loops.hand_read(n) local v, s = hand, 0 for i = 1, n do s = s + v.x end return s end
    function loops.bound_read(n) local v, s = bound, 0 for i = 1, n do s = s + v.x end return s end
    function loops.hand_write(n) local v = hand for i = 1, n do v.x = i end return v.x end
    function loops.bound_write(n) local v = bound for i = 1, n do v.x = i end return v.x end
    function loops.bound_write_int(n) local v = bound for i = 1, n do v.count = i end return v.count end
    function loops.bound_write_byte(n) local v = bound for i = 1, n do v.level = i % 256 end return v.level end
    function loops.bound_call_writing(n) local v, s = bound, 0 for i = 1, n do s = s + v:add_writing(i, 1) end return s end
    function loops.bound_call_reading(n) local v, s = bound, 0 for i = 1, n do s = s + v:add_reading(i, 1) end return s end
    function loops.bound_set(n) local v = bound for i = 1, n do v.weight = i end return v.weight end
    function loops.bound_get(n) local v, s = bound, 0 for i = 1, n do s = s + v.weight end return s end
    function loops.bound_read_int(n) local v, s = bound, 0 for i = 1, n do s = s + v.count end return s end
    function loops.bound_call_instance_arg(n)
      local v, w, s = bound, BenchPoint.new(), 0 for i = 1, n do s = s + v:add_from(w) end return s
    end
    function loops.bound_call_view_arg(n)
      local v, w, s = bound, BenchPoint.new():view(), 0 for i = 1, n do s = s + v:add_from(w) end return s
    end
    function loops.empty_byte(n) local s = 0 for i = 1, n do s = i % 256 end return s end
    function loops.hand_new(n) local T, last = HandPoint for i = 1, n do last = T.new() end return last end
    function loops.bound_new(n) local T, last = BenchPoint for i = 1, n do last = T.new() end return last end
)";

constexpr const char* kLoops[] = {"empty",      "hand_call",  "bound_call", "hand_read", "bound_read",
                                  "hand_write", "bound_write", "hand_new",  "bound_new"};
constexpr int kLoopCount = sizeof kLoops / sizeof kLoops[0];
// Loops only counted (--count): integer and byte member writes, and the byte loop's own empty loop;
// a call of a method registered as writing, and a property setter; a property getter, an integer
// member read and a call of a method registered as reading; calls whose second argument is an
// instance of the class and a view of one (each conversion of an argument checks what running
// jobs hold).
constexpr const char* kCountedLoops[] = {"bound_write_int",         "bound_write_byte",   "empty_byte",
                                         "bound_call_writing",      "bound_set",          "bound_get",
                                         "bound_read_int",          "bound_call_reading", "bound_call_instance_arg",
                                         "bound_call_view_arg"};

struct Scripts {
    lua_State* L;
    Scripts() {
        L = ScriptState::create();
        ScriptState::bring_up(L);
        install_hand_binding(L);
        if (!script_run_string(L, kLoopScript, "=bench")) std::abort();
        // The bound side must really be the bound class and the hand side its own.
        if (!script_run_string(L, "assert(getmetatable(BenchPoint.new()) == BenchPoint)"
                                  "assert(getmetatable(HandPoint.new()) ~= BenchPoint)")) std::abort();
    }
    ~Scripts() { ScriptState::close(L); }
    void call(const char* loop, int n) {
        lua_getglobal(L, "loops");
        lua_getfield(L, -1, loop);
        lua_remove(L, -2);
        lua_pushinteger(L, n);
        if (!script_pcall(L, 1, 0)) std::abort();
    }
    // Each timed loop starts from a full collection, so none pays for another's garbage.
    double time(const char* loop, int n) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        const auto start = std::chrono::steady_clock::now();
        call(loop, n);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

Scripts& scripts() {
    static Scripts s;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One timed pass of a single loop, for the per-loop figures.
void script_loop(benchmark::State& state, const char* loop) {
    constexpr int kIterations = 300000;
    for (auto _ : state) scripts().call(loop, kIterations);
    state.SetItemsProcessed(state.iterations() * kIterations);
}

void BM_HandCall(benchmark::State& s) { script_loop(s, "hand_call"); }
void BM_BoundCall(benchmark::State& s) { script_loop(s, "bound_call"); }
void BM_HandRead(benchmark::State& s) { script_loop(s, "hand_read"); }
void BM_BoundRead(benchmark::State& s) { script_loop(s, "bound_read"); }
void BM_HandWrite(benchmark::State& s) { script_loop(s, "hand_write"); }
void BM_BoundWrite(benchmark::State& s) { script_loop(s, "bound_write"); }
void BM_HandNew(benchmark::State& s) { script_loop(s, "hand_new"); }
void BM_BoundNew(benchmark::State& s) { script_loop(s, "bound_new"); }
BENCHMARK(BM_HandCall);
BENCHMARK(BM_BoundCall);
BENCHMARK(BM_HandRead);
BENCHMARK(BM_BoundRead);
BENCHMARK(BM_HandWrite);
BENCHMARK(BM_BoundWrite);
BENCHMARK(BM_HandNew);
BENCHMARK(BM_BoundNew);

// Interleaved rounds of every loop; ratios bound / hand of the net times (empty loop of the same
// round subtracted), of the best round and of the medians.
void BM_Ratios(benchmark::State& state) {
    constexpr int kIterations = 3000000;
    std::vector<double> net[kLoopCount];
    for (auto _ : state) {
        double t[kLoopCount];
        for (int i = 0; i < kLoopCount; ++i) t[i] = scripts().time(kLoops[i], kIterations);
        for (int i = 1; i < kLoopCount; ++i) net[i].push_back(std::max(t[i] - t[0], 1e-9));
    }
    const char* names[] = {"call", "read", "write", "new"};
    for (int k = 0; k < 4; ++k) {
        const std::vector<double>& hand = net[1 + 2 * k];
        const std::vector<double>& bound = net[2 + 2 * k];
        const double per_iteration = 1e9 / kIterations;
        state.counters[std::string(names[k]) + "_hand_ns"] = *std::min_element(hand.begin(), hand.end()) * per_iteration;
        state.counters[std::string(names[k]) + "_bound_ns"] =
            *std::min_element(bound.begin(), bound.end()) * per_iteration;
        state.counters[std::string(names[k]) + "_ratio_best"] =
            *std::min_element(bound.begin(), bound.end()) / *std::min_element(hand.begin(), hand.end());
        state.counters[std::string(names[k]) + "_ratio_median"] = median(bound) / median(hand);
    }
}
BENCHMARK(BM_Ratios)->Iterations(7)->Unit(benchmark::kMillisecond);

// IntHashMap against std::unordered_map, for information: member lookups on the hot path are
// cached by key address and do not hash.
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

}  // namespace

// The one function callgrind collects in the counting mode.
extern "C" __attribute__((noinline)) void count_loop(const char* loop, int n) { scripts().call(loop, n); }

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0) {
        const char* loop = argv[2];
        const auto named = [&](const char* l) { return std::strcmp(l, loop) == 0; };
        if (std::find_if(std::begin(kLoops), std::end(kLoops), named) == std::end(kLoops) &&
            std::find_if(std::begin(kCountedLoops), std::end(kCountedLoops), named) == std::end(kCountedLoops)) {
            std::fprintf(stderr, "unknown loop %s\n", loop);
            return 2;
        }
        scripts();  // set up outside the counted function
        count_loop(loop, std::atoi(argv[3]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
