// Built-in names seeded into a net string table, natively and from scripts.
#include <gtest/gtest.h>

#include <string>

#include "game/ai/teams/builtin_name_seeding.h"
#include "online/net/net_string_table.h"
#include "script/binding/name_handle.h"
#include "tests/support/script_fixture.h"

namespace {

// Gives the library test a Lua state with the game's classes; the native test needs none and uses
// a plain TEST.
class BuiltinNamesScript : public ScriptFixture {};

TEST(NameSeedingTest, EveryBuiltinNameGetsItsListPositionTwice) {
    NetStringTable table;
    seed_builtin_names(table);
    const int32_t n = builtin_name_count();
    ASSERT_GT(n, 1);
    EXPECT_EQ(table.size(), n);
    // The first pass checks the first seeding, the second pass checks the table after seeding it
    // again.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t j = 0; j < n; ++j) {
            // intern hands out a reference that the test has to give back, hence the name_release
            // at the end of each round.
            NameHandle* name = StringPool::instance().intern(builtin_name(j));
            EXPECT_EQ(table.id_of(name), j) << builtin_name(j);
            EXPECT_EQ(table.name_of(static_cast<uint16_t>(j)), name);
            EXPECT_TRUE(table.is_published(static_cast<uint16_t>(j)));
            name_release(name);
        }
        seed_builtin_names(table);  // a second run finds every name mapped and keeps the ids
        EXPECT_EQ(table.size(), n);
    }
}

TEST_F(BuiltinNamesScript, LibrarySeedsATable) {
    NetStringTable table;
    // The table stays a local of this test, so the size can be read from C++ after the script has
    // filled it.
    LuaBinding::push_object(L, &g_net_string_table_class.descriptor, &table);
    lua_setglobal(L, "names");
    run("BuiltinNames.seed_names(names, 'ignored')");
    EXPECT_EQ(table.size(), builtin_name_count());
    // The error must name the class that was expected, not merely be raised.
    EXPECT_NE(run_error("BuiltinNames.seed_names(5)").find("NetStringTable"), std::string::npos);
}

}  // namespace
