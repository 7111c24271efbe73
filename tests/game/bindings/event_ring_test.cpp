/*
 * Emitters push pooled clips into a fixed ring of 32 slots, and a Lua listener takes them out in
 * push order and hands them to a handler. The fixture connects the listener to emitter a, so C++
 * emits and the script drains the same ring. An accepted clip gains a reference that passes to the
 * Lua value on a drain, so reference counts are checked after collectgarbage() once a handler has
 * run.
 */
#include "game/bindings/event_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/script_fixture.h"

namespace {

class EventRingTest : public ScriptFixture {
protected:
    ClipPool pool;
    PooledClip clips[40];
    EventSource source;

    void SetUp() override {
        ScriptFixture::SetUp();
        // The one reference belongs to the test, so a count of 2 means the ring or a Lua value
        // also holds the clip. Odd clips have kind 1 and even ones kind 0.
        for (int i = 0; i < 40; ++i) {
            clips[i].pool = &pool;
            clips[i].refs = 1;
            clips[i].kind = static_cast<uint8_t>(i % 2);
            std::snprintf(clips[i].name, sizeof clips[i].name, "c%d", i);
        }
        // Matches the 40 clips set up by hand, so a clip that goes back to the pool shows as 39.
        pool.live = 40;
        LuaBinding::push_object(L, &g_event_source_class.descriptor, &source);
        lua_setglobal(L, "source");
        run("listener = EventRingListener() listener:connect_a(source) seen = {}"
            "handler = function(item) seen[#seen + 1] = item.name end");
    }
    // The global keeps the listener alive, so the pointer stays good after the stack value is
    // popped.
    EventRingListener* listener() {
        lua_getglobal(L, "listener");
        auto* l = static_cast<EventRingListener*>(LuaBinding::to_native(L, &g_event_ring_listener_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return l;
    }
    std::string seen() {
        run("return table.concat(seen, ',')", 1);
        // Copied before the pop, because Lua may free the string once it is off the stack.
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
};

TEST(ItemRingLayout, CountersOnTheirOwnLines) {
    ItemRing* ring = ItemRing::create();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring) % 128, 0u);
    EXPECT_EQ(ring->capacity, 32);
    EXPECT_EQ(ring->pending(), 0);
    ItemRing::destroy(ring);
    EXPECT_EQ(sizeof(EventRingListener), 24u);
}

TEST_F(EventRingTest, DrainCallsTheHandlerInPushOrder) {
    EXPECT_EQ(source.record->a.listener, listener());
    EXPECT_EQ(source.record->b.listener, nullptr);
    // Out of index order, so a sorted result could not pass for push order.
    for (int i : {3, 0, 5}) ASSERT_TRUE(source.record->a.emit(&clips[i]));
    EXPECT_EQ(clips[3].refs, 2);
    run("keep = nil listener:drain(function(item) handler(item) keep = item end)");
    EXPECT_EQ(seen(), "c3,c0,c5");
    EXPECT_EQ(listener()->ring->pending(), 0);
    // A value a handler keeps holds its clip; the others give theirs back when collected.
    run("collectgarbage()");
    EXPECT_EQ(clips[5].refs, 2);
    EXPECT_EQ(text("keep.name"), "c5");
    run("keep = nil collectgarbage()");
    for (int i : {3, 0, 5}) EXPECT_EQ(clips[i].refs, 1);
    // The handler gets each kind through its class.
    source.record->a.emit(&clips[1]);
    source.record->a.emit(&clips[2]);
    run("kinds = {} listener:drain(function(item) kinds[#kinds + 1] = item.kind end)");
    EXPECT_EQ(number("kinds[1]"), 1);
    EXPECT_EQ(number("kinds[2]"), 0);
}

TEST_F(EventRingTest, AnotherKindEndsTheDrainAfterItself) {
    clips[4].kind = 2;
    for (int i : {1, 4, 6}) source.record->a.emit(&clips[i]);
    run("listener:drain(handler)");
    EXPECT_EQ(seen(), "c1");
    EXPECT_EQ(clips[4].refs, 1);  // consumed and released
    // The clip of kind 2 is consumed without reaching the handler and stops the drain there, which
    // leaves clip 6 for the next call.
    EXPECT_EQ(listener()->ring->pending(), 1);
    run("listener:drain(handler)");
    EXPECT_EQ(seen(), "c1,c6");
}

TEST_F(EventRingTest, FullRingRefusesAndErrorsReleaseTheItem) {
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(source.record->a.emit(&clips[i]));
    EXPECT_FALSE(source.record->a.emit(&clips[32]));
    EXPECT_EQ(clips[32].refs, 1);  // no reference taken
    // A handler error propagates; the item it was called with is released.
    EXPECT_NE(run_error("listener:drain(function(item) error('stop') end)").find("stop"), std::string::npos);
    run("collectgarbage()");
    EXPECT_EQ(clips[0].refs, 1);
    // The failing item had already left the ring, so 31 of the 32 remain.
    EXPECT_EQ(listener()->ring->pending(), 31);
    run("listener:discard()");
    for (int i = 0; i < 32; ++i) EXPECT_EQ(clips[i].refs, 1) << i;
    EXPECT_TRUE(source.record->a.emit(&clips[32]));
}

TEST_F(EventRingTest, DisconnectReleasesPendingAndClearsBothEmitters) {
    run("listener:connect_b(source)");
    EXPECT_EQ(source.record->b.listener, listener());
    source.record->a.emit(&clips[0]);
    source.record->b.emit(&clips[1]);
    // The emit raises the count to 1 and the disconnect drops it to 0, which puts the clip on the
    // pool's free list.
    clips[7].refs = 0;  // its last reference is the ring's
    source.record->a.emit(&clips[7]);
    run("listener:disconnect()");
    EXPECT_EQ(clips[0].refs, 1);
    EXPECT_EQ(clips[1].refs, 1);
    EXPECT_EQ(pool.free_list, &clips[7]);
    EXPECT_EQ(pool.live, 39);
    EXPECT_EQ(source.record->a.listener, nullptr);
    EXPECT_EQ(source.record->b.listener, nullptr);
    EXPECT_FALSE(source.record->a.emit(&clips[2]));
    // On a disconnected listener these calls do nothing and raise no error.
    run("listener:drain(handler) listener:discard() listener:disconnect()");
    EXPECT_EQ(seen(), "");
    run_error("listener:connect_a(5)");
}

TEST_F(EventRingTest, SourceObjectThroughItsClass) {
    run("assert(listener.source_object == nil)");
    source.object = &clips[9];
    source.object_class = &g_queued_clip_playback_class.descriptor;
    EXPECT_EQ(text("listener.source_object.name"), "c9");
}

// Producers on four threads fill the ring while the script drains it: every item arrives once,
// and each producer's items arrive in the order it pushed them.
TEST_F(EventRingTest, ProducerThreadsFillTheRingWhileTheScriptDrains) {
    // 800 items pass through 32 slots, so producers must retry when the ring is full.
    constexpr int kThreads = 4, kPerThread = 200;
    std::vector<PooledClip> items(kThreads * kPerThread);
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kPerThread; ++k) {
            PooledClip& c = items[t * kPerThread + k];
            c.refs = 1;
            c.kind = 1;
            std::snprintf(c.name, sizeof c.name, "%d:%d", t, k);
        }
    // Holds the producers back until the script's handler and counters exist.
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int k = 0; k < kPerThread; ++k)
                while (!source.record->a.emit(&items[t * kPerThread + k])) std::this_thread::yield();
        });
    run("last = {} count = 0 order_ok = true "
        "collect_item = function(item) "
        "  local t, k = item.name:match('(%d+):(%d+)') t, k = tonumber(t), tonumber(k) "
        "  if last[t] and k ~= last[t] + 1 then order_ok = false end "
        "  if not last[t] and k ~= 0 then order_ok = false end "
        "  last[t] = k count = count + 1 end");
    go = true;
    // The Lua state is used from this thread alone; the producers touch nothing but the emitter.
    // The spin limit ends the loop even if the count stays short of 800.
    for (int spins = 0; spins < 1000000 && number("count") < kThreads * kPerThread; ++spins) run("listener:drain(collect_item)");
    for (auto& p : producers) p.join();
    run("listener:drain(collect_item) collectgarbage()");
    EXPECT_EQ(number("count"), kThreads * kPerThread);
    EXPECT_TRUE(truth("order_ok"));
    for (const PooledClip& c : items) EXPECT_EQ(c.refs, 1);
}

}  // namespace
