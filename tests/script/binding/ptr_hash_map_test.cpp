#include "script/binding/ptr_hash_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// 32-bit FNV-1a over the key's eight bytes, lowest first: the map's home slot, computed here
// independently of the map.
uint32_t fnv_of_key(uintptr_t key) {
    uint32_t h = 0x811c9dc5u;
    for (int i = 0; i < 8; ++i) h = (h ^ static_cast<uint32_t>((key >> (8 * i)) & 0xFF)) * 16777619u;
    return h;
}

// The first multiples of 8 above `after` whose home slot in a map of `capacity` slots is `home`.
uintptr_t key_with_home(uint32_t home, int32_t capacity, uintptr_t after) {
    uintptr_t k = (after / 8 + 1) * 8;
    while (fnv_of_key(k) % static_cast<uint32_t>(capacity) != home) k += 8;
    return k;
}

PtrHashMap sized_map(int32_t limit) {
    PtrHashMap map;
    map.init(16, static_cast<uintptr_t>(-1), -1);
    EXPECT_TRUE(map.reserve(limit));
    return map;
}

int32_t put(PtrHashMap& map, uintptr_t key) {
    bool found = true;
    const int32_t s = map.find_or_insert(key, &found);
    EXPECT_FALSE(found);
    map.set_key(s, key);
    std::memcpy(map.slot(s) + 8, &key, 8);  // the value repeats the key, so a moved entry shows
    return s;
}

// Erasing from a run that wraps past the last slot: the later entries whose home slot lies
// outside (gap, their slot] move back one by one, the others stay, and the run's last slot empties.
TEST(PtrHashMapErase, BackwardShiftAcrossTheWrap) {
    PtrHashMap map = sized_map(6);  // max(7, 6 * 100 / 75) = 8 slots
    ASSERT_EQ(map.capacity, 8);
    const uintptr_t a = key_with_home(7, 8, 0);
    const uintptr_t b = key_with_home(7, 8, a);
    const uintptr_t c = key_with_home(0, 8, b);
    const uintptr_t d = key_with_home(2, 8, c);  // its own home slot, after c's run
    ASSERT_EQ(put(map, a), 7);
    ASSERT_EQ(put(map, b), 0);
    ASSERT_EQ(put(map, c), 1);
    ASSERT_EQ(put(map, d), 2);
    map.erase_at(7);
    EXPECT_EQ(map.count, 3);
    EXPECT_EQ(map.find(a), -1);
    EXPECT_EQ(map.find(b), 7);
    EXPECT_EQ(map.find(c), 0);
    EXPECT_EQ(map.find(d), 2);  // at home: stays
    EXPECT_FALSE(map.is_live(1));
    uintptr_t value;
    std::memcpy(&value, map.slot(7) + 8, 8);
    EXPECT_EQ(value, b);  // the whole entry moved
    // An empty slot and slots outside the map change nothing.
    for (int32_t bad : {1, -1, 8}) map.erase_at(bad);
    EXPECT_EQ(map.count, 3);
    map.release();
}

// Inserting and erasing in a scrambled order: every key still present is found with its value,
// no erased key is, and the count follows.
TEST(PtrHashMapErase, KeepsEveryOtherKeyReachable) {
    PtrHashMap map;
    map.init(16, static_cast<uintptr_t>(-1), -1);
    std::vector<uintptr_t> keys;
    for (uintptr_t k = 1; k <= 300; ++k) keys.push_back(0x10000 + k * 48);
    for (uintptr_t k : keys) put(map, k);
    std::set<uintptr_t> live(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); i += 1 + (i % 3)) {
        const int32_t s = map.find(keys[(i * 7) % keys.size()]);
        if (s < 0) continue;
        live.erase(keys[(i * 7) % keys.size()]);
        map.erase_at(s);
    }
    ASSERT_LT(live.size(), keys.size());
    EXPECT_EQ(map.count, static_cast<int32_t>(live.size()));
    for (uintptr_t k : keys) {
        const int32_t s = map.find(k);
        if (!live.count(k)) {
            EXPECT_EQ(s, -1) << k;
            continue;
        }
        ASSERT_GE(s, 0) << k;
        uintptr_t value;
        std::memcpy(&value, map.slot(s) + 8, 8);
        EXPECT_EQ(value, k);
    }
    map.release();
}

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
