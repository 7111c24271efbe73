// The engine's scope stack as a service of the engine program: scripts cannot construct a
// `ScopeStack`, so the program makes one at boot and gives it to the entry script as
// `engine.scope_stack`; it is destroyed when the services stop.
#include <cstdio>

#include "script/binding/modules/scope_stack.h"
#include "script/binding/engine_services.h"

namespace {

ScopeStack* g_stack = nullptr;

ServiceStart scope_stack_start(EngineRun&) {
    g_stack = new ScopeStack();
    return ServiceStart::running;
}

void scope_stack_stop(EngineRun&) {
    delete g_stack;
    g_stack = nullptr;
}

void scope_stack_publish(EngineRun&, lua_State* L, int table) {
    scope_stack_push(L, g_stack);
    lua_setfield(L, table, "scope_stack");
}

void scope_stack_describe(char* out, size_t capacity) {
    if (g_stack) std::snprintf(out, capacity, "depth %d, %d entries made", g_stack->depth, g_stack->entry_counter);
    else std::snprintf(out, capacity, "stopped");
}

constinit const EngineService kScopeStackService{.name = "scope stack",
                                                 .boot = BootStage::classes,
                                                 .frame_stage = FrameStage::none,
                                                 .start = scope_stack_start,
                                                 .frame = nullptr,
                                                 .begin_frame = nullptr,
                                                 .stop = scope_stack_stop,
                                                 .publish = scope_stack_publish,
                                                 .describe = scope_stack_describe};
EngineServiceRegistration s_scope_stack_service(kScopeStackService);

}  // namespace
