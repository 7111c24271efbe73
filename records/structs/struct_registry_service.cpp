// The engine's struct registry: made at boot and installed as the current registry, through which
// every struct value resolves its kind; uninstalled and destroyed at the stop, after the script
// state (and so every script-held value) is gone.
#include <cstdio>

#include "records/structs/struct_schema.h"
#include "script/binding/engine_services.h"

namespace {

StructRegistry* g_engine_registry = nullptr;

ServiceStart struct_registry_start(EngineRun&) {
    g_engine_registry = new StructRegistry;
    g_engine_registry->init();
    g_struct_registry = g_engine_registry;
    return ServiceStart::running;
}

void struct_registry_stop(EngineRun&) {
    if (g_struct_registry == g_engine_registry) g_struct_registry = nullptr;
    g_engine_registry->destroy();
    delete g_engine_registry;
    g_engine_registry = nullptr;
}

void struct_registry_describe(char* out, size_t capacity) {
    if (g_engine_registry) std::snprintf(out, capacity, "%d struct kinds", g_engine_registry->kinds.count);
}

constinit const EngineService kStructRegistryService{.name = "struct registry",
                                                     .boot = BootStage::records,
                                                     .frame_stage = FrameStage::none,
                                                     .start = struct_registry_start,
                                                     .frame = nullptr,
                                                     .stop = struct_registry_stop,
                                                     .publish = nullptr,
                                                     .describe = struct_registry_describe};
EngineServiceRegistration s_struct_registry_service(kStructRegistryService);

}  // namespace
