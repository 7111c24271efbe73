#pragma once
// The two routines for unrecoverable states. Neither returns.
#include <cstdint>

using FatalErrorHook = void (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);

// Called by fatal_error with a first argument of 0 before the process ends. Tests install a hook
// that throws to observe a fatal state without ending the test binary.
extern FatalErrorHook g_fatal_error_hook;

// Calls the hook when one is installed, then aborts.
[[noreturn]] void fatal_error();

// Writes what is wrong to the error stream ("fatal error: " and the text), then ends as
// fatal_error() does: the hook sees the same first argument of 0.
[[noreturn]] void fatal_error(const char* what);

// The engine's fatal report: writes the code and the formatted message to the error stream, calls
// the hook with (code, message text), then aborts.
[[noreturn]] void fatal_report(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Aborts without calling the hook (span and array bounds checks).
[[noreturn]] void abort_process();

// Forwards to the installed hook; the caller guarantees that one is installed.
int call_fatal_error_hook(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
