// The keyed curve table: its inline 600-byte layout, lookups, the fill from a script table of
// rows indexed from 0, and the fatal error past its 18 keys.
#include <gtest/gtest.h>

#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/keyed_curve_table.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Reads four raw bytes at a fixed offset, so the test pins the memory layout itself whatever the
// members are called. The copy avoids reading the object through a pointer of another type.
int32_t word_at(const KeyedCurveTable& t, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&t) + offset, 4);
    return v;
}

TEST(KeyedCurveTableTest, FreshTableHoldsItsSettingsAfterTheRows) {
    KeyedCurveTable t;
    // empty key, capacity, limit, count, grow step, slot size after 24 rows of 24 bytes
    EXPECT_EQ(word_at(t, 576), 18);
    EXPECT_EQ(word_at(t, 580), 24) << "max(18 + 1, 18 x 100 / 75)";
    EXPECT_EQ(word_at(t, 584), 18);
    EXPECT_EQ(word_at(t, 588), 0);
    EXPECT_EQ(word_at(t, 592), 0);
    EXPECT_EQ(word_at(t, 596), 24);
    // Key 18 marks an unused slot. It cannot clash with a real key, since those run from 0 to 17.
    for (const KeyedCurveRow& r : t.slots) EXPECT_EQ(r.key, 18u);
    t.destroy();
    EXPECT_EQ(t.capacity, 0);
    EXPECT_EQ(t.limit, 0);
    // With capacity 0 there is no slot to probe, yet a lookup must still give the value of an
    // absent key.
    EXPECT_EQ(t.value_at(3, 0), 1.0f);
}

TEST(KeyedCurveTableTest, LookupsClampTheColumnAndReadAbsentKeysAsOne) {
    KeyedCurveTable t;
    // Starts as true so that the false below proves the call wrote it.
    bool found = true;
    const int32_t s = t.find_or_insert(14, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(s, 14) << "start slot 14 mod 24";
    // An absent key reads 1 but a fresh row reads 0, so inserting a key without filling its
    // columns changes what value_at gives.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(t.slots[s].values[c], 0.0f) << "a new row starts at zero";
    t.slots[s].values[4] = 0.5f;
    EXPECT_EQ(t.find_or_insert(14, &found), s);
    EXPECT_TRUE(found);
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.value_at(14, 7), 0.5f) << "column 7 reads column 4";
    EXPECT_EQ(t.value_at(14, 0), 0.0f);
    EXPECT_EQ(t.value_at(15, 2), 1.0f);
    // A miss returns the capacity, here 24, one past the last slot, so a caller must compare
    // before indexing.
    EXPECT_EQ(t.find(15), t.capacity);
    // Reserving again keeps the rows present.
    t.reserve(18);
    EXPECT_EQ(t.value_at(14, 4), 0.5f);
    EXPECT_EQ(t.count, 1);
}

struct FatalCalled {};

TEST(KeyedCurveTableTest, AKeyPastTheLimitIsFatal) {
    KeyedCurveTable t;
    bool found = false;
    // Keys 0 to 17 take all 18 places, which leaves no room for another key.
    for (uint32_t k = 0; k < 18; ++k) t.find_or_insert(k, &found);
    EXPECT_EQ(t.count, 18);
    const FatalErrorHook saved = g_fatal_error_hook;
    // Throwing leaves find_or_insert at the fatal call, so nothing after it runs on a full table.
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalCalled(); };
    EXPECT_THROW(t.find_or_insert(19, &found), FatalCalled);
    EXPECT_NO_THROW(t.find_or_insert(17, &found)) << "a present key is found at the limit";
    // The hook is global and would otherwise stay in place for later tests. EXPECT checks carry on
    // after a failure, so this line is still reached.
    g_fatal_error_hook = saved;
}

class KeyedCurveScriptTest : public ScriptFixture {};

TEST_F(KeyedCurveScriptTest, SetFillsOnlyTheKeysTheTableHolds) {
    // In a Lua constructor the unkeyed items count from 1, so [0] = 1, 2, 3, 4, 5 fills columns 0
    // to 4 in order.
    run("t = KeyedCurveTable()\n"
        "t:set({[3] = {[0] = 1, 2, 3, 4, 5}, [17] = {[0] = 0.25, 0, 0, 0, 9}, [20] = {[0] = 7, 7, 7, 7, 7}})");
    run("return t", 1);
    auto* t = static_cast<KeyedCurveTable*>(LuaBinding::to_native(L, &g_keyed_curve_table_class.descriptor, -1, nullptr));
    // The global t still refers to the object after the pop, so it is not collected while the
    // native pointer is in use.
    lua_pop(L, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 2) << "key 20 is not a curve key";
    EXPECT_EQ(t->value_at(3, 0), 1.0f);
    EXPECT_EQ(t->value_at(3, 4), 5.0f);
    EXPECT_EQ(t->value_at(17, 0), 0.25f);
    EXPECT_EQ(t->value_at(5, 1), 1.0f);
    // A second fill replaces the rows it names and keeps the others.
    run("t:set({[3] = {[0] = 6, 6, 6, 6, 6}})");
    EXPECT_EQ(t->value_at(3, 2), 6.0f);
    EXPECT_EQ(t->value_at(17, 4), 9.0f);
    EXPECT_EQ(number("t:instance_size()"), 600.0);
}

TEST_F(KeyedCurveScriptTest, BadArgumentsAreScriptErrors) {
    run("t = KeyedCurveTable()");
    EXPECT_NE(run_error("t:set(3)").find("table expected"), std::string::npos);
    // This row has columns 0 to 2 only, so column 3 reads as nil.
    EXPECT_NE(run_error("t:set({[2] = {[0] = 1, 2, 3}})").find("number expected"), std::string::npos)
        << "a row lacking a column";
}

}  // namespace
