// Nine-slot transform table: name hashing, row choice, group indexing, sums and checked reads.
#include "game/sim/anim/nine_slot_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "geometry/delaunay_lookup.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Header (directory at 32, default row at 48, rows "Bowl" at 336 and "Run" at 912), the
// directory, then the rows: default 9 slots, "Bowl" 18, "Run" 9. Every slot has the identity
// rotation and the translation (row, slot, slot); slot 9 of "Bowl" is a half turn about x.
struct Fixture {
    alignas(16) unsigned char bytes[1200] = {};
    NineSlotTable table;

    void put(uint32_t at, uint32_t v) { std::memcpy(bytes + at, &v, 4); }
    void row(uint32_t at, int32_t slots, float id) {
        for (int32_t i = 0; i < slots; ++i) {
            SlotTransform s{{0, 0, 0, 1}, {id, static_cast<float>(i), static_cast<float>(i), 0}};
            std::memcpy(bytes + at + 32 * i, &s, sizeof s);
        }
    }
    Fixture() {
        put(8, 32);
        put(16, 48);
        put(20, 336);
        put(24, 912);
        put(32, 2);
        put(36, 0x2f60a4a5u);  // FNV-1a "Bowl"
        put(40, nine_slot_name_hash("Run"));
        row(48, 9, 0.0f);
        row(336, 18, 1.0f);
        row(912, 9, 2.0f);
        const float half_turn[4] = {1, 0, 0, 0};
        std::memcpy(bytes + 336 + 32 * 9, half_turn, 16);
        table.bytes = bytes;
        table.size = sizeof bytes;
    }
};

TEST(NineSlotTable, NameHashIsPlainSignExtendedFnv) {
    EXPECT_EQ(nine_slot_name_hash(""), 0x811c9dc5u);
    EXPECT_EQ(nine_slot_name_hash(nullptr), 0x811c9dc5u);
    EXPECT_EQ(nine_slot_name_hash("a"), 0xe40c292cu);
    EXPECT_EQ(nine_slot_name_hash("Bowl"), 0x2f60a4a5u);
    EXPECT_EQ(nine_slot_name_hash("\xe9"), 0xebf38b44u);  // the byte XORed as 0xffffffe9
    EXPECT_NE(nine_slot_name_hash("bowl"), nine_slot_name_hash("Bowl"));
}

TEST(NineSlotTable, RowsByNameWithTheDefaultForOthers) {
    Fixture f;
    EXPECT_TRUE(f.table.contains("Bowl"));
    EXPECT_TRUE(f.table.contains("Run"));
    EXPECT_FALSE(f.table.contains("bowl"));
    EXPECT_FALSE(f.table.contains(nullptr));
    EXPECT_EQ(f.table.slot_at("Run", 0, 3)->translation[0], 2.0f);
    EXPECT_EQ(f.table.slot_at("bowl", 0, 3)->translation[0], 0.0f);  // unknown: the default row
    // slot_at counts groups from 0.
    EXPECT_EQ(f.table.slot_at("Bowl", 1, 2)->translation[1], 11.0f);
}

TEST(NineSlotTable, WeightedSumOverGroupsFromOne) {
    Fixture f;
    const float v[3] = {0, 0, 1};
    float out = -1;
    // Group 2 of "Bowl": slots 9..17, z = rotated v.z + b * slot; slot 9 is turned to -1.
    ASSERT_TRUE(f.table.weighted_sum("Bowl", 2, v, 1.0f, 2.0f, out));
    EXPECT_NEAR(out, 124.0f * 2.0f / 9.0f, 1e-4f);
    ASSERT_TRUE(f.table.weighted_sum("Bowl", 2, v, 0.0f, 1.0f, out));
    EXPECT_NEAR(out, (8 - 1) / 9.0f, 1e-6f);
    ASSERT_TRUE(f.table.weighted_sum("Bowl", 1, v, 1.0f, 0.0f, out));
    EXPECT_EQ(out, 0.0f);
}

TEST(NineSlotTable, ReadsStayInsideTheBlob) {
    Fixture f;
    const float v[3] = {0, 0, 1};
    float out = 7;
    EXPECT_FALSE(f.table.weighted_sum("Run", 2, v, 1, 1, out));  // past the end
    EXPECT_FALSE(f.table.weighted_sum("Run", 0, v, 1, 1, out));
    EXPECT_EQ(out, 7.0f);
    EXPECT_EQ(f.table.slot("Run", 9), nullptr);
    EXPECT_EQ(f.table.slot("Run", -1), nullptr);
    EXPECT_NE(f.table.slot("Run", 8), nullptr);

    f.put(32, 1000000);  // a directory count far past the blob
    EXPECT_FALSE(f.table.contains("Zed"));
    f.put(8, 0xfffffff0u);  // a directory outside the blob: every name reads the default row
    EXPECT_FALSE(f.table.contains("Run"));
    EXPECT_EQ(f.table.slot_at("Run", 0, 0)->translation[0], 0.0f);
    f.put(16, 1190);  // a default row whose first slot would cross the end
    EXPECT_EQ(f.table.slot_at("Run", 0, 0), nullptr);
    NineSlotTable small{f.bytes, 18};
    EXPECT_EQ(small.slot("Run", 0), nullptr);
    NineSlotTable none;
    EXPECT_FALSE(none.contains("Run"));
}

