#pragma once
#include "game/state/jobs/job_system.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_job_system_class;

inline JobSystem* lua_check_job_system(lua_State* L, int arg) {
    return static_cast<JobSystem*>(LuaBinding::to_native(L, &g_job_system_class.descriptor, arg, nullptr));
}

// Script class `TaskRecord`: a job record the engine scheduled, pushed by reference (nil for
// none); method `done` is true once its job has run.
extern LuaBoundClass g_task_record_class;
