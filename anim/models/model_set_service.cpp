// The model sets in the running engine's frame. Scripts make and load their sets; every frame the
// animation step starts the frame's instance and part jobs of each loaded set on the job system's
// workers (the frame's step in seconds), and the scene frame draws each loaded, shown set over
// the back buffer once its jobs are done. A set that is still loading is left alone.
#include <cstdio>

#include "anim/models/model_set.h"
#include "anim/models/model_set_script.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "render/render_service.h"
#include "script/binding/engine_services.h"

namespace {

struct FrameCounts {
    int32_t sets_run = 0;
    int32_t draws = 0;
};
FrameCounts g_last_frame;
int64_t g_frames_run = 0;
int64_t g_draws_total = 0;

ServiceStart model_sets_start(EngineRun&) { return ServiceStart::running; }

void model_sets_jobs(EngineRun& run) {
    g_last_frame = FrameCounts{};
    for_each_live_model_set(
        [](InstancedModelSet* set, bool, void* user) {
            if (!set->loaded) return;
            set->run_frame_jobs(*static_cast<const float*>(user));
            ++g_last_frame.sets_run;
        },
        &run.dt);
    g_frames_run += g_last_frame.sets_run;
}

void model_sets_draw(EngineRun&) {
    RenderDevice* device = engine_render_device();
    if (!device) return;
    RenderPass pass = back_buffer_pass(*device);
    for_each_live_model_set(
        [](InstancedModelSet* set, bool shown, void* user) {
            if (!set->loaded) return;
            if (!shown || !set->device) {
                set->wait_frame_jobs();
                return;
            }
            RenderContext& context = *set->device->immediate;
            g_last_frame.draws += set->draw(context, static_cast<const RenderPass*>(user));
        },
        &pass);
    g_draws_total += g_last_frame.draws;
}

void model_sets_stop(EngineRun&) {}

void model_sets_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d sets, %d run and %d draws in the last frame; %lld set frames, %lld draws in all",
                  live_model_set_count(), g_last_frame.sets_run, g_last_frame.draws, static_cast<long long>(g_frames_run),
                  static_cast<long long>(g_draws_total));
}

constinit const EngineService kModelSetJobsService{.name = "model sets",
                                                   .boot = BootStage::scene,
                                                   .frame_stage = FrameStage::anim,
                                                   .start = model_sets_start,
                                                   .frame = model_sets_jobs,
                                                   .begin_frame = nullptr,
                                                   .stop = model_sets_stop,
                                                   .publish = nullptr,
                                                   .describe = model_sets_describe};
EngineServiceRegistration s_model_set_jobs_service(kModelSetJobsService);

constinit const EngineService kModelSetDrawService{.name = "model set draw",
                                                   .boot = BootStage::scene,
                                                   .frame_stage = FrameStage::scene,
                                                   .start = model_sets_start,
                                                   .frame = model_sets_draw,
                                                   .begin_frame = nullptr,
                                                   .stop = model_sets_stop,
                                                   .publish = nullptr,
                                                   .describe = nullptr};
EngineServiceRegistration s_model_set_draw_service(kModelSetDrawService);

}  // namespace
