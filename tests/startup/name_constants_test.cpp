/*
 * Checks interned names mainly by counting references: a holder takes one reference for each slot
 * it fills and gives it back when destroyed. Counts are read from a handle the test holds, or by
 * text through a temporary intern, often once while the holder lives in an inner block and again
 * after that block ends. Pinned names differ, since their counts must not move at all. Later tests
 * cover the three hash variants and a map that holds the global empty name, which a guard replaces
 * for the length of a scope.
 */
#include "startup/name_constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "startup/header_name_sets.h"
#include "startup/name_maps.h"

namespace {

int32_t refs(const NameHandle* name) { return name->count.load(); }
// Interning takes a reference of its own, so one is subtracted from the count and then given back.
// A text nobody else holds therefore reads 0, which is how the tests see that a holder has let go.
int32_t refs_of(const char* text) {
    NameHandle* n = StringPool::instance().intern(text);
    const int32_t r = refs(n) - 1;
    name_release(n);
    return r;
}

}  // namespace

TEST(NameConstants, SingleConstantSharesTheRecordAndReleasesAtExit) {
    Name other("nc_single");
    // Held through a pointer so that the constant can be destroyed in mid-test while `other` keeps
    // the record alive and its count readable.
    auto constant = std::make_unique<NameConstant>("nc_single");
    EXPECT_EQ(constant->get(), other.get());
    EXPECT_EQ(refs(other.get()), 2);
    constant.reset();
    EXPECT_EQ(refs(other.get()), 1);
}

TEST(NameConstants, SetSlotsEachOwnAReference) {
    auto earlier = std::make_unique<NameConstant>("nc_earlier");
    NameConstant null_constant("nc_placeholder");
    name_release_and_clear(null_constant.name);  // a constant whose slot is still null
    {
        // The list mixes literals with existing constants. Four equal literals give one record
        // with four references, `earlier` goes from one reference to two, and the constant whose
        // name was cleared becomes a null slot.
        NameSet<6> set({"nc_repeat", "nc_repeat", "nc_repeat", "nc_repeat", *earlier, null_constant});
        EXPECT_EQ(refs_of("nc_repeat"), 4);
        EXPECT_EQ(set[0], set[3]);
        EXPECT_EQ(set[4], earlier->get());
        EXPECT_EQ(refs(earlier->get()), 2);
        EXPECT_EQ(set[5], nullptr);
    }
    // The set has gone: its four references are back, and `earlier` is left with the one its own
    // constant holds.
    EXPECT_EQ(refs_of("nc_repeat"), 0);
    EXPECT_EQ(refs(earlier->get()), 1);
}

TEST(NameConstants, HeaderSetsShareTheirFirstAndThirdNames) {
    const size_t lengths12[] = {4, 5, 9, 4, 6, 9, 5, 9, 11, 3, 6, 8};
    const size_t lengths8[] = {4, 10, 9, 4, 4, 5, 8, 7};
    std::set<NameHandle*> distinct;
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(s_header_names12[k]->length(), lengths12[k]) << k;
        distinct.insert(s_header_names12[k]);
    }
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(s_header_names8[k]->length(), lengths8[k]) << k;
        distinct.insert(s_header_names8[k]);
    }
    // The two sets have 12 + 8 = 20 slots, and positions 0 and 2 hold the same record in both,
    // which leaves 18 distinct pointers. Another repeated name would lower this number.
    EXPECT_EQ(distinct.size(), 18u);
    EXPECT_EQ(s_header_names8[0], s_header_names12[0]);
    EXPECT_EQ(s_header_names8[2], s_header_names12[2]);
    // This test module is the only includer: it holds two references to each shared name.
    EXPECT_EQ(refs(s_header_names12[0]), 2);
    EXPECT_EQ(refs(s_header_names12[2]), 2);
    // Position 1 is not shared, so only the set of twelve holds it.
    EXPECT_EQ(refs(s_header_names12[1]), 1);
}

