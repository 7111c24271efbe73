/*
 * Checks how the appearance containers reserve, grow and own their names. A test interns a name
 * and stores the handle in a slot; from then on the container holds that reference and gives it
 * back on clear. Ownership is measured by comparing the size of the shared string pool before and
 * after, so a name held elsewhere as well does not show up in the difference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anim/appearance/appearance_containers.h"
#include "appearance_fakes.h"

namespace {

using appearance_test::FatalThrows;

NameHandle* intern(const std::string& s) { return StringPool::instance().intern(s.c_str()); }

TEST(NameHashMap48, ReserveFillsInlineSlotsAndRefusesMore) {
    auto map = std::make_unique<NameHashMap48>();
    map->init(0);
    EXPECT_TRUE(map->reserve(128));
    // Four slots are counted for three keys: 128 * 4 / 3 gives 170, rounded down.
    EXPECT_EQ(map->capacity, 170);
    EXPECT_EQ(map->limit, 128);
    EXPECT_FALSE(map->reserve(129));  // 172 slots would be needed
    EXPECT_EQ(map->capacity, 170);
    map->destroy();
}

TEST(NameHashMap48, GrowStepZeroMakesThe129thKeyFatal) {
    FatalThrows guard;
    auto map = std::make_unique<NameHashMap48>();
    map->init(0);
    ASSERT_TRUE(map->reserve(128));
    for (int i = 0; i < 128; ++i) {
        NameHandle* k = intern("tex" + std::to_string(i));
        bool found = true;
        const int32_t s = map->find_or_insert(NameArg(k), &found);
        ASSERT_GE(s, 0);
        EXPECT_FALSE(found);
        // find_or_insert picks the slot, and the caller stores the key there. The reference that
        // intern returned passes to the map with it.
        map->slots[s].key = k;
    }
    // every key is found again after the inserts
    for (int i = 0; i < 128; i += 17) {
        Name k(("tex" + std::to_string(i)).c_str());
        bool found = false;
        map->find_or_insert(NameArg(k.get()), &found);
        EXPECT_TRUE(found) << i;
    }
    Name extra("tex128");
    bool found = false;
    EXPECT_THROW(map->find_or_insert(NameArg(extra.get()), &found), std::runtime_error);
    map->destroy();
}

TEST(NameHashMap48, GrowsByDoublingAndKeepsEntries) {
    // Keeps "t" in the pool across the clear, so that the size drops by the forty keys alone.
    Name held("t");
    auto map = std::make_unique<NameHashMap48>();
    map->init(-1);
    for (int i = 0; i < 40; ++i) {
        bool found = false;
        const int32_t s = map->find_or_insert(NameArg(("k" + std::to_string(i)).c_str()), &found);
        map->slots[s] = TextureCacheEntry{intern("k" + std::to_string(i)), intern("t"), 0, i, 0, 0, nullptr, nullptr};
    }
    EXPECT_EQ(map->count, 40);
    EXPECT_EQ(map->limit, 64);  // 1, 2, 4, ... 64
    for (int i = 0; i < 40; ++i) {
        bool found = false;
        const int32_t s = map->find_slot(NameArg(("k" + std::to_string(i)).c_str()), &found);
        ASSERT_TRUE(found);
        // size_2 was set to the key's number, so this shows that each entry stayed with its key
        // while the table grew.
        EXPECT_EQ(map->slots[s].size_2, i);
    }
    const size_t before = StringPool::instance().size();
    map->clear();
    EXPECT_EQ(map->count, 0);
    EXPECT_EQ(StringPool::instance().size(), before - 40);  // the keys; "t" is still held below
    map->destroy();
}

TEST(FixedNameList, FullListYieldsNoSlotAndClearReleasesNames) {
    NamePairArray list;
    list.init();
    for (int i = 0; i < kAppearanceScalarListCapacity; ++i) {
        ScalarParam* p = list.append();
        ASSERT_NE(p, nullptr);
        p->name = intern("s" + std::to_string(i));
    }
    EXPECT_EQ(list.append(), nullptr);
    EXPECT_EQ(list.count, 10);
    // The ten names are distinct and held by the list alone, so clearing it must shrink the pool
    // by exactly ten.
    const size_t before = StringPool::instance().size();
    list.clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(StringPool::instance().size(), before - 10);
    list.clear();  // an empty list releases nothing
    EXPECT_EQ(list.count, 0);
}

}  // namespace
