/*
 * Counts failed checks and shows them through installed function pointers, holding back repeats.
 * The three reporting functions all go through count(), which updates two atomics and calls the
 * hook; two of them go on to pass_on(), which escapes the detail texts and, unless each call is to
 * be shown, looks the report up in a process-wide set under a lock.
 */
#include "objects/core/fw_assert.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

FwAssertHook g_fw_assert_hook = nullptr;
FwAssertReport g_fw_assert_report = nullptr;
FwAssertNotice g_fw_assert_notice = nullptr;

namespace {
std::atomic<int64_t> s_count{0};
std::atomic<int32_t> s_last_line{0};

// The reports already shown, by site and details. Past the bound a site's further reports are
// remembered by the site alone, so that a document naming ever new names cannot grow the set
// without end; the first report that this keeps from being shown says so.
constexpr size_t kRememberedReports = kFwRememberedReports;

std::string detail_text(const char* text) { return text ? fw_printable_text(text) : std::string(); }

void pass_on(const char* file, int32_t line, const char* expression, const char* detail_a, const char* detail_b,
             bool each_call) {
    // Copied once, so the pointer tested is the pointer called. With none installed nothing is
    // remembered, so a failure met before installation can still be shown later.
    const FwAssertReport report = g_fw_assert_report;
    if (!report) return;
    const std::string site = std::string(file ? file : "?") + ":" + std::to_string(line);
    const std::string a = detail_text(detail_a), b = detail_text(detail_b);
    if (!each_call) {
        static std::mutex lock;
        static std::set<std::string> shown;
        static bool stopped_said = false;
        std::lock_guard<std::mutex> guard(lock);
        // Escaping has turned newlines inside the details into visible text, so the separators
        // stay unambiguous. A null detail and an empty one give the same key.
        const std::string key = site + '\n' + a + '\n' + b;
        if (shown.count(site)) {
            // The site's reports are remembered by the site alone: a failure not shown before is
            // dropped here, which is said once.
            if (!stopped_said && !shown.count(key)) {
                stopped_said = true;
                if (const FwAssertNotice notice = g_fw_assert_notice) {
                    const std::string text = std::to_string(kRememberedReports) +
                                             " failed checks are remembered: from now on a check already shown is not "
                                             "shown again for other details (first kept back at " + site + ")";
                    // Runs with the set's lock held, so a notice must not itself fail a check that
                    // comes back through here with each_call false.
                    notice(text.c_str());
                }
            }
            return;
        }
        // From 4096 entries on, a site not yet stored alone has one more report shown and its bare
        // name added; its later ones stop at the check above.
        if (shown.size() >= kRememberedReports) {
            if (!shown.insert(site).second) return;
        } else if (!shown.insert(key).second) {
            return;
        }
    }
    // The guard's scope has ended, so the report function may itself fail a check without
    // deadlocking on the set.
    report(file ? file : "?", line, expression ? expression : "?", detail_a ? a.c_str() : nullptr,
           detail_b ? b.c_str() : nullptr);
}

// The two atomics are updated separately and relaxed, so a reader on another thread may see the
// new count beside the previous line.
void count(const char* file, int32_t line, const char* expression) {
    s_count.fetch_add(1, std::memory_order_relaxed);
    s_last_line.store(line, std::memory_order_relaxed);
    if (FwAssertHook hook = g_fw_assert_hook) hook(file, line, expression);
}
}  // namespace

void fw_assert_failed(const char* file, int32_t line, int32_t, const char* expression, const char* detail_a,
                      const char* detail_b) {
    count(file, line, expression);
    pass_on(file, line, expression, detail_a, detail_b, false);
}

void fw_assert_failed_each_call(const char* file, int32_t line, const char* expression, const char* detail_a,
                                const char* detail_b) {
    count(file, line, expression);
    pass_on(file, line, expression, detail_a, detail_b, true);
}

void fw_assert_failed_shown(const char* file, int32_t line, const char* expression) { count(file, line, expression); }

int64_t fw_assert_count() { return s_count.load(std::memory_order_relaxed); }
int32_t fw_assert_last_line() { return s_last_line.load(std::memory_order_relaxed); }

std::string fw_printable_text(const char* text, size_t size, size_t limit) {
    std::string out;
    if (!text) return out;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < size; ++i) {
        // The limit counts bytes read, not characters written: "hello" with limit 3 gives
        // "hel...", while a text of exactly `limit` bytes ends the loop without dots.
        if (i == limit) {
            out += "...";
            break;
        }
        // Unsigned, so that a high byte gives valid digit indexes: 0xE9 splits into 14 and 9,
        // written as e9.
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\n': out += "\\n"; continue;
            case '\t': out += "\\t"; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string fw_printable_text(const char* text) { return fw_printable_text(text, text ? std::strlen(text) : 0); }
