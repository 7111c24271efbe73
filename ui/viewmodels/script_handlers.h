#pragma once
// Calls of script functions that view models keep: in callback fields (in their script value's own
// table, for handlers scripts set) or by registry reference (for those native code fills). Engine
// code runs them from commands and update steps with no protected call of its own underneath, so
// each call goes through the protected-call helper: an error inside the function, or a handler
// that is no function, is reported and the caller goes on.
#include "objects/view_model_base.h"

// Calls the function the view model keeps under the callback field `field` with no arguments and
// no results; nothing when none is kept or without a script state. Returns false when an error
// was reported.
bool view_model_call_handler(ViewModelBase* vm, const int& field);
// The same for a function under the registry reference `ref` (nothing for -1).
bool view_model_call_handler(int ref);
// Releases the reference (when not -1) and sets it to -1.
void view_model_drop_handler(int& ref);
