// Planar sample points: fresh state, the frame, triangulation indices, hull queries, the key test.
#include "game/sim/anim/sim_points.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <cmath>
#include <memory>

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Finds the weight by scanning every slot and passing over those that aren't live. An absent key
// gives -1, which fails the checks for a weight of 1.
float weight_of(const IntHashMap32& map, int32_t key) {
    for (int i = 0; i < map.capacity(); ++i)
        if (map.is_live(i) && reinterpret_cast<const TriWeight*>(const_cast<IntHashMap32&>(map).slot(i))->key == key)
            return reinterpret_cast<const TriWeight*>(const_cast<IntHashMap32&>(map).slot(i))->weight;
    return -1.0f;
}

// Appends without checking the capacity of 25, so callers must stay below it. item_count becomes
// 1, which gives a later reset something to clear.
void add_entry(SimPoints& p, float x, float y, float z, bool include) {
    SimPointsEntry& e = p.entries[p.count++];
    e.position[0] = x;
    e.position[1] = y;
    e.position[2] = z;
    e.include = include ? 1 : 0;
    e.item_count = 1;
}

TEST(SimPoints, FreshAndResetState) {
    auto p = std::make_unique<SimPoints>();
    EXPECT_EQ(p->count, 0);
    EXPECT_EQ(p->capacity, 25);
    EXPECT_EQ(p->result.count, 0);
    EXPECT_EQ(p->result.capacity, 2);
    EXPECT_EQ(p->key, 0u);
    EXPECT_EQ(p->frame.rotation[3], 1.0f);
    EXPECT_EQ(p->frame.scale[0], 1.0f);
    add_entry(*p, 1, 2, 3, true);
    p->key = 99;
    p->result.count = 2;
    p->frame.translation[0] = 4;
    p->reset();
    EXPECT_EQ(p->count, 0);
    // reset clears the entry itself as well as the count.
    EXPECT_EQ(p->entries[0].item_count, 0);
    EXPECT_EQ(p->result.count, 0);
    EXPECT_EQ(p->key, 0u);
    EXPECT_EQ(p->frame.translation[0], 0.0f);
}

TEST(SimPoints, FrameTurnsTheDirectionOntoTheUpAxis) {
    auto p = std::make_unique<SimPoints>();
    const float origin[4] = {1, 2, 3, 0};
    // The direction needn't have unit length. This one already points up, so the frame only
    // translates and q comes back as q - origin = (3, -3, 4).
    const float up[4] = {0, 5, 0, 0};
    p->setup_frame(origin, up);
    QuatTransform inv;
    QuatTransform::inverse(inv, p->frame);
    const float q[3] = {4, -1, 7};
    float local[3];
    inv.apply(local, q);
    EXPECT_NEAR(local[0], 3, 1e-6f);
    EXPECT_NEAR(local[1], -3, 1e-6f);
    EXPECT_NEAR(local[2], 4, 1e-6f);

    // The last two directions point straight or almost straight down, where the shortest turn onto
    // +y has no well-defined axis; the quaternion must still have unit length.
    const struct {
        float g[4];
    } dirs[] = {{{2, 0, 0, 0}}, {{0, 0, -1, 0}}, {{1, 1, 1, 0}}, {{0, -3, 0, 0}}, {{1e-7f, -2, 0, 0}}};
    for (const auto& d : dirs) {
        p->setup_frame(origin, d.g);
        const float* r = p->frame.rotation;
        EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3], 1.0f, 1e-5f);
        float turned[3];
        QuatTransform::rotate(turned, r, d.g);
        const float len = std::sqrt(d.g[0] * d.g[0] + d.g[1] * d.g[1] + d.g[2] * d.g[2]);
        // Turning keeps the length, so (1, 1, 1) must land on about (0, 1.732, 0).
        EXPECT_NEAR(turned[0], 0.0f, 1e-4f) << d.g[0] << d.g[1] << d.g[2];
        EXPECT_NEAR(turned[1], len, 1e-4f);
        EXPECT_NEAR(turned[2], 0.0f, 1e-4f);
    }
    const float zero[4] = {0, 0, 0, 0};
    // A zero direction can't be normalised: the rotation falls back to identity while the
    // translation is still set.
    p->setup_frame(origin, zero);
    EXPECT_EQ(p->frame.rotation[3], 1.0f);
    EXPECT_EQ(p->frame.translation[2], 3.0f);
}

TEST(SimPoints, ExcludedEntriesShiftIndicesAndOutsideQueriesLandOnTheHull) {
    auto p = std::make_unique<SimPoints>();
    add_entry(*p, 0, 0, 0, true);
    // This entry gets no mesh point, so for the entries after it the mesh index is one lower than
    // the entry index.
    add_entry(*p, 5, 5, 5, false);
    add_entry(*p, 2, 0, 0, true);
    add_entry(*p, 0, 0, 2, true);
    p->transform_bounds();
    ASSERT_EQ(p->mesh.point_count, 3);
    EXPECT_EQ(p->mesh.points[1].x, 2.0f);  // the third entry is mesh point 1
    // The mesh is flat: a point's y holds the entry's z.
    EXPECT_EQ(p->mesh.points[2].y, 2.0f);

    IntHashMap32 map;
    tri_weight_map_init(map);
    const float on_key[4] = {2, 0, 0, 0};
    float projected[4];
    ASSERT_GE(p->transform_point(kHullNearest, on_key, map, projected), 0);
    EXPECT_NEAR(weight_of(map, 1), 1.0f, 1e-6f);

    // A separate map keeps the first query's weight for key 1 from satisfying the check below.
    IntHashMap32 outside_map;
    tri_weight_map_init(outside_map);
    const float outside[4] = {3, 5, -1, 0};  // nearest hull point (2, 0), height kept
    ASSERT_GE(p->transform_point(kHullNearest, outside, outside_map, projected), 0);
    EXPECT_NEAR(projected[0], 2.0f, 1e-5f);
    EXPECT_NEAR(projected[1], 5.0f, 1e-5f);
    EXPECT_NEAR(projected[2], 0.0f, 1e-5f);
    EXPECT_EQ(p->projected[1], projected[1]);
    EXPECT_NEAR(weight_of(outside_map, 1), 1.0f, 1e-5f);
}

