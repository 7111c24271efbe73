#pragma once
// A listener that an emitter of an event source pushes queued clip objects into, from any thread,
// through a lock-free ring of 32 slots; the script drains the ring in push order on its own
// thread or discards what is pending.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "anim/event_source.h"

// 656 bytes, allocated at 128-byte alignment so that each counter has a 128-byte line of its own.
struct ItemRing {
    static constexpr int32_t kCapacity = 32;
    std::atomic<int32_t> reserve{0};
    unsigned char line0[124];
    std::atomic<int32_t> publish{0};
    unsigned char line1[124];
    std::atomic<int32_t> read{0};
    unsigned char line2[124];
    int32_t capacity = kCapacity;
    unsigned char pad[12];
    PooledClip* slots[kCapacity] = {};

    static ItemRing* create();
    static void destroy(ItemRing* ring);

    int32_t pending() const { return publish.load(std::memory_order_acquire) - read.load(std::memory_order_acquire); }
    // Takes a ticket, stores the item with one reference and publishes it in ticket order; false
    // (no reference taken) when 32 items are already pending or reserved.
    bool push(PooledClip* item);
    // The oldest published item (its slot's reference passes to the caller), or null.
    PooledClip* pop();
};
static_assert(sizeof(ItemRing) == 656);
static_assert(offsetof(ItemRing, publish) == 128 && offsetof(ItemRing, read) == 256 &&
              offsetof(ItemRing, capacity) == 384 && offsetof(ItemRing, slots) == 400);

class EventRingListener : public ClipEventSink {
public:
    EventRingListener();
    EventRingListener(const EventRingListener&) = delete;
    EventRingListener& operator=(const EventRingListener&) = delete;
    virtual ~EventRingListener();

    bool push(PooledClip* clip) override;
    void connect_a(EventSource* source);
    void connect_b(EventSource* source);
    // Releases every pending item.
    void discard();
    // Discards, frees the ring and clears both emitters' listener slots of the connected source.
    void disconnect();

    ItemRing* ring;
    EventSource* source = nullptr;
};
static_assert(sizeof(EventRingListener) == 24);

struct LuaBoundClass;
extern LuaBoundClass g_event_ring_listener_class;
