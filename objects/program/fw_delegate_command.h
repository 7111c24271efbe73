#pragma once
// A command whose behaviour lives in three handler slots: the can-execute-changed event, the
// execute handler and the can-execute handler (which answers true until replaced). Controls bind
// their own member handlers into the slots.
#include "objects/core/fw_core.h"
#include "objects/view_model_base.h"

class FwDelegateCommand final : public FwObject, public FwCommandInterface {
public:
    using ExecuteHandler = FwDelegate<void(FwObject*)>;
    using CanExecuteHandler = FwDelegate<bool(FwObject*)>;

    FwDelegateCommand();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FW_OBJECT_WITH_INTERFACES

    bool can_execute(FwObject* argument) override { return can_execute_handler(argument); }
    void execute(FwObject* argument) override { execute_handler(argument); }

    // Replacing a handler destroys the old one in its slot and copies the new one in.
    void set_execute(const ExecuteHandler& handler) { execute_handler = handler; }
    void set_can_execute(const CanExecuteHandler& handler) { can_execute_handler = handler; }

    FwEvent<void(FwObject*)> can_execute_changed;
    ExecuteHandler execute_handler;
    CanExecuteHandler can_execute_handler;
};

// A new command (one reference) or null.
FwDelegateCommand* fw_delegate_command_create();
