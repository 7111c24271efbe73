/*
 * Ends the process on unrecoverable states, giving the optional hook its turn just before
 * std::abort, so a hook that throws leaves before the abort.
 */
#include "script/binding/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

FatalErrorHook g_fatal_error_hook = nullptr;

void fatal_error() {
    if (FatalErrorHook hook = g_fatal_error_hook) hook(0, 0, 0, 0);
    std::abort();
}

void fatal_error(const char* what) {
    std::fprintf(stderr, "fatal error: %s\n", what ? what : "(no description)");
    std::fflush(stderr);
    fatal_error();
}

// Text past 511 characters is cut off. The hook gets the address of this stack buffer, valid only
// until the hook returns or throws.
void fatal_report(int32_t code, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "fatal error %d: %s\n", code, text);
    if (FatalErrorHook hook = g_fatal_error_hook) hook(static_cast<uintptr_t>(code), reinterpret_cast<uintptr_t>(text), 0, 0);
    std::abort();
}

void abort_process() { std::abort(); }

int call_fatal_error_hook(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
    g_fatal_error_hook(a, b, c, d);
    return 0;
}
