/*
 * Makes the types of visual states and state groups available by name and gives each new group its
 * own empty state collection, whose first reference the group takes over.
 */
#include "objects/interaction/fw_visual_states.h"

FwType* FwVisualState::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwVisualState", fw_type_factory_class, fw_type_init_base_object);
}

FwType* FwVisualStateGroup::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwVisualStateGroup", fw_type_factory_class, fw_type_init_base_object);
}

FwVisualStateGroup::FwVisualStateGroup() : states_(FwPtr<FwCollection>::adopt(fw_new<FwCollection>())) { type(); }

namespace {
const FwTypeRegistration s_state_type([] { FwVisualState::type(); });
const FwTypeRegistration s_group_type([] { FwVisualStateGroup::type(); });
}  // namespace
