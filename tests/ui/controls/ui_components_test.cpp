#include <gtest/gtest.h>

#include "objects/core/fw_core.h"
#include "ui/controls/ui_components.h"

namespace {

class UiComponentsTest : public testing::Test {
protected:
    void SetUp() override { fw_framework_start(nullptr); }
};

FwElement* named(const char* name) {
    FwElement* e = fw_new<FwElement>();
    e->name = fw_symbol_from_name(name);
    return e;
}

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
    EXPECT_EQ(ui_find_descendant(root, &is_marked), a1);
    EXPECT_EQ(ui_find_descendant(root, nullptr), nullptr);
    EXPECT_EQ(ui_find_descendant(nullptr, &is_marked), nullptr);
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
    for (FwType* t : {UiComponentB::type(), UiComponentF::type(), UiComponentH::type()}) {
        EXPECT_EQ(t->base(), UiComponent::type());
    }
    FwObject* c = ui_component_create();
    EXPECT_NE(fw_dynamic_cast(UiComponentInterface::type(), c), nullptr);
    EXPECT_NE(static_cast<UiComponent*>(c)->get_command_11(), nullptr);
    c->release();
}

}  // namespace
