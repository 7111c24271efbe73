#pragma once
// Framework assertions report misuse and return; the reporting operation leaves its state as it
// was. A report's identity is its source line number. Tests watch reports through the counters
// or install `g_fw_assert_hook`; the running program installs `g_fw_assert_report`, which shows
// each report in the engine's own report.
#include <cstddef>
#include <cstdint>
#include <string>

using FwAssertHook = void (*)(const char* file, int32_t line, const char* expression);

extern FwAssertHook g_fw_assert_hook;

// Where the program shows reports: the site, the failed check and its two optional detail texts
// (null when not given), every text already made printable. A report is passed on the first time
// its site gives it with those details (the same check failing again for the same thing says
// nothing new), except from sites that report every call (`fw_assert_failed_each_call`).
using FwAssertReport = void (*)(const char* file, int32_t line, const char* expression, const char* detail_a,
                                const char* detail_b);
extern FwAssertReport g_fw_assert_report;
// Where the program shows the one line that says reports stop: once the remembered reports reach
// their bound, a check that fails for something new at a site already shown is no longer shown,
// and that is said the first time it happens.
using FwAssertNotice = void (*)(const char* text);
extern FwAssertNotice g_fw_assert_notice;
constexpr size_t kFwRememberedReports = 4096;

// Reports one failed check. `zero` is always 0; the two texts are optional detail.
void fw_assert_failed(const char* file, int32_t line, int32_t zero, const char* expression,
                      const char* detail_a = nullptr, const char* detail_b = nullptr);
// The same, for a site whose every failure is shown, however often it repeats.
void fw_assert_failed_each_call(const char* file, int32_t line, const char* expression,
                                const char* detail_a = nullptr, const char* detail_b = nullptr);
// The same for a failure its caller has shown in the engine's report in its own words: counted
// and passed to the hook, not shown a second time.
void fw_assert_failed_shown(const char* file, int32_t line, const char* expression);

// Reports made so far in the process, and the line of the last one (0 before the first).
int64_t fw_assert_count();
int32_t fw_assert_last_line();

// A text as reports show it: bytes outside printable ASCII as \xNN, backslashes as \\, newlines
// and tabs as \n and \t; at most `limit` bytes of the text are shown, with "..." after a cut.
std::string fw_printable_text(const char* text, size_t size, size_t limit = 200);
std::string fw_printable_text(const char* text);
