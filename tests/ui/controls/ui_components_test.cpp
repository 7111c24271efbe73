/*
 * Exercises the UI framework's objects directly from C++, and the component classes through Lua
 * scripts as well. The C++ tests start the framework, create reference-counted objects, act on
 * them and release them; a small listener records which property names the setters announce. The
 * script tests run Lua against a name list and the components, and in places read the native data
 * behind the script values to confirm that both sides agree. Their fixture needs the script state
 * to exist before it publishes that state and starts the framework. The last test probes the
 * enumerations that scripts see.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects/core/fw_assert.h"
#include "objects/core/fw_core.h"
#include "tests/support/script_fixture.h"
#include "ui/controls/ui_components.h"

namespace {

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

class UiComponentsTest : public testing::Test {
protected:
    void SetUp() override { fw_framework_start(nullptr); }
};

// The caller gets the reference that fw_new made and must pass it on through adopt or release it.
FwElement* named(const char* name) {
    FwElement* e = fw_new<FwElement>();
    e->name = fw_symbol_from_name(name);
    return e;
}

// The parent holds its own reference once the child is added, so the creator's can be dropped. The
// raw pointer stays usable for as long as the tree does.
void adopt(FwElement* parent, FwElement* child) {
    parent->add_child(child);
    child->release();
}

bool is_marked(FwElement* e) { return e->opacity == 0.5f; }

TEST_F(UiComponentsTest, FindDescendantSearchesDepthFirstBelowTheElement) {
    FwElement* root = named("root");
    FwElement* a = named("a");
    FwElement* a1 = named("a1");
    FwElement* b = named("b");
    adopt(root, a);
    adopt(a, a1);
    adopt(root, b);
    root->opacity = 0.5f;  // the element itself is not searched
    b->opacity = 0.5f;
    EXPECT_EQ(ui_find_descendant(root, &is_marked), b);
    a1->opacity = 0.5f;
    // Both a1 and b match now. The search goes below a before it reaches a's sibling, so a1 wins;
    // a breadth-first search would still return b.
    EXPECT_EQ(ui_find_descendant(root, &is_marked), a1);
    EXPECT_EQ(ui_find_descendant(root, nullptr), nullptr);
    // Earlier tests may already have raised the assert count, so the check is relative to its
    // value just before the call. A null element costs one assert and yields null.
    const int64_t asserts = fw_assert_count();
    EXPECT_EQ(ui_find_descendant(nullptr, &is_marked), nullptr);
    EXPECT_EQ(fw_assert_count(), asserts + 1);
    root->release();
}

TEST_F(UiComponentsTest, SolidBrushHoldsItsColour) {
    FwObject* brush = nullptr;
    make_solid_brush(&brush, FwColourValue{0.25f, 0.5f, 0.75f, 1.0f});
    ASSERT_NE(brush, nullptr);
    EXPECT_TRUE(fw_type_is(brush->get_type(), fw_brush_type()));
    EXPECT_EQ(static_cast<FwSolidBrush*>(brush)->colour.b, 0.75f);
    brush->release();
}

TEST_F(UiComponentsTest, CustomControlFInitialisesItsPartWhenActivated) {
    FwControlBase* f = static_cast<FwControlBase*>(fw_custom_control_f_create());
    FwControlBase* part = fw_new<FwControlBase>();
    part->name = fw_symbol_from_name(kFwCustomControlPartName);
    f->add_child(part);
    part->release();
    fw_event_raise(f, &g_fw_event_activated, nullptr);
    EXPECT_EQ(part->initialized, 1);
    f->release();
}

TEST_F(UiComponentsTest, ComponentsDeriveFromTheViewModelBase) {
    EXPECT_EQ(UiComponent::type()->base(), ViewModelBase::type());
    for (FwType* t : {UiToggleComponent::type(), UiChoiceComponent::type(), UiValueComponent::type(),
                      UiLevelComponent::type(), UiPlainComponent::type(), UiLabelComponent::type(),
                      UiTagComponent::type()}) {
        EXPECT_EQ(t->base(), UiComponent::type());
    }
    FwObject* c = ui_component_create();
    EXPECT_NE(fw_dynamic_cast(UiComponentInterface::type(), c), nullptr);
    EXPECT_NE(static_cast<UiComponent*>(c)->get_command_11(), nullptr);
    c->release();
}

// Records the property-changed notifications of one object.
struct Changes {
    std::vector<std::string> names;
    // Static, because the handler binds a plain function together with a separate self pointer.
    // listen passes the address of this recorder, so the recorder must outlive the component's
    // notifications; the tests release the component before the recorder goes out of scope.
    static void on(void* self, FwObject*, const FwSymbol* name) {
        static_cast<Changes*>(self)->names.push_back(fw_symbol_text(*name));
    }
    void listen(UiComponent* c) { c->property_changed.add(FwNamedPropertyChangedHandler::bind(this, &Changes::on)); }
};

TEST_F(UiComponentsTest, SettersStoreChangesAndNotifyListenersOnly) {
    auto* v = static_cast<UiValueComponent*>(ui_value_component_create());
    v->set_value(2.5f);  // no listeners: stored silently
    EXPECT_EQ(v->value, 2.5f);
    Changes changes;
    changes.listen(v);
    v->set_value(2.5f);
    // NaN counts as no change. A plain != test would call it different and store it, so the setter
    // has to use a comparison that is false for NaN.
    v->set_value(NAN);
    EXPECT_EQ(v->value, 2.5f);
    v->set_value(-1.0f);
    v->set_count(3);
    v->set_count(3);
    EXPECT_EQ(changes.names, (std::vector<std::string>{"value", "count"}));
    v->release();

    auto* nan_first = static_cast<UiLevelComponent*>(ui_level_component_create());
    nan_first->value = NAN;  // a stored NaN never compares unequal either
    // set_level works on the value field. With NaN stored there, no number compares as different,
    // so the setter can no longer replace it; assigning the field directly still would.
    nan_first->set_level(1.0f);
    EXPECT_TRUE(std::isnan(nan_first->value));
    Changes level;
    level.listen(nan_first);
    nan_first->set_steps(4);
    EXPECT_EQ(level.names, (std::vector<std::string>{"steps"}));
    nan_first->release();

    auto* t = static_cast<UiToggleComponent*>(ui_toggle_component_create());
    Changes toggle;
    toggle.listen(t);
    t->set_flag(false);
    t->set_flag(true);
    t->set_flag(true);
    EXPECT_EQ(toggle.names, (std::vector<std::string>{"is_set"}));
    t->release();
}

TEST_F(UiComponentsTest, SelectTakesOnlyIndicesInsideTheList) {
    auto* c = static_cast<UiChoiceComponent*>(ui_choice_component_create());
    Name a("alpha"), b("beta");
    ASSERT_TRUE(c->names.append(a.get()));
    ASSERT_TRUE(c->names.append(b.get()));
    Changes changes;
    changes.listen(c);
    for (int32_t bad : {-1, 2, 64}) c->select(bad);
    EXPECT_EQ(c->selected_index, 0);
    // The selected name is empty although index 0 has a name in the list, so an index of 0 does
    // not by itself mean that alpha was chosen.
    EXPECT_STREQ(c->get_selected_name(), "");
    EXPECT_TRUE(changes.names.empty());
    c->select(1);
    EXPECT_EQ(c->selected_index, 1);
    EXPECT_STREQ(c->get_selected_name(), "beta");
    EXPECT_EQ(changes.names, (std::vector<std::string>{"selected_name"}));
    c->release();
}

TEST_F(UiComponentsTest, StateNameFollowsTheFirstSetFlag) {
    auto* c = static_cast<UiComponent*>(ui_plain_component_create());
    EXPECT_STREQ(c->state_name(), UiComponent::kStateNames[4]);
    // Flags are set from the highest down and the earlier ones stay set, which shows that the
    // lowest set index wins: with 3 and 1 set the result is name 1. With none set it is name 4.
    c->state_flags[3] = true;
    EXPECT_STREQ(c->state_name(), UiComponent::kStateNames[3]);
    c->state_flags[1] = true;
    EXPECT_STREQ(c->state_name(), UiComponent::kStateNames[1]);
    c->state_flags[0] = true;
    EXPECT_STREQ(c->state_name(), UiComponent::kStateNames[0]);
    // The framework reads the same through the type's member.
    FwMemberRecord* m = fw_type_find_member(UiComponent::type(), fw_symbol_from_name("state_name"));
    ASSERT_NE(m, nullptr);
    FwString23 out;
    m->get(c, &out);
    EXPECT_STREQ(out.c_str(), UiComponent::kStateNames[0]);
    c->release();
}

TEST_F(UiComponentsTest, DefaultBlockBytes) {
    // Independent copy of the block's payload, written out from the byte list.
    const uint8_t payload[47] = {0,   19,  136, 19, 136, 1, 2, 8, 0, 0, 0,   0,   13,  5,   255, 254,
                                 0,   0,   5,   255, 254, 255, 254, 5, 0, 0, 255, 254, 5,  0,   0,   0,
                                 0,   3,   17,  255, 0,   0,   0,   0, 0, 255, 254, 0,   0,   7,   1};
    const auto set = make_default_block(true);
    const auto clear = make_default_block(false);
    // The payload starts at byte 8, after a header that carries the length 47 at bytes 0 and 4.
    EXPECT_EQ(set[0], 47);
    EXPECT_EQ(set[3], 0);
    EXPECT_EQ(set[4], 47);
    for (int i = 0; i < 47; ++i) {
        EXPECT_EQ(set[8 + i], payload[i]) << i;
        // The argument flips just these two bytes: 255, 0 in the set block becomes 0, 255 in the
        // clear one. Payload indices 35 and 36 are block bytes 43 and 44.
        if (i == 35 || i == 36) EXPECT_EQ(clear[8 + i], 255 - payload[i]) << i;
        else EXPECT_EQ(clear[8 + i], payload[i]) << i;
    }
}

class UiComponentScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_script_state = L;
        fw_framework_start(nullptr);
    }
    void TearDown() override {
        // The base class tears down the script state while g_script_state still points to it, so
        // objects destroyed on the way can still use it. The pointer is cleared afterwards so that
        // it does not dangle into the next test.
        ScriptFixture::TearDown();
        g_script_state = nullptr;
    }
};

TEST_F(UiComponentScriptTest, NameListFromScripts) {
    run("l = NameList64() l:append('a') l:append('c') l:insert('b', 2)");
    EXPECT_EQ(text("table.concat(l.to_table, ',')"), "a,b,c");
    EXPECT_EQ(number("l.length"), 3);
    run("out = {} for i, n in l:iterate() do out[#out + 1] = i .. n end");
    EXPECT_EQ(text("table.concat(out, ',')"), "1a,2b,3c");
    run("l:set(3, 'z')");
    EXPECT_EQ(text("l:get(3) .. l:at(1)"), "za");
    // Positions count from 1. With three names, insert takes 1 to 4, where 4 appends; at and set
    // stop at 3.
    run("l:insert('end', 4)");
    EXPECT_EQ(text("l:at(4)"), "end");
    for (const char* bad : {"l:at(0)", "l:at(5)", "l:set(5, 'x')", "l:insert('x', 6)", "l:insert('x', 0)"}) {
        EXPECT_NE(run_error(bad).find("outside"), std::string::npos) << bad;
    }
    run("l:clear() e = 0 for _ in l:iterate() do e = e + 1 end");
    EXPECT_EQ(number("e + l.length"), 0);
    run("for i = 1, 64 do assert(l:append('n' .. i)) end");
    // A full list makes append return false, whereas insert raises an error, so scripts must check
    // append's result.
    EXPECT_FALSE(truth("l:append('more')"));
    EXPECT_NE(run_error("l:insert('more', 1)").find("full"), std::string::npos);
    EXPECT_EQ(text("l:at(64)"), "n64");
}

// The list's errors: each position is checked against the list before its name is read, insert
// into a full list is refused before either argument is read, and a wrong self names the class.
TEST_F(UiComponentScriptTest, NameListErrorsNameThePositionAndTheArgument) {
    run("l = NameList64() l:append('a') l:append('b') l:append('c')");
    run("f = NameList64() for i = 1, 64 do f:append('n' .. i) end");
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"l:at(0)", "test:1: index 0 outside 1..3"},
        {"l:get(4)", "test:1: index 4 outside 1..3"},
        {"l:set(4, 'x')", "test:1: index 4 outside 1..3"},
        {"l:set(0, {})", "test:1: index 0 outside 1..3"},
        {"l:insert('x', 5)", "test:1: index 5 outside 1..4"},
        {"l:insert({}, 0)", "test:1: index 0 outside 1..4"},
        {"NameList64():at(1)", "test:1: index 1 outside 1..0"},
        {"l:at('one')", "test:1: bad argument #1 to 'at' (number expected, got string)"},
        {"l:insert('x', 'one')", "test:1: bad argument #2 to 'insert' (number expected, got string)"},
        {"l:set(1, {})", "test:1: bad argument #2 to 'set' (string expected, got table)"},
        {"l:insert({}, 1)", "test:1: bad argument #1 to 'insert' (string expected, got table)"},
        {"l:append({})", "test:1: bad argument #1 to 'append' (string expected, got table)"},
        {"f:insert('x', 99)", "test:1: insert into a full list"},
        {"f:insert({}, 1)", "test:1: insert into a full list"},
        {"f:insert('x', 65)", "test:1: insert into a full list"},
        {"NameList64.at(5, 1)", "test:1: bad argument #1 to 'at' (NameList64 expected, got number)"},
    };
    for (const auto& c : cases) EXPECT_EQ(first_line(run_error(c.code)), c.error) << c.code;
    EXPECT_EQ(text("table.concat(l.to_table, ',')"), "a,b,c") << "no failed call changed the list";
    EXPECT_EQ(number("f.length"), 64);
    // The step past the end gives no values, not nil.
    EXPECT_EQ(number("select('#', select(1, l:iterate())(l, 3))"), 0);
    EXPECT_EQ(number("select('#', select(1, l:iterate())(l, -1))"), 0);
    // The control value is the last position given out: 2 leads to position 3, and the outer
    // select(2, ...) takes the name from the pair 3, c.
    EXPECT_EQ(text("select(2, select(1, l:iterate())(l, 2))"), "c");
}

// Every stored name holds one reference; refused, failed and replaced stores leave none behind.
TEST_F(UiComponentScriptTest, NameListHoldsOneReferencePerStoredName) {
    NameHandle* probe = StringPool::instance().intern("probe");
    // intern gives the test its own reference, which keeps the handle valid throughout and is
    // given back by name_release at the end. Counting from this base leaves that reference, and
    // any held elsewhere, out of the numbers below.
    const int32_t base = probe->count.load();
    const auto refs = [&] { return probe->count.load() - base; };
    run("l = NameList64() l:append('probe') l:append('x')");
    EXPECT_EQ(refs(), 1);
    // The rows build on each other: the list one row leaves is the list the next starts from, so
    // they cannot be reordered. After the fill the list holds y, three probes and 60 z, which
    // makes 64, so the next append and insert of a probe both fail and the count stays at 3.
    const struct {
        const char* code;
        bool fails;
        int32_t refs;
    } steps[] = {
        {"l:set(1, 'probe')", false, 1},  // the same name again: one reference still
        {"l:set(2, 'probe')", false, 2},
        {"l:set(3, 'probe')", true, 2},
        {"l:insert('probe', 9)", true, 2},
        {"l:insert('probe', 1)", false, 3},
        {"l:append('probe')", false, 4},
        {"l:set(1, 'y')", false, 3},
        {"for i = 1, 60 do l:append('z') end", false, 3},
        {"assert(not l:append('probe'))", false, 3},
        {"l:insert('probe', 1)", true, 3},
        {"l:clear()", false, 0},
        {"l:append('probe') l = nil collectgarbage() collectgarbage()", false, 0},
    };
    for (const auto& s : steps) {
        if (s.fails) run_error(s.code);
        else run(s.code);
        EXPECT_EQ(refs(), s.refs) << s.code;
    }
    name_release(probe);
}

TEST_F(UiComponentScriptTest, ComponentClassesFromScripts) {
    run("v = UiValueComponent() v:set_value(0.5) v:set_count(7)");
    run("lv = UiLevelComponent() lv:set_value(0.25) lv:set_count(2)");
    run("t = UiToggleComponent() t:set_flag(true)");
    run("c = UiChoiceComponent() c:select(0)");
    EXPECT_EQ(number("c:selected_index()"), 0);
    run("called = 0 v.handler_a = function() called = called + 1 end v.value_handler_b = v.handler_a");
    EXPECT_TRUE(truth("v.handler_a == v.value_handler_b and v.handler_c == nil"));
    EXPECT_NE(run_error("v:set_value('x')").find("number"), std::string::npos);
    lua_getglobal(L, "v");
    // to_native gives an untyped pointer, so it is cast first to FwObject, the base the binding
    // works with, and from there down to the component. Going straight to the component type would
    // skip any adjustment between the two.
    auto* v = static_cast<UiValueComponent*>(
        static_cast<FwObject*>(LuaBinding::to_native(L, &g_ui_value_component_class.descriptor, -1, nullptr)));
    lua_getglobal(L, "lv");
    auto* lv = static_cast<UiLevelComponent*>(
        static_cast<FwObject*>(LuaBinding::to_native(L, &g_ui_level_component_class.descriptor, -1, nullptr)));
    lua_pop(L, 2);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(v->value, 0.5f);
    EXPECT_EQ(v->count, 7);
    EXPECT_EQ(lv->value, 0.25f);
    EXPECT_EQ(lv->count, 2);
    // A handler field of -1 means that no script function is held.
    EXPECT_NE(v->handler_a, -1);
    v->detach();  // lets go of every handler
    EXPECT_EQ(v->handler_a, -1);
    EXPECT_EQ(v->value_handler_b, -1);
    run("v = nil lv = nil t = nil c = nil");
    collect();
}

}  // namespace

namespace {
class UiEnumerationTest : public ScriptFixture {};

TEST_F(UiEnumerationTest, EveryEnumerationHasItsValuesInOrder) {
    const struct {
        const char* name;
        int count;
    } enums[] = {{"ViewEnumA", 18}, {"ViewEnumB", 4},    {"ViewEnumC", 13},    {"ViewEnumD", 3},
                 {"ViewEnumE", 5},  {"ViewEnumF", 6},    {"UiRecordEnumA", 4}, {"UiRecordEnumB", 8}};
    for (const auto& e : enums) {
        const std::string n = e.name;
        // The count is pinned from both sides: ViewEnumB with 4 must have Value0 and Value3, and
        // the next check must find Value4 nil.
        EXPECT_TRUE(truth(n + ".Value0 ~= nil and " + n + ".Value" + std::to_string(e.count - 1) + " ~= nil")) << n;
        EXPECT_TRUE(truth(n + ".Value" + std::to_string(e.count) + " == nil")) << n;
    }
}
}  // namespace