TEST(NameConstants, TableFromListLeavesNoReferenceInItsTemporaries) {
    {
        InternedNameTable<4> table({"nc_t0", "nc_t1", "nc_t2", "nc_t0"});
        EXPECT_STREQ(table[1]->c_str(), "nc_t1");
        EXPECT_EQ(table[0], table[3]);
        // Two slots hold this text, so the count is exactly 2. A temporary that kept its reference
        // after the table was built would push it higher.
        EXPECT_EQ(refs_of("nc_t0"), 2);
        EXPECT_EQ(refs_of("nc_t2"), 1);
        NameSet<2> set({"nc_s0", "nc_s1"});
        InternedNameTable<2> copy(set);
        EXPECT_EQ(copy[1], set[1]);
        // One reference belongs to `set` and one to `copy`: building a table from a set adds
        // references and does not take over those of the source.
        EXPECT_EQ(refs_of("nc_s1"), 2);
    }
    EXPECT_EQ(refs_of("nc_t0"), 0);
    EXPECT_EQ(refs_of("nc_s1"), 0);
}

// Rows share their third and fourth names; rows one and three their second, and so do two and four.
TEST(NameConstants, NestedQuadTableOwnsOneReferencePerSlot) {
    {
        NameQuadTable table({{"q_a", "q_odd", "q_c", "q_d"},
                             {"q_e", "q_even", "q_c", "q_d"},
                             {"q_f", "q_odd", "q_c", "q_d"},
                             {"q_g", "q_even", "q_c", "q_d"}});
        // The first two indexes choose the row as 2 * first + second, and the third chooses the
        // name in it: (1, 0, 0) is row 2, name 0, "q_f", and (0, 1, 1) is row 1, name 1, "q_even".
        EXPECT_STREQ(table.at(1, 0, 0)->c_str(), "q_f");
        EXPECT_STREQ(table.at(0, 1, 1)->c_str(), "q_even");
        EXPECT_EQ(table.at(0, 0, 1), table.at(1, 0, 1));
        EXPECT_EQ(refs_of("q_c"), 4);
        EXPECT_EQ(refs_of("q_odd"), 2);
        EXPECT_EQ(refs_of("q_a"), 1);
    }
    EXPECT_EQ(refs_of("q_c"), 0);
    EXPECT_EQ(refs_of("q_odd"), 0);
}

TEST(NameConstants, OneNameArrayHoldsTheEmptyLiteral) {
    OneNameArray array;
    EXPECT_EQ(array.count, 1);
    EXPECT_EQ(array.capacity, 1);
    // The slot must hold the pool's empty record and not null, so the asserts after this one can
    // follow the pointer.
    ASSERT_NE(array.slots[0], nullptr);
    EXPECT_EQ(array.slots[0], StringPool::instance().empty());
    EXPECT_EQ(array.slots[0]->length(), 0u);
}

TEST(NameConstants, PinnedNamesAreNeverReleased) {
    NameHandle* pinned = PINNED_NAME_STATIC("nc_pinned_static");
    // The macro is expanded at two places with the same text, and both must give the same record.
    EXPECT_EQ(PINNED_NAME_STATIC("nc_pinned_static"), pinned);
    EXPECT_TRUE(pinned->pinned());
    EXPECT_EQ(pinned->length(), 16u);  // the flag bit is masked off
    const int32_t count = refs(pinned);
    PinnedName copy(pinned);
    // This release has no matching add, so a counted name would lose a reference here. The next
    // line is a balanced pair, and the count must stay the same after both.
    name_release(pinned);
    name_release(name_add_ref(pinned));
    EXPECT_EQ(refs(pinned), count);
    PinnedNameSet<2> set({"nc_pinned_a", "nc_pinned_b"});
    EXPECT_TRUE(set[1]->pinned());
    EXPECT_STREQ(set[1]->c_str(), "nc_pinned_b");
    // Interning the text again finds the same, still-living record.
    Name again("nc_pinned_static");
    EXPECT_EQ(again.get(), pinned);
}

