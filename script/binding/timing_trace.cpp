/*
 * Keeps the latest timing lines in one process-wide ring guarded by a single mutex. Recording
 * formats the line before taking the lock, so other threads wait only for the copy. Indexes count
 * from the oldest entry, so they shift when a full ring drops one.
 */
#include "script/binding/timing_trace.h"

#include <cstdio>
#include <mutex>

namespace {

struct TraceRing {
    std::mutex lock;
    TimingTraceEntry entries[TimingTrace::kCapacity];
    int32_t first = 0;
    int32_t count = 0;
};

TraceRing& ring() {
    static TraceRing r;
    return r;
}

}  // namespace

namespace TimingTrace {

void record(int32_t channel, double threshold, const char* format, const char* label, double number) {
    // The negated comparison also drops a NaN number.
    if (!(number >= threshold) || !format) return;
    TimingTraceEntry e{};
    e.channel = channel;
    e.number = number;
    // The format is the caller's fixed text, never outside input.
    const int n = std::snprintf(e.text, sizeof e.text, format, label ? label : "", number);
    if (n < 0) e.text[0] = 0;
    TraceRing& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.count < kCapacity) {
        r.entries[(r.first + r.count) % kCapacity] = e;
        ++r.count;
    } else {
        // When full, `first` is both the oldest entry and the next slot to reuse: at 63, slot 63
        // is overwritten and `first` wraps to 0.
        r.entries[r.first] = e;
        r.first = (r.first + 1) % kCapacity;
    }
}

int32_t count() {
    TraceRing& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.count;
}

bool copy(int32_t index, TimingTraceEntry* out) {
    TraceRing& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    if (index < 0 || index >= r.count || !out) return false;
    *out = r.entries[(r.first + index) % kCapacity];
    return true;
}

void clear() {
    TraceRing& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    r.first = 0;
    r.count = 0;
}

}  // namespace TimingTrace
