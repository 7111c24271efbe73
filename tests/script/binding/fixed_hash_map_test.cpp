/*
 * Checks hash maps whose slots are part of the object and whose limit is fixed at compile time,
 * with a grow step of 0. The key type given to the template decides how keys are hashed and
 * whether a stored name takes a reference. Construction fills the slots with the empty key,
 * find_or_insert returns a slot, store_key writes the key there, and destruction gives back
 * counted references. Here find answers -1 for an absent key, and a new key beyond the limit is
 * fatal.
 */
#include "script/binding/fixed_hash_map.h"

#include <gtest/gtest.h>

#include <memory>

#include "script/binding/lua_class.h"

namespace {

struct FatalThrown {};
void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; }
// Makes fatal errors throw for the length of a scope and puts the earlier hook back on exit, also
// when an assertion returns early.
struct ThrowingFatalHook {
    FatalErrorHook saved = g_fatal_error_hook;
    ThrowingFatalHook() { g_fatal_error_hook = throwing_hook; }
    ~ThrowingFatalHook() { g_fatal_error_hook = saved; }
};

using SecondRuntimeMap = FixedHashMap<FixedKeyU64, 24, 32768>;
using SmallNameMap = FixedHashMap<FixedKeyCountedName, 16, 16>;
using WideNameMap = FixedHashMap<FixedKeyCountedName, 30040, 7>;
using PairMap = FixedHashMap<FixedKeyNamePair, 56, 512>;
using RawNameMap = FixedHashMap<FixedKeyUncountedName, 16, 512>;

int32_t refs(const NameHandle* name) { return name->count.load(); }

}  // namespace

// Sizes worked out by hand from max(n + 1, n * 100 / 75) and the entry sizes.
TEST(FixedHashMap, CapacityAndSlotArrayFollowTheReserveCount) {
    // Division rounds down: 512 names give 51200 / 75 = 682 slots, and 682 * 56 = 38192 bytes. For
    // 7 names the result is max(8, 9) = 9 slots of 30040 bytes, 270360 in total.
    struct Case {
        int32_t capacity;
        size_t slot_bytes;
        int32_t expected_capacity;
        size_t expected_bytes;
    } cases[] = {
        {WideNameMap::kCapacity, WideNameMap::kSlotBytes, 9, 270360},
        {SmallNameMap::kCapacity, SmallNameMap::kSlotBytes, 21, 336},
        {LuaBinding::LuaTypeTable::kCapacity, LuaBinding::LuaTypeTable::kSlotBytes, 512, 8192},
        {PairMap::kCapacity, PairMap::kSlotBytes, 682, 38192},
        {RawNameMap::kCapacity, RawNameMap::kSlotBytes, 682, 10912},
        {SecondRuntimeMap::kCapacity, SecondRuntimeMap::kSlotBytes, 43690, 1048560},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.capacity, c.expected_capacity);
        EXPECT_EQ(c.slot_bytes, c.expected_bytes);
    }
    EXPECT_EQ(sizeof(SecondRuntimeMap::slots), 1048560u);
}

// FNV-1a over the eight key bytes, least significant first; vectors computed separately.
TEST(FixedHashMap, SixtyFourBitKeyHash) {
    EXPECT_EQ(fixed_hash_u64(0), 0x9BE17165u);
    EXPECT_EQ(fixed_hash_u64(1), 0x3E801244u);
    EXPECT_EQ(fixed_hash_u64(0x0123456789ABCDEFull), 0xE39E4E75u);
    EXPECT_EQ(fixed_hash_u64(0xFFFFFFFFull), 0x84BF99C1u);
}

