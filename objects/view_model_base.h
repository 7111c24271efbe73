#pragma once
// The base of the interface's view models: a script-visible framework object with a state and two
// notification pulses, seven commands that call the view model's own virtual operations, the UI
// screen it drives, and four script functions it calls back (always through the protected-call
// helper: a script error is reported and the engine goes on).
//
// Derived view models override the command operations (`command_11` ... `command_17`), `on_closed`
// (sent when the screen closes and, for screens still open, at framework shutdown),
// `on_view_loaded` and `is_ready`.
#include <cstdint>

#include "objects/core/fw_delegate.h"
#include "objects/core/fw_input.h"
#include "objects/fw_script_object.h"

struct UiScreen;  // the screen record; its first word is the screen's root element

// The command interface through which the framework's command bindings reach a command.
class FwCommandInterface : public FwInterface {
public:
    virtual bool can_execute(FwObject* argument) = 0;
    virtual void execute(FwObject* argument) = 0;

protected:
    ~FwCommandInterface() = default;
};

using FwCommandDelegate = FwDelegate<void(FwObject*)>;

class FwCommand final : public FwObject, public FwCommandInterface {
public:
    explicit FwCommand(const FwCommandDelegate& execute_delegate) : execute_delegate(execute_delegate) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FW_OBJECT_WITH_INTERFACES

    // The can-execute slot's answer when it has a handler, else true.
    bool can_execute(FwObject* argument) override;
    void execute(FwObject* argument) override { execute_delegate(argument); }

    FwEvent<void(FwObject*)> can_execute_changed;
    FwEvent<bool(FwObject*)> can_execute_slot;
    FwCommandDelegate execute_delegate;
};

class ViewModelBase : public FwScriptObject {
public:
    // First constructor: builds the seven commands.
    ViewModelBase();
    // Second constructor: starts detached and without commands.
    struct Detached {};
    explicit ViewModelBase(Detached);
    ~ViewModelBase() override;

    static FwType* type();
    FwType* get_type() const override { return type(); }

    // Operations for derived view models.
    virtual void on_closed() {}
    virtual void on_view_loaded() {}
    virtual bool is_ready() { return true; }
    // The screen manager hands over the delegate that finishes closing the view model's screen;
    // a view model with an exit of its own (an animation) calls it when done. The base finishes at
    // once.
    virtual void begin_close(const FwDelegate<void()>& done) {
        const FwDelegate<void()> finish = done;
        finish();
    }
    virtual void command_11(FwObject*) {}
    virtual void command_12(FwObject*) {}
    virtual void command_13(FwObject*) {}
    virtual void command_14(FwObject*) {}
    virtual void command_15(FwObject*) {}
    virtual void command_16(FwObject*) {}
    virtual void command_17(FwObject*) {}
    // Starts the named animation of the bound screen's root element; the interface core supplies
    // it (the base has no element tree to search).
    virtual void start_screen_animation(const char*) {}

    // state = 1 and notify; start the screen's primary animation; call the script handler; run the
    // forwarded command.
    virtual void run_primary_action(FwObject* argument);
    virtual void run_secondary_action();
    // Each calls its script function with the text of a boxed string (empty otherwise), cut to 261
    // characters.
    virtual void call_text_handler_a(FwObject* boxed);
    virtual void call_text_handler_b(FwObject* boxed);
    virtual void call_text_handler_c(FwObject* boxed);
    // Subscribes the key filter to the source's key event.
    virtual void attach_key_filter(FwObject* source);

    // Marks the view model detached and lets go of its script handlers; derived view models let go
    // of their own contents first.
    virtual void detach();
    void set_callback_source(void* a, void* b, void* c) {
        source_a = a;
        source_b = b;
        source_c = c;
    }
    void set_bound_screen(UiScreen* screen) { bound_screen = screen; }
    bool get_visible() const { return visible != 0; }
    void set_visible(bool value);
    // state = 2 and notify; pulse_a 1 then 0, notifying each time.
    void raise_state_changed();
    // Replaces the primary-action handler by the script value at index, kept in the view model's
    // script value at `instance`; pulses pulse_b.
    void set_script_handler(lua_State* L, int instance, int index);
    // Forgets the handler of a callback field (-1 afterwards).
    void drop_handler(int32_t& field);

    // The key filter: marks key codes 173 and 174 handled; key code 6 for input sources whose first
    // modifier pair has bit 0 set.
    static void filter_key(FwObject* sender, void* args);

    FwObject* get_command_11() const { return command_11_.get(); }
    FwObject* get_command_12() const { return command_12_.get(); }
    FwObject* get_command_13() const { return command_13_.get(); }
    FwObject* get_command_14() const { return command_14_.get(); }
    FwObject* get_command_15() const { return command_15_.get(); }
    FwObject* get_command_16() const { return command_16_.get(); }
    FwObject* get_command_17() const { return command_17_.get(); }

    // Reflected member names (the property-changed notifications use the first three).
    static constexpr const char* kStateMember = "State";
    static constexpr const char* kStatePulseMember = "StatePulse";
    static constexpr const char* kHandlerPulseMember = "HandlerPulse";

    void* source_a = nullptr;
    void* source_b = nullptr;
    void* source_c = nullptr;
    FwPtr<FwCommand> command_13_;
    FwPtr<FwCommand> command_17_;
    FwPtr<FwCommand> command_12_;
    FwPtr<FwCommand> command_11_;
    FwPtr<FwCommand> forward_command;
    FwPtr<FwCommand> command_14_;
    FwPtr<FwCommand> command_15_;
    FwPtr<FwCommand> command_16_;
    UiScreen* bound_screen = nullptr;
    // Callback fields (1 while a handler is kept, else -1): the handlers lie in the view model's
    // script value's own table, so one that refers to the view model is collected with it.
    int action_handler_ref = -1;
    int text_handler_a_ref = -1;
    int text_handler_b_ref = -1;
    int text_handler_c_ref = -1;
    int32_t state = 1;
    uint8_t pulse_a = 0;
    uint8_t pulse_b = 0;
    uint8_t detached = 0;
    uint8_t visible = 1;
    uint8_t visible_previous = 1;
    uint8_t extra_flag = 1;

private:
    static void init_type(FwTypeInitContext* context);
    void call_text_handler(const int& field, FwObject* boxed);
};

extern LuaBoundClass g_view_model_base_class;
