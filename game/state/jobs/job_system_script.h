#pragma once
#include "game/state/jobs/job_system.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"

extern LuaBoundClass g_job_system_class;

// The job system a script hands over as argument `arg`: every call that gives the workers a
// script's work (a producer's dispatch, a camera rig's schedule, a reach search, a job ticket, a
// surface library) takes it here. While the script state closes it is refused (a script error
// naming the call and the argument): the close frees every value after the finalisers that ran
// before, so jobs a finaliser handed over would read what the close frees under them.
[[noreturn]] void lua_refuse_job_system_while_closing(lua_State* L, int arg);
// The job system at `arg` for a call that hands it no work (a wait for what was handed over).
inline JobSystem* lua_job_system_arg(lua_State* L, int arg) {
    return static_cast<JobSystem*>(LuaBinding::to_native(L, &g_job_system_class.descriptor, arg, nullptr));
}
inline JobSystem* lua_check_job_system(lua_State* L, int arg) {
    if (ScriptState::closing()) [[unlikely]]
        lua_refuse_job_system_while_closing(L, arg);
    return lua_job_system_arg(L, arg);
}

// Script class `TaskRecord`: a job record the engine scheduled, pushed by reference (nil for
// none); method `done` is true once its job has run.
extern LuaBoundClass g_task_record_class;