// Vectors computed independently of the engine's hash code.
TEST(NameHashConstants, ThreeVariants) {
    const char* empty_text = "";
    struct Case {
        const char* text;
        uint32_t folded, as_written, bytes;
    } cases[] = {
        {"abc", 0x1A47E90Bu, 0x1A47E90Bu, 0x1A47E90Bu},
        {"ABC", 0x1A47E90Bu, 0x5C842F6Bu, 0x5C842F6Bu},
        {"\xE9", 0xEBF38B44u, 0xEBF38B44u, 0x6C0B6C44u},
        {"@[\\]^_`", 0x0820D2F4u, 0x0820D2F4u, 0x0820D2F4u},  // neighbours of A-Z do not fold
        {empty_text, 0x811C9DC5u, 0x811C9DC5u, 0x811C9DC5u},
    };
    // "ABC" hashes like "abc" only in the folded variant. The byte 0xE9 enters the folded and
    // as-written hashes sign-extended, as 0xFFFFFFE9, but the byte variant as plain 0xE9, hence
    // its different value.
    for (const Case& c : cases) {
        EXPECT_EQ(NameHashConstant(NameHashVariant::kFolded, c.text).value, c.folded) << c.text;
        EXPECT_EQ(NameHashConstant(NameHashVariant::kAsWritten, c.text).value, c.as_written) << c.text;
        EXPECT_EQ(NameHashConstant(NameHashVariant::kBytes, c.text).value, c.bytes) << c.text;
    }
    // The static_assert compiles only if the constructor can run during compilation, so this check
    // fails at build time and not in the test run.
    constexpr NameHashConstant kAtCompileTime(NameHashVariant::kFolded, "ABC");
    static_assert(kAtCompileTime.value == 0x1A47E90Bu);
}

// g_empty_name is the pool's pinned empty name; a counted stand-in makes the reference visible.
struct EmptyNameSwap {
    // The initializer runs before the constructor's body, so the old pointer is stored before the
    // global is overwritten. The destructor also restores it when an ASSERT leaves the test early.
    NameHandle* saved = g_empty_name;
    explicit EmptyNameSwap(NameHandle* stand_in) { g_empty_name = stand_in; }
    ~EmptyNameSwap() { g_empty_name = saved; }
};

TEST(EmptyNameMap, HoldsNoStorageAndOneReferenceUntilFirstInsertion) {
    Name stand_in("nm_empty_stand_in");
    const int32_t before = refs(stand_in.get());
    {
        EmptyNameSwap swap(stand_in.get());
        EmptyNameMap map;
        EXPECT_EQ(refs(stand_in.get()), before + 1);
        EXPECT_EQ(map.entries, nullptr);
        EXPECT_EQ(map.empty_key, stand_in.get());
        EXPECT_EQ(map.grow_step, -1);
        EXPECT_EQ(map.entry_size, 16);
        // A lookup has to work with no storage: it gives 0 without an entry array to read.
        EXPECT_EQ(map.find(NameArg("nm_anything")), 0);
        Name key("nm_first");
        bool found = true;
        const int32_t slot = map.find_or_insert(NameArg(key.get()), &found);
        ASSERT_GE(slot, 0);
        // The caller fills in the key of a new slot. It adds a reference because `key` releases
        // its own at the end of the block, before the map is destroyed.
        map.key_at(slot) = name_add_ref(key.get());
        EXPECT_EQ(map.limit, 1);
        EXPECT_EQ(map.capacity, 2);
        EXPECT_EQ(map.find(NameArg(key.get())), slot);
    }
    EXPECT_EQ(refs(stand_in.get()), before);
}

TEST(EmptyNameMap, NullEmptyNameGivesANullKey) {
    NameHandle* empty = StringPool::instance().empty();
    const int32_t before = refs(empty);
    EmptyNameSwap swap(nullptr);
    {
        EmptyNameMap map;
        EXPECT_EQ(map.empty_key, nullptr);
    }
    EXPECT_EQ(refs(empty), before);
}

TEST(EmptyNameGlobal, HoldsThePoolsEmptyName) {
    EmptyNameGlobal global;
    EXPECT_EQ(global.name, StringPool::instance().empty());
    EXPECT_EQ(global.name, g_empty_name);
}
