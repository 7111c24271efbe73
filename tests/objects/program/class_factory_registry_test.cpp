/*
 * Pins down the order and content of the class factory list, and what registering and
 * unregistering it does to creation by type. list() copies the entry pointers, and the tests
 * compare them by position with names, types and create functions, then look at the outcome
 * through fw_create_object, g_class_factories_registered or a hook that records factory changes.
 * Factories outlive a single test, so the fixture unregisters the list after each one, and a test
 * that adds a factory by hand takes it out again itself. The last test shows that filling a group
 * a second time ends the process.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "objects/program/class_factory_registry.h"
#include "objects/program/reflected_enums.h"
#include "program_test_support.h"
#include "ui/controls/ui_components.h"

namespace {

// Adds to ProgramTest a clean-up after each test, so that factories registered by one test are not
// found by the next.
class ClassFactoryRegistryTest : public ProgramTest {
protected:
    // Also runs after tests that have already unregistered; with g_class_factories_registered at 0
    // the call leaves the factories alone.
    void TearDown() override { ClassFactoryRegistry::unregister_all(); }
};

// The registration list of a program that links every owner (this test links the interface's
// view models and controls over this library).
constexpr uint32_t kProgramClassCount = 88;

// Takes the entries in list order. The index stays below class_factory_count(), since
// class_factory_entry gives null at the count itself.
std::vector<const ClassFactoryEntry*> list() {
    std::vector<const ClassFactoryEntry*> entries;
    for (uint32_t i = 0; i < class_factory_count(); ++i) entries.push_back(class_factory_entry(i));
    return entries;
}

int g_custom_creations = 0;
// Gives null on purpose: the tests tell from the counter, not from an object, that this factory
// was called, and there is nothing to release.
FwObject* custom_create() {
    ++g_custom_creations;
    return nullptr;
}

// Checks the places where one run of classes gives way to another; the next test compares the
// whole list by name.
TEST_F(ClassFactoryRegistryTest, ListRunsFromUiComponentToUiLayoutControlWithTheConvertersInTheirOrder) {
    ASSERT_EQ(class_factory_count(), kProgramClassCount);
    const std::vector<const ClassFactoryEntry*> e = list();
    ASSERT_EQ(e.size(), kProgramClassCount);
    EXPECT_STREQ(e[0]->class_name, "UiComponent");
    EXPECT_STREQ(e[8]->class_name, "FwCustomControlD");
    EXPECT_STREQ(e[42]->class_name, "FwPagedSelector");
    EXPECT_STREQ(e[51]->class_name, "FwAbstractElement");
    EXPECT_STREQ(e[59]->class_name, "FwStatusPhasedControl");
    EXPECT_STREQ(e[63]->class_name, "ViewModelItem");
    EXPECT_STREQ(e[76]->class_name, "FwControlH");
    EXPECT_STREQ(e[77]->class_name, "FwSelfKeyedControl");
    EXPECT_STREQ(e[kProgramClassCount - 1]->class_name, "UiLayoutControl");
    // The converters do not stand in alphabetical order: D, E and J follow K. With i = 7 the
    // letter is D, so e[71] has to be Converter<ReflectedEnumD>.
    const char* converters = "BCFGHIKDEJ";
    for (int i = 0; i < 10; ++i) {
        const std::string expected = std::string("Converter<ReflectedEnum") + converters[i] + ">";
        EXPECT_EQ(fw_type_name(e[64 + i]->type()), expected) << i;
    }
    // A set drops duplicates, so its size equals the class count only if no two entries share a
    // type.
    std::set<FwType*> types;
    for (size_t i = 0; i < e.size(); ++i) types.insert(e[i]->type());
    EXPECT_EQ(types.size(), kProgramClassCount);
}

// Builds the full list of names in registration order. A class added to the program needs its name
// here at its exact place and a higher kProgramClassCount, and the fixed indexes in the other
// tests move with it.
TEST_F(ClassFactoryRegistryTest, EveryEntryStandsInItsPlace) {
    std::vector<std::string> expected = {"UiComponent"};
    for (const char* k : {"Toggle", "Choice", "Value", "Level", "Plain", "Label", "Tag"}) {
        expected.push_back(std::string("Ui") + k + "Component");
    }
    expected.push_back("FwCustomControlD");
    for (const char* k : {"A", "B", "C", "D"}) expected.push_back(std::string("FwControl") + k);
    for (const char* k : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N"}) {
        expected.push_back(std::string("FwUserControl") + k);
    }
    for (const char* name :
         {"FwCustomControlE", "FwCustomControlB", "FwPanelA", "FwCustomControlF", "FwCustomControlG",
          "FwCustomControlA", "FwCustomElementA", "FwCustomControlI", "FwCustomControlC", "FwHandlerObject",
          "FwCustomControlH", "FwCustomControlJ", "FwCustomControlK", "FwCustomControlL", "FwPanelB",
          "FwPagedSelector", "FwCustomPanel", "FwTransitionA", "FwTransitionB", "FwTransitionC", "FwTransitionD",
          "FwControlE", "FwPanelD", "FwCustomElementB", "FwAbstractElement", "ViewModelRoot", "ViewModelEntry",
          "ViewModelDetail", "ViewModelHolder", "ViewModelList", "ViewModelRecord", "ViewModelSection",
          "FwStatusPhasedControl", "FwPhasedControlB", "FwPlainCoreDerivedClass", "FwTwoPropertyElement",
          "ViewModelItem"}) {
        expected.push_back(name);
    }
    for (const char* k : {"B", "C", "F", "G", "H", "I", "K", "D", "E", "J"}) {
        expected.push_back(std::string("Converter<ReflectedEnum") + k + ">");
    }
    for (const char* k : {"F", "G", "H"}) expected.push_back(std::string("FwControl") + k);
    for (const char* name :
         {"FwSelfKeyedControl", "FwCyclingSelector", "SelectorItemCollection", "FwToggleControl",
          "FwImagePanelControl", "FwTransitionItemsControl", "FwTwoStateControl", "FwCaseConvertingText",
          "FwPlainDerivedControl", "UiHostedControl", "UiLayoutControl"}) {
        expected.push_back(name);
    }
    ASSERT_EQ(expected.size(), kProgramClassCount);
    const std::vector<const ClassFactoryEntry*> e = list();
    ASSERT_EQ(e.size(), kProgramClassCount);
    // The message counts from 1 while the list counts from 0: a wrong name at e[42] is reported as
    // entry 43.
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i]->class_name, expected[i]) << "entry " << i + 1;
}

TEST_F(ClassFactoryRegistryTest, RegisteredClassesAreCreatedByTypeExceptTheAbstractElement) {
    ClassFactoryRegistry::register_all();
    EXPECT_EQ(g_class_factories_registered, 1);
    const std::vector<const ClassFactoryEntry*> e = list();
    ASSERT_EQ(e.size(), kProgramClassCount);
    for (size_t i = 0; i < e.size(); ++i) {
        FwType* type = e[i]->type();
        FwObject* object = fw_create_object(type->symbol);
        // Index 51 is FwAbstractElement. Its factory is registered like the others, but its create
        // function refuses, so null is the right result here.
        if (i == 51) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr) << e[i]->class_name;
        EXPECT_EQ(object->get_type(), type) << e[i]->class_name;
        // One reference means that the caller is the sole owner and the release below ends the
        // object.
        EXPECT_EQ(object->ref_count(), 1) << e[i]->class_name;
        object->release();
    }
}

// Finds the boxed types by name alone, as a caller without access to the enumeration would. Three
// of the ten converted enumerations are sampled.
TEST_F(ClassFactoryRegistryTest, BoxedTypesOfConvertedEnumerationsExistAfterRegistration) {
    ClassFactoryRegistry::register_all();
    for (const char* name : {"Boxed<ReflectedEnumB>", "Boxed<ReflectedEnumG>", "Boxed<ReflectedEnumK>"}) {
        EXPECT_NE(fw_type_find(fw_symbol_from_name(name)), nullptr) << name;
    }
}

// Asks for the type before registration, so that register_all meets a type that already exists.
// Both the list entry at index 2 and the lookup by name must still lead to that same pointer, not
// to a second type of the same name.
TEST_F(ClassFactoryRegistryTest, CachedTypesAreUsedAsTheyAre) {
    FwType* before = UiChoiceComponent::type();
    ClassFactoryRegistry::register_all();
    EXPECT_EQ(class_factory_entry(2)->type(), before);
    EXPECT_EQ(fw_type_find(fw_symbol_from_name("UiChoiceComponent")), before);
}

struct FactoryChange {
    FwSymbol symbol;
    FwCreateFunction create;
};
std::vector<FactoryChange> g_factory_changes;
// Has the signature of g_fw_factory_change_hook. A removal arrives as a change whose create
// function is null.
void record_factory_change(FwSymbol symbol, FwCreateFunction create) { g_factory_changes.push_back({symbol, create}); }

// Registration and removal each walk the list once, first entry first, with each entry's own function.
TEST_F(ClassFactoryRegistryTest, RegisterAndUnregisterCallTheCoreInListOrder) {
    const std::vector<const ClassFactoryEntry*> e = list();
    ASSERT_EQ(e.size(), kProgramClassCount);
    g_factory_changes.clear();
    // Installed after list() has run and taken out before the checks, so that the record holds the
    // two walks and nothing from TearDown or later tests.
    g_fw_factory_change_hook = &record_factory_change;
    ClassFactoryRegistry::register_all();
    // Copied before the clear, which keeps the registrations apart from the removals that go into
    // the same vector.
    std::vector<FactoryChange> registered = g_factory_changes;
    g_factory_changes.clear();
    ClassFactoryRegistry::unregister_all();
    std::vector<FactoryChange> removed = g_factory_changes;
    g_fw_factory_change_hook = nullptr;

    ASSERT_EQ(registered.size(), kProgramClassCount);
    ASSERT_EQ(removed.size(), kProgramClassCount);
    for (size_t i = 0; i < e.size(); ++i) {
        const FwSymbol symbol = e[i]->type()->symbol;
        EXPECT_EQ(registered[i].symbol, symbol) << "registration " << i + 1 << " " << e[i]->class_name;
        EXPECT_EQ(registered[i].create, e[i]->create) << e[i]->class_name;
        EXPECT_NE(registered[i].create, nullptr) << e[i]->class_name;
        EXPECT_EQ(removed[i].symbol, symbol) << "removal " << i + 1 << " " << e[i]->class_name;
        EXPECT_EQ(removed[i].create, nullptr);
    }
}

TEST_F(ClassFactoryRegistryTest, UnregisterRemovesEveryFactoryAndOnlyOnce) {
    ClassFactoryRegistry::register_all();
    ClassFactoryRegistry::unregister_all();
    EXPECT_EQ(g_class_factories_registered, 0);
    const std::vector<const ClassFactoryEntry*> e = list();
    ASSERT_EQ(e.size(), kProgramClassCount);
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(fw_create_object(e[i]->type()->symbol), nullptr) << e[i]->class_name;
    }
    // A second call touches nothing: a factory registered meanwhile stays.
    fw_register_factory(UiComponent::type(), &custom_create);
    ClassFactoryRegistry::unregister_all();
    g_custom_creations = 0;
    fw_create_object(UiComponent::type()->symbol);
    EXPECT_EQ(g_custom_creations, 1);
    // Needed because the registered flag is already 0: unregister_all in TearDown would skip this
    // factory and leave it to later tests.
    fw_unregister_factory(UiComponent::type()->symbol);
}

TEST_F(ClassFactoryRegistryTest, UnregisterBeforeRegistrationDoesNothing) {
    // The test means something only from the unregistered state, which TearDown of the tests
    // before it provides.
    ASSERT_EQ(g_class_factories_registered, 0);
    fw_register_factory(UiToggleComponent::type(), &custom_create);
    ClassFactoryRegistry::unregister_all();
    g_custom_creations = 0;
    fw_create_object(UiToggleComponent::type()->symbol);
    EXPECT_EQ(g_custom_creations, 1);
    fw_unregister_factory(UiToggleComponent::type()->symbol);
}

// Registers twice with no removal between. Entry 72, the converter for ReflectedEnumE, must still
// be creatable, so the second pass neither fails nor takes factories away.
TEST_F(ClassFactoryRegistryTest, SecondRegistrationRegistersAgain) {
    ClassFactoryRegistry::register_all();
    ClassFactoryRegistry::register_all();
    FwObject* object = fw_create_object(class_factory_entry(72)->type()->symbol);
    ASSERT_NE(object, nullptr);
    object->release();
}

}  // namespace

namespace {

FwObject* no_create() { return nullptr; }
FwType* no_type() { return nullptr; }

// Each group has one owner: a second filling of a place is a start-up fault.
TEST(ClassFactoryGroupDeathTest, AGroupFilledTwiceEndsTheProcess) {
    // The functions only fill the entry's slots; the process is expected to end at the
    // registration, before an entry is used.
    static const ClassFactoryEntry kStray[] = {{"Stray", &no_type, &no_create}};
    // EXPECT_DEATH runs the statement in a child process, so the groups of the test process stay
    // as they are. The library itself fills transitions and the interface's modules fill
    // components, so both kinds of owner are covered.
    EXPECT_DEATH(ClassFactoryGroupRegistration(ClassFactoryGroup::transitions, kStray),
                 "class factory group 'transitions' registered twice");
    EXPECT_DEATH(ClassFactoryGroupRegistration(ClassFactoryGroup::components, kStray),
                 "class factory group 'components' registered twice");
}

}  // namespace
