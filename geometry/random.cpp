// The random generator's normal distribution and the two script classes through which scripts
// create generators, draw from them and sample the normal distribution.
#include "geometry/random.h"

#include <cmath>
#include <cstring>

#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"

// Draws random numbers from a generator whose whole state is one int32, for native code and for
// scripts. Scripts keep the state in an Lcg31 object; bound draws reach it by reference through
// generator_state and leave the next state there, so the order of the calls decides the results. A
// NormalDistribution holds only its two parameters and advances the state of the generator passed
// to it. gen_step_state works without an object, taking the state as an integer and handing the
// new one back. The weighted choice first copies the table's keys and weights aside, then makes a
// single draw.
LuaBoundClass g_lcg31_class;
LuaBoundClass g_normal_distribution_class;

// x must stay within about 2147483 either way, since the cast of a product outside int32 is
// undefined. gen_scaled_int is the range-checked form for scripts.
int32_t float_to_scaled_int(float x) { return static_cast<int32_t>(x * kScaledIntScale); }

float NormalDistribution::sample(int32_t& state) const {
    // The first draw sets the angle and the second the radius; swapping them would change the
    // samples a given seed yields.
    const float u1 = lcg31_next_unit(state);
    const float u2 = lcg31_next_unit(state);
    // The inner floor keeps the logarithm finite when u2 is close to 1. It also caps the radius at
    // sqrt(-2 ln 1e-7), about 5.68, so a sample lies within 5.68 sigma of the mean. The outer fmax
    // keeps a negative value out of the square root.
    const float radius = std::sqrt(std::fmax(0.0f, -2.0f * std::log(std::fmax(1.0f - u2, kNormalSampleEpsilon))));
    const float angle = 2.0f * static_cast<float>(M_PI) * u1;
    return radius * std::cos(angle) * sigma + mean;
}

float NormalDistribution::pdf(float x) const {
    const float d = x - mean;
    const float inv_sqrt_2pi = 0.3989422804014327f;
    // sigma must be above zero, which the script constructor does not check. At x = mean the
    // exponential is 1, so a sigma of 2 gives about 0.1995.
    return std::exp(-0.5f * d * d / (sigma * sigma)) * inv_sqrt_2pi / sigma;
}

namespace {

int32_t check_int32(lua_State* L, int arg) {
    // Keeps the low 32 bits instead of rejecting large numbers: with a 64-bit lua_Integer,
    // 4294967295 becomes -1 and 4294967297 becomes 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg))));
}
int32_t& generator_state(lua_State* L, int arg) {
    // The reference points into the script's object, so use it only while the argument keeps that
    // object alive.
    return lua_out_native<Lcg31>(L, g_lcg31_class, arg)->state;
}
int push_generator(lua_State* L, int32_t state) {
    LuaClassDescriptor* d = &g_lcg31_class.descriptor;
    // new_instance leaves the object on the script stack, which is what the returned 1 counts.
    auto* g = static_cast<Lcg31*>(d->new_instance(L, d, sizeof(Lcg31), 0));
    g->state = state;
    return 1;
}

void construct_generator(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    static_cast<Lcg31*>(object)->state = check_int32(L, first);
}

int gen_new_from_clock(lua_State* L) { return push_generator(L, lcg31_clock_seed()); }
int gen_new_from_value(lua_State* L) {
    auto* v = static_cast<Int64Value*>(LuaBinding::to_native(L, &g_int64_value_class.descriptor, 1, nullptr));
    // Seeds held in a 64-bit value object wrap to their low 32 bits, as check_int32 does for plain
    // integers.
    return push_generator(L, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->value))));
}
int gen_clock_microseconds(lua_State* L) {
    // The same kind of seed gen_new_from_clock uses, but as a plain number and with no generator
    // made.
    lua_pushinteger(L, lcg31_clock_seed());
    return 1;
}
int gen_next_below(lua_State* L) {
    int32_t& s = generator_state(L, 1);
    // The limit is checked before the draw runs, so a bad argument raises its error with the state
    // not yet advanced.
    lua_pushinteger(L, lcg31_next_below(s, check_int32(L, 2)));
    return 1;
}
int gen_next_int_range(lua_State* L) {
    int32_t& s = generator_state(L, 1);
    const int32_t a = check_int32(L, 2);
    const int32_t b = check_int32(L, 3);
    lua_pushinteger(L, lcg31_next_int_range(s, a, b));
    return 1;
}
int gen_next_bool(lua_State* L) {
    lua_pushboolean(L, lcg31_next_bool(generator_state(L, 1)));
    return 1;
}
int gen_next_unit(lua_State* L) {
    lua_pushnumber(L, lcg31_next_unit(generator_state(L, 1)));
    return 1;
}
int gen_next_range(lua_State* L) {
    int32_t& s = generator_state(L, 1);
    const float a = static_cast<float>(luaL_checknumber(L, 2));
    const float b = static_cast<float>(luaL_checknumber(L, 3));
    lua_pushnumber(L, lcg31_next_range(s, a, b));
    return 1;
}

