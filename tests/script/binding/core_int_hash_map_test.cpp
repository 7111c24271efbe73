/*
 * Checks an open-addressing hash map with int32_t keys in two forms, one with a slot area inside
 * the object and one on the heap. A call to find_or_insert picks a slot, the caller writes the key
 * and payload into it, and find then returns that slot or, for an absent key, the capacity. A
 * limit of n keys gets max(n + 1, n * 100 / 75) slots, rounded down. The grow step given to init
 * decides what a new key does at the limit: 0 is fatal, -1 doubles the limit, and a positive step
 * is added to it.
 */
#include "script/binding/int_hash_map.h"

#include <gtest/gtest.h>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {

// Layout through which the tests read a 40-byte slot: the key comes first, and 21 such entries
// fill the 840-byte area of MemberMap exactly.
struct Entry40 {
    int32_t key;
    int32_t pad;
    uint64_t payload[4];
};
static_assert(sizeof(Entry40) == 40);

using MemberMap = IntHashMap<840>;

MemberMap make_member_map() {
    MemberMap m;
    m.init(-1, 16, 40);
    EXPECT_TRUE(m.reserve(16));
    return m;
}

// Adds a key that must be absent; found starts true, so the expectation also proves that the call
// wrote it. The slot has to receive its key before the next lookup, because probing reads the keys
// held in the slots.
int32_t insert(MemberMap& m, int32_t key, uint64_t payload) {
    bool found = true;
    int32_t slot = m.find_or_insert(&key, &found);
    EXPECT_FALSE(found);
    Entry40* e = reinterpret_cast<Entry40*>(m.slot(slot));
    e->key = key;
    e->payload[0] = payload;
    return slot;
}

struct FatalThrown {};
// Throwing leaves the fatal path before the process ends, so a test can carry on and look at the
// map afterwards.
void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; }

}  // namespace

TEST(IntHashMap, MemberTableFillsInlineAreaThenMovesToHeap) {
    MemberMap m = make_member_map();
    EXPECT_EQ(m.capacity(), 21);
    EXPECT_TRUE(m.uses_inline_storage());
    for (int32_t k = 0; k < 16; ++k) insert(m, k * 7919, 1000 + k);
    EXPECT_TRUE(m.uses_inline_storage());
    insert(m, 999999, 77);  // the 17th key grows the limit by the step of 16
    // Limit 32 needs 32 * 100 / 75 = 42 slots, and 42 * 40 = 1680 bytes no longer fit the 840-byte
    // area.
    EXPECT_FALSE(m.uses_inline_storage());
    EXPECT_EQ(m.fields.limit, 32);
    EXPECT_EQ(m.capacity(), 42);
    EXPECT_EQ(m.count(), 17);
    // Going from 21 to 42 slots changes the modulus, so the keys must have been placed anew
    // together with their payloads.
    for (int32_t k = 0; k < 16; ++k) {
        int32_t slot = m.find(k * 7919);
        ASSERT_LT(slot, m.capacity());
        EXPECT_EQ(reinterpret_cast<Entry40*>(m.slot(slot))->payload[0], uint64_t(1000 + k));
    }
    m.release();
}

TEST(IntHashMap, ExistingKeyIsFoundAndCountUnchanged) {
    MemberMap m = make_member_map();
    int32_t slot = insert(m, 5, 1);
    bool found = false;
    int32_t key = 5;
    EXPECT_EQ(m.find_or_insert(&key, &found), slot);
    EXPECT_TRUE(found);
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(m.find(6), m.capacity());
    m.release();
}

// Key -1 marks a free slot in this map, so an entry stored under it could not be told from free
// space.
TEST(IntHashMap, EmptyKeyIsRefused) {
    MemberMap m = make_member_map();
    int32_t key = -1;
    bool found = true;
    EXPECT_EQ(m.find_or_insert(&key, &found), -1);
    EXPECT_FALSE(found);
    EXPECT_EQ(m.count(), 0);
    m.release();
}

