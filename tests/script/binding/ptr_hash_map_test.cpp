#include "script/binding/ptr_hash_map.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PtrHashMapTest, GrowsFromNothingAndFindsEveryKey) {
    PtrHashMap map;
    map.init(16, static_cast<uintptr_t>(-1), -1);
    bool found = true;
    int32_t s = map.find_or_insert(0x1000, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(map.limit, 1);
    EXPECT_EQ(map.capacity, 2);
    map.set_key(s, 0x1000);
    for (uintptr_t k = 1; k <= 40; ++k) {
        s = map.find_or_insert(k * 8, &found);
        ASSERT_FALSE(found);
        map.set_key(s, k * 8);
        std::memcpy(map.slot(s) + 8, &k, 8);
    }
    EXPECT_EQ(map.count, 41);
    for (uintptr_t k = 1; k <= 40; ++k) {
        s = map.find_or_insert(k * 8, &found);
        ASSERT_TRUE(found);
        uintptr_t v;
        std::memcpy(&v, map.slot(s) + 8, 8);
        EXPECT_EQ(v, k);
    }
    EXPECT_EQ(map.find(0x2000), -1);
    // FNV-1a of the eight bytes 01 00 .. 00, lowest first.
    uint32_t h = 2166136261u;
    h = (h ^ 1u) * 16777619u;
    for (int i = 0; i < 7; ++i) h *= 16777619u;
    EXPECT_EQ(PtrHashMap::hash(1), h);
    map.release();
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.entries, nullptr);
}

TEST(PtrHashMapDeathTest, AFullMapThatCannotGrowEnds) {
    PtrHashMap map;
    map.init(16, 0, 0);
    map.reserve(1);
    bool found = false;
    map.set_key(map.find_or_insert(8, &found), 8);
    EXPECT_DEATH(map.find_or_insert(16, &found), "");
    map.release();
}

}  // namespace
