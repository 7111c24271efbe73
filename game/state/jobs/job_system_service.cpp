// The engine job system as a service of the engine program: its workers start early in boot (the
// count from the setting `job_workers`, by default one per spare processor) and stop late, after
// every service that submits to it has stopped; the destroy waits for what is still running. It
// is the job system that `JobSystem.engine()` and `engine.jobs` give scripts.
#include <cstdio>
#include <new>

#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "script/binding/engine_services.h"

namespace {

JobSystem* g_jobs = nullptr;
JobSystem::Stats g_last{};

ServiceStart jobs_start(EngineRun& run) {
    const auto workers = static_cast<int32_t>(
        run.setting_int("job_workers", default_job_worker_count(), 1, WorkerGroup::kMaxWorkers));
    g_jobs = JobSystem::create(workers);
    engine_set_job_system(g_jobs);
    // The threads start here rather than at the first submission: a script that later holds the
    // address space (a large script.memory_mb) would leave none for their stacks, and its call
    // would meet a job system that cannot run. One that cannot start now is a start out of memory.
    if (!g_jobs->start_workers()) throw std::bad_alloc();
    return ServiceStart::running;
}

void jobs_stop(EngineRun&) {
    if (!g_jobs) return;
    g_last = g_jobs->stats();
    engine_set_job_system(nullptr);
    JobSystem::destroy(g_jobs);
    g_jobs = nullptr;
}

void jobs_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_job_system_class.descriptor, g_jobs);
    lua_setfield(L, table, "jobs");
}

void jobs_describe(char* out, size_t capacity) {
    const JobSystem::Stats s = g_jobs ? g_jobs->stats() : g_last;
    std::snprintf(out, capacity, "%d workers; %lld submissions, %lld jobs run on the workers, %lld on other threads",
                  g_jobs ? g_jobs->group->worker_count : 0, static_cast<long long>(s.submissions),
                  static_cast<long long>(s.jobs_on_workers), static_cast<long long>(s.jobs_elsewhere));
}

constinit const EngineService kJobSystemService{.name = "job system",
                                                .boot = BootStage::jobs,
                                                .frame_stage = FrameStage::none,
                                                .start = jobs_start,
                                                .frame = nullptr,
                                                .begin_frame = nullptr,
                                                .stop = jobs_stop,
                                                .publish = jobs_publish,
                                                .describe = jobs_describe};
EngineServiceRegistration s_job_system_service(kJobSystemService);

}  // namespace
