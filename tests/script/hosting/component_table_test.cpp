/*
 * Checks a table that packs per-entity elements into one memory block: a header, the element area,
 * then one byte per slot naming the slot's entity. A second map in the header goes from entity to
 * slot, so the cases watch both maps and count after every insert, remove and clear. Tables come
 * from create and must go back through destroy, which a unique_ptr deleter takes care of. The last
 * cases cover the 64-bit argument and size fields read by their low halves, and the size check and
 * copy helpers, whose failures surface through a global hook.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "script/binding/fatal_error.h"
#include "script/hosting/component_table.h"

namespace {

struct FatalThrown {};
// Throwing unwinds out of the fatal error path, which lets EXPECT_THROW observe the failure and
// the test carry on.
void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; }

struct TableDeleter {
    void operator()(ComponentTable* t) const { ComponentTable::destroy(t); }
};
using TablePtr = std::unique_ptr<ComponentTable, TableDeleter>;

bool all_bytes(const uint8_t* p, size_t n, uint8_t v) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}

TEST(ComponentTable, ByteSizeFollowsTheLayout) {
    // The header and the element area are each rounded up to the alignment, and the slot map adds
    // one byte per slot. For {2, 3, 3} the elements take 3 * 3 = 9 bytes, rounded up to 10, so the
    // total is 144 + 10 + 3 = 157.
    struct Case {
        int32_t alignment, stride, capacity;
        size_t size;
    };
    const Case cases[] = {
        {8, 8, 128, 144 + 1024 + 128},  // 1,296
        {1, 5, 0, 144}, {4, 12, 0, 144}, {16, 112, 0, 144},
        {16, 112, 3, 144 + 336 + 3},
        {32, 8, 3, 160 + 32 + 3},  // header rounded up to 160, elements to 32
        {2, 3, 3, 144 + 10 + 3},
    };
    for (const Case& c : cases) EXPECT_EQ(ComponentTable::byte_size(c.alignment, c.stride, c.capacity), c.size) << c.alignment << " " << c.stride << " " << c.capacity;
}

TEST(ComponentTable, CreatedTablesAreAlignedAndEmpty) {
    for (int32_t a : {1, 4, 8, 16, 64}) {
        TablePtr t(ComponentTable::create(a, 24, 128));
        ASSERT_TRUE(t);
        // Alignments below 4 still give a block aligned to 4, so alignment 1 is checked against 4
        // here, while the element area is checked against the requested value.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.get()) % static_cast<uintptr_t>(a < 4 ? 4 : a), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t->element_area()) % static_cast<uintptr_t>(a), 0u);
        EXPECT_GE(t->element_area(), reinterpret_cast<uint8_t*>(t.get()) + 144);
        EXPECT_EQ(t->count, 0);
        EXPECT_TRUE(all_bytes(t->slot_of_entity, 128, kNoEntity));
        EXPECT_TRUE(all_bytes(t->entity_of_slot(), 128, kNoEntity));
        // The entity map ends exactly at the table's byte size.
        EXPECT_EQ(t->entity_of_slot() + 128, reinterpret_cast<uint8_t*>(t.get()) + t->byte_size());
    }
    // Refused shapes give null instead of a table: an alignment that is no power of two, more than
    // 128 slots, and a negative stride.
    EXPECT_EQ(ComponentTable::create(3, 8, 4), nullptr);
    EXPECT_EQ(ComponentTable::create(8, 8, 129), nullptr);
    EXPECT_EQ(ComponentTable::create(8, -1, 4), nullptr);
}

TEST(ComponentTable, InsertLookupRemoveAndClearKeepBothMapsInStep) {
    TablePtr t(ComponentTable::create(8, 8, 4));
    auto* a = static_cast<uint64_t*>(t->insert(10));
    auto* b = static_cast<uint64_t*>(t->insert(20));
    auto* c = static_cast<uint64_t*>(t->insert(30));
    *a = 1, *b = 2, *c = 3;
    // Entities 10, 20 and 30 took slots 0, 1 and 2 in order of insertion. Inserting 20 again must
    // not use a fourth slot, or count would rise to 4.
    EXPECT_EQ(t->insert(20), b);  // an existing element is returned, not a new slot
    EXPECT_EQ(t->count, 3);
    EXPECT_EQ(t->element(10), t->element_area());
    EXPECT_EQ(t->element(30), t->element_area() + 16);
    EXPECT_EQ(t->element(kNoEntity), nullptr);
    // 200 lies beyond the 128 entries of slot_of_entity, so the lookup has to check the range
    // before it indexes the map.
    EXPECT_EQ(t->element(200), nullptr);
    EXPECT_EQ(t->element(11), nullptr);

    // Elements stay packed: 30 moves from slot 2 to slot 0, value included, and 20 stays in slot
    // 1. A pointer obtained earlier for 30 therefore no longer names its element.
    EXPECT_TRUE(t->remove(10));  // the last slot moves into the hole
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(t->element(10), nullptr);
    EXPECT_EQ(t->element(30), t->element_area());
    EXPECT_EQ(*static_cast<uint64_t*>(t->element(30)), 3u);
    EXPECT_EQ(t->entity_of_slot()[0], 30);
    EXPECT_EQ(t->entity_of_slot()[1], 20);
    EXPECT_EQ(t->entity_of_slot()[2], kNoEntity);
    EXPECT_FALSE(t->remove(10));

    // Two elements are left after the removal, so these two bring the table to its capacity of 4.
    t->insert(1), t->insert(2);
    EXPECT_EQ(t->insert(3), nullptr);  // full
    EXPECT_EQ(t->insert(kNoEntity), nullptr);
    t->clear();
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->element(20), nullptr);
    EXPECT_TRUE(all_bytes(t->slot_of_entity, 128, kNoEntity));
    EXPECT_EQ(t->byte_size(), ComponentTable::byte_size(8, 8, 4));
}

// With all 128 slots in use no slot byte is left holding kNoEntity, so the null result cannot
// depend on a free slot. Entity 127 sits in slot 127, at byte 508.
TEST(ComponentTable, FullTableStillHasNoElementForNoEntity) {
    TablePtr t(ComponentTable::create(4, 4, 128));
    for (uint32_t e = 0; e < 128; ++e) ASSERT_NE(t->insert(e), nullptr);
    EXPECT_EQ(t->element(kNoEntity), nullptr);
    EXPECT_EQ(t->element(127), t->element_area() + 127 * 4);
}

TEST(EntityContextAndRefs, LowHalvesAreWhatKernelsRead) {
    EntityContext c{};
    // The high half is filled on purpose: a reader that took all 64 bits would not give 5.
    c.argument = int64_t{0x7FFFFFFF00000005};
    EXPECT_EQ(c.argument32(), 5);
    EXPECT_EQ(c.entity(), 5);
    c.argument = -1;
    EXPECT_EQ(c.entity(), kNoEntity);
    c.argument = 0x100000000;  // low half 0
    EXPECT_EQ(c.argument32(), 0);
    ComponentRef r{int64_t{0x100000010}, nullptr};
    EXPECT_EQ(r.size32(), 16);
}

TEST(KernelHelpers, SizeChecksAndCopies) {
    g_fatal_error_hook = throwing_hook;
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {};
    EXPECT_NO_THROW(kernel_check_size(ComponentRef{8, a}, 8));
    EXPECT_NO_THROW(kernel_check_size(ComponentRef{7, nullptr}, 8));  // absent: not checked
    EXPECT_THROW(kernel_check_size(ComponentRef{7, a}, 8), FatalThrown);
    EXPECT_THROW(kernel_check_size(ComponentRef{9, a}, 8), FatalThrown);
    g_fatal_error_hook = nullptr;
    // Six of the eight bytes are copied, so b[6] must keep its initial zero.
    kernel_copy_output(ComponentRef{8, a}, ComponentRef{6, b});  // the output's size is the length
    EXPECT_EQ(std::memcmp(a, b, 6), 0);
    EXPECT_EQ(b[6], 0);
}

}  // namespace
