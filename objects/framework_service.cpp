// The object framework as a service of the engine program: the host's heap field points at the
// engine heap, the start installs the allocation callbacks and runs the pending type
// registrations once, the stop tears the core down (types and the registry stay). While it runs,
// the framework's failed checks are shown in the engine's error report.
#include <cstdio>

#include "objects/core/fw_assert.h"
#include "objects/core/fw_memory.h"
#include "objects/core/fw_startup.h"
#include "script/binding/heap.h"
#include "script/binding/registries.h"
#include "script/binding/engine_services.h"

namespace {

// The framework host's heap field: the heap framework memory comes from by default.
Heap* g_framework_host_heap = nullptr;
int32_t g_types_at_start = 0;

// "framework: check failed at FILE:LINE: CHECK (DETAIL, DETAIL)"; the texts come printable.
void report_failed_check(const char* file, int32_t line, const char* expression, const char* detail_a,
                         const char* detail_b) {
    if (detail_a && detail_b)
        engine_report_error("framework: check failed at %s:%d: %s (%s, %s)", file, line, expression, detail_a,
                            detail_b);
    else if (detail_a || detail_b)
        engine_report_error("framework: check failed at %s:%d: %s (%s)", file, line, expression,
                            detail_a ? detail_a : detail_b);
    else
        engine_report_error("framework: check failed at %s:%d: %s", file, line, expression);
}

void report_notice(const char* text) { engine_report_error("framework: %s", text); }

ServiceStart framework_start(EngineRun&) {
    g_fw_assert_report = report_failed_check;
    g_fw_assert_notice = report_notice;
    g_framework_host_heap = &engine_heap();
    fw_framework_start(&g_framework_host_heap);
    g_types_at_start = g_type_registry.count;
    return g_fw_state == 1 ? ServiceStart::running : ServiceStart::failed;
}

void framework_stop(EngineRun&) {
    fw_framework_stop();
    g_fw_assert_report = nullptr;
    g_fw_assert_notice = nullptr;
}

void framework_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d types registered", g_types_at_start);
}

constinit const EngineService kFrameworkService{.name = "framework",
                                                .boot = BootStage::framework,
                                                .frame_stage = FrameStage::none,
                                                .start = framework_start,
                                                .frame = nullptr,
                                                .stop = framework_stop,
                                                .publish = nullptr,
                                                .describe = framework_describe};
EngineServiceRegistration s_framework_service(kFrameworkService);

}  // namespace
