// The program's device map: the data files' device mounted under the data mount, over the data
// file system the file services registered. Scripts reach it as engine.file_devices and hand it
// to the data loaders.
#include <cstdio>

#include "game/data/tags/chunk_reader.h"
#include "game/data/tags/file_service_device.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/engine_services.h"

namespace {

NameHashMap* g_devices = nullptr;
FileServiceDevice* g_data_device = nullptr;

ServiceStart devices_start(EngineRun&) {
    auto* files = require_service<FileSystemService>(engine_service_registry(), kDataFileSystemName, "the data devices");
    g_data_device = new FileServiceDevice(files);
    g_devices = new NameHashMap;
    g_devices->init();
    if (!mount_file_device(g_devices, kDataMount, g_data_device)) {
        engine_report_error("the data device could not be mounted");
        return ServiceStart::failed;
    }
    return files ? ServiceStart::running : ServiceStart::degraded;
}

void devices_stop(EngineRun&) {
    if (g_devices) g_devices->release_all();
    delete g_devices;
    delete g_data_device;
    g_devices = nullptr;
    g_data_device = nullptr;
}

void devices_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_file_device_map_class.descriptor, g_devices);
    lua_setfield(L, table, "file_devices");
}

void devices_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%s over the data files", g_data_device && g_data_device->service() ? kDataMount : "nothing");
}

constinit const EngineService kFileDevicesService{.name = "file devices",
                                                  .boot = BootStage::hosting,
                                                  .frame_stage = FrameStage::none,
                                                  .start = devices_start,
                                                  .stop = devices_stop,
                                                  .publish = devices_publish,
                                                  .describe = devices_describe};
EngineServiceRegistration s_file_devices_service(kFileDevicesService);

}  // namespace
