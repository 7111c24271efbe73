#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/bindings/named_item_registry.h"
#include "tests/support/script_fixture.h"

namespace {

class NamedItemRegistryTest : public ScriptFixture {
protected:
    void bind(const char* global, NamedItemRegistry& r) {
        LuaBinding::push_object(L, &g_named_item_registry_class.descriptor, &r);
        lua_setglobal(L, global);
    }
};

TEST_F(NamedItemRegistryTest, NewRegistryReadsEmptyAndRecordingChangesNothing) {
    run("r = NamedItemRegistry()");
    EXPECT_EQ(number("r:instance_size()"), 224);
    EXPECT_TRUE(truth("next(r:groups()) == nil and next(r:group_sizes()) == nil"));
    EXPECT_TRUE(truth("next(r:groups_with_label(nil, 'x')) == nil"));
    EXPECT_TRUE(truth("r:is_enabled(false) == true and r:is_enabled(true) == true"));
    EXPECT_FALSE(truth("r.active"));
    run("r:reset()");
    EXPECT_TRUE(truth("next(r:groups()) == nil"));
    // The recording call checks its arguments' types.
    EXPECT_NE(run_error("r:record(1, 2, 3, 'n', 4, 5)").find("EntityList"), std::string::npos);
}

TEST_F(NamedItemRegistryTest, PoolHandsOutBlocksInAddressOrderAndTakesThemBack) {
    auto r = std::make_unique<NamedItemRegistry>();
    EXPECT_EQ(r->pool.block_count, 1048576);
    EXPECT_EQ(r->pool.block_size, 32);
    void* a = r->pool.take();
    void* b = r->pool.take();
    EXPECT_EQ(a, r->pool.memory);
    EXPECT_EQ(static_cast<unsigned char*>(b), r->pool.memory + 32);
    EXPECT_EQ(r->pool.in_use, 2);
    r->pool.give_back(a);
    EXPECT_EQ(r->pool.in_use, 1);
    EXPECT_EQ(r->pool.take(), a);  // the returned block heads the free list
    r->pool.give_back(a);
    r->pool.give_back(b);
}

TEST_F(NamedItemRegistryTest, GroupsReadAsTablesByNameSizeAndLabel) {
    auto r = std::make_unique<NamedItemRegistry>();
    for (const char* n : {"bats", "pads", "empty"}) r->group(n);
    ItemGroup* bats = r->group("bats");
    ItemGroup* pads = r->group("pads");
    ASSERT_TRUE(bats && pads);
    name_handle_from_text(NameArg("kit"), &bats->label);
    name_handle_from_text(NameArg("kit"), &pads->label);
    bats->value = 4;
    for (int i = 0; i < 3; ++i) r->add_item(*bats)->count_a = i + 10;
    r->add_item(*pads)->amount = 2.5f;
    EXPECT_EQ(r->pool.in_use, 4);
    EXPECT_EQ(r->group("bats"), bats);  // the same name finds the same group

    bind("reg", *r);
    EXPECT_EQ(number("reg:groups().bats.value"), 4);
    EXPECT_EQ(number("#reg:groups().bats:items()"), 3);
    EXPECT_EQ(number("reg:groups().bats:items()[3].count_a"), 12);
    EXPECT_EQ(number("reg:groups().pads:items()[1].amount"), 2.5);
    EXPECT_EQ(number("reg:group_sizes().bats"), 3);
    EXPECT_EQ(number("reg:group_sizes().empty"), 0);
    run("n = 0 for k, g in pairs(reg:groups_with_label(nil, 'kit')) do n = n + 1 end");
    EXPECT_EQ(number("n"), 2);
    EXPECT_TRUE(truth("next(reg:groups_with_label(nil, 'none')) == nil"));
    run("reg:groups().pads.value = 9");
    EXPECT_EQ(pads->value, 9);
    run("reg = nil collectgarbage()");
    r.reset();  // destruction returns the items and releases every name
}

TEST_F(NamedItemRegistryTest, DisplayNameKeepsWholeCharactersUpTo63Bytes) {
    auto r = std::make_unique<NamedItemRegistry>();
    EXPECT_STREQ(r->display_name, NamedItemRegistry::kDefaultDisplayName);
    r->set_display_name(std::string(70, 'a').c_str());
    EXPECT_EQ(std::string(r->display_name), std::string(63, 'a'));
    // 62 ASCII bytes then a two-byte character across the cut: the character goes.
    r->set_display_name((std::string(62, 'b') + "\xC3\xA9zz").c_str());
    EXPECT_EQ(std::string(r->display_name), std::string(62, 'b'));
}

}  // namespace
