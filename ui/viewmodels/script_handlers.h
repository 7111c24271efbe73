#pragma once
// Calls of script functions that view models keep by registry reference. Engine code runs them
// from commands and update steps with no protected call of its own underneath, so each call goes
// through the protected-call helper: an error inside the function, or a reference that holds no
// function, is reported and the caller goes on.
#include "script/binding/lua_class.h"

// Calls the function under `ref` with no arguments and no results; nothing for -1 or without a
// script state. Returns false when an error was reported.
bool view_model_call_handler(int ref);
// Releases the reference (when not -1) and sets it to -1.
void view_model_drop_handler(int& ref);
