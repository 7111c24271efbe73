// The creation functions of the interface components and custom controls of this module, in their
// groups of the framework's registration list (the list fixes where each group stands).
#include "objects/program/class_factory_registry.h"
#include "ui/controls/ui_components.h"
#include "ui/controls/ui_option_state.h"

namespace {
// Each entry pairs a class with its creation function. A component added to this table joins the
// components group, because the registrations below tie a whole table to one group.
const ClassFactoryEntry kComponents[] = {
    CLASS_FACTORY_ENTRY(UiComponent, ui_component_create),
    CLASS_FACTORY_ENTRY(UiToggleComponent, ui_toggle_component_create),
    CLASS_FACTORY_ENTRY(UiChoiceComponent, ui_choice_component_create),
    CLASS_FACTORY_ENTRY(UiValueComponent, ui_value_component_create),
    CLASS_FACTORY_ENTRY(UiLevelComponent, ui_level_component_create),
    CLASS_FACTORY_ENTRY(UiPlainComponent, ui_plain_component_create),
    CLASS_FACTORY_ENTRY(UiLabelComponent, ui_label_component_create),
    CLASS_FACTORY_ENTRY(UiTagComponent, ui_tag_component_create),
};
// A table with a single entry, since this control has a registration group to itself.
const ClassFactoryEntry kFramedControl[] = {
    CLASS_FACTORY_ENTRY(FwCustomControlE, fw_custom_control_e_create),
};
const ClassFactoryEntry kActivatedControl[] = {
    CLASS_FACTORY_ENTRY(FwCustomControlF, fw_custom_control_f_create),
};

const ClassFactoryEntry kHostedControls[] = {
    CLASS_FACTORY_ENTRY(UiHostedControl, ui_hosted_control_create),
    CLASS_FACTORY_ENTRY(UiLayoutControl, ui_layout_control_create),
};

// The registrations must stay below the tables: namespace-scope objects of one source file are
// initialised in order of definition, so each table is ready when a constructor here receives it.
// They work through static initialisation alone; nothing calls them by name.
const ClassFactoryGroupRegistration s_components(ClassFactoryGroup::components, kComponents);
const ClassFactoryGroupRegistration s_framed_control(ClassFactoryGroup::framed_control, kFramedControl);
const ClassFactoryGroupRegistration s_activated_control(ClassFactoryGroup::activated_control, kActivatedControl);
const ClassFactoryGroupRegistration s_hosted_controls(ClassFactoryGroup::hosted_controls, kHostedControls);
}  // namespace
