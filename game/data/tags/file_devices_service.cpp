// The program's device map: the data files' device mounted under the data mount, over the data
// file system the file services registered. Scripts reach it as engine.file_devices and hand it
// to the data loaders. The byte sheet of the data is read once here and registered as the
// skill-category table the interface's skill cards copy; data without a sheet file give one of
// zeros (every gate closed), so a missing file is no error. The engine's data tables are made here
// too: the listing table and the tuning record, loaded from the data when they hold the files
// (scripts read them as engine.listings and engine.tuning; data without a file give an empty
// table and a record of zeros), and the catalogue table, which scripts load through the device
// map (engine.catalogue).
#include <cstdio>

#include "game/data/defs/catalogue_table.h"
#include "game/data/defs/tuning_files.h"
#include "game/data/tags/byte_sheet.h"
#include "game/data/tags/chunk_reader.h"
#include "game/data/tags/file_service_device.h"
#include "game/data/tags/listing_table.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/engine_services.h"

namespace {

NameHashMap* g_devices = nullptr;
FileServiceDevice* g_data_device = nullptr;
ByteSheet* g_sheet = nullptr;
ListingTable* g_listings = nullptr;
TuningRecord* g_tuning = nullptr;
CatalogueTable* g_catalogue = nullptr;
bool g_sheet_read = false;

// Whether the data hold the file (a damaged one is reported by its loader).
bool data_holds(const NameHashMap* devices, const char* path) {
    FileDevice* device = find_file_device(devices, kDataMount);
    FileStream* probe = device ? device->open(path, 0, 1, -1) : nullptr;
    if (!probe) return false;
    device->close(probe);
    return true;
}

// The sheet file when the data hold one.
void read_sheet(const NameHashMap* devices, ByteSheet& sheet) {
    if (!data_holds(devices, kByteSheetPath)) return;
    sheet.load(devices);
    g_sheet_read = true;
}

ServiceStart devices_start(EngineRun&) {
    auto* files = require_service<FileSystemService>(engine_service_registry(), kDataFileSystemName, "the data devices");
    g_data_device = new FileServiceDevice(files);
    g_devices = new NameHashMap;
    g_devices->init();
    if (!mount_file_device(g_devices, kDataMount, g_data_device)) {
        engine_report_error("the data device could not be mounted");
        return ServiceStart::failed;
    }
    g_sheet = new ByteSheet{};
    read_sheet(g_devices, *g_sheet);
    engine_register_service(kSkillCategoryTableName, g_sheet);
    g_listings = new ListingTable;
    g_listings->init();
    if (data_holds(g_devices, kListingTablePath)) g_listings->load(g_devices);
    g_tuning = new TuningRecord{};
    if (data_holds(g_devices, TuningRecord::kPath)) g_tuning->load(g_devices);
    g_catalogue = new CatalogueTable;
    g_catalogue->init();
    return files ? ServiceStart::running : ServiceStart::degraded;
}

void devices_stop(EngineRun&) {
    engine_register_service(kSkillCategoryTableName, nullptr);
    delete g_sheet;
    g_sheet = nullptr;
    if (g_listings) g_listings->release();
    delete g_listings;
    g_listings = nullptr;
    delete g_tuning;
    g_tuning = nullptr;
    if (g_catalogue) g_catalogue->release();
    delete g_catalogue;
    g_catalogue = nullptr;
    if (g_devices) g_devices->release_all();
    delete g_devices;
    delete g_data_device;
    g_devices = nullptr;
    g_data_device = nullptr;
}

void devices_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_file_device_map_class.descriptor, g_devices);
    lua_setfield(L, table, "file_devices");
    LuaBinding::push_object(L, &g_listing_table_class.descriptor, g_listings);
    lua_setfield(L, table, "listings");
    LuaBinding::push_object(L, &g_tuning_record_class.descriptor, g_tuning);
    lua_setfield(L, table, "tuning");
    LuaBinding::push_object(L, &g_catalogue_table_class.descriptor, g_catalogue);
    lua_setfield(L, table, "catalogue");
}

void devices_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%s over the data files, skill categories %s",
                  g_data_device && g_data_device->service() ? kDataMount : "nothing",
                  g_sheet_read ? "from the data" : "all closed");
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
