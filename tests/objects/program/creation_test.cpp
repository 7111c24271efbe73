/*
 * Checks what the create functions hand out: the start values of new objects, the null result when
 * memory runs out or the class is abstract, and the links a control sets up to its command or
 * child. Expected failures are provoked by failing allocations or by clearing a property pointer
 * for a moment, and read back from the assert counter and its last line. Helpers such as
 * FailingAllocations and CountingFrees act on shared allocation functions, so each is declared
 * only after the set-up that must not be affected.
 */
#include <gtest/gtest.h>

#include "objects/program/class_factory_registry.h"
#include "objects/program/program_controls.h"
#include "objects/program/transitions.h"
#include "program_test_support.h"
#include "ui/controls/ui_components.h"
#include "ui/viewmodels/custom_panel.h"
#include "ui/viewmodels/view_model_classes.h"

namespace {

using CreationTest = ProgramTest;

TEST_F(CreationTest, EveryCreationFunctionGivesNullWhenMemoryRunsOut) {
    const uint32_t n = class_factory_count();
    ASSERT_EQ(n, 88u);
    // Builds the types while memory is still available, so that the failures below come from
    // creating the object and not from setting up its type.
    for (uint32_t i = 0; i < n; ++i) class_factory_entry(i)->type();
    FailingAllocations failing;
    for (uint32_t i = 0; i < n; ++i) {
        // The abstract element is in this list too and gives null with or without memory.
        const ClassFactoryEntry* e = class_factory_entry(i);
        EXPECT_EQ(e->create(), nullptr) << e->class_name;
    }
}

TEST_F(CreationTest, StartValuesOfTheComponents) {
    auto* c = static_cast<UiChoiceComponent*>(ui_choice_component_create());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value_handler_a, -1);
    EXPECT_EQ(c->selected_index, 0);
    // An unset string is the pool's shared empty string, not null; the pointers are compared, not
    // the texts.
    EXPECT_EQ(c->selected_name.get(), StringPool::instance().empty());
    EXPECT_EQ(c->names.count, 0);
    // Room for 64 names is reserved at creation although none is stored yet.
    EXPECT_EQ(c->names.capacity, 64);
    EXPECT_EQ(c->handler_a, -1);
    c->release();

    auto* b = static_cast<UiToggleComponent*>(ui_toggle_component_create());
    EXPECT_FALSE(b->flag);
    b->release();
    // Both results are read as UiValueComponent, so the cast holds only as long as the level
    // component is one as well.
    for (FwObject* (*create)() : {&ui_value_component_create, &ui_level_component_create}) {
        auto* o = static_cast<UiValueComponent*>(create());
        EXPECT_EQ(o->value_handler_b, -1);
        EXPECT_EQ(o->count, 0);
        o->release();
    }
    auto* g = static_cast<UiLabelComponent*>(ui_label_component_create());
    EXPECT_EQ(g->label.get(), StringPool::instance().empty());
    g->release();
}

TEST_F(CreationTest, StartValuesOfTheControls) {
    auto* c = static_cast<FwControlC*>(fw_control_c_create());
    EXPECT_EQ(c->flag, 1);
    EXPECT_FALSE(c->scroll_storyboard);
    EXPECT_FALSE(c->named_storyboard);
    c->release();
    auto* panel = static_cast<FwCustomPanel*>(fw_custom_panel_create());
    EXPECT_EQ(panel->direction, 0);
    panel->release();
    auto* t = static_cast<FwTransitionB*>(fw_transition_b_create());
    EXPECT_EQ(t->clip_margin, 1000.0f);
    t->release();
    auto* e = static_cast<FwCustomControlE*>(fw_custom_control_e_create());
    EXPECT_EQ(e->flag, 1);
    e->release();
    auto* u = static_cast<FwUserControlK*>(fw_user_control_k_create());
    EXPECT_EQ(u->flag, 1);
    // Unlike FwControlA, which gets its component in initialize(), this control has the symbol
    // right after creation.
    EXPECT_STREQ(fw_symbol_text(u->component), "components/fw_user_control_k");
    u->release();
}

