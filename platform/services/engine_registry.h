#pragma once
// The running engine's service registry. The program makes it first at boot and destroys it last;
// each module that owns a service registers it under the name its users look up, from its own
// engine service entry, and removes it when it stops. Scripts reach it as `engine.services`.
#include "platform/services/service_registry.h"

// The engine's registry while the program runs; null before boot and after the shutdown (and in
// programs that are not the engine, such as tests, unless they install one).
ServiceRegistry* engine_service_registry();

// Registers (or, with a null object, removes) a service of the engine's registry; does nothing when
// there is no engine registry.
void engine_register_service(const char* name, void* object);

// The service under the name in `registry`; when it is missing (or there is no registry), reports
// once per name, naming the service and the caller that needed it, and gives null.
void* require_service(const ServiceRegistry* registry, const char* name, const char* user);
template <typename T>
T* require_service(const ServiceRegistry* registry, const char* name, const char* user) {
    return static_cast<T*>(require_service(registry, name, user));
}