TEST(FixedHashMap, TypeTableTakes384IdentitiesAndNoMore) {
    // The empty key has all 64 bits set, so a key with just its low 32 bits set must not be
    // mistaken for it.
    auto table = std::make_unique<LuaBinding::LuaTypeTable>(~uint64_t{0});
    EXPECT_EQ(table->capacity, 512);
    EXPECT_EQ(table->limit, 384);
    EXPECT_EQ(table->grow_step, 0);
    EXPECT_EQ(table->entry_size, 16);
    for (int32_t i = 0; i < table->capacity; ++i) ASSERT_TRUE(table->is_free(i));
    bool found = true;
    EXPECT_EQ(table->find(0x1000), -1);

    // 0x00000000FFFFFFFF is an ordinary key here.
    for (uint64_t k = 0; k < 384; ++k) {
        // The keys are distinct: 0xFFFFFFFF first, then steps of 16 up to 0x10000 + 383 * 16. The
        // stored value k lets a later find show that it reached the right entry.
        const uint64_t key = k == 0 ? 0xFFFFFFFFull : 0x10000 + k * 16;
        const int32_t slot = table->find_or_insert(key, &found);
        ASSERT_GE(slot, 0);
        ASSERT_FALSE(found);
        table->store_key(slot, key);
        *reinterpret_cast<uint64_t*>(table->value_at(slot)) = k;
    }
    EXPECT_EQ(table->count, 384);
    const int32_t again = table->find_or_insert(0xFFFFFFFFull, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(*reinterpret_cast<uint64_t*>(table->value_at(again)), 0u);
    EXPECT_EQ(table->count, 384);
    EXPECT_EQ(*reinterpret_cast<uint64_t*>(table->value_at(table->find(0x10000 + 383 * 16))), 383u);

    ThrowingFatalHook hook;
    // The limit stops the insertion, not lack of room: 384 of 512 slots are in use. The empty key
    // further down still gets -1 under the same throwing hook, so it is turned away before the
    // full table becomes fatal.
    EXPECT_THROW(table->find_or_insert(0x999999, &found), FatalThrown);
    EXPECT_EQ(table->count, 384);
    // The empty key itself is never stored.
    EXPECT_EQ(table->find_or_insert(~uint64_t{0}, &found), -1);
}

TEST(FixedHashMap, EmptyKeyOfTheSecondRuntimeMapIsRefused) {
    auto map = std::make_unique<SecondRuntimeMap>(0xFFFFFFFFull);
    EXPECT_EQ(map->limit, 32768);
    bool found = true;
    EXPECT_EQ(map->find_or_insert(0xFFFFFFFFull, &found), -1);
    EXPECT_EQ(map->count, 0);
    // With 0xFFFFFFFF as the empty key, the all-ones value is an ordinary key, which shows that
    // the upper 32 bits are compared as well.
    const int32_t slot = map->find_or_insert(~uint64_t{0}, &found);
    ASSERT_GE(slot, 0);
    map->store_key(slot, ~uint64_t{0});
    EXPECT_EQ(map->find(~uint64_t{0}), slot);
    EXPECT_EQ(map->count, 1);
}

// The pool's own empty name is pinned (copies are not counted), so a counted stand-in shows the
// references the map takes.
TEST(FixedHashMap, CountedNameMapHoldsOneReferencePerSlotAndTheEmptyKey) {
    Name stand_in("fixed_map_empty_stand_in");
    NameHandle* empty = stand_in.get();
    const int32_t before = refs(empty);
    {
        auto map = std::make_unique<SmallNameMap>(empty);
        // One reference for each of the 21 slots and one for the map's empty_key field, 22 in all.
        EXPECT_EQ(refs(empty), before + 21 + 1);
        Name a("fixed_map_a");
        bool found = true;
        const int32_t slot = map->find_or_insert(a.get(), &found);
        ASSERT_GE(slot, 0);
        map->store_key(slot, a.get());
        EXPECT_EQ(refs(empty), before + 21);  // the slot's empty-key copy was given back
        // One reference belongs to the local Name and the other to the slot.
        EXPECT_EQ(refs(a.get()), 2);
        EXPECT_EQ(map->find(a.get()), slot);
        // The map goes while the Name is still alive, so the drop from 2 to 1 can be seen. The
        // remaining 21 references to the empty key are given back at the same time.
        map.reset();
        EXPECT_EQ(refs(a.get()), 1);
    }
    EXPECT_EQ(refs(empty), before);
}

TEST(FixedHashMap, CountedNameMapOfSixteenRefusesASeventeenth) {
    auto map = std::make_unique<SmallNameMap>(g_empty_name);
    // The vector keeps a reference to each name, so the handles stay valid for the lookups after
    // the loop.
    std::vector<Name> names;
    bool found = false;
    for (int i = 0; i < 16; ++i) {
        names.emplace_back(("fixed_sixteen_" + std::to_string(i)).c_str());
        const int32_t slot = map->find_or_insert(names.back().get(), &found);
        ASSERT_GE(slot, 0);
        map->store_key(slot, names.back().get());
    }
    for (const Name& n : names) EXPECT_GE(map->find(n.get()), 0);
    Name extra("fixed_sixteen_extra");
    ThrowingFatalHook hook;
    EXPECT_THROW(map->find_or_insert(extra.get(), &found), FatalThrown);
}

TEST(FixedHashMap, NullEmptyNameTakesNoReference) {
    NameHandle* empty = StringPool::instance().empty();
    const int32_t before = refs(empty);
    // A null handle now marks the free slots, so there is no record on which a reference could be
    // counted.
    auto map = std::make_unique<SmallNameMap>(nullptr);
    EXPECT_EQ(map->empty_key, nullptr);
    EXPECT_EQ(refs(empty), before);
    // The pool's empty name is then an ordinary key.
    bool found = true;
    EXPECT_GE(map->find_or_insert(empty, &found), 0);
    EXPECT_FALSE(found);
}

TEST(FixedHashMap, UncountedNameMapCopiesWithoutCounting) {
    NameHandle* empty = StringPool::instance().empty();
    const int32_t before = refs(empty);
    auto map = std::make_unique<RawNameMap>(empty);
    EXPECT_EQ(refs(empty), before);
    Name a("fixed_raw_a");
    bool found = true;
    const int32_t slot = map->find_or_insert(a.get(), &found);
    // Just the pointer is stored and the count stays at 1, so whoever fills such a map must keep
    // the names alive as long as it is used.
    map->store_key(slot, a.get());
    EXPECT_EQ(refs(a.get()), 1);
    map.reset();
    EXPECT_EQ(refs(a.get()), 1);
    EXPECT_EQ(refs(empty), before);
}

// A name-pair map built before its module's empty-key record sees (null, null, 0); the record,
// built afterwards, holds two references to the empty name.
struct PairModule {
    NamePairKey record{};  // zero until its own initialiser runs
    std::unique_ptr<PairMap> map;
    explicit PairModule(NameHandle* empty) {
        map = std::make_unique<PairMap>(record);
        record = {name_add_ref(empty), name_add_ref(empty), 0};
    }
    // Gives back the two references taken in the constructor. The map is a member and is destroyed
    // after this body, which is harmless to the count because its own empty key is null.
    ~PairModule() {
        FixedKeyNamePair::release(record);
    }
};

TEST(FixedHashMap, NamePairMapBuiltBeforeItsRecordTakesNoReference) {
    Name stand_in("pair_empty_stand_in");
    NameHandle* empty = stand_in.get();
    const int32_t before = refs(empty);
    {
        PairModule module(empty);
        EXPECT_EQ(module.map->empty_key.first, nullptr);
        EXPECT_EQ(module.map->empty_key.second, nullptr);
        // Both references belong to the record; the map's 682 slots and its empty key add none.
        EXPECT_EQ(refs(empty), before + 2);
        Name a("pair_a"), b("pair_b");
        bool found = true;
        const NamePairKey key{a.get(), b.get(), 7};
        const int32_t slot = module.map->find_or_insert(key, &found);
        ASSERT_GE(slot, 0);
        module.map->store_key(slot, key);
        EXPECT_EQ(refs(a.get()), 2);
        // The number is part of the key: the same two names with 8 instead of 7 are absent.
        EXPECT_EQ(module.map->find(NamePairKey{a.get(), b.get(), 8}), -1);
        EXPECT_EQ(module.map->find(key), slot);
    }
    EXPECT_EQ(refs(empty), before);
}

// The binding's own static table must already be built when a test runs, with 384 * 100 / 75 = 512
// slots and the all-ones empty key.
TEST(FixedHashMap, RuntimeTypeTableIsBuilt) {
    EXPECT_EQ(LuaBinding::type_table.capacity, 512);
    EXPECT_EQ(LuaBinding::type_table.limit, 384);
    EXPECT_EQ(LuaBinding::type_table.empty_key, ~uint64_t{0});
}
