#pragma once
// Script side of input: the input enumerations (device kinds, device flags, controller inputs,
// key codes, stick gestures, controller modes), the keyboard module functions, and the reader of
// scripts' stick-gesture tables.
#include "platform/input/stick_history.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_input_device_kind_enum;
extern LuaBoundClass g_input_device_flag_enum;
extern LuaBoundClass g_controller_input_enum;
extern LuaBoundClass g_key_code_enum;
extern LuaBoundClass g_stick_gesture_enum;
extern LuaBoundClass g_controller_mode_enum;
// The device base every input device is seen through: `kind`, `connected`, `input_count`,
// `enabled` (read and write), `value(input)` and `event_count`. Devices are held by reference:
// their owner (the input system, or a script value of a derived class) keeps them.
extern LuaBoundClass g_input_device_class;

// Reads the gesture table at `index`: keys are StickGesture values (or integers 0 to 12), values
// tables of min_length, start_angle, end_angle, start_tolerance, end_tolerance and increasing.
// A table with a __pairs metamethod is walked through it. A bad key or a missing or non-numeric
// field raises a script error naming it; nothing outside the 13 records is written.
void stick_history_load_parameters(lua_State* L, int index, StickHistory* history);
