// The self-keyed control (its type key, its part activation), the case-converting text's
// coercion (inline and heap results) and the marker interfaces.
#include <gtest/gtest.h>

#include <string>

#include "objects/program/fw_element_model.h"
#include "ui/viewmodels/small_elements.h"

namespace {

TEST(SelfKeyedControl, TypeKeyDefaultsToItsOwnType) {
    auto c = FwPtr<FwObject>::adopt(fw_self_keyed_control_create());
    FwType* key = FwValue::get_type_value(c.get(), g_fw_prop_type_key);
    EXPECT_EQ(key, FwSelfKeyedControl::type());
    // The key must be the class's own type; one merely inherited from the base control would fail
    // here.
    EXPECT_NE(key, FwControlBase::type());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(std::string(fw_type_name(key)), "FwSelfKeyedControl");
}

TEST(SelfKeyedControl, ElementEventActivatesAControlPart) {
    // Only the first row meets both conditions, a control as the part and the expected name; each
    // of the others breaks one.
    const struct {
        bool control_part;
        const char* name;
        bool activated;
    } cases[] = {{true, FwSelfKeyedControl::kActivatedPart, true},
                 {false, FwSelfKeyedControl::kActivatedPart, false},
                 {true, "SomethingElse", false}};
    for (const auto& k : cases) {
        auto c = FwPtr<FwSelfKeyedControl>::adopt(static_cast<FwSelfKeyedControl*>(fw_self_keyed_control_create_b()));
        FwElement* part = k.control_part ? static_cast<FwElement*>(fw_new<FwControlBase>()) : fw_new<FwElement>();
        fw_element_set_name(part, k.name);
        c->add_child(part);
        // The child list holds its own reference, so part stays usable for as long as the parent
        // lives.
        part->release();
        // The part must already be named and added, because it is looked up when this event
        // arrives.
        fw_event_raise(c.get(), &g_fw_event_ready, nullptr);
        auto* control = fw_cast<FwControlBase>(part);
        // The cast gives null for a plain element, which counts as not activated.
        EXPECT_EQ(control && control->initialized, k.activated) << k.name << " " << k.control_part;
    }
}

TEST(CaseConvertingText, CoercesOnlyWithTheFlag) {
    auto t = FwPtr<FwCaseConvertingText>::adopt(static_cast<FwCaseConvertingText*>(fw_case_converting_text_create()));
    FwString23 out("kept");
    // Without the flag the call answers false and leaves the output untouched, so the caller keeps
    // its own text.
    EXPECT_FALSE(FwCaseConvertingText::coerce_text(t.get(), "abc", 3, &out));
    EXPECT_STREQ(out.c_str(), "kept");
    FwValue::set_bool(t.get(), g_fw_prop_case_convert, true);
    // Digits and punctuation pass unchanged. 23 characters are the most that fit inline; 24 go to
    // the heap. An empty text is still a conversion and returns true.
    const struct {
        std::string in;
        std::string out;
        bool inline_result;
    } cases[] = {{"", "", true},
                 {"Mixed 9 case!", "MIXED 9 CASE!", true},
                 {std::string(23, 'q'), std::string(23, 'Q'), true},
                 {std::string(24, 'z'), std::string(24, 'Z'), false}};
    for (const auto& c : cases) {
        // Starts filled, so that anything left of the old text would show, above all with the
        // empty input.
        FwString23 result("previous text");
        EXPECT_TRUE(FwCaseConvertingText::coerce_text(t.get(), c.in.data(), static_cast<uint32_t>(c.in.size()), &result));
        EXPECT_EQ(std::string(result.c_str(), result.length), c.out);
        EXPECT_EQ(result.is_inline(), c.inline_result) << c.in.size();
    }
    // The flag is still set, so the ordinary setter goes through the same coercion and the
    // property stores the converted text.
    t->set_text("over");
    FwString23 stored;
    FwValue::get_string(t.get(), g_fw_prop_case_text, &stored);
    EXPECT_STREQ(stored.c_str(), "OVER");
}

TEST(SmallElements, PlainTypesAndMarkerInterfaces) {
    auto p = FwPtr<FwObject>::adopt(fw_plain_derived_control_create());
    EXPECT_EQ(p->get_type(), FwPlainDerivedControl::type());
    EXPECT_TRUE(fw_type_is(FwPlainDerivedControl::type(), FwControlBase::type()));
    // The derived type comes first and its base second: interface C extends B but not A.
    EXPECT_TRUE(fw_type_is(fw_marker_interface_c_type(), fw_marker_interface_b_type()));
    EXPECT_FALSE(fw_type_is(fw_marker_interface_c_type(), fw_marker_interface_a_type()));
    EXPECT_FALSE(fw_type_is(FwSelfKeyedControl::type(), fw_marker_interface_a_type()));
}

}  // namespace
