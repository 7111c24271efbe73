// Option state displays and their notifications; the script command's handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/core/fw_core.h"
#include "tests/support/script_fixture.h"
#include "ui/controls/ui_option_state.h"

namespace {

// Collects the names of changed properties in the order they are raised, so the tests can check
// the order as well as the set. The first argument of the callback is the collector that was bound
// with it.
struct Changes {
    std::vector<std::string> names;
    static void on(void* self, FwObject*, const FwSymbol* name) {
        static_cast<Changes*>(self)->names.push_back(fw_symbol_text(*name));
    }
};

class OptionStateTest : public testing::Test {
protected:
    void SetUp() override {
        fw_framework_start(nullptr);
        state = fw_new<UiOptionState>();
        // The handler keeps a pointer to the fixture's own collector, which outlives the state
        // because TearDown releases the state first.
        state->property_changed.add(FwNamedPropertyChangedHandler::bind(&changes, &Changes::on));
    }
    void TearDown() override { state->release(); }
    // The order is inactive, off, on, and the expected lists below rely on it.
    std::vector<int32_t> displays() const {
        return {state->inactive_display(), state->off_display(), state->on_display()};
    }
    // Empties the list while returning it, so each check sees only what was raised since the
    // previous one.
    std::vector<std::string> take() { return std::exchange(changes.names, {}); }
    UiOptionState* state = nullptr;
    Changes changes;
};

using Names = std::vector<std::string>;
using Displays = std::vector<int32_t>;

TEST_F(OptionStateTest, ActivateAndDeactivateRaiseTheDisplays) {
    // Exactly one display is 2 and the others are 1: the first while inactive, the second while
    // active with the choice false, the third while active with it true.
    EXPECT_EQ(displays(), (Displays{2, 1, 1}));
    state->deactivate();
    EXPECT_TRUE(take().empty());
    state->activate(false);
    // Activation names all five properties even where a value did not move: on_display is 1 before
    // and after this call. Repeating the call with the same choice raises nothing.
    EXPECT_EQ(take(), (Names{"choice", "is_active", "inactive_display", "off_display", "on_display"}));
    EXPECT_EQ(displays(), (Displays{1, 2, 1}));
    state->activate(false);
    EXPECT_TRUE(take().empty());
    state->activate(true);
    EXPECT_EQ(take().size(), 5u);
    EXPECT_EQ(displays(), (Displays{1, 1, 2}));
    state->deactivate();
    // off_display is left out here; it was 1 with the choice true and stays 1 once inactive.
    EXPECT_EQ(take(), (Names{"is_active", "inactive_display", "on_display"}));
    EXPECT_EQ(displays(), (Displays{2, 1, 1}));
}

TEST_F(OptionStateTest, SettersRaiseOnlyWhatChanged) {
    // While inactive the displays stay at 2, 1, 1 whatever the choice is, so there is no display
    // change to report.
    state->set_choice(true);  // inactive: only the choice
    EXPECT_EQ(take(), (Names{"choice"}));
    state->set_is_active(true);
    EXPECT_EQ(take(), (Names{"is_active", "inactive_display", "on_display"}));
    // While active, the choice moves the 2 from on_display to off_display, so both are raised, but
    // inactive_display is not.
    state->set_choice(false);
    EXPECT_EQ(take(), (Names{"choice", "off_display", "on_display"}));
    // Three calls give one notification: the flag is false at first, so setting false changes
    // nothing, and neither does the second true.
    state->set_flag_b(false);
    state->set_flag_b(true);
    state->set_flag_b(true);
    EXPECT_EQ(take(), (Names{"flag_b"}));
    // The framework reads the displays through the type's members.
    FwMemberRecord* m = fw_type_find_member(UiOptionState::type(), fw_symbol_from_name("off_display"));
    ASSERT_NE(m, nullptr);
    int32_t v = 0;
    m->get(state, &v);
    EXPECT_EQ(v, 2);
}

class ScriptCommandTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_script_state = L;
        fw_framework_start(nullptr);
    }
    // The script state pointer is cleared only after the base teardown, so whatever runs during
    // that teardown still finds it.
    void TearDown() override {
        ScriptFixture::TearDown();
        g_script_state = nullptr;
    }
    UiScriptCommand* global_command(const char* name) {
        lua_getglobal(L, name);
        // The binding hands back an untyped pointer, which is cast to the framework base first and
        // only then to the command; casting straight to the command could give a wrong address.
        // The pop keeps the stack balanced. No reference is taken, so the script's global must
        // keep the object alive while the test uses it.
        auto* c = static_cast<UiScriptCommand*>(
            static_cast<FwObject*>(LuaBinding::to_native(L, &g_ui_script_command_class.descriptor, -1, nullptr)));
        lua_pop(L, 1);
        return c;
    }
};

TEST_F(ScriptCommandTest, TheCommandCallsTheHandler) {
    run("c = UiScriptCommand() n = 0");
    UiScriptCommand* c = global_command("c");
    ASSERT_NE(c, nullptr);
    c->command->execute(nullptr);  // no handler: nothing
    run("c.handler = function() n = n + 1 end");
    c->command->execute(nullptr);
    c->command->execute(nullptr);
    EXPECT_EQ(number("n"), 2);
    // The error must not escape from execute; it is recorded as the last script error instead.
    run("c.handler = function() error('bad command') end");
    c->command->execute(nullptr);
    EXPECT_NE(last_script_error().find("bad command"), std::string::npos);
    // A handler that is not a function is ignored when the command runs. The stack check after it
    // covers all the calls above, the failing one included.
    run("c.handler = 5");
    c->command->execute(nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
    // Detaching drops the handler, and -1 marks that none is held. The test does not touch the
    // command after this, as the script then lets go of it.
    c->detach();
    EXPECT_EQ(c->handler, -1);
    run("c = nil");
    collect();
}

TEST_F(ScriptCommandTest, OptionStateFromScripts) {
    run("o = UiOptionState() o.flag_c = true o:activate(true)");
    EXPECT_TRUE(truth("o.flag_c and o.is_active and o.choice and not o.flag_a"));
    run("o:deactivate() o.choice = false");
    EXPECT_FALSE(truth("o.is_active or o.choice"));
    // Dropping the globals and collecting makes the script side give up its objects inside the
    // test, so a failure there shows up here.
    run("s = UiScriptObject() s = nil o = nil");
    collect();
}

}  // namespace