// No reserve comes first, so the first insertion has to create the storage. Step -1 takes the
// limit from 0 to 1, giving max(2, 1) = 2 slots; step 16 gives max(17, 21) = 21.
TEST(IntHashMap, GrowthFromNoStorage) {
    struct Case {
        int32_t grow_step;
        int32_t limit;
        int32_t capacity;
    } cases[] = {{-1, 1, 2}, {16, 16, 21}};
    for (const Case& c : cases) {
        HeapIntHashMap m;
        m.init(-1, c.grow_step, 8);
        int32_t key = 3;
        bool found = true;
        int32_t slot = m.find_or_insert(&key, &found);
        EXPECT_FALSE(found);
        EXPECT_GE(slot, 0);
        EXPECT_EQ(m.fields.limit, c.limit);
        EXPECT_EQ(m.capacity(), c.capacity);
        m.release();
    }
}

TEST(IntHashMap, StartSlotIsKeyHashModuloCapacity) {
    MemberMap m = make_member_map();
    // 0xDEADBEEF hashes to 0: its slot is 0; key 0 hashes to 3771870162 % 21 = 18.
    EXPECT_EQ(insert(m, static_cast<int32_t>(0xDEADBEEFu), 1), 0);
    // Key 0 must go in before the next key, which ends on 19 only because 18 is already taken.
    EXPECT_EQ(insert(m, 0, 2), 18);
    // Key 305419896 also starts at 18 and probes on, wrapping to 19.
    EXPECT_EQ(insert(m, 0x12345678, 3), 19);
    m.release();
}

// A limit of 0 is accepted even with an entry present: the slots stay, the key is still found, and
// the count is then above the limit.
TEST(IntHashMap, ReserveWithoutPositiveLimitOnlySetsLimit) {
    MemberMap m = make_member_map();
    insert(m, 9, 9);
    EXPECT_TRUE(m.reserve(0));
    EXPECT_EQ(m.fields.limit, 0);
    EXPECT_EQ(m.capacity(), 21);
    EXPECT_LT(m.find(9), m.capacity());
    m.release();
}

TEST(IntHashMap, FixedMapAcceptsLimitThenIsFatal) {
    HeapIntHashMap m;
    m.init(-1, 0, 8);
    // A limit of 3 gets max(4, 4) = 4 slots, so the fourth key fails on the limit while one slot
    // is still free.
    ASSERT_TRUE(m.reserve(3));
    for (int32_t k = 0; k < 3; ++k) {
        bool found;
        int32_t key = k;
        int32_t slot = m.find_or_insert(&key, &found);
        ASSERT_GE(slot, 0);
        m.key_at(slot) = key;
    }
    g_fatal_error_hook = throwing_hook;
    int32_t key = 100;
    bool found;
    EXPECT_THROW(m.find_or_insert(&key, &found), FatalThrown);
    // The hook is global; left in place, it would throw in whatever test runs next.
    g_fatal_error_hook = nullptr;
    m.release();
}

TEST(IntHashMapDeathTest, FullFixedMapEndsTheProcess) {
    HeapIntHashMap m;
    m.init(-1, 0, 8);
    ASSERT_TRUE(m.reserve(0));
    int32_t key = 1;
    bool found;
    EXPECT_DEATH(m.find_or_insert(&key, &found), "");
}

TEST(IntHashMap, FailedHeapLeavesMapUnchanged) {
    struct FailingHeap : Heap {
        void* allocate(size_t, size_t) override { return nullptr; }
    } failing;
    HeapIntHashMap m;
    m.init(-1, -1, 8);
    ASSERT_TRUE(m.reserve(4));
    Heap* saved = engine_context().heap;
    engine_context().heap = &failing;
    EXPECT_FALSE(m.reserve(100));
    // The storage for limit 4 came from the saved heap, which has to be back in place before
    // release runs.
    engine_context().heap = saved;
    EXPECT_EQ(m.fields.limit, 4);
    EXPECT_EQ(m.capacity(), int_hash_capacity_for(4));
    m.release();
}

