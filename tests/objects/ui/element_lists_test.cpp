// Element lists filled from a screen's tree: which elements are listed, their order, the type
// hash, the references records keep, and a script that lists named elements into a scope stack.
#include <gtest/gtest.h>

#include "objects/ui/element_lists.h"
#include "objects/ui/fw_view.h"
#include "objects/ui/ui_script.h"
#include "script/binding/modules/scope_stack.h"
#include "tests/support/script_fixture.h"

namespace {
// Independent FNV-1a over sign-extended characters.
uint32_t reference_hash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (char c : s) {
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        h *= 16777619u;
    }
    return h;
}

class ElementListsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        fw_framework_start(nullptr);
        // root { a, hidden b { c }, d (hidden, always listed) }
        FwVisual* root = add(nullptr, "root");
        add(root, "a");
        FwVisual* b = add(root, "b");
        b->hidden = 1;
        add(b, "c");
        FwVisual* d = add(root, "d");
        d->hidden = 1;
        d->script_flags = kFwElementAlwaysListed;
        screen_.root.assign(root);
        root->release();
        list_.init();
    }
    void TearDown() override {
        list_.destroy();
        ScriptFixture::TearDown();
        screen_.root.reset();
    }
    FwVisual* add(FwVisual* parent, const char* name) {
        FwVisual* v = fw_new<FwVisual>();
        fw_element_set_name(v, name);
        if (parent) {
            parent->add_child(v);
            v->release();
        }
        return v;
    }
    std::string names() const {
        std::string s;
        for (int32_t i = 0; i < list_.count(); ++i) s += list_.at(i).name->c_str();
        return s;
    }
    UiScreen screen_;
    ElementList list_;
};

TEST_F(ElementListsTest, NamedElementsThatAreShown) {
    element_list_collect_named(&screen_, &list_);
    EXPECT_EQ(names(), "acd");  // root excluded, b hidden, its child listed, d always listed
    EXPECT_STREQ(list_.at(0).type_name->c_str(), "FwVisual");
    // Records keep their elements alive.
    FwElement* a = screen_.root->child_at(0);
    EXPECT_EQ(a->ref_count(), 2);
    list_.clear();
    EXPECT_EQ(a->ref_count(), 1);
}

TEST_F(ElementListsTest, ByTypeNameHash) {
    EXPECT_EQ(fw_element_type_hash("FwVisual"), reference_hash("FwVisual"));
    EXPECT_EQ(fw_element_type_hash("\xE9t\xE9"), reference_hash("\xE9t\xE9"));
    EXPECT_NE(fw_element_type_hash("\xE9"), (0x811C9DC5u ^ 0xE9u) * 16777619u);  // not the unsigned form
    element_list_collect_by_type_name(&screen_, "FwVisual", &list_);
    EXPECT_EQ(names(), "abcd");  // depth first, hidden ones too
    list_.clear();
    element_list_collect_by_type_name(&screen_, "FwElement", &list_);
    EXPECT_EQ(list_.count(), 0);
    UiScreen empty;
    element_list_collect_named(&empty, &list_);
    EXPECT_EQ(list_.count(), 0);
}

// The module's three record functions: the core activation, the layout integer of elements that
// report it (bit 23) after their pending layout pass, and the integer property.
TEST_F(ElementListsTest, ScriptsActivateMeasureAndSetOnRecords) {
    auto* selector = fw_new<FwSelectorBase>();
    fw_element_set_name(selector, "s");
    selector->script_flags = kFwElementReportsLayout;
    selector->measure_invalid = 1;
    selector->width = 250.0f;
    screen_.root->add_child(selector);
    selector->release();
    FwElement* a = screen_.root->child_at(0);
    a->width = 120.0f;  // a plain element without bit 23
    a->measure_invalid = 1;
    ui_screen_push(L, &screen_);
    lua_setglobal(L, "screen");
    run(R"(
        list = ElementList()
        Elements.collect_named(screen, list)
        for _, r in list:iterate() do
            if r.name == "s" then s = r elseif r.name == "a" then a = r end
        end
    )");
    EXPECT_TRUE(truth("Elements.measure(a) == 0"));
    EXPECT_EQ(a->measure_invalid, 1);  // not laid out
    EXPECT_EQ(selector->initialized, 0);
    run("Elements.activate(s)");
    EXPECT_EQ(selector->initialized, 1);
    EXPECT_TRUE(truth("Elements.measure(s) == 1"));  // one layout pass run
    EXPECT_EQ(selector->measure_invalid, 0);
    EXPECT_TRUE(truth("Elements.measure(s) == 1"));  // nothing pending: no further pass
    run("Elements.set_int(s, 3)");
    EXPECT_EQ(FwValue::get_int(selector, g_fw_prop_selected_index), 3);
    EXPECT_NE(run_error("Elements.set_int(s, 'x')").find("number"), std::string::npos);
    EXPECT_NE(run_error("Elements.measure(screen)").find("ElementRecord"), std::string::npos);
    run("list = nil s = nil a = nil");
    collect();
}

TEST_F(ElementListsTest, AScriptListsNamedElementsIntoAScopeStack) {
    ScopeStack stack;
    scope_stack_push(L, &stack);
    lua_setglobal(L, "st");
    ui_screen_push(L, &screen_);
    lua_setglobal(L, "screen");
    run(R"(
        local list = ElementList()
        Elements.collect_named(screen, list)
        st:push_scope(0, "screen")
        for i, r in list:iterate() do
            st:add_to_scope(1, st:create_entry(r.name, r.type_name, r, false, false, false))
        end
        kept = list
    )");
    ASSERT_EQ(stack.depth, 1);
    ASSERT_EQ(stack.scopes[0]->entries.count, 3);
    EXPECT_STREQ(stack.scopes[0]->entries.items[2]->name->c_str(), "d");
    EXPECT_EQ(text("st:scope_at(1).entries:get(1).object.name"), "a");
    run("kept = nil");
    stack.reset();
}
}  // namespace
