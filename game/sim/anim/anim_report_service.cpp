// The problems the animation control meets in running data (a clip set or a layer naming a clip
// the library lacks, a malformed tracking blob, a full move list) as reports of the engine: each
// kind of problem with its detail once per run, as an error line, so that a script author learns
// of it rather than seeing nothing move. The hook may be called from the job workers that run
// clip graphs, so the list of what was said is locked.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "game/sim/anim/anim_library.h"
#include "script/binding/engine_services.h"

namespace {

std::mutex g_reported_mutex;
std::set<std::pair<std::string, uint32_t>>* g_reported = nullptr;

void report_once(const char* what, uint32_t detail) {
    std::lock_guard<std::mutex> lock(g_reported_mutex);
    if (!g_reported || !g_reported->emplace(what, detail).second) return;
    engine_report_error("animation: %s (detail 0x%08x)", what, detail);
}

ServiceStart reports_start(EngineRun&) {
    {
        std::lock_guard<std::mutex> lock(g_reported_mutex);
        g_reported = new std::set<std::pair<std::string, uint32_t>>();
    }
    g_anim_report = report_once;
    return ServiceStart::running;
}
void reports_stop(EngineRun&) {
    g_anim_report = nullptr;
    std::lock_guard<std::mutex> lock(g_reported_mutex);
    delete g_reported;
    g_reported = nullptr;
}
void reports_describe(char* out, size_t capacity) {
    std::lock_guard<std::mutex> lock(g_reported_mutex);
    std::snprintf(out, capacity, "%zu problems reported", g_reported ? g_reported->size() : size_t{0});
}

constinit const EngineService kAnimationReportService{.name = "animation reports",
                                                      .boot = BootStage::scene,
                                                      .frame_stage = FrameStage::none,
                                                      .start = reports_start,
                                                      .frame = nullptr,
                                                      .begin_frame = nullptr,
                                                      .stop = reports_stop,
                                                      .publish = nullptr,
                                                      .describe = reports_describe};
EngineServiceRegistration s_animation_report_service(kAnimationReportService);

}  // namespace
