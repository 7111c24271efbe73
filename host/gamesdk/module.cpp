// The SDK stand-in's export table in the module registry.
#include "host/gamesdk/module.h"

#include "host/os/modules.h"

namespace host::gamesdk {

namespace {
const ModuleExport kExports[] = {
#define GAMESDK_EXPORT(name) {"sdk_" #name, reinterpret_cast<void*>(&name)},
    GAMESDK_ENTRY_POINTS(GAMESDK_EXPORT)
#undef GAMESDK_EXPORT
};

struct Registration {
    Registration() { register_module(); }
} s_registration;
}  // namespace

void register_module() { module_register(kModuleName, kExports, sizeof kExports / sizeof kExports[0]); }

}  // namespace host::gamesdk
