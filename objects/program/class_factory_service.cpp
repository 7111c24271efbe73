// The framework classes' creation functions as a service of the engine program: registered once
// the framework has started, so that a class's framework type can make its objects (the view
// models a screen manager acquires by their script class among them), and removed before the
// framework stops.
#include <cstdio>

#include "objects/program/class_factory_registry.h"
#include "script/binding/engine_services.h"

namespace {

ServiceStart class_factories_start(EngineRun&) {
    ClassFactoryRegistry::register_all();
    return ServiceStart::running;
}

void class_factories_stop(EngineRun&) { ClassFactoryRegistry::unregister_all(); }

void class_factories_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%u creation functions registered", class_factory_count());
}

constinit const EngineService kClassFactoryService{.name = "class factories",
                                                   .boot = BootStage::classes,
                                                   .frame_stage = FrameStage::none,
                                                   .start = class_factories_start,
                                                   .frame = nullptr,
                                                   .stop = class_factories_stop,
                                                   .publish = nullptr,
                                                   .describe = class_factories_describe};
EngineServiceRegistration s_class_factory_service(kClassFactoryService);

}  // namespace
