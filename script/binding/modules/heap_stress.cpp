/*
 * Loads the engine heap from several threads, under the control of a Lua object. start() parses a
 * text into the shared params, then gives each thread a StressStart that points at them, and
 * worker_body loops until the running flag is cleared. The numeric settings are plain integers
 * written before the threads are created, and start() refuses while workers exist, so they do not
 * change under a running worker. stop() clears the flag and joins each thread before freeing its
 * memory, and must finish before the object goes away.
 */
#include "script/binding/modules/heap_stress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "geometry/random.h"
#include "host/thread/thread.h"
#include "script/binding/heap.h"
#include "script/binding/instance_identity.h"

LuaBoundClass g_heap_stress_test_class;

// The thread's argument. It must outlive the thread, so stop() frees it after the join.
struct StressStart {
    int32_t state;
    void (*entry)(StressParams* params);
    StressParams* params;
    char name[32];
};

struct StressWorker {
    StressStart* start;
    char name[32];
    uint64_t setting_word;
    host::Thread* thread;
    uint64_t thread_id;
    uint32_t stack_size;
    int32_t state;
};

namespace {

constexpr float kAllocateThreshold = 0.5f;
constexpr int32_t kLiveGrowth = 1024;

void worker_body(StressParams* p) {
    // Microseconds cut to 31 bits give a non-negative seed. The state is local to the thread, so
    // workers share no generator.
    int32_t state = static_cast<int32_t>(static_cast<uint32_t>(host::perf_counter() * 1000000 / host::perf_frequency()) & 0x7FFFFFFF);
    int32_t capacity = kLiveGrowth;
    void** live = static_cast<void**>(engine_heap().allocate(sizeof(void*) * capacity, 16));
    int32_t count = 0;
    // The thread just ends here; stop() still joins it and frees its records.
    if (!live) return;
    // The flag is read once per round, so stop() waits for a round and its sleep to end. Relaxed
    // order is enough because no other data is passed through the flag.
    while (p->running.load(std::memory_order_relaxed)) {
        int32_t a = p->allocations_per_round, f = p->frees_per_round;
        const int32_t m = p->max_block_size;
        while (a > 0 || f > 0) {
            // With nothing live an allocation is chosen without a draw. A free may also be drawn
            // after f has reached zero; f then goes negative, which the loop test tolerates.
            const bool allocate = a > 0 && (count == 0 || lcg31_next_unit(state) > kAllocateThreshold);
            if (allocate) {
                const int32_t size = lcg31_next_below(state, m);
                // A draw of 0 still asks for one byte.
                void* block = engine_heap().allocate(static_cast<size_t>(size > 0 ? size : 1));
                // The table grows before the store: at 1024 live blocks the capacity becomes 2048.
                // If growing fails, the old table stays in use and the new block is given back.
                if (count == capacity) {
                    void** grown = static_cast<void**>(engine_heap().reallocate(live, sizeof(void*) * (capacity + kLiveGrowth), 16));
                    if (!grown) {
                        engine_heap().free(block);
                        block = nullptr;
                    } else {
                        live = grown;
                        capacity += kLiveGrowth;
                    }
                }
                if (block) live[count++] = block;
                // Counted even when the allocation failed, so a full heap cannot keep the round
                // going.
                a -= 1;
            } else {
                const int32_t i = lcg31_next_below(state, count);
                // With no live block the free is merely counted: a = 0, f = 3 and count = 0 ends
                // after three passes.
                if (count > 0) {
                    engine_heap().free(live[i]);
                    // Closes the gap so that live[0..count) stays dense. With count 5 and i = 1,
                    // three pointers move down.
                    std::memmove(live + i, live + i + 1, sizeof(void*) * static_cast<size_t>(count - i - 1));
                    count -= 1;
                }
                f -= 1;
            }
        }
        host::sleep_ms(2);
    }
    for (int32_t i = 0; i < count; ++i) engine_heap().free(live[i]);
    engine_heap().free(live);
}

void trampoline(void* arg) {
    auto* s = static_cast<StressStart*>(arg);
    s->entry(s->params);
}

}  // namespace

HeapStressTest::HeapStressTest() : ScriptBoundObject(this) { workers.init(-1); }

HeapStressTest::~HeapStressTest() {
    // Both tests are needed: a pattern asking for 0 workers sets running without adding a worker.
    if (params.running.load() || workers.count > 0) stop();
    workers.release();
}

void HeapStressTest::destroy(HeapStressTest* test) {
    if (!test) return;
    // Detached while the object is still whole. The destructor is then called by hand because the
    // memory goes back to the engine heap.
    LuaBinding::detach(test);
    test->~HeapStressTest();
    engine_heap().free(test);
}

