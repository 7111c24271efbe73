/*
 * Ends a run with the input's bytes on stderr when a check fails or a fatal error is reached.
 * begin_input stores the input's pointer and size without copying, so it must run first and the
 * bytes must outlive the run. The fatal-error hook goes through fail, while the address checker's
 * callback only prints, since the checker ends the process itself.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "script/binding/fatal_error.h"

// Weak, so a build without a sanitizer still links; the address is then null, which fail tests
// before calling.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace fuzz {
namespace {

const uint8_t* g_input = nullptr;
size_t g_input_size = 0;

void on_fatal_error(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { fail("fatal_error reached from input bytes"); }

}  // namespace

void begin_input(const uint8_t* data, size_t size) {
    g_fatal_error_hook = on_fatal_error;
    g_input = data;
    g_input_size = size;
}

void print_input() {
    std::fprintf(stderr, "input (%zu bytes):", g_input_size);
    for (size_t i = 0; i < g_input_size; ++i) std::fprintf(stderr, "%s%02x", i % 32 ? " " : "\n  ", g_input[i]);
    std::fprintf(stderr, "\n");
}

void fail(const char* why) {
    std::fprintf(stderr, "fuzz finding: %s\n", why);
    print_input();
    if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz

// Called by the address checker before it reports: the input goes with the report.
extern "C" void __asan_on_error() { fuzz::print_input(); }
