// The fifty-entry table and its fixed-area index.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/data/defs/table50.h"

namespace {

TEST(Table50, ConstructReservesSixtySixSlotsAndClearResetsOnlyTheListCounts) {
    auto t = std::make_unique<Table50>();
    // Filling the object with 0x5A first shows what construct and clear leave alone: such fields
    // still read 0x5A5A5A5A.
    std::memset(t.get(), 0x5A, sizeof(Table50));
    t->construct();
    EXPECT_EQ(t->index.capacity, 66);
    EXPECT_EQ(t->index.limit, 50);
    EXPECT_EQ(t->index.count, 0);
    EXPECT_EQ(t->index.grow_step, 0);
    EXPECT_EQ(sizeof(t->index.area), 66u * 20u);  // the slots fill the area exactly
    for (int32_t i = 0; i < 66; ++i) ASSERT_EQ(t->index.key_at(i), 0xFFFFFFFFu) << i;
    EXPECT_EQ(t->records[0].value, 0x5A5A5A5A);  // records untouched

    t->count = 3;
    // Four records get list counts while the table's count is 3, so record 3 shows where clear
    // stops.
    for (int32_t i = 0; i < 4; ++i) t->records[i].list_a_count = t->records[i].list_b_count = 4;
    bool found = false;
    t->index.find_or_insert(12, &found);
    t->clear();
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t->records[i].list_a_count, 0);
        EXPECT_EQ(t->records[i].list_b_count, 0);
        EXPECT_EQ(t->records[i].list_a[0], 0x5A5A5A5A);
    }
    EXPECT_EQ(t->records[3].list_a_count, 4);  // not in use
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->index.capacity, 0);
    EXPECT_EQ(t->index.limit, 0);
    // The map has no slots now, and looking up the key inserted before must still return, with 0.
    EXPECT_EQ(t->index.find(12), 0);

    // Clearing a map without slots changes only the count.
    t->index.count = 2;
    t->index.clear();
    EXPECT_EQ(t->index.count, 0);
    EXPECT_EQ(t->index.capacity, 0);
}

TEST(Table50, IndexReserveCounts) {
    IntHashMap1320 m;
    m.init(20);
    // The slot count fits limit * 4 / 3 rounded down: 10 entries get 13 slots, as 50 got 66 above.
    // Reserving 0 afterwards lowers the limit and keeps the 13 slots.
    m.reserve(10);
    EXPECT_EQ(m.capacity, 13);
    EXPECT_EQ(m.limit, 10);
    m.reserve(0);
    EXPECT_EQ(m.limit, 0);
    EXPECT_EQ(m.capacity, 13);
}

}  // namespace
