// The range catalogue: keeps, the midpoint pick, names, the number tables and its script view.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "game/ai/field/range_catalog.h"
#include "game/ai/match_ai/match_ai.h"
#include "tests/support/script_fixture.h"

namespace {

// Owns a RangeCatalog in raw storage and gives the tests a short way to add entries. The catalogue
// is set up by construct and torn down by destroy, so both must bracket its use, with destroy
// before the memory is released. The tests filter copies of its list, pick entries by midpoint,
// use the tables keyed by name and repeat the main operations from Lua.
struct Catalog {
    RangeCatalog* c = static_cast<RangeCatalog*>(::operator new(sizeof(RangeCatalog)));
    Catalog() { c->construct(); }
    ~Catalog() {
        c->destroy();
        ::operator delete(c);
    }
    void add(const char* name, float low, float high, uint32_t kind, int32_t key = 0, float value = 0) {
        // The zeroed 64-byte buffer keeps names under 64 characters terminated; strncpy adds no
        // terminator to longer ones.
        char n[64] = {};
        std::strncpy(n, name, sizeof n);
        c->add_entry(n, value, low, high, kind, key);
    }
};

TEST(RangeCatalog, KeepsSwapInTheLastEntryAndBoundsAreInclusive) {
    Catalog k;
    k.add("a", 0, 1, 1);
    k.add("b", 1, 2, 2);
    k.add("c", 2, 3, 1);
    k.add("d", 3, 4, 2);
    RangeEntryList l;
    // Filters a copy, so the catalogue's own list stays complete for the second round below.
    std::memcpy(&l, &k.c->list, sizeof l);
    l.keep_kind(2);
    ASSERT_EQ(l.count, 2);
    EXPECT_STREQ(l.entries[0].name, "d");  // the last entry moved into the first hole
    EXPECT_STREQ(l.entries[1].name, "b");
    std::memcpy(&l, &k.c->list, sizeof l);
    // The slot has to be tested again after each swap: a is dropped and d moves in, d fails too
    // and c moves in, giving c, b. Both stay because 2.0 is the upper bound of b and the lower
    // bound of c.
    l.keep_containing(2.0f);
    ASSERT_EQ(l.count, 2);
    EXPECT_STREQ(l.entries[0].name, "c");
    EXPECT_STREQ(l.entries[1].name, "b");
    l.sort_by_midpoint_distance(1.4f);  // b at 1.5 is nearer than c at 2.5
    EXPECT_STREQ(l.entries[0].name, "b");
}

TEST(RangeCatalog, PickNearestMidpointSharedAtRandom) {
    Catalog k;
    k.add("far", 10, 20, 1);
    k.add("one", 0, 2, 1, 1);   // midpoint 1
    k.add("two", 0.5f, 1.5f, 1, 0);  // midpoint 1
    k.add("other kind", 1, 1, 2);
    std::set<std::string> seen;
    RangeEntry e;
    // Entries one and two tie at distance 0.2 from 1.2. With an even draw, 64 rounds would show
    // only one of them with a chance of about 1 in 2^63.
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(k.c->pick(1, 1.2f, nullptr, &e));
        seen.insert(e.name);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"one", "two"}));
    // Entry far also has key 0, by default, so the key alone does not decide: two wins because its
    // midpoint 1 is nearer than 15.
    const int32_t key = 0;
    ASSERT_TRUE(k.c->pick(1, 1.2f, &key, &e));
    EXPECT_STREQ(e.name, "two");
    EXPECT_FALSE(k.c->pick(7, 1.0f, nullptr, &e));
}

TEST(RangeCatalog, NamesTablesAndFullList) {
    Catalog k;
    k.add("longer", 0, 1, 1, 0, 3.0f);
    EXPECT_EQ(k.c->find_by_name("long").value, 0.0f);  // a prefix does not match
    EXPECT_EQ(k.c->find_by_name("longer").value, 3.0f);
    // One entry is already present, so 201 are offered in total; those beyond 128 are dropped
    // without an error.
    for (int i = 0; i < 200; ++i) k.add("x", 0, 1, 1);
    EXPECT_EQ(k.c->list.count, 128);
    NameHandle* n = StringPool::instance().intern("speed");
    // The name is unknown at first and get_int reports that by returning false.
    int32_t v = -1;
    EXPECT_FALSE(k.c->get_int(n, &v));
    k.c->set_int(n, 5);
    ASSERT_TRUE(k.c->get_int(n, &v));
    EXPECT_EQ(v, 5);
    float a = 0, b = 0;
    k.c->set_pair(n, 1.5f, 2.5f);
    ASSERT_TRUE(k.c->get_pair(n, &a, &b));
    EXPECT_EQ(b, 2.5f);
}