// random(gen): a unit number; random(gen, m): 1 to m; random(gen, m, n): m to n (m absent is 0).
int gen_random(lua_State* L) {
    int32_t& state = generator_state(L, 1);
    // An explicit nil counts as absent, so a script can leave out m and still give n.
    const bool has_m = !lua_isnoneornil(L, 2);
    const bool has_n = !lua_isnoneornil(L, 3);
    if (!has_m && !has_n) {
        lua_pushnumber(L, lcg31_next_unit(state));
        return 1;
    }
    const int32_t m = has_m ? check_int32(L, 2) : 0;
    if (!has_n) {
        // The state advances before m is looked at, so an m below 1 uses up a draw as well. Such
        // an m gives 1, which also keeps zero out of the remainder. An advanced state of 17 with m
        // = 5 gives 1 + 2 = 3.
        const int32_t s = lcg31_advance(state);
        lua_pushinteger(L, m >= 1 ? 1 + s % m : 1);
        return 1;
    }
    lua_pushinteger(L, lcg31_next_int_range(state, m, check_int32(L, 3)));
    return 1;
}

int gen_step_state(lua_State* L) {
    // A local copy, so no generator object changes; the script passes the second result back in to
    // continue the sequence.
    int32_t s = check_int32(L, 1);
    const float unit = lcg31_next_unit(s);
    lua_pushnumber(L, unit);
    lua_pushinteger(L, s);
    return 2;
}
int gen_next_bits23(lua_State* L) {
    lua_pushinteger(L, lcg31_next_bits23(generator_state(L, 1)));
    return 1;
}

// The keys and weights of a weighted choice: registry references to copies of the keys and the
// values as single-precision weights, in walk order. Grows past the counted size when a pairs
// handler yields more entries than the table holds; everything is released on every way out,
// script errors included.
struct WeightedEntries {
    lua_State* L;
    int* refs = nullptr;
    float* weights = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void reserve(int32_t n) {
        if (n <= capacity) return;
        Heap& heap = engine_heap();
        int* r = static_cast<int*>(heap.allocate(sizeof(int) * static_cast<size_t>(n), 16));
        float* w = static_cast<float*>(heap.allocate(sizeof(float) * static_cast<size_t>(n), 16));
        // The old arrays are untouched until both new blocks are in hand, so a failure leaves
        // refs, weights and count valid for the destructor.
        if (!r || !w) {
            if (r) heap.free(r);
            if (w) heap.free(w);
            luaL_error(L, "out of memory");
        }
        // On the first call the old pointers are null, and memcpy must not be given null even for
        // zero bytes.
        if (count > 0) {
            std::memcpy(r, refs, sizeof(int) * static_cast<size_t>(count));
            std::memcpy(w, weights, sizeof(float) * static_cast<size_t>(count));
        }
        // Must follow the copies, which read the old arrays, and precede the new pointers, which
        // it would otherwise free.
        release_arrays();
        refs = r;
        weights = w;
        capacity = n;
    }
    void add(int key, int value) {
        // An empty count leaves the capacity at 0, so the first unexpected entry makes room for 4,
        // then 8, 16 and so on.
        if (count == capacity) reserve(capacity > 0 ? capacity * 2 : 4);
        // lua_tonumber gives 0 for a value that is not a number, so such an entry gets weight 0.
        weights[count] = static_cast<float>(lua_tonumber(L, value));
        lua_pushvalue(L, key);
        // luaL_ref pops the copy pushed above, which leaves the stack as the walk had it. count
        // rises only afterwards, so the destructor never releases a slot that was not filled.
        refs[count] = luaL_ref(L, LUA_REGISTRYINDEX);
        ++count;
    }
    // count and capacity stay as they are: reserve still needs count and sets the capacity itself.
    void release_arrays() {
        if (refs) engine_heap().free(refs);
        if (weights) engine_heap().free(weights);
        refs = nullptr;
        weights = nullptr;
    }
    ~WeightedEntries() {
        // The references go back first, since their numbers are in the array freed next.
        for (int32_t i = count - 1; i >= 0; --i) luaL_unref(L, LUA_REGISTRYINDEX, refs[i]);
        release_arrays();
    }
};

