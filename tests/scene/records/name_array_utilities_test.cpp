// Name positions in name maps and the copies of growable arrays.
#include <gtest/gtest.h>

#include <cstring>

#include "scene/records/name_array_utilities.h"

TEST(NameIndexMapTest, PositionOrCapacity) {
    NameHashMap map;
    map.init(16, -1);
    NameHandle* spark = StringPool::instance().intern("spark");
    // index_of answers an absent name with the map's capacity, so a caller must compare the result
    // with capacity, not with a negative value. init leaves the capacity at 0 until the first
    // insertion, and 0 here means absent, not slot 0.
    EXPECT_EQ(NameIndexMap::index_of(map, spark), 0);  // capacity 0: the end position is 0
    bool found = false;
    const int32_t slot = map.find_or_insert(NameArg(spark), &found);
    // find_or_insert only finds the place; the caller writes the key. The added reference is the
    // map's own, separate from the one intern gave the test, which name_release(spark) returns
    // below.
    map.key_at(slot) = name_add_ref(spark);
    EXPECT_EQ(NameIndexMap::index_of(map, spark), slot);
    NameHandle* other = StringPool::instance().intern("smoke");
    EXPECT_EQ(NameIndexMap::index_of(map, other), map.capacity);
    EXPECT_EQ(NameIndexMap::index_of(map, nullptr), map.capacity);
    name_release(other);
    name_release(spark);
    map.destroy();
}

TEST(NameIndexMapTest, FindValueByHandleOrText) {
    NameHashMap map;
    map.init(16, -1);
    NameHandle* spark = StringPool::instance().intern("spark");
    bool found = false;
    const int32_t slot = map.find_or_insert(NameArg(spark), &found);
    map.key_at(slot) = name_add_ref(spark);
    const int32_t value = 42;
    std::memcpy(map.value_at(slot), &value, 4);
    // Both lookups must hand back whatever reference they take, or a name would stay in the pool
    // after its last owner let go.
    const int32_t before = spark->count.load();
    EXPECT_EQ(NameIndexMap::find_value(map, NameArg(spark)), map.value_at(slot));
    EXPECT_EQ(NameIndexMap::find_value(map, NameArg("spark")), map.value_at(slot));
    EXPECT_EQ(spark->count.load(), before);
    // Absent names (text, none at all) find nothing and leave no name behind.
    const size_t names_before = StringPool::instance().size();
    EXPECT_EQ(NameIndexMap::find_value(map, NameArg("smoke")), nullptr);
    EXPECT_EQ(NameIndexMap::find_value(map, NameArg()), nullptr);
    EXPECT_EQ(StringPool::instance().size(), names_before);
    name_release(spark);
    map.destroy();
}

TEST(ArrayCopies, KeepGrowStepCapacityAndOrder) {
    IntArray ints;
    ints.init(3);
    for (int32_t v : {5, 6, 7}) ints.push(v);
    // A capacity above the count tells a copy that keeps the capacity from one that shrinks to the
    // elements: 8 is expected, not 3.
    ints.reserve(8);
    IntArray copy;
    IntArray::copy_construct(&copy, ints);
    EXPECT_EQ(copy.grow_step, 3);
    EXPECT_EQ(copy.capacity, 8);
    ASSERT_EQ(copy.count, 3);
    EXPECT_NE(copy.data, ints.data);
    EXPECT_EQ(copy.as<int32_t>(2), 7);
    copy.release();
    ints.release();

    IntArray none;
    none.init(0);
    IntArray none_copy;
    IntArray::copy_construct(&none_copy, none);
    EXPECT_EQ(none_copy.data, nullptr);
    EXPECT_EQ(none_copy.grow_step, 0);

    // Object arrays count one reference per non-null element; plain pointer arrays none.
    SharedHandleHeader a{{1}}, b{{4}};
    // The counts start at 1 and 4 and push adds nothing, so the 2 and 5 below come from the copy
    // alone; the null in the middle is copied without being counted.
    ObjectPtrArray objects;
    objects.init(-1);
    for (SharedHandleHeader* p : {&a, static_cast<SharedHandleHeader*>(nullptr), &b}) objects.push(p);
    ObjectPtrArray objects_copy;
    ObjectPtrArray::copy_construct(&objects_copy, objects);
    EXPECT_EQ(a.count.load(), 2);
    EXPECT_EQ(b.count.load(), 5);
    EXPECT_EQ(objects_copy.as<SharedHandleHeader*>(1), nullptr);
    PointerArray pointers;
    pointers.init(-1);
    pointers.push(static_cast<void*>(&a));
    NamedPointerGroup group{StringPool::instance().intern("group"), 1, 0, pointers};
    NamedPointerGroup group_copy;
    NamedPointerGroup::copy_construct(&group_copy, group);
    EXPECT_EQ(a.count.load(), 2);
    EXPECT_EQ(group_copy.name, group.name);
    EXPECT_EQ(group_copy.name->count.load(), 2);
    EXPECT_EQ(group_copy.flag_a, 1);
    EXPECT_EQ(group_copy.pointers.pointer(0), &a);
    name_release(group_copy.name);
    name_release(group.name);
    group_copy.pointers.release();
    pointers.release();
    objects.release();
    objects_copy.release();

    ValueSpan span;
    // The size is wider than 32 bits, so a cut to int32_t would turn it into 0.
    EXPECT_EQ(ValueSpan::set(&span, &a, 1ll << 40), &span);
    EXPECT_EQ(span.size, 1ll << 40);
}

