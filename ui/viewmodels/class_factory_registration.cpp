// The creation functions of the custom controls, panels and view models of this module, in their
// groups of the framework's registration list (the list fixes where each group stands).
#include "objects/program/class_factory_registry.h"
#include "ui/viewmodels/custom_panel.h"
#include "ui/viewmodels/image_set_model.h"
#include "ui/viewmodels/phased_controls.h"
#include "ui/viewmodels/selector_controls.h"
#include "ui/viewmodels/small_elements.h"
#include "ui/viewmodels/transition_items.h"
#include "ui/viewmodels/view_model_classes.h"

namespace {
// FwCustomControlD has a group to itself and does not appear in kCustomControls, because a group
// is placed in the list as a whole and this one stands elsewhere.
const ClassFactoryEntry kPlainControl[] = {
    CLASS_FACTORY_ENTRY(FwCustomControlD, fw_custom_control_d_create),
};
// The table only names the creation functions; no control is made until one of them is called. A
// new entry needs its class declared in one of the headers included above.
const ClassFactoryEntry kLoadingControls[] = {
    CLASS_FACTORY_ENTRY(FwUserControlH, fw_user_control_h_create),
    CLASS_FACTORY_ENTRY(FwUserControlI, fw_user_control_i_create),
    CLASS_FACTORY_ENTRY(FwUserControlJ, fw_user_control_j_create),
    CLASS_FACTORY_ENTRY(FwUserControlK, fw_user_control_k_create),
    CLASS_FACTORY_ENTRY(FwUserControlL, fw_user_control_l_create),
    CLASS_FACTORY_ENTRY(FwUserControlM, fw_user_control_m_create),
    CLASS_FACTORY_ENTRY(FwUserControlN, fw_user_control_n_create),
};
// A control and a panel share this group. FwCustomControlB is therefore missing from
// kCustomControls, and the other lettered panels stand in kCustomControls and kViewModels.
const ClassFactoryEntry kTickerAndPanel[] = {
    CLASS_FACTORY_ENTRY(FwCustomControlB, fw_custom_control_b_create),
    CLASS_FACTORY_ENTRY(FwPanelA, fw_panel_a_create),
};
// The entries are not in alphabetical order (G comes before A, and C after I), so code that
// searches this table cannot assume sorted names.
const ClassFactoryEntry kCustomControls[] = {
    CLASS_FACTORY_ENTRY(FwCustomControlG, fw_custom_control_g_create),
    CLASS_FACTORY_ENTRY(FwCustomControlA, fw_custom_control_a_create),
    CLASS_FACTORY_ENTRY(FwCustomElementA, fw_custom_element_a_create),
    CLASS_FACTORY_ENTRY(FwCustomControlI, fw_custom_control_i_create),
    CLASS_FACTORY_ENTRY(FwCustomControlC, fw_custom_control_c_create),
    CLASS_FACTORY_ENTRY(FwHandlerObject, fw_handler_object_create),
    CLASS_FACTORY_ENTRY(FwCustomControlH, fw_custom_control_h_create),
    CLASS_FACTORY_ENTRY(FwCustomControlJ, fw_custom_control_j_create),
    CLASS_FACTORY_ENTRY(FwCustomControlK, fw_custom_control_k_create),
    CLASS_FACTORY_ENTRY(FwCustomControlL, fw_custom_control_l_create),
    CLASS_FACTORY_ENTRY(FwPanelB, fw_panel_b_create),
};
// The creation function is defined beside the panel in custom_panel.cpp. The proportional and
// offset stack panels from there have no entry in these tables.
const ClassFactoryEntry kPagedPanel[] = {
    CLASS_FACTORY_ENTRY(FwCustomPanel, fw_custom_panel_create),
};
// FwAbstractElement is written out by hand as name, type function and creation function, its type
// coming from the free function fw_abstract_element_type. The name string must be kept in step by
// hand too.
const ClassFactoryEntry kViewModels[] = {
    CLASS_FACTORY_ENTRY(FwPanelD, fw_panel_d_create),
    CLASS_FACTORY_ENTRY(FwCustomElementB, fw_custom_element_b_create),
    {"FwAbstractElement", &fw_abstract_element_type, &fw_abstract_element_create},
    CLASS_FACTORY_ENTRY(ViewModelRoot, view_model_root_create),
    CLASS_FACTORY_ENTRY(ViewModelEntry, view_model_entry_create),
    CLASS_FACTORY_ENTRY(ViewModelDetail, view_model_detail_create),
    CLASS_FACTORY_ENTRY(ViewModelHolder, view_model_holder_create),
    CLASS_FACTORY_ENTRY(ViewModelList, view_model_list_create),
    CLASS_FACTORY_ENTRY(ViewModelRecord, view_model_record_create),
    CLASS_FACTORY_ENTRY(ViewModelSection, view_model_section_create),
    CLASS_FACTORY_ENTRY(FwStatusPhasedControl, fw_status_phased_control_create),
    CLASS_FACTORY_ENTRY(FwPhasedControlB, fw_phased_control_b_create),
    CLASS_FACTORY_ENTRY(FwPlainCoreDerivedClass, fw_plain_core_derived_class_create),
    CLASS_FACTORY_ENTRY(FwTwoPropertyElement, fw_two_property_element_create),
    CLASS_FACTORY_ENTRY(ViewModelItem, view_model_item_create),
};
// The self-keyed control has a second creation function of the same effect; a type holds one.
const ClassFactoryEntry kSmallControls[] = {
    CLASS_FACTORY_ENTRY(FwSelfKeyedControl, fw_self_keyed_control_create),
    CLASS_FACTORY_ENTRY(FwCyclingSelector, fw_cycling_selector_create),
    CLASS_FACTORY_ENTRY(SelectorItemCollection, selector_item_collection_create),
    CLASS_FACTORY_ENTRY(FwToggleControl, fw_toggle_control_create),
    CLASS_FACTORY_ENTRY(FwImagePanelControl, fw_image_panel_control_create),
    CLASS_FACTORY_ENTRY(FwTransitionItemsControl, fw_transition_items_control_create),
    CLASS_FACTORY_ENTRY(FwTwoStateControl, fw_two_state_control_create),
    CLASS_FACTORY_ENTRY(FwCaseConvertingText, fw_case_converting_text_create),
    CLASS_FACTORY_ENTRY(FwPlainDerivedControl, fw_plain_derived_control_create),
};

// These objects register their tables while they are constructed, during static initialisation.
// Within one source file that runs from top to bottom, so the tables have to stay above them.
// Between source files the order is not fixed, so a group's place has to come from its enumerator
// and not from when it registers.
const ClassFactoryGroupRegistration s_plain_control(ClassFactoryGroup::plain_control, kPlainControl);
const ClassFactoryGroupRegistration s_loading_controls(ClassFactoryGroup::loading_controls, kLoadingControls);
const ClassFactoryGroupRegistration s_ticker_and_panel(ClassFactoryGroup::ticker_and_panel, kTickerAndPanel);
const ClassFactoryGroupRegistration s_custom_controls(ClassFactoryGroup::custom_controls, kCustomControls);
const ClassFactoryGroupRegistration s_paged_panel(ClassFactoryGroup::paged_panel, kPagedPanel);
// The tables share one element type, so the compiler does not notice a table paired with the wrong
// enumerator; check both names when adding a group.
const ClassFactoryGroupRegistration s_view_models(ClassFactoryGroup::view_models, kViewModels);
// Nothing defined here has a name visible to other source files. If this code is put in a static
// library, the linker has to be told to keep it, or the registrations drop out silently.
const ClassFactoryGroupRegistration s_small_controls(ClassFactoryGroup::small_controls, kSmallControls);
}  // namespace
