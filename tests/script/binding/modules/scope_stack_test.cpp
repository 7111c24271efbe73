// The scope stack: pools, lookups outward through entry ids, reset, and the script classes with
// their limits raised as script errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/binding/modules/scope_stack.h"
#include "tests/support/script_fixture.h"

namespace {
NameHandle* intern(const char* s) { return StringPool::instance().intern(s); }

TEST(ScopeStack, PoolsHoldTheStatedNodes) {
    auto s = std::make_unique<ScopeStack>();
    EXPECT_EQ(s->scope_pool.capacity, 1024);
    EXPECT_EQ(s->scope_pool.node_size, 552);
    EXPECT_EQ(s->entry_pool.capacity, 4096);
    EXPECT_EQ(s->entry_pool.node_size, 40);
    // Nodes are taken in address order.
    unsigned char* first = static_cast<unsigned char*>(s->scope_pool.take());
    unsigned char* second = static_cast<unsigned char*>(s->scope_pool.take());
    EXPECT_EQ(first, s->scope_pool.storage);
    EXPECT_EQ(second - first, 552);
    EXPECT_EQ(s->scope_pool.high_water, 2);
    s->scope_pool.give_back(second);
    s->scope_pool.give_back(first);
}

// Nodes given back come first, newest first; then the nodes never taken, in address order, until
// the pool is empty; a relink starts again from the first node.
TEST(ScopeStack, PoolsTakeGivenBackNodesFirstThenUntakenOnesInAddressOrder) {
    auto s = std::make_unique<ScopeStack>();
    ScopeNodePool& pool = s->entry_pool;
    auto* base = static_cast<unsigned char*>(pool.storage);
    auto node = [&](int i) { return static_cast<void*>(base + 40 * i); };
    void* n0 = pool.take();
    void* n1 = pool.take();
    void* n2 = pool.take();
    EXPECT_EQ(n0, node(0));
    EXPECT_EQ(n2, node(2));
    pool.give_back(n0);
    pool.give_back(n2);
    EXPECT_EQ(pool.used, 1);
    EXPECT_EQ(pool.take(), n2);
    EXPECT_EQ(pool.take(), n0);
    EXPECT_EQ(pool.take(), node(3));
    for (int i = 4; i < 4096; ++i) ASSERT_EQ(pool.take(), node(i)) << i;
    EXPECT_TRUE(pool.empty());
    EXPECT_EQ(pool.take(), nullptr);
    EXPECT_EQ(pool.used, 4096);
    EXPECT_EQ(pool.high_water, 4096);
    pool.give_back(n1);
    EXPECT_FALSE(pool.empty());
    EXPECT_EQ(pool.take(), n1);
    EXPECT_EQ(pool.take(), nullptr);
    pool.relink();
    EXPECT_EQ(pool.used, 0);
    EXPECT_EQ(pool.take(), node(0));
    EXPECT_EQ(pool.take(), node(1));
}

TEST(ScopeStack, LookupsRunTopDownAndOutwardThroughEntryIds) {
    auto s = std::make_unique<ScopeStack>();
    NameHandle* menu = intern("menu");
    NameHandle* item = intern("item");
    ScopeNode* outer = s->push_scope(0, menu);
    ScopeEntry* e1 = s->create_entry(item, item, nullptr, false, false, false);  // id 1
    ScopeEntry* e2 = s->create_entry(item, item, nullptr, false, false, false);  // id 2
    ASSERT_TRUE(s->add_to_scope(1, e1));
    ASSERT_TRUE(s->add_to_scope(1, e2));
    ScopeNode* inner = s->push_scope(1, item);  // owned by entry 1
    ScopeNode* hiding = s->push_scope(0, menu);
    EXPECT_EQ(outer->serial, 1);
    EXPECT_EQ(hiding->serial, 3);

    // The same text interned again is the same handle; the top scope hides the outer one.
    NameHandle* menu_again = intern("menu");
    EXPECT_EQ(s->find_scope(menu_again, 0), hiding);
    name_release(menu_again);
    EXPECT_EQ(s->find_scope(item, 0), nullptr);
    EXPECT_EQ(s->find_entry_scope(2), outer);
    // Scopes keyed above the id are skipped.
    ScopeNode* high = s->push_scope(5, item);
    ASSERT_TRUE(s->add_to_scope(4, e2));
    EXPECT_EQ(s->find_entry_scope(2), outer);
    (void)high;

    // resolve: under the key first, then under the key of the scope that lists the entry.
    EXPECT_EQ(s->resolve(item, 1), inner);
    EXPECT_EQ(s->resolve(item, 99), nullptr);
    // Entry 2 is listed by a scope keyed 0, so "menu" is looked for under 0: the top one.
    EXPECT_EQ(s->resolve(menu, 2), hiding);
    EXPECT_EQ(s->resolve_owner(item, 1), outer);
    name_release(menu);
    name_release(item);
}

TEST(ScopeStack, ResetEmptiesBothPoolsAndCounters) {
    auto s = std::make_unique<ScopeStack>();
    NameHandle* n = intern("reset_scope");
    const int32_t before = n->count.load();
    s->push_scope(0, n);
    ScopeEntry* e = s->create_entry(n, n, nullptr, true, false, false);
    s->add_to_scope(1, e);
    s->add_to_scope(1, e);  // listed twice
    s->create_entry(n, n, nullptr, false, false, false);  // listed nowhere
    s->reset();
    EXPECT_EQ(s->depth, 0);
    EXPECT_EQ(s->scope_counter, 0);
    EXPECT_EQ(s->entry_counter, 0);
    EXPECT_EQ(s->scope_pool.used, 0);
    EXPECT_EQ(s->entry_pool.used, 0);
    EXPECT_EQ(n->count.load(), before);  // every name reference given back
    // After the reset serials start again from 1.
    EXPECT_EQ(s->push_scope(0, n)->serial, 1);
    s->release_pools();
    EXPECT_EQ(s->scope_pool.storage, nullptr);
    EXPECT_EQ(s->push_scope(0, n), nullptr);
    name_release(n);
}

class ScopeStackScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        stack_ = std::make_unique<ScopeStack>();
        scope_stack_push(L, stack_.get());
        lua_setglobal(L, "st");
    }
    std::unique_ptr<ScopeStack> stack_;
};