TEST(NineSlotTable, CollectPointsInterpolatesOverTheGroup) {
    Fixture f;
    // "Run" slots: identity rotations, translation (2, i, i); with v = 0 and b = 1 the points are
    // (2, i, i); s = 0 flattens z, q = identity, r = (-2, 0, 0): plane points (0, i) lie on a line,
    // so give the slots a spread in x first.
    for (int i = 0; i < 9; ++i) {
        const float t[4] = {static_cast<float>(i % 3), static_cast<float>(i / 3), 0, 0};
        std::memcpy(f.bytes + 912 + 32 * i + 16, t, 16);
    }
    const float v[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, r[3] = {10, 0, 0};
    DelaunayLookup2D lookup;
    lookup.init();
    int32_t corners[3];
    float w[3];
    const float on_slot[2] = {11, 1};  // slot 4 at (1, 1) moved by r
    ASSERT_TRUE(f.table.collect_points(lookup, "Run", 1, v, 1.0f, 1.0f, q, r, 0, on_slot, corners, w));
    float w4 = 0, sum = 0;
    for (int i = 0; i < 3; ++i) {
        if (corners[i] == 4) w4 = w[i];
        sum += w[i];
    }
    EXPECT_NEAR(w4, 1.0f, 1e-5f);
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    const float outside[2] = {20, 1};
    EXPECT_FALSE(f.table.collect_points(lookup, "Run", 1, v, 1.0f, 1.0f, q, r, -1, outside, corners, w));
    EXPECT_TRUE(f.table.collect_points(lookup, "Run", 1, v, 1.0f, 1.0f, q, r, 8, outside, corners, w));
    EXPECT_FALSE(f.table.collect_points(lookup, "Run", 2, v, 1.0f, 1.0f, q, r, 0, outside, corners, w));
    lookup.release();
}

class NineSlotScript : public ScriptFixture {};

TEST_F(NineSlotScript, IteratorSlotsAndArgumentErrors) {
    Fixture f;
    LuaBinding::push_object(L, &g_nine_slot_table_class.descriptor, &f.table);
    lua_setglobal(L, "t");
    run("n = 0 first = nil for s in t:iterate('Bowl', 2) do n = n + 1 first = first or s.translation.y end");
    EXPECT_EQ(number("n"), 9);
    EXPECT_EQ(number("first"), 9);
    run("n = 0 for s in t:iterate(nil, 1) do n = n + 1 end");
    EXPECT_EQ(number("n"), 9);
    EXPECT_EQ(number("t:slot('Bowl', 1, 2).translation.y"), 11);
    EXPECT_NEAR(number("t:weighted_sum('Bowl', 1, Float4ValueA(0, 0, 1, 0), 0, 9)"), 9.0, 1e-5);
    run("assert(t:contains('Run') and not t:contains('run'))");
    run("w = t:collect_points('Bowl', 1, Float4ValueA(0, 0, 0, 0), 1, 1, Float4ValueA(0, 0, 0, 1), "
        "Float4ValueA(0, 0, 0, 0), 0, Float2ValueA(1, 1))");
    run("assert(w == nil)");  // "Bowl" group 1 points (1, i) lie on one line: no mesh
    EXPECT_NE(run_error("t:slot('Run', 1, 0)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("t:slot('Run', 2^62, 0)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("t:weighted_sum('Run', 2^62, Float4ValueA(0, 0, 1, 0), 0, 1)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("t:weighted_sum('Run', 2, Float4ValueA(0, 0, 1, 0), 0, 1)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("for s in t:iterate('Run', 2) do end").find("outside"), std::string::npos);
}

// A lookup given to collect_points keeps the mesh over the nine points for later queries.
TEST_F(NineSlotScript, CollectPointsIntoAScriptLookup) {
    Fixture f;
    for (int i = 0; i < 9; ++i) {
        const float t[4] = {static_cast<float>(i % 3), static_cast<float>(i / 3), 0, 0};
        std::memcpy(f.bytes + 912 + 32 * i + 16, t, 16);
    }
    LuaBinding::push_object(L, &g_nine_slot_table_class.descriptor, &f.table);
    lua_setglobal(L, "t");
    run("lookup = DelaunayLookup2D() V = Float4ValueA "
        "w = t:collect_points(lookup, 'Run', 1, V(0, 0, 0, 0), 1, 1, V(0, 0, 0, 1), V(10, 0, 0, 0), 0, Float2ValueA(11, 1))");
    EXPECT_NEAR(number("w[5]"), 1.0, 1e-5);  // slot 4 at (1, 1), moved by r
    // The mesh stays in the lookup: slot 8 at (2, 2) + r, queried directly.
    run("again = {} tri = lookup:weights(Vec2(12, 2), again, nil, V(0, 0, 0, 0))");
    EXPECT_GE(number("tri"), 0);
    EXPECT_NEAR(number("again[9]"), 1.0, 1e-5);
    EXPECT_NE(run_error("t:collect_points(lookup, 'Run', 2, V(0, 0, 0, 0), 1, 1, V(0, 0, 0, 1), V(0, 0, 0, 0), 0, "
                        "Float2ValueA(0, 0))").find("outside"), std::string::npos);
}

}  // namespace
