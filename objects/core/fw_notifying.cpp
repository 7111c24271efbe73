/*
 * Builds the type records of the change-notification interface and of its implementing base class,
 * each cached in a function-local static and requested by a registration object during static
 * initialisation.
 */
#include "objects/core/fw_notifying.h"

FwType* FwChangeNotifier::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ChangeNotifier", fw_type_factory_interface, fw_type_init_empty);
}

FwType* NotifyingObject::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "NotifyingObject", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_object_type());
        // The interface part has its own address inside the object, so its byte distance is
        // recorded.
        fw_type_add_interface(c->type, FwChangeNotifier::type(),
                              fw_interface_offset<NotifyingObject, FwChangeNotifier>());
    });
}

namespace {
const FwTypeRegistration s_notifier_type([] { FwChangeNotifier::type(); });
const FwTypeRegistration s_notifying_type([] { NotifyingObject::type(); });
}  // namespace
