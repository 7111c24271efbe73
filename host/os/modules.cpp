/*
 * Keeps a process-wide registry of named entry-point tables and hands out handles that refer to a
 * table by name. A lookup goes from the handle to its name, then to the table registered under it.
 * Each function here that touches the registry holds its one lock while it does so.
 */
#include "host/os/modules.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "host/os/files.h"
#include "host/os/module_hooks.h"

namespace host {

struct Module {
    std::string name;
};

namespace module_hooks {

ModuleRegistry& registry() {
    static ModuleRegistry r;
    return r;
}

}  // namespace module_hooks

using module_hooks::registry;

void module_register(const char* name, const ModuleExport* exports, size_t count) {
    if (!name) return;
    auto& r = registry();
    std::lock_guard g(r.lock);
    auto& table = r.tables[name];
    table.clear();
    for (size_t i = 0; i < count; ++i)
        if (exports[i].name) table[exports[i].name] = exports[i].address;
}

void module_unregister(const char* name) {
    if (!name) return;
    auto& r = registry();
    std::lock_guard g(r.lock);
    r.tables.erase(name);
}

ModuleHandle module_load(const char* name) {
    auto& r = registry();
    std::lock_guard g(r.lock);
    if (!name || !r.tables.count(name)) {
        set_last_error(kErrorModuleNotFound);
        return nullptr;
    }
    // Each load makes its own handle, so two loads of one name need two releases.
    Module* m = new Module{name};
    r.open.insert(m);
    return m;
}

void module_release(ModuleHandle module) {
    if (!module) return;
    auto& r = registry();
    std::lock_guard g(r.lock);
    // The pointer is looked up in the open set before anything reads through it, so a handle that
    // is not open is ignored.
    if (r.open.erase(module)) delete module;
}

void* module_symbol(ModuleHandle module, const char* name) {
    auto& r = registry();
    std::lock_guard g(r.lock);
    if (!module || !name || !r.open.count(module)) {
        set_last_error(kErrorInvalidHandleCode);
        return nullptr;
    }
    // The table is found anew by name, so an open handle sees a replaced table, and gets
    // kErrorProcedureNotFound once the name is unregistered.
    auto t = r.tables.find(module->name);
    if (t == r.tables.end() || !t->second.count(name) || r.dropped.count({module->name, name})) {
        set_last_error(kErrorProcedureNotFound);
        return nullptr;
    }
    return t->second[name];
}

}  // namespace host
