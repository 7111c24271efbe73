/*
 * Exercises the program's controls through their properties: which class declares a property, what
 * its default is, and how a change turns into visual states, a loaded component or a merged value.
 * The state tests first bring a control into its starting condition, then attach a StateLog and
 * make one more change, so the log holds the effect of that change alone. The inset tests share a
 * small element tree and send requests from a named leaf to the FwControlB at its root. Objects
 * come from create functions with a reference that the test has to release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objects/program/program_controls.h"
#include "objects/program/reflected_enums.h"
#include "program_test_support.h"
#include "ui/controls/ui_components.h"
#include "ui/viewmodels/view_model_classes.h"

namespace {

using ControlsTest = ProgramTest;

// An unchecked cast: pass only types that really are FwClassType, because property_table is read
// through the result.
FwClassType* class_type(FwType* t) { return static_cast<FwClassType*>(t); }

// The subclasses have no table, yet the lookup by name succeeds, because it goes on to the base
// type. It must give the very property of FwControlF, not a copy.
TEST_F(ControlsTest, KindsOfFwControlFHaveItsPropertyAndNoneOfTheirOwn) {
    for (FwType* t : {FwControlG::type(), FwControlH::type()}) {
        EXPECT_EQ(t->base(), FwControlF::type());
        EXPECT_EQ(class_type(t)->property_table, nullptr);
        EXPECT_EQ(fw_type_find_property(t, fw_symbol_from_name("Highlighted")), g_fw_prop_control_f_highlighted);
    }
}

// These classes derive straight from the core user control and declare nothing, so their table
// pointer stays null. Code that reads property_table has to allow for that.
TEST_F(ControlsTest, BaseOnlyUserControlsAttachNoPropertyTable) {
    for (FwType* t : {FwUserControlH::type(), FwUserControlJ::type(), FwUserControlK::type(), FwUserControlL::type(),
                      FwUserControlM::type()}) {
        EXPECT_EQ(t->base(), fw_core_user_control_type()) << fw_type_name(t);
        EXPECT_EQ(class_type(t)->property_table, nullptr) << fw_type_name(t);
    }
}

// Two FwControlC objects get the same default brush, while FwControlD has another. Changing the
// colour of a default brush in place would therefore show in all objects of that class that still
// use it.
TEST_F(ControlsTest, SolidBrushDefaultIsOneWhiteBrushPerClass) {
    FwObject* c1 = fw_control_c_create();
    FwObject* c2 = fw_control_c_create();
    FwObject* d = fw_control_d_create();
    FwObject* brush_c1 = fw_get_object_value(c1, g_fw_prop_control_c_foreground);
    FwObject* brush_d = fw_get_object_value(d, g_fw_prop_control_d_foreground);
    ASSERT_NE(brush_c1, nullptr);
    ASSERT_NE(brush_d, nullptr);
    EXPECT_EQ(brush_c1, fw_get_object_value(c2, g_fw_prop_control_c_foreground));
    EXPECT_NE(brush_c1, brush_d);
    const FwColourValue white = static_cast<FwSolidBrush*>(brush_c1)->colour;
    EXPECT_EQ(white.r, 1.0f);
    EXPECT_EQ(white.a, 1.0f);
    // Shared name texts, distinct properties.
    EXPECT_STREQ(g_fw_prop_control_c_alignment->name_text(), g_fw_prop_control_d_alignment->name_text());
    EXPECT_STREQ(g_fw_prop_control_a_foreground->name_text(), g_fw_prop_control_c_foreground->name_text());
    EXPECT_STREQ(g_fw_prop_user_control_d_padding->name_text(), g_fw_prop_user_control_e_padding->name_text());
    for (FwObject* o : {c1, c2, d}) o->release();
}

// Reads properties that have not been set, so the values come from the declarations. Defaults are
// not uniformly zero: rows start at 1, columns at 0.
TEST_F(ControlsTest, DefaultsOfTheDeclaredProperties) {
    FwObject* a = fw_user_control_a_create();
    EXPECT_EQ(FwValue::get_int(a, g_fw_prop_user_control_a_columns), 0);
    EXPECT_EQ(FwValue::get_int(a, g_fw_prop_user_control_a_rows), 1);
    EXPECT_EQ(FwProgramValue::get_colour(a, g_fw_prop_user_control_a_tint).a, kFwDefaultColourK1.a);
    a->release();
    FwObject* b = fw_control_b_create();
    EXPECT_EQ(FwProgramValue::get_presence(b, g_fw_prop_control_b_presence), kFwPresenceHidden);
    b->release();
    FwObject* c = fw_control_c_create();
    FwString23 text;
    FwValue::get_string(c, g_fw_prop_control_c_text, &text);
    EXPECT_STREQ(text.c_str(), "ScrollingTextDefault");
    EXPECT_EQ(FwValue::get_float(c, g_fw_prop_control_c_font_size), kFwDefaultFontSizeK3);
    c->release();
}

// ---- FwUserControlG ---------------------------------------------------------------------------

struct GCase {
    const char* what;
    bool emphasised;
    int32_t state;
    bool active;  // P1 set to this (from the opposite)
    // State names in the order they are entered, each with whether transitions are used; empty
    // means that no state is switched.
    std::vector<std::pair<std::string, bool>> expected;
};

// A state name is the enumeration value's name plus a suffix. With value 3, emphasised and
// switched on, the control first goes to names[3] + kStateNameA without transitions, then to
// names[3] + kStateNameB with them. Without emphasis the second suffix is kStateNameC, and
// switching off does nothing. Value 9 has no name, so no state is entered.
TEST_F(ControlsTest, UserControlGComposesStateNamesFromItsEnumerationValue) {
    const std::string disabled = kReflectedEnumJ.names[3];
    const GCase cases[] = {
        {"emphasised, on", true, 3, true, {{disabled + kStateNameA, false}, {disabled + kStateNameB, true}}},
        {"emphasised, off", true, 3, false, {{disabled + kStateNameA, true}}},
        {"plain, on", false, 3, true, {{disabled + kStateNameA, false}, {disabled + kStateNameC, true}}},
        {"plain, off", false, 3, false, {}},
        {"undeclared value", true, 9, true, {}},
    };
    for (const GCase& c : cases) {
        FwElement* g = static_cast<FwElement*>(fw_user_control_g_create());
        FwValue::set_bool(g, g_fw_prop_user_control_g_emphasised, c.emphasised);
        FwValue::set_enum(g, g_fw_prop_user_control_g_state, reflected_enum_type(kReflectedEnumJ), c.state);
        // Setting a property to the value it already has is no change, so the "off" cases are
        // switched on first, before the log is attached.
        if (!c.active) FwValue::set_bool(g, g_fw_prop_user_control_g_active, true);
        StateLog log;
        log.watch(g);
        FwValue::set_bool(g, g_fw_prop_user_control_g_active, c.active);
        // Stops the test on a different count, since the loop below indexes the log by the
        // expected entries.
        ASSERT_EQ(log.entries.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(log.entries[i].state, c.expected[i].first) << c.what;
            EXPECT_EQ(log.entries[i].transitions, c.expected[i].second) << c.what;
        }
        g->release();
    }
}

// ---- FwControlF -------------------------------------------------------------------------------

TEST_F(ControlsTest, ControlFIsHighlightedOnlyWhileVisible) {
    struct Case {
        int32_t presence;
        const char* expected;
    };
    for (const Case c : {Case{kFwPresenceVisible, "Highlighted"}, Case{kFwPresenceHidden, kStateNameE}}) {
        auto* f = static_cast<FwControlF*>(fw_control_f_create());
        FwElement* root = fw_new<FwElement>();
        f->add_child(root);
        // States are switched on the component's root, not on the control itself, which is why the
        // log watches root.
        f->component_root = root;
        // From here f keeps root alive, and root is still watched below, so f must be released
        // last.
        root->release();
        // The presence has to be in place before the highlight is set, because the state is chosen
        // when the highlight changes.
        FwProgramValue::set_core_type_value(f, g_fw_prop_presence, c.presence);
        StateLog log;
        log.watch(root);
        FwValue::set_bool(f, g_fw_prop_control_f_highlighted, true);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].state, c.expected);
        EXPECT_FALSE(log.entries[0].transitions);
        f->release();
    }
    // Without a component there is no state target: nothing switches.
    auto* f = static_cast<FwControlF*>(fw_control_g_create());
    FwValue::set_bool(f, g_fw_prop_control_f_highlighted, true);
    // The control's own visual_state is checked as well, to show that it does not become the
    // target when the component is absent.
    EXPECT_EQ(f->visual_state, kFwNoSymbol);
    f->release();
}

// ---- FwControlA and FwControlB ----------------------------------------------------------------

TEST_F(ControlsTest, ControlALoadsItsComponentWhenInitialised) {
    auto* a = static_cast<FwControlA*>(fw_control_a_create());
    // Creation alone loads nothing; the component symbol is set by initialize().
    EXPECT_EQ(a->component, kFwNoSymbol);
    a->initialize();
    EXPECT_EQ(a->initialized, 1);
    EXPECT_STREQ(fw_symbol_text(a->component), "components/control_a");
    a->release();
}

// Builds FwControlB, a middle element and a leaf, so that a request starts two levels below the
// control that collects it.
class InsetRequestTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        b = static_cast<FwControlB*>(fw_control_b_create());
        b->initialize();
        FwElement* middle = fw_new<FwElement>();
        FwElement* leaf = fw_new<FwElement>();
        // Must match the name that request() passes, or the request has no element to start from.
        leaf->name = fw_symbol_from_name("InsetLeaf");
        middle->add_child(leaf);
        b->add_child(middle);
        // The parents hold their children from here on, so releasing b in TearDown lets go of the
        // whole tree.
        leaf->release();
        middle->release();
    }
    void TearDown() override { b->release(); }
    // Edges go in as left, top, right, bottom and come back from insets() as x, y, z, w. Flag 1
    // makes the presence visible, 0 hides it.
    void request(float l, float t, float r, float bottom, uint8_t flag) {
        const float insets[4] = {l, t, r, bottom};
        fw_raise_inset_request(b, "InsetLeaf", flag, insets);
    }
    FwFloat4Value insets() const { return FwProgramValue::get_float4(b, g_fw_prop_control_b_insets); }
    int32_t presence() const { return FwProgramValue::get_presence(b, g_fw_prop_control_b_presence); }
    FwControlB* b = nullptr;
};

// Edges are merged one by one, not request by request: left goes from 1 to 2 and right from 0 to
// 3, while bottom keeps 4 although the later request asks for 1.
TEST_F(InsetRequestTest, LargestRequestPerEdgeIsKept) {
    request(1, 0, 0, 4, 0);
    request(2, 0, 3, 1, 0);
    const FwFloat4Value v = insets();
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.w, 4.0f);
}

// The second request is smaller on all edges and leaves the insets at 5, but its flag 0 still
// hides the presence: the last request decides the flag.
TEST_F(InsetRequestTest, SmallerRequestStillDecidesThePresence) {
    request(5, 5, 5, 5, 1);
    EXPECT_EQ(presence(), kFwPresenceVisible);
    request(1, 1, 1, 1, 0);
    EXPECT_EQ(insets().x, 5.0f);
    EXPECT_EQ(presence(), kFwPresenceHidden);
}

// A plain "new greater than old" test is false for NaN and would keep 1, so the merge has to let
// NaN through. The other edges are unaffected: top stays 1 against 0.
TEST_F(InsetRequestTest, NaNInARequestWinsItsEdge) {
    request(1, 1, 1, 1, 0);
    request(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0);
    EXPECT_TRUE(std::isnan(insets().x));
    EXPECT_EQ(insets().y, 1.0f);
}

TEST_F(InsetRequestTest, ReadyHandlerIsSubscribed) {
    fw_control_raise_ready(b);
    // Exactly 1 also rules out a handler subscribed twice, which would count 2 for a single event.
    EXPECT_EQ(b->ready_count, 1u);
}

}  // namespace