#include "objects/program/fw_element_model.h"

namespace {

std::vector<std::string> g_loaded;
// Stands in for the component loader and only notes the name. Returning null means that a control
// gets no component from it, which is enough to count the load requests.
FwElement* record_load(FwControlBase*, const char* name) {
    g_loaded.push_back(name);
    return nullptr;
}

// Registers just the two control factories and takes them out again by symbol, so the framework's
// full factory list is not involved.
class HostedControlsTest : public testing::Test {
protected:
    void SetUp() override {
        fw_framework_start(nullptr);
        fw_register_factory(UiHostedControl::type(), ui_hosted_control_create);
        fw_register_factory(UiLayoutControl::type(), ui_layout_control_create);
        g_loaded.clear();
        g_fw_component_loader = &record_load;
    }
    void TearDown() override {
        g_fw_component_loader = nullptr;
        fw_unregister_factory(UiHostedControl::type()->symbol);
        fw_unregister_factory(UiLayoutControl::type()->symbol);
    }
};

TEST_F(HostedControlsTest, FactoriesMakeBothControlsWithTheirPropertyDefaults) {
    FwObject* hosted = fw_create_object(fw_symbol_from_name("UiHostedControl"));
    ASSERT_NE(hosted, nullptr);
    EXPECT_NE(fw_dynamic_cast(FwControlBase::type(), hosted), nullptr);
    ASSERT_NE(g_fw_prop_hosted_show_timeline, nullptr);
    ASSERT_NE(g_fw_prop_hosted_hide_timeline, nullptr);
    EXPECT_NE(g_fw_prop_hosted_show_timeline, g_fw_prop_hosted_hide_timeline);
    // Both properties are read from a control on which nothing was set, so a successful read
    // returning null shows the default.
    for (FwProperty* p : {g_fw_prop_hosted_show_timeline, g_fw_prop_hosted_hide_timeline}) {
        FwObject* value = nullptr;  // assign releases what the out slot held
        ASSERT_TRUE(fw_get_value(hosted, p, &value));
        EXPECT_EQ(value, nullptr);  // empty by default
    }

    FwObject* layout = fw_create_object(fw_symbol_from_name("UiLayoutControl"));
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(g_fw_prop_layout_name, nullptr);
    FwString23 name;
    ASSERT_TRUE(fw_get_value(layout, g_fw_prop_layout_name, &name));
    EXPECT_STREQ(name.c_str(), kUiLayoutDefaultName);
    EXPECT_EQ(std::string(kUiLayoutDefaultName).size(), 11u);

    // Initialising the layout control loads its component once; the hosted control loads none.
    auto* l = static_cast<UiLayoutControl*>(layout);
    l->initialize();
    l->initialize();
    static_cast<FwControlBase*>(hosted)->initialize();
    EXPECT_EQ(g_loaded, (std::vector<std::string>{kUiLayoutComponent}));
    // The component name is kept on the control even though the loader returned nothing.
    EXPECT_EQ(fw_symbol_text(l->component), std::string(kUiLayoutComponent));
    hosted->release();
    layout->release();
}

TEST_F(HostedControlsTest, TheHostedControlsLookIsKeyedByItsOwnType) {
    FwObject* hosted = fw_create_object(fw_symbol_from_name("UiHostedControl"));
    FwObject* layout = fw_create_object(fw_symbol_from_name("UiLayoutControl"));
    ASSERT_NE(hosted, nullptr);
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(g_fw_prop_type_key, nullptr);
    // The framework-wide type key: the hosted control's type is its own default; a control that
    // never declared it reads no type.
    EXPECT_EQ(g_fw_prop_type_key->value_type, fw_type_type_value());
    EXPECT_EQ(fw_type_find_property(UiHostedControl::type(), fw_symbol_from_name(kFwTypeKeyName)),
              g_fw_prop_type_key);
    EXPECT_EQ(FwValue::get_type_value(hosted, g_fw_prop_type_key), UiHostedControl::type());
    EXPECT_EQ(FwValue::get_type_value(layout, g_fw_prop_type_key), nullptr);
    // The type read above comes from the default of the control's class, not from a value stored
    // on the instance.
    EXPECT_FALSE(fw_has_local_value(hosted, g_fw_prop_type_key));

    // A value set on one instance wins over the type's default until it is cleared.
    FwValue::set_type_value(hosted, g_fw_prop_type_key, UiLayoutControl::type());
    EXPECT_EQ(FwValue::get_type_value(hosted, g_fw_prop_type_key), UiLayoutControl::type());
    // Clearing removes only the instance's value, so the class default shows through again.
    fw_clear_value(hosted, g_fw_prop_type_key);
    EXPECT_EQ(FwValue::get_type_value(hosted, g_fw_prop_type_key), UiHostedControl::type());
    hosted->release();
    layout->release();
}

}  // namespace
