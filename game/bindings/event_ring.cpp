// The event ring listener and its script class.
#include "game/bindings/event_ring.h"

#include <new>

#include "anim/clip_services_script.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_event_ring_listener_class;

ItemRing* ItemRing::create() {
    void* block = engine_heap().allocate(sizeof(ItemRing), 128);
    if (!block) throw std::bad_alloc();
    return new (block) ItemRing();
}

void ItemRing::destroy(ItemRing* ring) {
    if (!ring) return;
    ring->~ItemRing();
    engine_heap().free(ring);
}

bool ItemRing::push(PooledClip* item) {
    // A ticket is only taken while fewer than 32 items are ahead of the reader, so a slot is never
    // overwritten before it has been popped.
    int32_t n = reserve.load(std::memory_order_relaxed);
    do {
        if (n - read.load(std::memory_order_acquire) >= kCapacity) return false;
    } while (!reserve.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    clip_add_ref(item);
    slots[n & (kCapacity - 1)] = item;
    for (int32_t expected = n; !publish.compare_exchange_weak(expected, n + 1, std::memory_order_release,
                                                              std::memory_order_relaxed);
         expected = n) {
    }
    return true;
}

PooledClip* ItemRing::pop() {
    for (;;) {
        int32_t r = read.load(std::memory_order_acquire);
        if (publish.load(std::memory_order_acquire) - r <= 0) return nullptr;
        PooledClip* item = slots[r & (kCapacity - 1)];
        if (read.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return item;
    }
}

EventRingListener::EventRingListener() : ring(ItemRing::create()) {}
EventRingListener::~EventRingListener() { disconnect(); }

bool EventRingListener::push(PooledClip* clip) { return ring && ring->push(clip); }

void EventRingListener::connect_a(EventSource* s) {
    source = s;
    if (s) s->record->a.listener = this;
}
void EventRingListener::connect_b(EventSource* s) {
    source = s;
    if (s) s->record->b.listener = this;
}

void EventRingListener::discard() {
    if (!ring) return;
    while (PooledClip* item = ring->pop()) clip_release(item);
}

void EventRingListener::disconnect() {
    discard();
    ItemRing::destroy(ring);
    ring = nullptr;
    if (source) {
        source->record->a.listener = nullptr;
        source->record->b.listener = nullptr;
        source = nullptr;
    }
}

namespace {

EventRingListener* self_of(lua_State* L) { return lua_self<EventRingListener>(L, g_event_ring_listener_class); }
EventSource* source_arg(lua_State* L) {
    return static_cast<EventSource*>(LuaBinding::to_native(L, &g_event_source_class.descriptor, 2, nullptr));
}

void construct_listener(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) EventRingListener(); }

// The listener keeps the source it points to (and whose record points back at it) alive.
int listener_connect_a(lua_State* L) {
    EventRingListener* self = self_of(L);
    self->connect_a(source_arg(L));
    LuaBinding::keep_argument(L, 2, &self->source);
    return 0;
}
int listener_connect_b(lua_State* L) {
    EventRingListener* self = self_of(L);
    self->connect_b(source_arg(L));
    LuaBinding::keep_argument(L, 2, &self->source);
    return 0;
}
int listener_discard(lua_State* L) {
    self_of(L)->discard();
    return 0;
}
int listener_disconnect(lua_State* L) {
    self_of(L)->disconnect();
    return 0;
}

// Calls the handler once per item in push order. The item being handled keeps the reference that
// its slot held until the next item is taken; a handler error releases it and propagates.
int listener_drain(lua_State* L) {
    EventRingListener* self = self_of(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    if (!self->ring) return 0;
    PooledClip* held = nullptr;
    // A handler may disconnect the listener, which frees the ring.
    while (PooledClip* item = self->ring ? self->ring->pop() : nullptr) {
        clip_release(held);
        held = item;
        if (item->kind != 0 && item->kind != 1) break;  // an item of another kind ends the drain
        lua_pushvalue(L, 2);
        push_queued_clip(L, item);  // the value holds a reference of its own
        if (lua_pcall(L, 1, 0, 0) != 0) {
            clip_release(held);
            return lua_error(L);
        }
    }
    clip_release(held);
    return 0;
}

int listener_source_object(lua_State* L) {
    EventRingListener* self = self_of(L);
    if (!self->source || !self->source->object || !self->source->object_class) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, self->source->object_class, self->source->object);
}

constexpr LuaMethod kListenerMethods[] = {{"connect_a", listener_connect_a},
                                          {"connect_b", listener_connect_b},
                                          {"discard", listener_discard},
                                          {"disconnect", listener_disconnect},
                                          {"drain", listener_drain}};
constexpr LuaProperty kListenerProperties[] = {{"source_object", listener_source_object, nullptr}};
LuaBoundClass* const kListenerPrerequisites[] = {&g_event_source_class, &g_queued_motion_request_class,
                                                 &g_queued_clip_playback_class};
const LuaClassSpec kListenerSpec{.name = "EventRingListener",
                                 .bound = &g_event_ring_listener_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<EventRingListener>,
                                 .construct = construct_listener,
                                 .destruct = lua_destruct<EventRingListener>,
                                 .methods = kListenerMethods,
                                 .properties = kListenerProperties,
                                 .prerequisites = kListenerPrerequisites};
LUA_REGISTER_CLASS(kListenerSpec);

}  // namespace
