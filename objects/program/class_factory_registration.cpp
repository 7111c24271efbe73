// The creation functions of this library's own framework classes, in their groups of the
// registration list: the controls and user controls, the paged selector, the transitions, and
// the enumeration converters with the last controls.
#include "objects/program/class_factory_registry.h"
#include "objects/program/paged_selector.h"
#include "objects/program/program_controls.h"
#include "objects/program/reflected_enums.h"
#include "objects/program/transitions.h"

namespace {
// An entry's type getter is a plain function pointer without arguments, so each enumeration needs
// a function of its own with the enumeration constant built in.
#define CONVERTER_TYPE_GETTER(L) \
    FwType* converter_type_##L() { return fw_enum_converter_type(kReflectedEnum##L); }
REFLECTED_ENUM_CONVERTER_LIST(CONVERTER_TYPE_GETTER)
#undef CONVERTER_TYPE_GETTER

#define CONVERTER_ENTRY(L) {"Converter<ReflectedEnum" #L ">", &converter_type_##L, &fw_enum_converter_create_##L},

const ClassFactoryEntry kControls[] = {
    CLASS_FACTORY_ENTRY(FwControlA, fw_control_a_create),
    CLASS_FACTORY_ENTRY(FwControlB, fw_control_b_create),
    CLASS_FACTORY_ENTRY(FwControlC, fw_control_c_create),
    CLASS_FACTORY_ENTRY(FwControlD, fw_control_d_create),
    CLASS_FACTORY_ENTRY(FwUserControlA, fw_user_control_a_create),
    CLASS_FACTORY_ENTRY(FwUserControlB, fw_user_control_b_create),
    CLASS_FACTORY_ENTRY(FwUserControlC, fw_user_control_c_create),
    CLASS_FACTORY_ENTRY(FwUserControlD, fw_user_control_d_create),
    CLASS_FACTORY_ENTRY(FwUserControlE, fw_user_control_e_create),
    CLASS_FACTORY_ENTRY(FwUserControlF, fw_user_control_f_create),
    CLASS_FACTORY_ENTRY(FwUserControlG, fw_user_control_g_create),
};
const ClassFactoryEntry kPagedSelector[] = {
    CLASS_FACTORY_ENTRY(FwPagedSelector, fw_paged_selector_create),
};
// The order inside an array is the order in which its classes are registered, and removed again,
// within the group.
const ClassFactoryEntry kTransitions[] = {
    CLASS_FACTORY_ENTRY(FwTransitionA, fw_transition_a_create),
    CLASS_FACTORY_ENTRY(FwTransitionB, fw_transition_b_create),
    CLASS_FACTORY_ENTRY(FwTransitionC, fw_transition_c_create),
    CLASS_FACTORY_ENTRY(FwTransitionD, fw_transition_d_create),
    CLASS_FACTORY_ENTRY(FwControlE, fw_control_e_create),
};
// Each converter entry brings its own trailing comma, so the class entries can follow the expanded
// list directly. The entry macro must stay defined until this array is complete.
const ClassFactoryEntry kConverters[] = {
    REFLECTED_ENUM_CONVERTER_LIST(CONVERTER_ENTRY)
    CLASS_FACTORY_ENTRY(FwControlF, fw_control_f_create),
    CLASS_FACTORY_ENTRY(FwControlG, fw_control_g_create),
    CLASS_FACTORY_ENTRY(FwControlH, fw_control_h_create),
};
#undef CONVERTER_ENTRY

// These constructors run during static initialisation and pass on only a pointer and a length
// taken from the array type, for example 1 for the paged selector. The arrays hold just literals
// and function addresses, so they are filled before any constructor runs. A second registration of
// one of these groups would end the process.
const ClassFactoryGroupRegistration s_controls(ClassFactoryGroup::program_controls, kControls);
const ClassFactoryGroupRegistration s_paged_selector(ClassFactoryGroup::paged_selector, kPagedSelector);
const ClassFactoryGroupRegistration s_transitions(ClassFactoryGroup::transitions, kTransitions);
const ClassFactoryGroupRegistration s_converters(ClassFactoryGroup::converters, kConverters);
}  // namespace