bool HeapStressTest::start(const char* pattern) {
    if (!pattern || workers.count > 0) return false;
    char text[262] = {};
    // At most 261 characters are copied, so the zero fill leaves a terminator; longer text is cut.
    std::strncpy(text, pattern, 261);
    double fields[5] = {};
    char* cursor = text;
    for (int k = 0; k < 5; ++k) {
        char* end = nullptr;
        fields[k] = std::strtod(cursor, &end);
        // strtod consumed nothing, so the field has no number. Text after the fifth number is not
        // looked at.
        if (end == cursor) return false;
        cursor = end;
        if (k < 4) {
            if (*cursor != ',') return false;
            ++cursor;
        }
    }
    const double kib = fields[2];
    // The size limit keeps the later product in range: 1048576 KiB * 1024 is 2^30, which fits an
    // int32_t.
    if (fields[0] < 0 || fields[1] < 0 || kib < 0 || kib > 1024 * 1024 || fields[4] < 0 || fields[4] > kMaxWorkers) return false;
    params.allocations_per_round = static_cast<int32_t>(fields[0]);
    params.frees_per_round = static_cast<int32_t>(fields[1]);
    // Fractions of a KiB are dropped before scaling: 1.5 gives 1024 bytes.
    params.max_block_size = static_cast<int32_t>(kib) * 1024;
    free_bias = static_cast<float>(fields[3]);
    // Set before any thread exists, since a worker that read 0 would leave its loop at once.
    params.running.store(1);
    const int32_t n = static_cast<int32_t>(fields[4]);
    for (int32_t j = 1; j <= n; ++j) {
        auto* w = static_cast<StressWorker*>(engine_heap().allocate(sizeof(StressWorker)));
        auto* s = static_cast<StressStart*>(engine_heap().allocate(sizeof(StressStart)));
        if (!w || !s) {
            engine_heap().free(w);
            engine_heap().free(s);
            break;
        }
        new (s) StressStart{1, worker_body, &params, {}};
        new (w) StressWorker{s, {}, 0, nullptr, 0, kStackBytes, 6};
        std::snprintf(w->name, sizeof w->name, "heap stress %d", j);
        std::memcpy(s->name, w->name, sizeof s->name);
        w->thread = host::thread_create(trampoline, s, kStackBytes, w->name);
        // The worker is listed before it is resumed, so stop() can reach every thread that was
        // resumed.
        if (!w->thread || !workers.push(w)) {
            if (w->thread) host::thread_close(w->thread);
            engine_heap().free(s);
            engine_heap().free(w);
            break;
        }
        w->thread_id = host::thread_id(w->thread);
        host::thread_resume(w->thread);
    }
    // True even if a failure ended the loop early; worker_count() tells how many workers were
    // added.
    return true;
}

void HeapStressTest::stop() {
    // Cleared before the first join, so the workers wind down together rather than one after
    // another.
    params.running.store(0);
    for (int32_t i = 0; i < workers.count; ++i) {
        StressWorker* w = workers.as<StressWorker*>(i);
        host::thread_join(w->thread);
        host::thread_close(w->thread);
        w->thread = nullptr;
        engine_heap().free(w->start);
        engine_heap().free(w);
    }
    workers.release();
}

namespace {

HeapStressTest* self(lua_State* L) { return lua_self<HeapStressTest>(L, g_heap_stress_test_class); }

int script_start(lua_State* L) {
    HeapStressTest* t = self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_getfield(L, 2, HeapStressTest::kConfigField);
    const char* pattern = lua_tostring(L, -1);
    if (!pattern) luaL_argerror(L, 2, "the configuration has no pattern text");
    // The text belongs to the Lua string, which stays on the stack while start() reads it.
    lua_pushboolean(L, t->start(pattern));
    return 1;
}
int script_stop(lua_State* L) {
    self(L)->stop();
    return 0;
}
int script_workers(lua_State* L) {
    lua_pushinteger(L, self(L)->worker_count());
    return 1;
}
int script_running(lua_State* L) {
    lua_pushboolean(L, self(L)->params.running.load() != 0);
    return 1;
}

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) HeapStressTest(); }

const LuaMethod kMethods[] = {{"start", script_start}, {"stop", script_stop}};
const LuaProperty kProperties[] = {{"workers", script_workers, nullptr}, {"running", script_running, nullptr}};
// There is no destruct function: the object frees itself through on_script_released().
const LuaClassSpec kHeapStressSpec{.name = "HeapStressTest",
                         .bound = &g_heap_stress_test_class,
                         .storage = kLuaStorageFrameworkRef,
                         .alignment = 8,
                         .size_of = lua_size_of<HeapStressTest>,
                         .bound_part_offset = lua_bound_part_offset<HeapStressTest>(),
                         .construct = construct,
                         .identity = LuaTypeIdentity::kFromInstance,
                         .read_identity = lua_instance_identity<HeapStressTest>,
                         .methods = kMethods,
                         .properties = kProperties};
LUA_REGISTER_CLASS(kHeapStressSpec);

}  // namespace