TEST(ArrayInsertions, FixedArraysRefuseAndGrowingOnesMoveTheTail) {
    DynArray4 fixed;
    fixed.init(0);
    fixed.reserve(2);
    fixed.push(int32_t{1});
    fixed.push(int32_t{2});
    // A grow step of 0 means that only reserve makes room, so an insertion into a full array
    // returns null and leaves count and elements as they were. Callers must check the result
    // before writing through it.
    EXPECT_EQ(fixed.insert_at(0), nullptr);
    ASSERT_EQ(fixed.count, 2);
    EXPECT_EQ(fixed.as<int32_t>(0), 1);
    fixed.release();

    DynArray36 wide;
    wide.init(-1);
    unsigned char a[36], b[36];
    std::memset(a, 0xAA, 36);
    std::memset(b, 0xBB, 36);
    std::memcpy(wide.insert_at(0), a, 36);
    // insert_at returns the address of the opened slot, and the caller fills it. This second
    // insertion at 0 pushes the 0xAA element to index 1; its byte 35 shows that the whole element
    // moved.
    std::memcpy(wide.insert_at(0), b, 36);
    EXPECT_EQ(wide.capacity, 2);
    EXPECT_EQ(wide.at(1)[35], 0xAA);
    EXPECT_EQ(wide.at(0)[0], 0xBB);
    wide.release();
    DynArray104 big;
    big.init(5);
    ASSERT_NE(big.insert_at(0), nullptr);
    EXPECT_EQ(big.capacity, 5);
    big.release();
}

TEST(ArrayAssign, CopiesIntoKeptOrGrownStorageAndIgnoresItself) {
    DynArray4 src, dst;
    src.init(-1);
    dst.init(3);
    for (int32_t v : {7, -1, 42}) src.push(v);
    src.reserve(6);

    // Unlike copy_construct, assign keeps the target's own grow step, 3, and takes over just the
    // elements and, if larger, the capacity.
    ASSERT_TRUE(dst.assign(src));
    EXPECT_EQ(dst.capacity, 6);  // grown to the source's capacity, not its count
    EXPECT_EQ(dst.grow_step, 3);
    ASSERT_EQ(dst.count, 3);
    EXPECT_EQ(dst.as<int32_t>(0), 7);
    EXPECT_EQ(dst.as<int32_t>(1), -1);
    EXPECT_EQ(dst.as<int32_t>(2), 42);

    // Onto itself: unchanged (a naive clear-then-copy would empty it).
    ASSERT_TRUE(dst.assign(dst));
    ASSERT_EQ(dst.count, 3);
    EXPECT_EQ(dst.as<int32_t>(2), 42);

    // An empty source empties the target and keeps its storage.
    DynArray4 empty;
    empty.init(-1);
    void* storage = dst.data;
    ASSERT_TRUE(dst.assign(empty));
    EXPECT_EQ(dst.count, 0);
    EXPECT_EQ(dst.capacity, 6);
    EXPECT_EQ(dst.data, storage);

    src.release();
    dst.release();
}

TEST(PointerArrayMoves, OwnershipMovesInAndBadIndicesLeaveTheSource) {
    PointerArray array;
    array.init(-1);
    int a = 1, b = 2, c = 3;
    int* pa = &a;
    int* pb = &b;
    int* pc = &c;
    // The array takes the pointer and nulls the caller's variable, so that one owner is left; a
    // refused insertion leaves the variable as it was.
    ASSERT_TRUE(array.push_back_moved(&pa));
    ASSERT_TRUE(array.push_back_moved(&pb));
    EXPECT_EQ(pa, nullptr);
    EXPECT_EQ(pb, nullptr);
    ASSERT_TRUE(array.insert_moved(&pc, 1));
    EXPECT_EQ(pc, nullptr);
    ASSERT_EQ(array.count, 3);
    EXPECT_EQ(array.pointer(0), &a);
    EXPECT_EQ(array.pointer(1), &c);
    EXPECT_EQ(array.pointer(2), &b);

    int d = 4;
    int* pd = &d;
    EXPECT_FALSE(array.insert_moved(&pd, 5));
    EXPECT_FALSE(array.insert_moved(&pd, -1));
    EXPECT_EQ(pd, &d);  // still owned by the caller
    EXPECT_EQ(array.count, 3);
    // The pointees are locals of this test, so release may free the array's storage but not them.
    array.release();
}
