/*
 * Checks a stopwatch that scripts drive with microsecond times, and a system that uses such
 * stopwatches to time entities outside their zone. A start of -1 means stopped, and finished
 * stretches add up in a separate total. On update the system walks a side's entity list, compares
 * each position with a radius taken from the extents, and starts or stops the watch in the
 * component table. The excluded entity and the keep flag reach it through lookup callbacks. Times
 * are passed in by the tests, so no result depends on a real clock.
 */
#include "script/binding/modules/stopwatch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "script/hosting/component_table.h"

#include "tests/support/script_fixture.h"

namespace {

class StopwatchScript : public ScriptFixture {};

TEST_F(StopwatchScript, TakeReturnsSecondsAndResets) {
    run("w = Stopwatch()");
    EXPECT_FALSE(truth("w:active()"));
    // Taking from a stopwatch that never started gives 0 seconds and leaves it stopped, as the two
    // field checks below confirm.
    EXPECT_EQ(number("w:take(Int64Value(5))"), 0.0);
    lua_getglobal(L, "w");
    const auto* w = static_cast<Stopwatch*>(LuaBinding::to_native(L, &g_stopwatch_class.descriptor, -1, nullptr));
    // The pointer stays usable after the pop because the global w still keeps the object alive.
    lua_pop(L, 1);
    EXPECT_EQ(w->start_us, -1);
    EXPECT_EQ(w->accumulated_us, 0);
    run("w:start(Int64Value(1000000))");
    EXPECT_TRUE(truth("w:active()"));
    // From 1000000 to 3500000 is 2500000 microseconds, which is 2.5 seconds.
    EXPECT_EQ(number("w:take(Int64Value(3500000))"), 2.5);
    EXPECT_FALSE(truth("w:active()")) << "take leaves {-1, 0}";
    EXPECT_EQ(w->start_us, -1);
}

// The system holds a pointer to side, and the callbacks receive the World's own address, so a
// World must stay where it was built and must not be copied.
struct World {
    ComponentTable* watches = ComponentTable::create(8, 16, 8);
    ComponentTable* extents = ComponentTable::create(4, 16, 8);
    ComponentTable* positions = ComponentTable::create(4, 8, 8);
    ZoneSideList side{};
    int32_t excluded = -1;
    uint8_t keep = 0;
    ZoneTimerSystem system{};

    World() {
        side.marker = 0xFF;
        // The last two numbers are the byte offsets at which place writes the two extents. The
        // null pointer leaves the second side without a list, so an update of kind 2 changes
        // nothing.
        system = {watches, extents, positions, &side, nullptr, 4, 8};
        Stopwatch::reset_all(watches);
    }
    ~World() {
        ComponentTable::destroy(watches);
        ComponentTable::destroy(extents);
        ComponentTable::destroy(positions);
    }
    // An entity at (x, y) with zone extents a and b (radius (a + b) / 2).
    void place(uint8_t e, float x, float y, float a = 4, float b = 6) {
        // An existing row is reused, so placing an entity again moves it, but its stopwatch is
        // also reset.
        auto* w = static_cast<Stopwatch*>(watches->element(e) ? watches->element(e) : watches->insert(e));
        if (!w) return;
        *w = {-1, 0};
        float* p = static_cast<float*>(positions->element(e) ? positions->element(e) : positions->insert(e));
        p[0] = x;
        p[1] = y;
        auto* ext = static_cast<uint8_t*>(extents->element(e) ? extents->element(e) : extents->insert(e));
        // The row is raw bytes, so the floats are copied in at their offsets. The defaults 4 and 6
        // give a radius of 5.
        std::memcpy(ext + 4, &a, 4);
        std::memcpy(ext + 8, &b, 4);
    }
    void list(std::initializer_list<uint8_t> entities) {
        side.count = 0;
        for (uint8_t e : entities) side.items[side.count++][0] = e;
    }
    // The contexts: the first answers the excluded entity as a number (-2: the key is absent), the
    // second the keep flag; each answers nothing under any other key or type.
    static const void* excluded_lookup(const void* ctx, const char* key, int32_t type) {
        // The caller gets an address, so the number must outlive this call; the next successful
        // lookup overwrites it.
        static double number;
        const auto* w = static_cast<const World*>(ctx);
        if (type != 2 || std::strcmp(key, kZoneExcludedKey) != 0 || w->excluded == -2) return nullptr;
        number = w->excluded;
        return &number;
    }
    static const void* keep_lookup(const void* ctx, const char* key, int32_t type) {
        const auto* w = static_cast<const World*>(ctx);
        return type == 1 && std::strcmp(key, kZoneKeepExcludedKey) == 0 ? &w->keep : nullptr;
    }
    void update(uint8_t kind, int64_t now) { system.update(kind, ZoneTimerContexts{excluded_lookup, this, keep_lookup, this}, now); }
    Stopwatch& watch(uint8_t e) { return *static_cast<Stopwatch*>(watches->element(e)); }
};

TEST(ZoneTimers, EntitiesOutsideTheirZoneAreTimed) {
    World w;
    w.excluded = 9;
    w.place(1, 3, 4);   // distance 5 = radius 5: inside
    w.place(2, 6, 0);   // outside
    w.place(3, 0, -7);  // outside, but listed behind a marker item
    w.list({1, 2, 0xFF, 3});
    w.update(0, 100);
    EXPECT_FALSE(w.watch(2).running()) << "kind 0 does nothing";
    w.update(1, 100);
    EXPECT_FALSE(w.watch(1).running()) << "on the radius counts as inside";
    EXPECT_EQ(w.watch(2).start_us, 100);
    EXPECT_EQ(w.watch(3).start_us, 100) << "marker items are skipped, not the end of the list";
    // Moving entity 2 to (1, 0) puts it inside its radius of 5, so the next update stops its watch
    // with 350 - 100 = 250 microseconds.
    float* p = static_cast<float*>(w.positions->element(2));
    p[0] = 1;
    w.update(1, 350);
    EXPECT_FALSE(w.watch(2).running());
    EXPECT_EQ(w.watch(2).accumulated_us, 250);
    EXPECT_EQ(w.watch(3).start_us, 100) << "a running stopwatch keeps its start";
    w.update(2, 400);
    EXPECT_EQ(w.watch(2).accumulated_us, 250) << "side b lists nothing";
}

TEST(ZoneTimers, TheExcludedEntity) {
    World w;
    w.place(4, 10, 0);
    w.list({4});
    w.excluded = 4;
    w.update(1, 10);
    EXPECT_FALSE(w.watch(4).running());
    w.keep = 1;
    w.update(1, 10);
    EXPECT_EQ(w.watch(4).start_us, 10) << "kept, the excluded entity is timed like the others";
    // The loop must start from a stopped watch. The keep flag is still 1, so it cannot be what
    // prevents timing there.
    Stopwatch::reset_all(w.watches);
    // -1 is still answered as a number, while -2 makes the lookup return null; both must leave the
    // watch alone.
    for (int32_t bad : {-1, -2}) {
        w.excluded = bad;
        w.update(1, 20);
        EXPECT_FALSE(w.watch(4).running()) << "no usable excluded entity: nothing changes";
    }
}

}  // namespace
