#pragma once
// A developer facility that loads the engine heap from several threads: each worker allocates
// and frees blocks of random sizes in random order until it is told to stop.
#include <atomic>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_bound_object.h"

namespace host {
class Thread;
}

struct StressParams {
    int32_t allocations_per_round;
    int32_t frees_per_round;
    int32_t max_block_size;  // bytes
    std::atomic<uint8_t> running;
};

struct StressWorker;

struct HeapStressTest : ScriptBoundObject {
    static constexpr uint32_t kStackBytes = 65536;
    static constexpr int32_t kMaxWorkers = 64;
    static constexpr const char* kConfigField = "pattern";

    float free_bias = 0.0f;
    StressParams params{0, 0, 0, {0}};
    DynArray8 workers;  // StressWorker*

    HeapStressTest();
    // Stops and joins running workers first: they use this object's parameters.
    ~HeapStressTest() override;

    // Reads "allocations,frees,max KiB,free bias,workers" from the table's text field and starts
    // the workers. False (and nothing started) when workers already run or the text is malformed.
    bool start(const char* pattern);
    // Clears running and joins every worker.
    void stop();
    int32_t worker_count() const { return workers.count; }

    // A test nobody holds any more is stopped and freed when its script value is collected.
    static void destroy(HeapStressTest* test);
    void on_script_released() override { destroy(this); }
};

extern LuaBoundClass g_heap_stress_test_class;
