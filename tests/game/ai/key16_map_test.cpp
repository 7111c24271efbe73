// The 16-byte-keyed reference map: its home slots, growth, replacement and the references it holds.
#include <gtest/gtest.h>

#include "game/ai/teams/background_tasks.h"
#include "game/ai/teams/key16_map.h"
#include "host/core/ref_counted.h"

namespace {

// Exercises the map through its public calls and reads its raw slots to check where keys land. One
// counted object serves as the value, so its reference count shows what the map holds: one
// reference per stored entry plus one for the creator. The first two tests cover hashing, sizing
// and probing; the third follows references through replacement, clearing and destruction.
struct Counted : host::RefCounted {};

// The hash is the XOR of the four 32-bit halves of the key. A low word of 0x0000000100000002 gives
// 1 ^ 2 = 3, and the last case cancels two 0xFFFFFFFF halves to 0.
TEST(Key16MapHash, FoldsBothHalvesToThirtyTwoBits) {
    struct Case {
        Key16 key;
        uint32_t hash;
    } const cases[] = {
        {{0, 0}, 0},
        {{0x0000000100000002ull, 0}, 3},
        {{0, 0x0000000100000002ull}, 3},
        {{0x1111111122222222ull, 0x4444444488888888ull}, 0x11111111u ^ 0x22222222u ^ 0x44444444u ^ 0x88888888u},
        {{0xFFFFFFFF00000000ull, 0x00000000FFFFFFFFull}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Key16Map::hash(c.key), c.hash) << std::hex << c.key.low << " " << c.key.high;
}

TEST(Key16Map, ReserveSizesAndPlacesEachKeyAtItsProbeFromHome) {
    Key16Map map;
    struct Case {
        // The listed capacities equal n / 0.75 rounded to the nearest integer, with a minimum of
        // 1: 2 gives 2.67 and so 3, 4 gives 5.33 and so 5.
        int32_t n, capacity;
    } const sizes[] = {{0, 1}, {2, 3}, {3, 4}, {4, 5}, {12, 16}, {75, 100}};
    for (const Case& c : sizes) {
        Key16Map m;
        ASSERT_TRUE(m.reserve(c.n));
        EXPECT_EQ(m.capacity(), c.capacity) << c.n;
        // Empty slots are marked by this key, which is why insert refuses it as a real key in the
        // test below.
        for (int32_t i = 0; i < m.capacity(); ++i) EXPECT_EQ(m.slots()[i].key, Key16Map::kEmptyKey);
    }
    ASSERT_TRUE(map.reserve(12));  // 16 slots
    auto* a = new Counted;
    // Keys with the same home slot (hash 5): the second probes to the next slot.
    EXPECT_TRUE(map.insert({5, 0}, a));
    EXPECT_TRUE(map.insert({0, 5}, a));
    EXPECT_TRUE(map.insert({15, 0}, a));
    EXPECT_TRUE(map.insert({0, 0x0000000F00000000ull}, a));  // also home 15: wraps to slot 0
    EXPECT_EQ(map.slots()[5].key, (Key16{5, 0}));
    EXPECT_EQ(map.slots()[6].key, (Key16{0, 5}));
    EXPECT_EQ(map.slots()[15].key, (Key16{15, 0}));
    EXPECT_EQ(map.slots()[0].key, (Key16{0, 0x0000000F00000000ull}));
    // Four entries hold the same object and the creator holds one reference: 4 + 1 = 5.
    EXPECT_EQ(a->ref_count(), 5u);
    // Growing re-inserts at home mod the new capacity (40 slots): 5 -> 5, 6; 15 -> 15, 16.
    ASSERT_TRUE(map.reserve(30));
    EXPECT_EQ(map.capacity(), 40);
    EXPECT_EQ(map.count(), 4);
    const Key16 at5 = map.slots()[5].key, at6 = map.slots()[6].key;
    // Either order passes, because the order in which growth moves colliding keys is not part of
    // what is checked.
    EXPECT_TRUE((at5 == Key16{5, 0} && at6 == Key16{0, 5}) || (at5 == Key16{0, 5} && at6 == Key16{5, 0}));
    const Key16 at15 = map.slots()[15].key, at16 = map.slots()[16].key;
    EXPECT_TRUE((at15 == Key16{15, 0} && at16 == Key16{0, 0x0000000F00000000ull}) ||
                (at16 == Key16{15, 0} && at15 == Key16{0, 0x0000000F00000000ull}));
    for (const Key16& k : {Key16{5, 0}, Key16{0, 5}, Key16{15, 0}, Key16{0, 0x0000000F00000000ull}})
        EXPECT_EQ(map.find(k), a);
    EXPECT_EQ(map.find({6, 0}), nullptr);
    // Growth moves entries without gaining or losing a reference.
    EXPECT_EQ(a->ref_count(), 5u);
    a->release();
}

TEST(Key16Map, HeldReferencesAreReplacedAndDropped) {
    // Baseline for the leak check at the end of the test.
    const int64_t live = host::RefCounted::live_objects();
    Key16Map map;
    auto* a = new Counted;
    auto* b = new Counted;
    EXPECT_FALSE(map.insert(Key16Map::kEmptyKey, a));
    EXPECT_FALSE(map.insert({1, 2}, nullptr));
    for (uint64_t i = 0; i < 100; ++i) ASSERT_TRUE(map.insert({i, i * 7}, a));
    EXPECT_EQ(map.count(), 100);
    // 100 entries plus the creator's reference; the refused inserts above took none.
    EXPECT_EQ(a->ref_count(), 101u);
    EXPECT_TRUE(map.insert({3, 21}, b));  // replaces: one reference of a dropped
    EXPECT_EQ(map.count(), 100);
    EXPECT_EQ(map.find({3, 21}), b);
    EXPECT_EQ(a->ref_count(), 100u);
    EXPECT_EQ(b->ref_count(), 2u);
    // clear drops the entries but keeps the slots, while release_all further down gives the slots
    // back too.
    const int32_t capacity = map.capacity();
    map.clear();
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.capacity(), capacity);
    EXPECT_EQ(map.find({3, 21}), nullptr);
    EXPECT_EQ(a->ref_count(), 1u);
    EXPECT_EQ(b->ref_count(), 1u);
    ASSERT_TRUE(map.insert({9, 9}, b));
    {
        WorkerRequestPart part;
        EXPECT_EQ(part.count_word, 50);
        ASSERT_TRUE(part.maps[2].insert({1, 1}, a));
        ASSERT_TRUE(part.further[1].insert({1, 1}, b));
        EXPECT_EQ(a->ref_count(), 2u);
    }  // the part drops what its maps hold
    EXPECT_EQ(a->ref_count(), 1u);
    map.release_all();
    EXPECT_EQ(map.capacity(), 0);
    EXPECT_EQ(b->ref_count(), 1u);
    a->release();
    b->release();
    // Holds only if both releases above dropped the last reference to their object.
    EXPECT_EQ(host::RefCounted::live_objects(), live);
}

}  // namespace
