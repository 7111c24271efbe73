#include "ui/controls/ui_framework_control.h"

FwType* UiFrameworkControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiFrameworkControl", fw_type_factory_class, UiFrameworkControl::init_type);
}

void UiFrameworkControl::init_type(FwTypeInitContext* c) { c->set_base(fw_core_user_control_type()); }
