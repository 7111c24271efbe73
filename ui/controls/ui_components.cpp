#include "ui/controls/ui_components.h"

const FwEventId g_fw_event_activated{"Activated"};
const char kFwCustomControlPartName[] = "PART_Content";

namespace {
void component_kind_init(FwTypeInitContext* c) { c->set_base(UiComponent::type()); }
void control_init(FwTypeInitContext* c) { c->set_base(FwControlBase::type()); }

template <typename T>
FwObject* create() {
    return fw_new<T>();
}
}  // namespace

FwType* UiComponentInterface::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IUiComponent", fw_type_factory_interface, fw_type_init_empty);
}

FwType* UiComponent::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiComponent", fw_type_factory_class, init_type);
}

void UiComponent::init_type(FwTypeInitContext* c) {
    c->set_base(ViewModelBase::type());
    fw_type_add_interface(c->type, UiComponentInterface::type(), fw_interface_offset<UiComponent, UiComponentInterface>());
}

#define UI_COMPONENT_TYPE(Class, text)                                                  \
    FwType* Class::type() {                                                             \
        static FwType* s_type;                                                          \
        return fw_type_cached(s_type, text, fw_type_factory_class, component_kind_init); \
    }
UI_COMPONENT_TYPE(UiComponentB, "UiComponentB")
UI_COMPONENT_TYPE(UiComponentC, "UiComponentC")
UI_COMPONENT_TYPE(UiComponentD, "UiComponentD")
UI_COMPONENT_TYPE(UiComponentE, "UiComponentE")
UI_COMPONENT_TYPE(UiComponentF, "UiComponentF")
UI_COMPONENT_TYPE(UiComponentG, "UiComponentG")
UI_COMPONENT_TYPE(UiComponentH, "UiComponentH")
#undef UI_COMPONENT_TYPE

UiComponentC::UiComponentC() : name(Name::share(StringPool::instance().empty())) {}
UiComponentG::UiComponentG() : name(Name::share(StringPool::instance().empty())) {}
UiComponentH::UiComponentH() : name(Name::share(StringPool::instance().empty())) {}

FwType* FwCustomControlE::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCustomControlE", fw_type_factory_class, control_init);
}

FwType* FwCustomControlF::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCustomControlF", fw_type_factory_class, control_init);
}

FwCustomControlF::FwCustomControlF() {
    fw_event_add_handler(this, &g_fw_event_activated, FwRoutedHandler::bind(this, &FwCustomControlF::on_event));
}

void FwCustomControlF::on_event(void* control, FwObject*, void*) {
    FwElement* part = fw_find_named(static_cast<FwElement*>(static_cast<FwControlBase*>(control)),
                                    kFwCustomControlPartName);
    if (auto* c = static_cast<FwControlBase*>(fw_dynamic_cast(FwControlBase::type(), part))) c->initialize();
}

FwObject** make_solid_brush(FwObject** out, const FwColourValue& colour) {
    *out = fw_new<FwSolidBrush>(colour);
    return out;
}

FwElement* ui_find_descendant(FwElement* element, bool (*predicate)(FwElement*)) {
    if (!element || !predicate) return nullptr;
    for (uint32_t i = 0; i < element->child_count(); ++i) {
        FwElement* child = element->child_at(i);
        if (predicate(child)) return child;
        if (FwElement* found = ui_find_descendant(child, predicate)) return found;
    }
    return nullptr;
}

FwObject* ui_component_create() { return create<UiComponent>(); }
FwObject* ui_component_b_create() { return create<UiComponentB>(); }
FwObject* ui_component_c_create() { return create<UiComponentC>(); }
FwObject* ui_component_d_create() { return create<UiComponentD>(); }
FwObject* ui_component_e_create() { return create<UiComponentE>(); }
FwObject* ui_component_f_create() { return create<UiComponentF>(); }
FwObject* ui_component_g_create() { return create<UiComponentG>(); }
FwObject* ui_component_h_create() { return create<UiComponentH>(); }
FwObject* fw_custom_control_e_create() { return create<FwCustomControlE>(); }
FwObject* fw_custom_control_f_create() { return create<FwCustomControlF>(); }

namespace {
const FwTypeRegistration s_types[] = {
    FwTypeRegistration([] { UiComponent::type(); }),  FwTypeRegistration([] { UiComponentB::type(); }),
    FwTypeRegistration([] { UiComponentC::type(); }), FwTypeRegistration([] { UiComponentD::type(); }),
    FwTypeRegistration([] { UiComponentE::type(); }), FwTypeRegistration([] { UiComponentF::type(); }),
    FwTypeRegistration([] { UiComponentG::type(); }), FwTypeRegistration([] { UiComponentH::type(); }),
    FwTypeRegistration([] { FwCustomControlE::type(); }), FwTypeRegistration([] { FwCustomControlF::type(); }),
};
}  // namespace