// Walks start at the first live slot of their range, and end where none is left.
TEST(RangeCatalog, WalksStartAtTheFirstLiveSlot) {
    Catalog k;
    auto& table = k.c->pair_values;
    // In an empty table the walk has slot and end both at the capacity, which is the state that
    // marks a finished walk.
    auto walk = table.first_live_slot(0, table.capacity());
    EXPECT_EQ(walk.slot, walk.end);
    EXPECT_EQ(walk.end, table.capacity());
    NameHandle* name = StringPool::instance().intern("p", 1);
    k.c->set_pair(name, 1, 2);
    bool found = false;
    const int32_t s = table.find(name, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(table.first_live_slot(0, table.capacity()).slot, s);
    // The start of the range is inclusive, so beginning at s finds s itself.
    EXPECT_EQ(table.first_live_slot(s, table.capacity()).slot, s);
    walk = table.first_live_slot(s + 1, table.capacity() + 50);  // the end is clamped
    EXPECT_EQ(walk.slot, table.capacity());
    EXPECT_EQ(walk.end, table.capacity());
    EXPECT_EQ(walk.table, &table);
    EXPECT_EQ(table.first_live_slot(0, s).slot, s);  // none live before s: the walk is at its end
}

class RangeCatalogScript : public ScriptFixture {};

TEST_F(RangeCatalogScript, EntriesAreCopiesAndNamesStayInTheirField) {
    // The order of the script matters: keyed is picked before "later" is added, whose midpoint 0
    // and key 0 would otherwise make it nearer to 1 than the long-named entry with midpoint 5. The
    // 70-character name is cut to 64, so looking it up takes exactly 64 characters. Of the three
    // ranges only 4 to 6 contains 5, which leaves one entry in l.
    run(R"(
        c = RangeCatalog()
        c:add_entry("near", 1.5, 0, 2, EntryKind.Ground, RunNumber.second)
        c:add_entry(string.rep("n", 70), 2.5, 4, 6, 3, 0)
        e = c:pick(3, 1, nil)
        keyed = c:pick(3, 1, RunNumber.first)
        c:add_entry("later", 0, 0, 0, 3, 0)
        long = c:find(string.rep("n", 64))
        l = RangeEntryList()
        l:fill(c)
        RunPlanning.keep_containing(l, 5)
    )");
    EXPECT_EQ(text("e.name"), "near");
    EXPECT_EQ(number("e.range.y"), 2);
    EXPECT_EQ(text("e.key"), text("RunNumber.second"));
    EXPECT_EQ(text("e.kind"), text("EntryKind.Ground"));  // an integer 3 and the enumeration meet
    EXPECT_TRUE(truth("c:pick(EntryKind.Ground, 1, nil).name == 'near'"));
    // The kind must fit 0 to 255, and neither a string nor a value of another enumeration is taken
    // for it.
    for (const char* bad : {"c:pick(256, 1)", "c:pick(-1, 1)", "c:pick('kind_3', 1)", "c:pick(RunNumber.first, 1)"})
        EXPECT_NE(run_error(bad), "") << bad;
    EXPECT_EQ(number("keyed.value"), 2.5);
    EXPECT_EQ(number("#long.name"), 64);
    EXPECT_EQ(number("l.count"), 1);
    // Unset names read as nil in scripts, where the C++ getters return false.
    EXPECT_TRUE(truth("c:get_int('unset') == nil and c:get_pair('unset') == nil"));
    run("c:set_int('n', 5) c:set_pair('p', 1, 2)");
    EXPECT_EQ(number("c:get_int('n')"), 5);
    EXPECT_EQ(number("c:get_pair('p').y"), 2);
    EXPECT_EQ(number("c:instance_size()"), 16272);
    EXPECT_EQ(number("e:instance_size()"), 84);
}

}  // namespace