TEST_F(CreationTest, HandlerObjectAndViewModelItemAreBuiltFieldByField) {
    auto* h = static_cast<FwHandlerObject*>(fw_handler_object_create());
    // An empty list points at the storage directly behind its own header, so data is not null even
    // with a count of 0.
    EXPECT_EQ(h->list.data, static_cast<void*>(&h->list + 1));
    EXPECT_EQ(h->list.count, 0u);
    // The shift keeps the top eight bits of the word; the lower 24 are not checked here.
    EXPECT_EQ(h->list.capacity_word >> 24, 1u);
    EXPECT_FALSE(h->first.is_bound());
    EXPECT_FALSE(h->second.is_bound());
    h->release();
    auto* item = static_cast<ViewModelItem*>(view_model_item_create());
    EXPECT_EQ(item->text.size(), 0u);
    EXPECT_TRUE(item->text.is_inline());
    // Up to 23 characters fit inside the object itself, without a separate allocation.
    EXPECT_EQ(item->text.capacity(), 23u);
    EXPECT_EQ(item->level, 0);
    EXPECT_EQ(item->value, 0.0f);
    EXPECT_EQ(item->second_value, 0.0f);
    item->release();
}

int g_commands_raised = 0;
FwObject* g_command_source = nullptr;
// Keeps the sender, so the test can tell which object raised the event.
void on_custom_command(FwObject* sender, void*) {
    ++g_commands_raised;
    g_command_source = sender;
}

// Executing the command raises the custom command event on the control that owns it, so a handler
// added to the control runs once and sees the control as sender.
TEST_F(CreationTest, CustomControlICommandReachesTheControlsOwnHandler) {
    auto* control = static_cast<FwCustomControlI*>(fw_custom_control_i_create());
    ASSERT_TRUE(control->command);
    fw_event_add_handler(control, &g_fw_event_custom_command, FwRoutedHandler::from_function(&on_custom_command));
    g_commands_raised = 0;
    EXPECT_TRUE(control->command->can_execute(nullptr));
    control->command->execute(nullptr);
    EXPECT_EQ(g_commands_raised, 1);
    EXPECT_EQ(g_command_source, control);
    control->release();
}

TEST_F(CreationTest, CustomControlHHoldsItsChildInItsProperty) {
    FwCustomControlH::type();
    auto* control = static_cast<FwCustomControlH*>(fw_custom_control_h_create());
    FwObject* child = fw_get_object_value(control, g_fw_prop_custom_control_h_child);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->get_type(), FwCoreClassD::type());
    EXPECT_EQ(child->ref_count(), 1);  // the property's reference only
    control->release();
}

TEST_F(CreationTest, CustomControlHWithoutItsPropertyReportsLine69AndIsStillMade) {
    // The type is set up before its property pointer is saved and cleared, so the only thing
    // disturbed is the creation that follows.
    FwCustomControlH::type();
    FwProperty* saved = g_fw_prop_custom_control_h_child;
    g_fw_prop_custom_control_h_child = nullptr;
    const int64_t before = fw_assert_count();
    FwObject* control = fw_custom_control_h_create();
    // Restored before the checks: a failing assertion leaves the test early and would otherwise
    // leave the pointer null for later tests.
    g_fw_prop_custom_control_h_child = saved;
    // The counter runs on across tests, so the difference is compared, not the total.
    EXPECT_EQ(fw_assert_count(), before + 1);
    EXPECT_EQ(fw_assert_last_line(), 69);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(fw_get_object_value(control, g_fw_prop_custom_control_h_child), nullptr);
    control->release();
}

// Null alone could also mean lack of memory; the assert count and line show that the refusal was
// deliberate.
TEST_F(CreationTest, AbstractElementIsRefusedAndReported) {
    const int64_t before = fw_assert_count();
    EXPECT_EQ(fw_abstract_element_create(), nullptr);
    EXPECT_EQ(fw_assert_count(), before + 1);
    EXPECT_EQ(fw_assert_last_line(), kFwAbstractCreateLine);
}

TEST_F(CreationTest, DeletingFreesOnlyWithBitZeroAndWithoutBitTwo) {
    {
        // Created before counting starts, so that the one free seen is the deletion's.
        FwObject* a = fw_panel_a_create();
        CountingFrees frees;
        a->delete_object(kFwDeleteFree);
        EXPECT_EQ(CountingFrees::count(), 1);
    }
    void* memory = nullptr;
    {
        FwObject* d = fw_panel_d_create();
        // The address is kept as plain memory, because d is no longer an object after the
        // deletion.
        memory = d;
        CountingFrees frees;
        // The keep-memory bit wins over the free bit when both are set.
        d->delete_object(kFwDeleteFree | kFwDeleteKeepMemory);
        EXPECT_EQ(CountingFrees::count(), 0);
    }
    // The deletion left the block allocated, so it is given back by hand, after the counting has
    // ended.
    fw_mem_free(memory);
}

}  // namespace