// choose_weighted(gen, table): one draw; the first key whose running total of weights reaches
// unit * total, in walk order. Nil for an empty table; the last key when rounding leaves the
// running total short of the target.
int gen_choose_weighted(lua_State* L) {
    int32_t& state = generator_state(L, 1);
    WeightedEntries entries{L};
    entries.reserve(LuaBinding::count_table_entries(LuaStackRef{L, 2}));
    lua_for_each_pair(L, 2, [&](int key, int value) { entries.add(key, value); });
    // Returns before the draw, so an empty table does not advance the generator.
    if (entries.count == 0) {
        lua_pushnil(L);
        return 1;
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < entries.count; ++i) sum += entries.weights[i];
    // For weights 1, 2, 1 the sum is 4. A unit of 0.5 sets the target to 2, the running total goes
    // 1, 3, and the second key is chosen.
    const float target = lcg31_next_unit(state) * sum;
    int32_t chosen = entries.count - 1;
    float running = 0.0f;
    for (int32_t i = 0; i < entries.count; ++i) {
        running += entries.weights[i];
        if (running >= target) {
            chosen = i;
            break;
        }
    }
    // The key is on the stack before the destructor of entries drops its registry reference.
    LuaBinding::push_ref(L, entries.refs[chosen]);
    return 1;
}

// The thousandths of a number as an int32, computed in float as float_to_scaled_int does; a number
// whose thousandths lie beyond 32 bits is a script error.
int gen_scaled_int(lua_State* L) {
    const float x = static_cast<float>(luaL_checknumber(L, 1));
    lua_pushinteger(L, lua_scaled_to_integer(L, 1, x * kScaledIntScale, kScaledIntScale, INT32_MIN, INT32_MAX));
    return 1;
}

// state is read at offset 0, so it must stay first in Lcg31. Scripts can read it but change it
// only through draws.
void generator_members(LuaClassBuilder& b) { b.add_int32_field_readonly("state", 0); }

const LuaMethod kGeneratorMethods[] = {
    {"new_from_clock", gen_new_from_clock}, {"new_from_value", gen_new_from_value},
    {"clock_microseconds", gen_clock_microseconds}, {"next_below", gen_next_below},
    {"next_int_range", gen_next_int_range}, {"next_bool", gen_next_bool},
    {"next_unit", gen_next_unit}, {"next_range", gen_next_range},
    {"random", gen_random}, {"step_state", gen_step_state},
    {"next_bits23", gen_next_bits23}, {"choose_weighted", gen_choose_weighted},
    {"scaled_int", gen_scaled_int}};

void construct_distribution(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* n = static_cast<NormalDistribution*>(object);
    n->mean = static_cast<float>(luaL_checknumber(L, first));
    n->sigma = static_cast<float>(luaL_checknumber(L, first + 1));
}
NormalDistribution* distribution_arg(lua_State* L) {
    return static_cast<NormalDistribution*>(
        LuaBinding::to_native(L, &g_normal_distribution_class.descriptor, 1, nullptr));
}
int dist_sample(lua_State* L) {
    NormalDistribution* n = distribution_arg(L);
    // Called as dist:random(gen): the generator is argument 2 and moves on by two draws, while the
    // distribution stays unchanged.
    lua_pushnumber(L, n->sample(generator_state(L, 2)));
    return 1;
}
int dist_pdf(lua_State* L) {
    NormalDistribution* n = distribution_arg(L);
    lua_pushnumber(L, n->pdf(static_cast<float>(luaL_checknumber(L, 2))));
    return 1;
}
// The sample carries the generator's draw name, so code written for either draws the same way.
const LuaMethod kDistributionMethods[] = {{"random", dist_sample}, {"pdf", dist_pdf}};

const LuaClassSpec kGeneratorSpec{.name = "Lcg31",
                                  .bound = &g_lcg31_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 4,
                                  .size_of = lua_size_of<Lcg31>,
                                  .construct = construct_generator,
                                  .ctor_arg_count = 1,
                                  .trivial = true,
                                  .methods = kGeneratorMethods,
                                  .members = generator_members};
// ctor_arg_count has to agree with construct_distribution, which reads the mean and then sigma.
const LuaClassSpec kDistributionSpec{.name = "NormalDistribution",
                                     .bound = &g_normal_distribution_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 4,
                                     .size_of = lua_size_of<NormalDistribution>,
                                     .construct = construct_distribution,
                                     .ctor_arg_count = 2,
                                     .trivial = true,
                                     .methods = kDistributionMethods};

LUA_REGISTER_CLASS(kGeneratorSpec);
LUA_REGISTER_CLASS(kDistributionSpec);

}  // namespace
