/*
 * Defines the key event's identity and gives a registration object the callback that resolves the
 * input-source type.
 */
#include "objects/core/fw_input.h"

constinit const FwEventId kFwKeyEvent = {"KeyDown"};

FwType* FwInputSource::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IInputSource", fw_type_factory_interface, fw_type_init_empty);
}

namespace {
const FwTypeRegistration s_input_source_type([] { FwInputSource::type(); });
}  // namespace