namespace {

// The inline form places keys exactly where the heap form does: one scheme.
TEST(InlineIntHashMap, SlotsMatchTheHeapFormAndSurviveReserve) {
    // The area holds 672 / 48 = 14 slots, just what a limit of 11 needs: 1100 / 75 = 14.
    IntHashMap672 inline_map;
    inline_map.init(-1, 0, 48);
    ASSERT_TRUE(inline_map.reserve(11));
    EXPECT_EQ(inline_map.capacity(), 14);
    HeapIntHashMap heap;
    heap.init(-1, 0, 48);
    ASSERT_TRUE(heap.reserve(11));
    const int32_t keys[] = {0, 1, 5, 14, 28, 44, 127, 300, -7, 13, 2};
    for (int32_t k : keys) {
        bool f1 = true, f2 = true;
        const int32_t a = inline_map.find_or_insert(&k, &f1);
        const int32_t b = heap.find_or_insert(&k, &f2);
        EXPECT_EQ(a, b) << k;
        EXPECT_FALSE(f1);
        // Both maps get the key before the next round, or the next probes would not meet the same
        // taken slots.
        inline_map.key_at(a) = k;
        heap.key_at(b) = k;
        std::memcpy(inline_map.slot(a) + 16, &k, 4);  // payload: the key again
    }
    EXPECT_EQ(inline_map.count(), 11);
    heap.release();

    // A copy of the bytes is a whole map; growing it within the area re-places every entry.
    IntHashMap672 copy;
    std::memcpy(static_cast<void*>(&copy), &inline_map, sizeof copy);
    copy.fields.grow_step = -1;
    ASSERT_TRUE(copy.reserve(11));
    for (int32_t k : keys) {
        const int32_t at = copy.find(k);
        ASSERT_LT(at, copy.capacity()) << k;
        int32_t payload;
        std::memcpy(&payload, copy.slot(at) + 16, 4);
        EXPECT_EQ(payload, k);
    }
    EXPECT_FALSE(copy.reserve(12));  // 16 slots of 48 bytes do not fit 672
    EXPECT_FALSE(copy.reserve(10));  // below the count
}

// At the limit of 11, try_insert answers -1 for a new key where find_or_insert is fatal, and a key
// already held is still found. None of the refusals may change the count.
TEST(InlineIntHashMap, FullMapRefusesOrEndsTheProcess) {
    g_fatal_error_hook = throwing_hook;
    IntHashMap448 m;
    m.init(-1, 0, 32);
    ASSERT_TRUE(m.reserve(11));
    for (int32_t k = 0; k < 11; ++k) {
        bool found = true;
        m.key_at(m.find_or_insert(&k, &found)) = k;
    }
    int32_t twelfth = 11;
    bool found = true;
    EXPECT_EQ(m.try_insert(&twelfth, &found), -1);
    EXPECT_EQ(m.count(), 11);
    int32_t held = 3;
    EXPECT_EQ(m.try_insert(&held, &found), m.find(3));
    EXPECT_TRUE(found);
    EXPECT_THROW(m.find_or_insert(&twelfth, &found), FatalThrown);  // grow step 0
    m.fields.grow_step = -1;  // doubling to 22 needs 29 slots: past the area
    EXPECT_THROW(m.find_or_insert(&twelfth, &found), FatalThrown);
    EXPECT_EQ(m.count(), 11);
    g_fatal_error_hook = nullptr;

    // A growth that fits the area keeps every entry reachable.
    IntHashMap672 g;
    // Step 1 raises the limit from 4 to 11 one insertion at a time, and the slots from 5 to 14,
    // the most that fit this area.
    g.init(-1, 1, 48);
    ASSERT_TRUE(g.reserve(4));
    for (int32_t k = 100; k < 111; ++k) {
        bool f = true;
        const int32_t at = g.find_or_insert(&k, &f);
        ASSERT_GE(at, 0);
        EXPECT_FALSE(f);
        g.key_at(at) = k;
    }
    EXPECT_EQ(g.count(), 11);
    EXPECT_EQ(g.capacity(), 14);
    for (int32_t k = 100; k < 111; ++k) EXPECT_LT(g.find(k), g.capacity()) << k;
}

}  // namespace
