// Ranked slot lists: the rank kernel and the list order.
#include <gtest/gtest.h>

#include <memory>

#include "game/types/event_ring.h"
#include "game/types/slot_lists.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks the order of ranked slot entries, the kernel that fills the ranked lists, and how scripts
// see those lists. The fixture builds tables in which at most one item per entity can qualify, so
// the expected rank follows from the arguments of add. Entities are added first, then run fills
// result. Tables are kept between runs, so entities added later join the earlier ones.
TEST(SlotOrder, ItemFirstNegativeLastThenDistance) {
    // Item 2 puts a before b although b is nearer, 1 against 5. The negative item puts c last
    // although it is nearest at 0.5.
    const EntitySlotRef a{1, 5.0f, 0, 2, 3}, b{2, 1.0f, 0, 4, 4}, c{3, 0.5f, 0, -1, -1}, d{4, 4.0f, 0, 2, 2};
    EXPECT_TRUE(slot_order(a, b));
    EXPECT_TRUE(slot_order(b, c));
    EXPECT_FALSE(slot_order(c, a));
    EXPECT_TRUE(slot_order(d, a));
    // An entry must not come before itself, since sorting needs a strict order.
    EXPECT_FALSE(slot_order(a, a));
}

struct RankFixture : testing::Test {
    Word16 first{};
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    ComponentTable* values = ComponentTable::create(8, sizeof(FloatListPair80), 128);
    ComponentTable* sets = ComponentTable::create(16, sizeof(SegmentSet), 128);
    std::unique_ptr<SideSlotLists> previous = std::make_unique<SideSlotLists>();
    std::unique_ptr<SideSlotLists> result = std::make_unique<SideSlotLists>();

    RankFixture() {
        for (SideSlotLists* s : {previous.get(), result.get()}) {
            s->alignment = 8;
            s->stride = sizeof(EntitySlotLists4);
            EntitySlotLists4::init(&s->elements[0]);
            EntitySlotLists4::init(&s->elements[1]);
        }
    }
    ~RankFixture() override {
        ComponentTable::destroy(values);
        ComponentTable::destroy(sets);
    }
    // Entity e on side 1 whose criterion-0 range (first, last) holds value v at item `at`.
    void add(EntityIndex e, float v, int32_t at, int32_t first = 0, int32_t last = 9) {
        auto* s = static_cast<SegmentSet*>(sets->insert(e));
        SegmentSet::init(s);
        // An item of 50 does not qualify: entity 3 in the cap test has such items in its range and
        // gets no entry. Only the item at `at` can therefore be picked.
        for (auto& item : s->items.items) item = {50.0f, 50.0f, 50.0f, 50.0f};
        s->items.items[at].x = v;
        // Range list 2 feeds criterion 0, whose results land in lists[0].
        s->lists[2].count = 1;
        s->lists[2].items[0] = {first, last};
        auto* f = static_cast<FloatListPair80*>(values->insert(e));
        FloatListPair80::init(f);
        // Value i is 100 + i, so path_distance tells which item was picked: 104 means item 4.
        for (int i = 0; i < 80; ++i) *f->lists[1].append() = 100.0f + i;
        sides.elements[0].push(e);
    }
    void run() {
        // Inputs are pairs of byte size and pointer, found by position, so their order must stay
        // as it is.
        ComponentRef in[5] = {{16, &first},
                              {sizeof sides, &sides},
                              {static_cast<int64_t>(values->byte_size()), values},
                              {static_cast<int64_t>(sets->byte_size()), sets},
                              {sizeof(SideSlotLists), previous.get()}};
        ComponentRef out[1] = {{sizeof(SideSlotLists), result.get()}};
        slot_rank_kernel(0.0f, nullptr, in, nullptr, out);
    }
};

TEST_F(RankFixture, RanksByItemThenValueAndDropsTheTwelfth) {
    add(7, 3.0f, 4);
    add(2, 1.0f, 4);
    // Item 1 ranks this entity ahead of the two at item 4, though its value 2 is larger than
    // entity 2's. The range end 5 becomes item_end.
    add(9, 2.0f, 1, 0, 5);
    run();
    const auto& list = result->elements[0].lists[0];
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.items[0].id, 9);
    EXPECT_EQ(list.items[0].item_end, 5);
    EXPECT_EQ(list.items[1].id, 2);  // same item as 7, smaller value
    EXPECT_EQ(list.items[2].id, 7);
    EXPECT_FLOAT_EQ(list.items[1].path_distance, 104.0f);
    EXPECT_EQ(result->elements[0].lists[1].count, 0);  // no ranges for the other criteria
    EXPECT_EQ(result->elements[1].lists[0].count, 0);

    for (EntityIndex e = 20; e < 29; ++e) add(e, 4.0f, 6);
    run();
    // The reference still points into result, so it shows the second run: 3 + 9 = 12 entities
    // qualify and 11 fit.
    EXPECT_EQ(list.count, 11);
    int seen28 = 0;
    // The nine new entities tie on item and value, so the search goes by id and not by position.
    for (int i = 0; i < list.count; ++i) seen28 += list.items[i].id == 28;
    EXPECT_EQ(seen28, 0);  // the twelfth qualifying entity is dropped
}

TEST_F(RankFixture, ValuesAtTheCapOrEmptyRangesAddNothing) {
    add(3, event_ring_constants::kDelayCap, 2);  // not strictly below the cap
    add(4, 1.0f, 2, 5, 4);                       // an empty range
    add(5, 1.0f, 79, 70, 400);                   // a range past the items reads only the 80
    run();
    const auto& list = result->elements[0].lists[0];
    ASSERT_EQ(list.count, 1);
    // The range 70 to 400 is cut to end at item 79, and that last item still counts.
    EXPECT_EQ(list.items[0].id, 5);
    EXPECT_EQ(list.items[0].item, 79);
}

TEST(SlotRankDeath, ASegmentTableOfAnotherElementEndsTheProcess) {
    auto run = [] {
        Word16 first{};
        // The size passed below is the table's true one; only the element size, 64 bytes, is not
        // that of a SegmentSet.
        ComponentTable* sets = ComponentTable::create(16, 64, 4);
        ComponentRef in[5] = {{16, &first}, {}, {}, {static_cast<int64_t>(sets->byte_size()), sets}, {}};
        ComponentRef out[1] = {};
        slot_rank_kernel(0.0f, nullptr, in, nullptr, out);
    };
    EXPECT_DEATH(run(), "");
}

class SlotListScript : public ScriptFixture {};

TEST_F(SlotListScript, ListsAsTables) {
    auto lists = std::make_unique<EntitySlotLists4>();
    EntitySlotLists4::init(lists.get());
    *lists->lists[2].append() = {kNoEntity, 2.5f, 9.0f, -1, 3};
    LuaBinding::push_object(L, &g_entity_slot_lists_class.descriptor, lists.get());
    lua_setglobal(L, "s");
    // Script names count from one: lists3 is the native lists[2].
    EXPECT_EQ(number("#s.lists3"), 1);
    EXPECT_EQ(number("#s.lists1"), 0);
    EXPECT_TRUE(truth("s.lists3[1].id == nil"));
    // Items are shifted by one as well, so -1 reads as 0 and the end 3 as 4.
    EXPECT_EQ(number("s.lists3[1].item"), 0);
    EXPECT_EQ(number("s.lists3[1].item_end"), 4);
    EXPECT_EQ(number("s.lists3[1].distance"), 2.5);
    EXPECT_EQ(number("EntityValueLists4():instance_size()"), static_cast<double>(sizeof(EntityValueLists4)));
}

}  // namespace
