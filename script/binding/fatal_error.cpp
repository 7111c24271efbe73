#include "script/binding/fatal_error.h"

#include <cstdlib>

FatalErrorHook g_fatal_error_hook = nullptr;

void fatal_error() {
    if (FatalErrorHook hook = g_fatal_error_hook) hook(0, 0, 0, 0);
    std::abort();
}

void abort_process() { std::abort(); }

int call_fatal_error_hook(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
    g_fatal_error_hook(a, b, c, d);
    return 0;
}
