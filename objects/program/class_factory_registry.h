#pragma once
// The creation functions of the program's framework classes, registered with the framework core
// so that it can create their instances by type (for example when a component description names a
// class). `register_all` runs after the framework has started and `unregister_all` before it
// stops, both on the thread that starts and stops the application.
#include <cstdint>

#include "objects/core/fw_type.h"

struct ClassFactoryEntry {
    const char* class_name;
    FwType* (*type)();  // the class's lazy getter (registers the type when needed)
    FwCreateFunction create;
};

constexpr uint32_t kClassFactoryCount = 77;
// The registration list (kClassFactoryCount entries), in registration and unregistration order.
const ClassFactoryEntry* class_factory_entries();

extern uint8_t g_class_factories_registered;

namespace ClassFactoryRegistry {
// Makes sure the boxed types of the converted enumerations and of five primitive value types
// exist, then registers every creation function in list order. A second call registers again.
void register_all();
// Removes every creation function in list order; does nothing unless registered.
void unregister_all();
}  // namespace ClassFactoryRegistry
