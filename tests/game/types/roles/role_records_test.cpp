// Small records of the role kernels through their script classes.
#include "game/types/roles/role_records.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"
#include "vector/value_pair.h"

// Checks how native role records look from Lua. Records are built in a script or pushed from C++,
// then read through script expressions and, for the lists, through the native pointer behind the
// script object as well. Both views share one object, so a change made on either side must show on
// the other.
extern LuaBoundClass g_scored_entity_list_pair_class;

namespace {

class RoleRecordsScript : public ScriptFixture {};

TEST_F(RoleRecordsScript, Component124Layout) {
    run("c = Component124() c.field_1 = 1.5 c.field_3 = true c.field_12 = true c.far_threshold = 9 c.field_27 = 2");
    EXPECT_EQ(number("c:instance_size()"), 124);
    EXPECT_EQ(number("c.field_1"), 1.5);
    // field_4 was never set, so it shows that writing field_3 leaves its neighbour alone.
    EXPECT_TRUE(truth("c.field_3 and not c.field_4 and c.field_12"));
    EXPECT_EQ(number("c.far_threshold"), 9);
    EXPECT_EQ(number("c.field_27"), 2);
}

TEST_F(RoleRecordsScript, ScoredEntityAndList) {
    LuaClassDescriptor* d = &g_scored_entity_class.descriptor;
    // Scripts see each index one higher than it is stored, so a fresh record's 0 stands for a
    // native -1. Below, a stored 7 reads as 8, while describe() prints the stored numbers.
    const ScoredEntity fresh;
    d->push(L, d, &fresh);
    lua_setglobal(L, "e");
    EXPECT_TRUE(truth("e.entity == nil"));
    EXPECT_EQ(number("e.first_index"), 0);
    EXPECT_EQ(number("e.second_index"), 0);
    EXPECT_FALSE(run_error("e.first_index = 3").empty());
    ScoredEntity s;
    s.entity = 4, s.flag = 1, s.score = 2.5f, s.first_index = 2, s.second_index = 7;
    d->push(L, d, &s);
    lua_setglobal(L, "s");
    EXPECT_EQ(text("s:describe()"), "entity 4 (flagged) score 2.5 indices 2 7");
    EXPECT_EQ(number("s.entity"), 4);
    EXPECT_EQ(number("s.second_index"), 8);

    run("l = ScoredEntityList()");
    EXPECT_EQ(number("#l.entries"), 0);
    run("return l", 1);
    auto* list = static_cast<ScoredEntityList*>(LuaBinding::to_native(L, &g_scored_entity_list_class.descriptor, -1, nullptr));
    // The global l still refers to the list, so the pointer stays valid after the pop.
    lua_pop(L, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->capacity, 11);
    EXPECT_EQ(list->index[13].key, 128);
    for (int i = 0; i < 11; ++i) list->items[list->count++].entity = static_cast<uint8_t>(i);
    EXPECT_EQ(number("#l.entries"), 11);
    EXPECT_EQ(number("l.entries[11].entity"), 10);
    list->count = 500;  // a damaged count reads only the list's own entries
    EXPECT_EQ(number("#l.entries"), 11);
}

TEST_F(RoleRecordsScript, ListPairHoldsTwoFreshLists) {
    // The pair class is registered under the address of its element's descriptor, which is how
    // PairClass finds it.
    EXPECT_EQ(ClassDescriptorMap::instance().find(reinterpret_cast<uintptr_t>(&g_scored_entity_list_class.descriptor)),
              &g_scored_entity_list_pair_class.descriptor);
    run("p = PairClass[ScoredEntityList]()");
    run("return p", 1);
    auto* pair = static_cast<ValuePair*>(LuaBinding::to_native(L, &g_scored_entity_list_pair_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->element_size, static_cast<int32_t>(sizeof(ScoredEntityList)));
    // Both elements must be constructed as lists, since zeroed memory would show a capacity of 0.
    for (int i = 0; i < 2; ++i) {
        const auto* list = static_cast<const ScoredEntityList*>(ValuePair::element_at(pair, i));
        EXPECT_EQ(list->capacity, 11) << i;
        EXPECT_EQ(list->index[0].key, 128) << i;
    }
    EXPECT_EQ(number("#p:get(2).entries"), 0);
    // A byte copy would share what each list owns: refused.
    EXPECT_NE(run_error("p:assign(PairClass[ScoredEntityList]())").find("byte by byte"), std::string::npos);
}

}  // namespace
