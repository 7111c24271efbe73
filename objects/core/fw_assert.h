#pragma once
// Framework assertions report misuse and return; the reporting operation leaves its state as it
// was. A report's identity is its source line number. Tests watch reports through the counters
// or install `g_fw_assert_hook`.
#include <cstdint>

using FwAssertHook = void (*)(const char* file, int32_t line, const char* expression);

extern FwAssertHook g_fw_assert_hook;

// Reports one failed check. `zero` is always 0; the two texts are optional detail.
void fw_assert_failed(const char* file, int32_t line, int32_t zero, const char* expression,
                      const char* detail_a = nullptr, const char* detail_b = nullptr);

// Reports made so far in the process, and the line of the last one (0 before the first).
int64_t fw_assert_count();
int32_t fw_assert_last_line();
