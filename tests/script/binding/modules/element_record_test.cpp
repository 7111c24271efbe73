// Element lists: records keep their element with a reference, copies share names, positions
// outside the list raise script errors, and clear keeps the storage.
#include <gtest/gtest.h>

#include <map>

#include "script/binding/modules/element_record.h"
#include "tests/support/script_fixture.h"

namespace {
// Net references per element address. It is global because the hooks are lambdas without captures;
// operator[] starts an unseen element at 0.
std::map<void*, int> g_refs;

class ElementListScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_refs.clear();
        // Installed before the first set_element, so the references taken while the list is filled
        // are counted too.
        g_element_record_hooks = {[](void* e) { ++g_refs[e]; }, [](void* e) { --g_refs[e]; }};
        list_.init();
        for (int i = 0; i < 3; ++i) {
            ElementRecord* r = list_.append_new();
            const std::string name = "e" + std::to_string(i);
            r->assign(NameArg(name.c_str()), NameArg(i == 1 ? "Button" : "Text"));
            r->set_element(&elements_[i]);
        }
        // Scripts work on list_ itself, which is why the tests can check its count and capacity
        // from C++.
        LuaBinding::push_object(L, &g_element_list_class.descriptor, &list_);
        lua_setglobal(L, "list");
    }
    // The order matters: the script's lists are dropped and collected, then list_ is destroyed,
    // and the counts are checked while the hooks are still installed. Removing the hooks earlier
    // would lose releases and leave counts above 0.
    void TearDown() override {
        run("list = nil  other = nil");
        collect();
        list_.destroy();
        ScriptFixture::TearDown();
        for (auto& [e, n] : g_refs) EXPECT_EQ(n, 0);
        g_element_record_hooks = {nullptr, nullptr};
    }
    ElementList list_;
    // Just the addresses matter, as identities for g_refs.
    int elements_[3] = {};
};

TEST_F(ElementListScriptTest, GetIterateAndTable) {
    EXPECT_EQ(number("list.count"), 3);
    EXPECT_EQ(text("list:get(2).name"), "e1");
    EXPECT_EQ(text("list:at(2).type_name"), "Button");
    EXPECT_EQ(number("#list.records"), 3);
    run("s = '' for i, r in list:iterate() do s = s .. i .. r.name end");
    // Positions count from 1 and the names from 0, so the pairs are 1 e0, 2 e1 and 3 e2.
    EXPECT_EQ(text("s"), "1e02e13e2");
    EXPECT_EQ(g_refs[&elements_[0]], 1);
}

TEST_F(ElementListScriptTest, CopiesTakeReferencesAndPositionsAreChecked) {
    // Inserting at 1 moves e0 back, so other becomes e2, e0.
    run("other = ElementList()  other:append(list:get(1))  other:insert(list:get(3), 1)");
    EXPECT_EQ(number("other.count"), 2);
    EXPECT_EQ(text("other:get(1).name"), "e2");
    EXPECT_EQ(g_refs[&elements_[0]], 2);
    run("other:set(2, list:get(2))");
    // Overwriting position 2 gives back the reference to e0 (2 to 1) and takes one on e1 (1 to 2).
    EXPECT_EQ(g_refs[&elements_[0]], 1);
    EXPECT_EQ(g_refs[&elements_[1]], 2);
    for (const char* bad : {"list:get(0)", "list:get(4)", "list:set(4, list:get(1))", "list:insert(list:get(1), 5)"})
        EXPECT_NE(run_error(bad).find("outside"), std::string::npos) << bad;
    run("list:insert(list:get(1), 4)");  // count + 1 appends
    EXPECT_EQ(list_.count(), 4);
    const int32_t capacity = list_.items.capacity;
    run("list:clear()");
    EXPECT_EQ(list_.count(), 0);
    EXPECT_EQ(list_.items.capacity, capacity);
    EXPECT_EQ(g_refs[&elements_[2]], 1);  // other still holds e2
}
}  // namespace