TEST_F(ScopeStackScriptTest, ScriptsPushScopesAndListEntries) {
    run(R"(
        sc = st:push_scope(0, "menu")
        e = st:create_entry("a", "tag", nil, false, false, true)
        f = st:create_entry("b", "tag", nil, false, false, false)
        st:add_to_scope(1, e)
        st:add_to_scope(1, f)
    )");
    EXPECT_EQ(number("st.depth"), 1);
    EXPECT_EQ(number("st.entry_counter"), 2);
    EXPECT_EQ(number("sc.serial"), 1);
    EXPECT_EQ(number("sc.entries:length()"), 2);
    EXPECT_EQ(text("sc.entries:get(2).name"), "b");
    EXPECT_EQ(text("sc:first_free().name"), "b");  // a has flag_c set
    run("sc:clear_flag_c()");
    EXPECT_EQ(text("sc:first_free().name"), "a");
    run("e.flag_a = true  f.flag_c = true");
    EXPECT_TRUE(truth("sc:first_free() == nil"));
    EXPECT_EQ(text("st:find_scope('menu', 0).name"), "menu");
    EXPECT_TRUE(truth("st:resolve('menu', 7) == nil"));
    run("n = 0 for i, x in sc.entries:iterate() do n = n + i end");
    EXPECT_EQ(number("n"), 3);
}

TEST_F(ScopeStackScriptTest, LimitsAndPositionsRaiseScriptErrors) {
    EXPECT_NE(run_error("st:scope_at(1)").find("outside"), std::string::npos);
    run("st:push_scope(0, 's')");
    EXPECT_NE(run_error("st:add_to_scope(2, st:create_entry('a', 'b', nil))").find("outside"), std::string::npos);
    run("for i = 1, 64 do st:add_to_scope(1, st:create_entry('a', 'b', nil)) end");
    EXPECT_NE(run_error("st:add_to_scope(1, st:create_entry('a', 'b', nil))").find("64"), std::string::npos);
    EXPECT_NE(run_error("st:scope_at(1).entries:get(65)").find("outside"), std::string::npos);
    run("for i = 2, 1024 do st:push_scope(i, 's') end");
    EXPECT_NE(run_error("st:push_scope(0, 's')").find("full"), std::string::npos);
    run("st:reset()");
    run("for i = 1, 4096 do st:create_entry('a', 'b', nil) end");
    EXPECT_NE(run_error("st:create_entry('a', 'b', nil)").find("empty"), std::string::npos);
    EXPECT_NE(run_error("st:push_scope('x', 's')").find("number"), std::string::npos);
}
}  // namespace