TEST(SimPoints, KeyIsStale) {
    const uint64_t counter = 1ull << 13;
    // Bits 0-5 hold 0x2A, bits 6-11 are zero, bit 12 is set, bits 13-19 hold a counter of 5 and
    // the rest starts at bit 20. A stored key passes if it is equal, or if its counter is exactly
    // one higher and everything outside bits 6-11 agrees.
    const uint64_t base = 0x123456789ull << 20 | 0x2Aull | 1ull << 12 | 5 * counter;
    const struct {
        uint64_t given, stored;
        bool stale;
    } cases[] = {
        {base, base, false},
        {base, base + counter, false},                      // counter one ahead
        {base, (base + counter) ^ (0x3Full << 6), false},    // ... bits 6-11 may differ then
        {base, base ^ (1ull << 7), true},                    // only 6-11 differ, counters equal
        {base, base + 2 * counter, true},
        {base, base - counter, true},
        {base, (base + counter) ^ 1ull, true},               // bits 0-5
        {base, (base + counter) ^ (1ull << 12), true},
        {base, (base + counter) ^ (1ull << 63), true},
        {base | 127 * counter, base & ~(127 * counter), true},  // 127 never matches (no wrap)
    };
    auto p = std::make_unique<SimPoints>();
    for (const auto& c : cases) {
        p->key = c.stored;
        EXPECT_EQ(p->key_is_stale(c.given), c.stale) << std::hex << c.given << " " << c.stored;
    }
}

class SimPointsScript : public ScriptFixture {};

TEST_F(SimPointsScript, ScriptsIterateResetAndTestKeys) {
    run("p = SimPoints() assert(p:is_empty()) assert(p:instance_size() == 44288)");
    run("n = 0 for i, e in p:iterate() do n = n + 1 end assert(n == 0)");
    lua_getglobal(L, "p");
    // The native pointer stays usable after the pop because the global p still holds the object.
    auto* sp = static_cast<SimPoints*>(LuaBinding::to_native(L, &g_sim_points_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(sp, nullptr);
    add_entry(*sp, 1, 0, 0, true);
    add_entry(*sp, 2, 0, 0, false);
    // This is a counter of 1 with all other bits 0: 8192 is the same key, 0 is one behind and
    // passes too, and 5 differs in bits 0-5 and is stale.
    sp->key = 1ull << 13;
    run("seen = {} for i, e in p:iterate() do seen[i] = e.include end");
    run("assert(#seen == 2 and seen[1] == true and seen[2] == false) assert(not p:is_empty())");
    run("assert(p:key_is_stale(8192) == false) assert(p:key_is_stale(0) == false) assert(p:key_is_stale(5))");
    // With this entry included and a third added, the mesh has three points that span a triangle.
    // (1, 0) is the first of them, w[1] in Lua.
    sp->entries[1].include = 1;
    add_entry(*sp, 0, 0, 3, true);
    sp->transform_bounds();
    run("w = {} assert(p.mesh:weights(Vec2(1, 0), w) >= 0) assert(math.abs(w[1] - 1) < 1e-6)");
    sp->result.count = 2;
    std::snprintf(sp->result.items[0].name, sizeof sp->result.items[0].name, "%s", "drive");
    sp->result.items[0].weight = 0.75f;
    // All 64 bytes are filled, so the reader has to stop at the array's size; names[2] must come
    // out with exactly 64 characters before the '='.
    std::memset(sp->result.items[1].name, 'x', sizeof sp->result.items[1].name);  // no terminator
    sp->result.items[1].weight = 0.25f;
    run("r = p.result assert(r:count() == 2) n1, w1 = r:item(1) assert(r:item(3) == nil and r:item(0) == nil)");
    run("names = {} for i, n, w in r:iterate() do names[i] = n .. '=' .. w end");
    EXPECT_EQ(text("n1"), "drive");
    EXPECT_EQ(number("w1"), 0.75);
    EXPECT_EQ(text("names[2]"), std::string(64, 'x') + "=0.25");
    EXPECT_EQ(number("#names"), 2);
    // The reset sets the stored key to 0, so 0 now matches by equality.
    run("p:reset() assert(p:is_empty()) assert(p:key_is_stale(0) == false) assert(p.result:count() == 0)");
    run("own = SimPointsResult() assert(own:count() == 0 and own:item(1) == nil)");
    EXPECT_NE(run_error("p:key_is_stale('x')").find("expected"), std::string::npos);
}

}  // namespace
