/*
 * Keeps timed path samples in a ring and finds the sample in force at a given time. init lays out
 * the header and array offsets, push appends, and ring_search looks up a time between two ring
 * indices. Indices keep counting upwards and are masked just on access, so times must be pushed in
 * ascending order for the search to work.
 */
#include "game/types/time_sample_ring.h"

#include "game/types/services/ring_queries.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

TimeSampleRing* TimeSampleRing::init(void* block, int32_t capacity) {
    auto* r = static_cast<TimeSampleRing*>(block);
    r->capacity = capacity;
    r->mask = capacity - 1;
    r->reserved_a = r->reserved_b = r->reserved_c = 0;
    r->first = 0;
    r->last = -1;
    r->times_offset = kHeaderSize;
    r->second_offset = kHeaderSize + 8 * capacity;
    r->positions_offset = kHeaderSize + 16 * capacity;
    r->heights_offset = kHeaderSize + 24 * capacity;
    r->fifth_offset = kHeaderSize + 28 * capacity;
    r->sixth_offset = kHeaderSize + 32 * capacity;
    // For capacity 4 the arrays end at 56 + 132 = 188, which size_for raises to 192.
    r->byte_size = size_for(capacity);
    return r;
}

TimeSampleRing* TimeSampleRing::create(int32_t capacity) {
    if (capacity < 1 || capacity > (1 << 20) || (capacity & (capacity - 1)) != 0) return nullptr;
    void* block = engine_heap().allocate(static_cast<size_t>(size_for(capacity)), 16);
    return block ? init(block, capacity) : nullptr;
}

void TimeSampleRing::destroy(TimeSampleRing* ring) {
    if (ring) engine_heap().free(ring);
}

void TimeSampleRing::push(int64_t t, float px, float h, float pz) {
    ++last;
    // With capacity 4 and samples 0 to 3, the next push makes last 4 and first 1, and overwrites
    // entry 0.
    if (live_count() > capacity) ++first;
    const int32_t i = last & mask;
    times()[i] = t;
    positions()[2 * i] = px;
    positions()[2 * i + 1] = pz;
    heights()[i] = h;
}

void TimeSampleRing::check_size(const void* ring, int64_t reference_size) {
    if (!ring) return;
    const auto* r = static_cast<const TimeSampleRing*>(ring);
    if (static_cast<int32_t>(static_cast<uint64_t>(reference_size)) != r->byte_size) fatal_error("time sample ring: a reference of the wrong size");
}

int32_t ring_search(const TimeSampleRing* ring, int64_t t, int32_t first, int32_t last) {
    int32_t lo = first, hi = last;
    while (hi > lo) {
        const int32_t mid = (lo + hi) >> 1;
        const int64_t tm = ring->time(mid);
        if (tm < t) lo = mid + 1;
        else if (tm > t) hi = mid - 1;
        else return mid;
    }
    // The loop can stop on a sample later than t, so one step back may be needed: for times 10,
    // 20, 30 and t = 25 it stops at index 2 and returns 1.
    if (ring->time(lo) <= t) return lo;
    return lo - 1 > first ? lo - 1 : first;
}
