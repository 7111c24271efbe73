// The program classes without the interface: this binary links the library and what it needs,
// none of the interface modules that fill the other factory groups and install the operations
// the paged selector and FwUserControlF ask of the interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/program/class_factory_registry.h"
#include "objects/program/paged_selector.h"
#include "objects/program/program_controls.h"
#include "objects/program/transitions.h"
#include "objects/view_model_base.h"
#include "tests/objects/program/program_test_support.h"

namespace {

using LibraryAloneTest = ProgramTest;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Without the interface's root view model the model properties take any view model, and the
// framework's start, which sets up FwUserControlF's type, says once what is missing. (First in
// the file, so that it also starts the framework when every test runs in one process.)
TEST(LibraryAloneStartTest, UserControlModelsFallBackToTheViewModelBase) {
    ASSERT_EQ(g_fw_user_control_model_type, nullptr);
    testing::internal::CaptureStderr();
    fw_framework_start(nullptr);
    FwUserControlF::type();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(err, "'user control model type' is not installed"), 1u) << err;
    ASSERT_NE(g_fw_prop_user_control_f_model, nullptr);
    EXPECT_EQ(g_fw_prop_user_control_f_model->value_type, ViewModelBase::type());
    EXPECT_EQ(g_fw_prop_user_control_f_alt_model->value_type, ViewModelBase::type());
}

TEST_F(LibraryAloneTest, OnlyTheLibrarysOwnGroupsAreListedInTheirPlaces) {
    const std::vector<std::string> expected = {
        "FwControlA", "FwControlB", "FwControlC", "FwControlD", "FwUserControlA", "FwUserControlB",
        "FwUserControlC", "FwUserControlD", "FwUserControlE", "FwUserControlF", "FwUserControlG",
        "FwPagedSelector", "FwTransitionA", "FwTransitionB", "FwTransitionC", "FwTransitionD", "FwControlE",
        "Converter<ReflectedEnumB>", "Converter<ReflectedEnumC>", "Converter<ReflectedEnumF>",
        "Converter<ReflectedEnumG>", "Converter<ReflectedEnumH>", "Converter<ReflectedEnumI>",
        "Converter<ReflectedEnumK>", "Converter<ReflectedEnumD>", "Converter<ReflectedEnumE>",
        "Converter<ReflectedEnumJ>", "FwControlF", "FwControlG", "FwControlH"};
    ASSERT_EQ(class_factory_count(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(class_factory_entry(i)->class_name, expected[i]) << i;
    EXPECT_EQ(class_factory_entry(static_cast<uint32_t>(expected.size())), nullptr);
}

// Registering the factories names each group no linked module filled, once, however often the
// factories are registered; the library's own groups are not named. (Before the other tests that
// register, so that the first report is the one captured when every test runs in one process.)
TEST_F(LibraryAloneTest, EveryGroupNoModuleFilledIsReportedOnceByName) {
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        ClassFactoryRegistry::register_all();
        ClassFactoryRegistry::unregister_all();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* missing : {"components", "plain_control", "loading_controls", "framed_control",
                                "ticker_and_panel", "activated_control", "custom_controls", "paged_panel",
                                "view_models", "small_controls", "hosted_controls"})
        EXPECT_EQ(occurrences(err, std::string("'class factories of group '") + missing + "''"), 1u) << missing << err;
    for (const char* filled : {"program_controls", "paged_selector", "transitions", "converters"})
        EXPECT_EQ(occurrences(err, std::string("group '") + filled + "'"), 0u) << filled << err;
}

TEST_F(LibraryAloneTest, TheLibrarysClassesAreCreatedByTypeOnceRegistered) {
    ClassFactoryRegistry::register_all();
    for (FwType* type : {FwControlE::type(), FwTransitionB::type(), FwPagedSelector::type()}) {
        FwObject* object = fw_create_object(type->symbol);
        ASSERT_NE(object, nullptr) << fw_type_name(type);
        EXPECT_EQ(object->get_type(), type);
        object->release();
    }
    ClassFactoryRegistry::unregister_all();
    EXPECT_EQ(fw_create_object(FwControlE::type()->symbol), nullptr);
}

// A selector that looks for its panel while none is installed says so once, by name, and still
// selects: the change shows at once.
TEST_F(LibraryAloneTest, APagedSelectorWithoutAPanelReportsItOnceAndSelectsAtOnce) {
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        auto* selector = static_cast<FwPagedSelector*>(fw_paged_selector_create());
        ASSERT_NE(selector, nullptr);
        for (int i = 0; i < 3; ++i) {
            FwBoxedInt* item = fw_box_int(i);
            selector->items()->add(item);
            item->release();
        }
        FwObject* transition = fw_transition_d_create();
        FwValue::set_object(selector, g_fw_prop_paged_transition, transition);
        transition->release();
        FwValue::set_int(selector, g_fw_prop_selected_index, 0);
        FwValue::set_int(selector, g_fw_prop_selected_index, 2);
        EXPECT_EQ(fw_get_object_value(selector, g_fw_prop_paged_current_container),
                  fw_selector_container_at(selector, 2));
        EXPECT_EQ(selector->find_panel(), nullptr);
        EXPECT_FALSE(selector->storyboard()->active);
        selector->release();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(err, "'paged panel' is not installed"), 1u) << err;
    EXPECT_EQ(occurrences(err, "FwPagedSelector"), 1u) << err;
}

}  // namespace
