// The engine's service registry as the first service of the program: made before every other
// service, published to the entry script as `engine.services`, destroyed after every other
// service has stopped (and so has removed its entries). The boot report lists its names.
#include "platform/services/engine_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "script/binding/bounded_name_set.h"
#include "script/binding/engine_services.h"

namespace {

ServiceRegistry* g_registry = nullptr;

std::mutex g_missing_lock;
BoundedNameSet& missing_reported() {
    static BoundedNameSet names;
    return names;
}

ServiceStart registry_start(EngineRun&) {
    g_registry = new ServiceRegistry;
    return ServiceStart::running;
}

void registry_stop(EngineRun&) {
    if (g_registry->count() != 0) {
        char names[512];
        names[0] = 0;
        size_t at = 0;
        for (int32_t i = 0; i < g_registry->services.capacity && at < sizeof names; ++i)
            if (g_registry->services.is_live(i))
                at += static_cast<size_t>(std::snprintf(names + at, sizeof names - at, " %s",
                                                        g_registry->services.key_at(i)->c_str()));
        engine_report_error("services still registered at the stop:%s", names);
    }
    delete g_registry;
    g_registry = nullptr;
}

void registry_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_service_registry_class.descriptor, g_registry);
    lua_setfield(L, table, "services");
}

// The names in one line, sorted, so that the report reads the same from run to run. Nothing is
// allocated (the report may come with the process's memory all taken): each pass writes the
// smallest name after the one written last.
void registry_describe(char* out, size_t capacity) {
    if (!g_registry) {
        std::snprintf(out, capacity, "stopped");
        return;
    }
    const int32_t count = g_registry->count();
    size_t at = static_cast<size_t>(std::snprintf(out, capacity, "%d names%s", static_cast<int>(count),
                                                  count == 0 ? "" : ":"));
    const char* last = nullptr;
    for (int32_t written = 0; written < count && at < capacity; ++written) {
        const char* next = nullptr;
        for (int32_t i = 0; i < g_registry->services.capacity; ++i) {
            if (!g_registry->services.is_live(i)) continue;
            const char* name = g_registry->services.key_at(i)->c_str();
            if (last && std::strcmp(name, last) <= 0) continue;
            if (!next || std::strcmp(name, next) < 0) next = name;
        }
        if (!next) break;
        at += static_cast<size_t>(std::snprintf(out + at, capacity - at, " %s", next));
        last = next;
    }
}

constinit const EngineService kRegistryService{.name = "service registry",
                                               .boot = BootStage::services,
                                               .frame_stage = FrameStage::none,
                                               .start = registry_start,
                                               .frame = nullptr,
                                               .stop = registry_stop,
                                               .publish = registry_publish,
                                               .describe = registry_describe};
EngineServiceRegistration s_registry_service(kRegistryService);

// The modules below the platform layer register their services through the binding core's hook.
[[maybe_unused]] const bool s_registration_hook = (g_engine_service_registration_hook = engine_register_service, true);

}  // namespace

ServiceRegistry* engine_service_registry() { return g_registry; }

void engine_register_service(const char* name, void* object) {
    if (g_registry) g_registry->set(name, object);
}

void* require_service(const ServiceRegistry* registry, const char* name, const char* user) {
    void* found = registry ? registry->find(name) : nullptr;
    if (!found) {
        std::lock_guard<std::mutex> lock(g_missing_lock);
        if (missing_reported().insert(name))
            engine_report_error("%s: the service '%s' is not registered", user, name);
    }
    return found;
}
