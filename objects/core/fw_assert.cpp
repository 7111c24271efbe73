#include "objects/core/fw_assert.h"

#include <atomic>

FwAssertHook g_fw_assert_hook = nullptr;

namespace {
std::atomic<int64_t> s_count{0};
std::atomic<int32_t> s_last_line{0};
}  // namespace

void fw_assert_failed(const char* file, int32_t line, int32_t, const char* expression, const char*,
                      const char*) {
    s_count.fetch_add(1, std::memory_order_relaxed);
    s_last_line.store(line, std::memory_order_relaxed);
    if (FwAssertHook hook = g_fw_assert_hook) hook(file, line, expression);
}

int64_t fw_assert_count() { return s_count.load(std::memory_order_relaxed); }
int32_t fw_assert_last_line() { return s_last_line.load(std::memory_order_relaxed); }
