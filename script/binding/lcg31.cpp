// The random generator's clock seed and the process-wide generator state.
#include "script/binding/lcg31.h"

#include "host/thread/thread.h"
#include "script/binding/time_ids.h"

int32_t lcg31_clock_seed() {
    return static_cast<int32_t>(static_cast<uint32_t>(perf_clock_microseconds_at(host::perf_counter())));
}

int32_t& lcg31_shared_state() {
    static int32_t state = lcg31_clock_seed();  // a function-local static: initialised once, thread-safe
    return state;
}
