/*
 * Implements a command that can run from the moment it is made, because its can-execute slot is
 * filled during construction.
 */
#include "objects/program/fw_delegate_command.h"

namespace {
bool always_executable(FwObject*) { return true; }
}  // namespace

FwDelegateCommand::FwDelegateCommand()
    : can_execute_handler(CanExecuteHandler::from_function(&always_executable)) {}

FwType* FwDelegateCommand::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwDelegateCommand", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_object_type());
        // The command interface is a second base, so the type records where it lies inside the
        // object.
        fw_type_add_interface(c->type, fw_type_command_interface(),
                              fw_interface_offset<FwDelegateCommand, FwCommandInterface>());
    });
}

FwDelegateCommand* fw_delegate_command_create() { return fw_new<FwDelegateCommand>(); }
