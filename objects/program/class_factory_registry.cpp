#include "objects/program/class_factory_registry.h"

#include "objects/core/fw_value.h"
#include "objects/program/paged_selector.h"
#include "objects/program/program_controls.h"
#include "objects/program/reflected_enums.h"
#include "objects/program/transitions.h"
#include "ui/controls/ui_components.h"
#include "ui/viewmodels/custom_panel.h"
#include "ui/viewmodels/phased_controls.h"
#include "ui/viewmodels/view_model_classes.h"

uint8_t g_class_factories_registered = 0;

namespace {
#define CONVERTER_TYPE_GETTER(L) \
    FwType* converter_type_##L() { return fw_enum_converter_type(kReflectedEnum##L); }
REFLECTED_ENUM_CONVERTER_LIST(CONVERTER_TYPE_GETTER)
#undef CONVERTER_TYPE_GETTER
}  // namespace

#define CLASS_ENTRY(Class, create) {#Class, &Class::type, &create}
#define CONVERTER_ENTRY(L) {"Converter<ReflectedEnum" #L ">", &converter_type_##L, &fw_enum_converter_create_##L},

namespace {
const ClassFactoryEntry kEntries[] = {
    CLASS_ENTRY(UiComponent, ui_component_create),
    CLASS_ENTRY(UiToggleComponent, ui_toggle_component_create),
    CLASS_ENTRY(UiChoiceComponent, ui_choice_component_create),
    CLASS_ENTRY(UiValueComponent, ui_value_component_create),
    CLASS_ENTRY(UiLevelComponent, ui_level_component_create),
    CLASS_ENTRY(UiPlainComponent, ui_plain_component_create),
    CLASS_ENTRY(UiLabelComponent, ui_label_component_create),
    CLASS_ENTRY(UiTagComponent, ui_tag_component_create),
    CLASS_ENTRY(FwCustomControlD, fw_custom_control_d_create),
    CLASS_ENTRY(FwControlA, fw_control_a_create),
    CLASS_ENTRY(FwControlB, fw_control_b_create),
    CLASS_ENTRY(FwControlC, fw_control_c_create),
    CLASS_ENTRY(FwControlD, fw_control_d_create),
    CLASS_ENTRY(FwUserControlA, fw_user_control_a_create),
    CLASS_ENTRY(FwUserControlB, fw_user_control_b_create),
    CLASS_ENTRY(FwUserControlC, fw_user_control_c_create),
    CLASS_ENTRY(FwUserControlD, fw_user_control_d_create),
    CLASS_ENTRY(FwUserControlE, fw_user_control_e_create),
    CLASS_ENTRY(FwUserControlF, fw_user_control_f_create),
    CLASS_ENTRY(FwUserControlG, fw_user_control_g_create),
    CLASS_ENTRY(FwUserControlH, fw_user_control_h_create),
    CLASS_ENTRY(FwUserControlI, fw_user_control_i_create),
    CLASS_ENTRY(FwUserControlJ, fw_user_control_j_create),
    CLASS_ENTRY(FwUserControlK, fw_user_control_k_create),
    CLASS_ENTRY(FwUserControlL, fw_user_control_l_create),
    CLASS_ENTRY(FwUserControlM, fw_user_control_m_create),
    CLASS_ENTRY(FwUserControlN, fw_user_control_n_create),
    CLASS_ENTRY(FwCustomControlE, fw_custom_control_e_create),
    CLASS_ENTRY(FwCustomControlB, fw_custom_control_b_create),
    CLASS_ENTRY(FwPanelA, fw_panel_a_create),
    CLASS_ENTRY(FwCustomControlF, fw_custom_control_f_create),
    CLASS_ENTRY(FwCustomControlG, fw_custom_control_g_create),
    CLASS_ENTRY(FwCustomControlA, fw_custom_control_a_create),
    CLASS_ENTRY(FwCustomElementA, fw_custom_element_a_create),
    CLASS_ENTRY(FwCustomControlI, fw_custom_control_i_create),
    CLASS_ENTRY(FwCustomControlC, fw_custom_control_c_create),
    CLASS_ENTRY(FwHandlerObject, fw_handler_object_create),
    CLASS_ENTRY(FwCustomControlH, fw_custom_control_h_create),
    CLASS_ENTRY(FwCustomControlJ, fw_custom_control_j_create),
    CLASS_ENTRY(FwCustomControlK, fw_custom_control_k_create),
    CLASS_ENTRY(FwCustomControlL, fw_custom_control_l_create),
    CLASS_ENTRY(FwPanelB, fw_panel_b_create),
    CLASS_ENTRY(FwPagedSelector, fw_paged_selector_create),
    CLASS_ENTRY(FwCustomPanel, fw_custom_panel_create),
    CLASS_ENTRY(FwTransitionA, fw_transition_a_create),
    CLASS_ENTRY(FwTransitionB, fw_transition_b_create),
    CLASS_ENTRY(FwTransitionC, fw_transition_c_create),
    CLASS_ENTRY(FwTransitionD, fw_transition_d_create),
    CLASS_ENTRY(FwControlE, fw_control_e_create),
    CLASS_ENTRY(FwPanelD, fw_panel_d_create),
    CLASS_ENTRY(FwCustomElementB, fw_custom_element_b_create),
    {"FwAbstractElement", &fw_abstract_element_type, &fw_abstract_element_create},
    CLASS_ENTRY(ViewModelRoot, view_model_root_create),
    CLASS_ENTRY(ViewModelEntry, view_model_entry_create),
    CLASS_ENTRY(ViewModelDetail, view_model_detail_create),
    CLASS_ENTRY(ViewModelHolder, view_model_holder_create),
    CLASS_ENTRY(ViewModelList, view_model_list_create),
    CLASS_ENTRY(ViewModelRecord, view_model_record_create),
    CLASS_ENTRY(ViewModelSection, view_model_section_create),
    CLASS_ENTRY(FwStatusPhasedControl, fw_status_phased_control_create),
    CLASS_ENTRY(FwPhasedControlB, fw_phased_control_b_create),
    CLASS_ENTRY(FwPlainCoreDerivedClass, fw_plain_core_derived_class_create),
    CLASS_ENTRY(FwTwoPropertyElement, fw_two_property_element_create),
    CLASS_ENTRY(ViewModelItem, view_model_item_create),
    REFLECTED_ENUM_CONVERTER_LIST(CONVERTER_ENTRY)
    CLASS_ENTRY(FwControlF, fw_control_f_create),
    CLASS_ENTRY(FwControlG, fw_control_g_create),
    CLASS_ENTRY(FwControlH, fw_control_h_create),
};
#undef CLASS_ENTRY
#undef CONVERTER_ENTRY
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == kClassFactoryCount);
}  // namespace

