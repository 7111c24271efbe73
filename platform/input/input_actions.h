#pragma once
// Input-action queries of the interface: whether an action is active for an input source in an
// input-action context, and whether one input event carries an action. The context answers both;
// without a source or a context every query answers false.
#include <cstdint>

#include "platform/input/input_device.h"
#include "platform/input/input_device_id.h"
#include "script/binding/lua_class.h"

// The name under which the engine registers its context (and the interface finds it).
constexpr const char* kInputActionContextName = "input_actions";

class InputActionContext {
public:
    virtual ~InputActionContext() = default;
    virtual bool action_active(const InputDeviceId& source, uint8_t action) = 0;
    virtual bool event_has_action(const InputDeviceId& source, const InputEvent& event, uint8_t action,
                                  float threshold) = 0;
};

inline bool input_action_active(const InputDeviceId* source, InputActionContext* context, uint8_t action) {
    return source && context && context->action_active(*source, action);
}

inline bool input_event_has_action(const InputDeviceId* source, const InputEvent* event, InputActionContext* context,
                                   uint8_t action, float threshold) {
    return source && event && context && context->event_has_action(*source, *event, action, threshold);
}

// Script classes: the input event value (input, value, time) and the context (pushed by
// reference; scripts only hand it on).
extern LuaBoundClass g_input_event_class;
extern LuaBoundClass g_input_action_context_class;

// The script enumeration of input actions: one-byte values 0-255, named action_0 to action_255.
constexpr int32_t kInputActionCount = 256;
extern LuaBoundClass g_input_action_enum;
// An input action argument: an InputAction value or an integer 0-255; anything else raises a
// script argument error.
uint8_t input_action_arg(lua_State* L, int arg);
// Pushes the enumeration's value for the action.
int push_input_action(lua_State* L, uint8_t action);
