/*
 * Carries input changes from a polling thread to the frame thread. publish compares the fresh
 * samples with the last published values, pushes an event for each difference and stores the new
 * snapshot under the lock. drain then moves the waiting events and the snapshot into the members
 * that the frame thread reads. The ring itself needs no lock: its three counters only grow, and
 * their differences tell what is free and what is ready.
 */
#include "platform/input/input_device.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "script/binding/heap.h"

int64_t input_time_microseconds() { return perf_clock_microseconds_at(host::perf_counter()); }

// A device whose values cannot be had is not made (std::bad_alloc): the input service's start
// fails as every one that runs out does.
InputDevice::InputDevice(int32_t inputs) : inputs_(inputs) {
    events.init(-1);
    // At least one float is requested, so a device without inputs still gets a real block.
    values = static_cast<float*>(engine_heap().allocate(sizeof(float) * static_cast<size_t>(inputs > 0 ? inputs : 1)));
    if (!values) throw std::bad_alloc();  // nothing else is held yet
    std::memset(values, 0, sizeof(float) * static_cast<size_t>(inputs > 0 ? inputs : 1));
}

InputDevice::~InputDevice() {
    events.release();
    engine_heap().free(values);
}

bool InputEventRing::push(const InputEvent& e) {
    for (int wait = 0; wait <= 100; ++wait) {
        uint32_t r = read.load(std::memory_order_acquire);
        uint32_t t0 = reserved.load(std::memory_order_relaxed);
        // Unsigned subtraction stays right when the counters wrap: reserved 2 and read 4294967294
        // give 4 events in use.
        if (t0 - r < static_cast<uint32_t>(capacity)) {
            uint32_t t = reserved.fetch_add(1, std::memory_order_acq_rel);
            // The mask works only for a capacity that is a power of two: with 64, event 70 lands
            // in slot 6.
            slots[t & static_cast<uint32_t>(capacity - 1)] = e;
            for (;;) {
                uint32_t expected = t;
                // committed moves past the event only after its slot is written; the release here
                // pairs with the acquire in take, so the consumer never reads a half-written
                // event.
                if (committed.compare_exchange_weak(expected, t + 1, std::memory_order_release, std::memory_order_relaxed))
                    return true;
            }
        }
        if (wait == 100) break;
        host::sleep_ms(5);
    }
    dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

int32_t InputEventRing::take(DynArray16B& out, int32_t budget) {
    int32_t taken = 0;
    while (taken < budget) {
        uint32_t r = read.load(std::memory_order_acquire);
        if (static_cast<int32_t>(committed.load(std::memory_order_acquire) - r) <= 0) break;
        // The event is copied before read advances, since afterwards the producer may reuse the
        // slot.
        InputEvent e = slots[r & static_cast<uint32_t>(capacity - 1)];
        if (!read.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel)) continue;
        out.push(e);
        ++taken;
    }
    return taken;
}

PolledDevice::PolledDevice(int32_t inputs) : InputDevice(inputs) {
    size_t bytes = sizeof(float) * static_cast<size_t>(inputs);
    published = static_cast<float*>(engine_heap().allocate(bytes));
    sampled = static_cast<float*>(engine_heap().allocate(bytes));
    if (!published || !sampled) {
        // This destructor does not run for a device never made (the base's does).
        engine_heap().free(published);
        engine_heap().free(sampled);
        throw std::bad_alloc();
    }
    std::memset(published, 0, bytes);
    std::memset(sampled, 0, bytes);
    events.reserve(inputs * 2);
}

PolledDevice::~PolledDevice() {
    engine_heap().free(published);
    engine_heap().free(sampled);
}

void PolledDevice::publish() {
    int64_t time = input_time_microseconds();
    for (int32_t i = 0; i < inputs_; ++i) {
        float s = sampled[i], p = published[i];
        if (std::isnan(s) || std::isnan(p) || s == p) continue;  // a NaN comparison counts as equal
        ring.push({time, i, s});
    }
    // The lock is taken only after the pushes, which can sleep while the ring is full. The
    // snapshot also covers inputs whose event was dropped, so values catches up although the event
    // is not sent again.
    host::ScopedLock lock(mutex);
    std::memcpy(published, sampled, sizeof(float) * static_cast<size_t>(inputs_));
}

void PolledDevice::drain() {
    events.count = 0;
    // The amount is fixed once, so events pushed meanwhile cannot prolong the drain; what does not
    // fit waits for the next one.
    uint32_t pending = ring.reserved.load(std::memory_order_acquire) - ring.read.load(std::memory_order_acquire);
    int32_t budget = static_cast<int32_t>(pending) < events.capacity ? static_cast<int32_t>(pending) : events.capacity;
    ring.take(events, budget);
    host::ScopedLock lock(mutex);
    std::memcpy(values, published, sizeof(float) * static_cast<size_t>(inputs_));
}
