#pragma once
// Dynamic modules: an in-process registry from a module name to its table of named entry points.
// A module that the engine loads optionally (a platform SDK, for one) registers its table at
// start-up; the engine then loads it by name and resolves its entry points one by one, and a test
// can drop single entry points through host/testing/module_control.h.
#include <cstddef>
#include <cstdint>

namespace host {

constexpr uint32_t kErrorModuleNotFound = 126;
constexpr uint32_t kErrorProcedureNotFound = 127;

struct ModuleExport {
    const char* name;
    void* address;
};

struct Module;
using ModuleHandle = Module*;

// Makes the module known under the name (an earlier table of that name is replaced). The table's
// texts and addresses must outlive the registration.
void module_register(const char* name, const ModuleExport* exports, size_t count);
void module_unregister(const char* name);

// Loads the module: a new reference, or null (last_error kErrorModuleNotFound).
ModuleHandle module_load(const char* name);
// Gives one reference back; null is ignored.
void module_release(ModuleHandle module);
// The named entry point, or null (last_error kErrorProcedureNotFound).
void* module_symbol(ModuleHandle module, const char* name);

}  // namespace host