const ClassFactoryEntry* class_factory_entries() { return kEntries; }

namespace ClassFactoryRegistry {

void register_all() {
    g_class_factories_registered = 1;
    // The types of the values the converters produce, then the boxed primitives.
    reflected_enum_boxed_type(kReflectedEnumB);
    reflected_enum_boxed_type(kReflectedEnumC);
    reflected_enum_boxed_type(kReflectedEnumD);
    reflected_enum_boxed_type(kReflectedEnumE);
    reflected_enum_boxed_type(kReflectedEnumF);
    reflected_enum_boxed_type(kReflectedEnumG);
    reflected_enum_boxed_type(kReflectedEnumH);
    reflected_enum_boxed_type(kReflectedEnumI);
    reflected_enum_boxed_type(kReflectedEnumJ);
    reflected_enum_boxed_type(kReflectedEnumK);
    fw_type_boxed_bool();
    fw_type_boxed_int();
    fw_type_boxed_int_b();
    fw_type_boxed_float();
    fw_type_boxed_string();
    for (const ClassFactoryEntry& e : kEntries) fw_register_factory(e.type(), e.create);
}

void unregister_all() {
    if (!g_class_factories_registered) return;
    g_class_factories_registered = 0;
    for (const ClassFactoryEntry& e : kEntries) fw_unregister_factory(e.type()->symbol);
}

}  // namespace ClassFactoryRegistry
