// The engine program's file services: the user file store in the profile folder (its folder is
// created, and a folder that cannot be written stops the program) and the asynchronous file
// service over a folder of the profile. The store runs its queued jobs once per frame; its stop
// finishes every queued write before it returns. A save of either that fails where no script
// hears of it ends the run with an error.
//
// The file systems are registered in the engine's service registry under the names their users
// look up: the data file system, which reads the program's data behind what the game wrote into
// the profile's data folder and writes only there (the same files through the synchronous,
// script-binding and asynchronous interfaces); the user file store's folder and the recordings
// folder inside it; the asynchronous file service's folder for bundles. The saved forms that a
// script hands a file system get the data files or the save folder from the `engine` table.
#include "platform/files/file_services.h"

#include <cstdio>
#include <cstring>

#include "host/os/files.h"
#include "platform/files/async_file_script.h"
#include "platform/files/folder_files.h"
#include "platform/services/engine_registry.h"
#include "platform/files/user_file_script.h"
#include "script/binding/modules/user_file_bundle.h"
#include "script/binding/engine_services.h"

LuaBoundClass g_local_user_class;

namespace {

class EngineStoreRoot : public UserFileStorageRoot {
public:
    NameHandle* folder_name() const override { return name_.get(); }

private:
    Name name_{kEngineStoreFolder};
};

EngineStoreRoot* g_root = nullptr;
LocalUser g_local_user;
UserFileStore* g_store = nullptr;
PathString g_store_folder;
FolderFileInterface* g_files_interface = nullptr;
AsyncFileService* g_file_service = nullptr;
bool g_file_service_saved = false;
PathString g_files_folder;
int32_t g_requests_at_stop = 0;

FolderFileSystemService* g_user_files_fs = nullptr;
FolderFileSystemService* g_recordings_fs = nullptr;
FolderFileSystemService* g_data_files = nullptr;
FolderFileLayer* g_data_file_layer = nullptr;
FolderFileInterface* g_data_file_interface = nullptr;
FolderFileSystemService* g_save_files = nullptr;
std::string g_data_write_root;
std::string g_save_root;

// Creates the folder (and its parents) and proves that a file can be written in it. The probe is
// made anew, so a link left at its name is removed, never written through.
bool prepare_writable_folder(const char* path, const char* what) {
    make_directories(path);
    if (host::path_kind(path) != host::PathKind::directory) {
        engine_report_error("the %s '%s' cannot be created (error %u)", what, path, host::last_error());
        return false;
    }
    char probe[PathString::kCapacity + 16];
    std::snprintf(probe, sizeof probe, "%s/.write-test", path);
    host::File* f = open_own_file_anew(probe, what);
    uint32_t put = 0;
    const bool ok = f && host::file_write(f, "ok", 2, &put) && put == 2;
    const uint32_t error = host::last_error();
    if (f) host::file_close(f);
    host::file_delete(probe);
    if (!ok) {
        engine_report_error("the %s '%s' cannot be written (error %u)", what, path, error);
        return false;
    }
    return true;
}

// The one rule of both file services for saves that fail where no script hears of it (each has
// reported its file): a save the shutdown finishes, or one whose request's outcome the script did
// not read before it dropped the request or the service stopped. The run does not end as a
// clean one: its status is 1, whatever signal stopped it.
void report_unheard_save_failures(EngineRun& run, const char* service, int32_t lost) {
    if (lost <= 0) return;
    engine_report_error("%s: %d save%s failed with no one left to hear of it; the run ends with an error", service,
                        lost, lost == 1 ? "" : "s");
    run.failed = true;
}

ServiceStart user_files_start(EngineRun& run) {
    if (!prepare_writable_folder(run.profile_folder, "profile folder")) return ServiceStart::failed;
    g_root = new EngineStoreRoot;
    g_store_folder.init();
    if (!UserFileStore::folder_path(g_root, &g_store_folder) ||
        !prepare_writable_folder(g_store_folder.data, "user file folder")) {
        delete g_root;
        g_root = nullptr;
        return ServiceStart::failed;
    }
    // Writes a process did not finish (killed, or out of disk) left their temporaries: they go.
    if (const int32_t removed = user_file_remove_leftover_temporaries(g_store_folder.data))
        engine_report("user file store: removed %d temporary files that unfinished writes left in '%s'", removed,
                      g_store_folder.data);
    g_store = new UserFileStore(nullptr, g_root, nullptr);
    UserFileUser* users[1] = {&g_local_user};
    g_store->set_users(users, 1);
    // Recordings are files of the store's folder, in a folder of their own.
    g_user_files_fs = new FolderFileSystemService(kUserFilesFsName, g_store_folder.data, kEngineStoreFolder);
    const std::string recordings = std::string(g_store_folder.data) + "/" + kRecordingsFolder;
    g_recordings_fs = new FolderFileSystemService(kRecordingsFsName, recordings.c_str(), kRecordingsFolder);
    engine_register_service(kUserFilesFsName, static_cast<FileSystemService*>(g_user_files_fs));
    engine_register_service(kRecordingsFsName, static_cast<FileSystemService*>(g_recordings_fs));
    return ServiceStart::running;
}

void user_files_frame(EngineRun& run) { g_store->update(run.dt); }

// Finishes every queued write (the store then takes no more work), once.
void user_files_save(EngineRun& run) {
    if (g_store->is_shut_down()) return;
    g_requests_at_stop = g_store->queued();
    g_store->shutdown();
    report_unheard_save_failures(run, "user file store", g_store->unheard_failures());
}

void user_files_stop(EngineRun& run) {
    engine_register_service(kUserFilesFsName, nullptr);
    engine_register_service(kRecordingsFsName, nullptr);
    delete g_user_files_fs;
    delete g_recordings_fs;
    g_user_files_fs = g_recordings_fs = nullptr;
    user_files_save(run);
    delete g_store;
    g_store = nullptr;
    delete g_root;
    g_root = nullptr;
}

void user_files_publish(EngineRun&, lua_State* L, int table) {
    push_user_file_store(L, g_store);
    lua_setfield(L, table, "user_files");
    lua_pushstring(L, g_store_folder.data);
    lua_setfield(L, table, "user_files_folder");
    LuaBinding::push_object(L, &g_local_user_class.descriptor, &g_local_user);
    lua_setfield(L, table, "user");
}

void user_files_describe(char* out, size_t capacity) {
    if (g_store)
        std::snprintf(out, capacity, "%s, %d requests queued", g_store_folder.data, g_store->queued());
    else
        std::snprintf(out, capacity, "%d queued requests finished at the stop", g_requests_at_stop);
}

ServiceStart file_service_start(EngineRun& run) {
    g_files_folder.init();
    g_files_folder.format("%s/%s", run.profile_folder, kEngineFilesFolder);
    if (!prepare_writable_folder(g_files_folder.data, "file service folder")) return ServiceStart::failed;
    g_files_interface = new FolderFileInterface("file service", g_files_folder.data);
    g_files_interface->files().remove_leftover_temporaries();
    g_file_service = new AsyncFileService(g_files_interface);
    g_file_service_saved = false;
    engine_register_service(kBundleFileService, static_cast<AsyncFileInterface*>(g_files_interface));
    return ServiceStart::running;
}

// Carries out every request its ring holds (the service then takes no more), once.
void file_service_save(EngineRun& run) {
    if (g_file_service_saved) return;
    g_file_service_saved = true;
    g_file_service->shutdown();  // drains the ring first
    report_unheard_save_failures(run, "file service", g_file_service->unheard_failures());
}

void file_service_stop(EngineRun& run) {
    engine_register_service(kBundleFileService, nullptr);
    file_service_save(run);
    delete g_file_service;
    g_file_service = nullptr;
    delete g_files_interface;
    g_files_interface = nullptr;
}

void file_service_publish(EngineRun&, lua_State* L, int table) {
    push_async_file_service(L, g_file_service);
    lua_setfield(L, table, "files");
}

void file_service_describe(char* out, size_t capacity) { std::snprintf(out, capacity, "%s", g_files_folder.data); }

ServiceStart file_systems_start(EngineRun& run) {
    g_data_write_root = std::string(run.profile_folder) + "/" + kDataWriteFolder;
    g_save_root = std::string(run.profile_folder) + "/" + kSaveFolder;
    const char* data = g_data_write_root.c_str();
    g_data_files = new FolderFileSystemService(kDataFileSystemName, data, kDataWriteFolder, run.data_folder);
    g_data_file_layer = new FolderFileLayer(kFileLayerName, data, run.data_folder);
    g_data_file_interface = new FolderFileInterface(kDataFileInterfaceName, data, run.data_folder);
    g_save_files = new FolderFileSystemService("save files", g_save_root.c_str(), kSaveFolder);
    // The other folder file systems are folders of these two (the user files and recordings are
    // in the save folder).
    g_data_files->files().remove_leftover_temporaries();
    g_save_files->files().remove_leftover_temporaries();
    engine_register_service(kDataFileSystemName, static_cast<FileSystemService*>(g_data_files));
    engine_register_service(kFileLayerName, static_cast<FileSystem*>(g_data_file_layer));
    engine_register_service(kDataFileInterfaceName, static_cast<AsyncFileInterface*>(g_data_file_interface));
    engine_register_service(kSaveFileSystemName, static_cast<FileSystemService*>(g_save_files));
    return ServiceStart::running;
}

void file_systems_stop(EngineRun&) {
    for (const char* name : {kDataFileSystemName, kFileLayerName, kDataFileInterfaceName, kSaveFileSystemName})
        engine_register_service(name, nullptr);
    delete g_data_files;
    delete g_data_file_layer;
    delete g_data_file_interface;
    delete g_save_files;
    g_data_files = nullptr;
    g_data_file_layer = nullptr;
    g_data_file_interface = nullptr;
    g_save_files = nullptr;
}

// The file systems a script hands to the saved forms that take one, and the data files as the
// file-system interface serves them (what effect hosts read their effects through).
void file_systems_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_file_system_class.descriptor, static_cast<FileSystemService*>(g_data_files));
    lua_setfield(L, table, "data_files");
    LuaBinding::push_object(L, &g_file_layer_class.descriptor, static_cast<FileSystem*>(g_data_file_layer));
    lua_setfield(L, table, "data_file_system");
    LuaBinding::push_object(L, &g_file_system_class.descriptor, static_cast<FileSystemService*>(g_save_files));
    lua_setfield(L, table, "save_files");
}

void file_systems_describe(char* out, size_t capacity) {
    if (g_data_files)
        std::snprintf(out, capacity, "data %s over %s, saves %s", g_data_files->files().root().c_str(),
                      g_data_files->files().fallback().c_str(), g_save_root.c_str());
}

constinit const EngineService kUserFileService{.name = "user file store",
                                               .boot = BootStage::user_files,
                                               .frame_stage = FrameStage::user_files,
                                               .start = user_files_start,
                                               .frame = user_files_frame,
                                               .stop = user_files_stop,
                                               .save = user_files_save,
                                               .publish = user_files_publish,
                                               .describe = user_files_describe};
EngineServiceRegistration s_user_file_service(kUserFileService);

constinit const EngineService kFileService{.name = "file service",
                                           .boot = BootStage::file_service,
                                           .frame_stage = FrameStage::none,
                                           .start = file_service_start,
                                           .frame = nullptr,
                                           .stop = file_service_stop,
                                           .save = file_service_save,
                                           .publish = file_service_publish,
                                           .describe = file_service_describe};
EngineServiceRegistration s_file_service(kFileService);

constinit const EngineService kFileSystemsService{.name = "file systems",
                                                  .boot = BootStage::file_service,
                                                  .frame_stage = FrameStage::none,
                                                  .start = file_systems_start,
                                                  .frame = nullptr,
                                                  .stop = file_systems_stop,
                                                  .publish = file_systems_publish,
                                                  .describe = file_systems_describe};
EngineServiceRegistration s_file_systems_service(kFileSystemsService);

// Scripts receive the local user from the engine and pass it to the store's requests.
LuaBoundClass* const kLocalUserPrerequisites[] = {&g_user_file_user_class};
const LuaClassSpec kLocalUserSpec{.name = "LocalUser",
                                  .bound = &g_local_user_class,
                                  .base = &g_user_file_user_class,
                                  .prerequisites = kLocalUserPrerequisites};
LUA_REGISTER_CLASS(kLocalUserSpec);

}  // namespace

UserFileStore* engine_user_file_store() { return g_store; }
LocalUser* engine_local_user() { return &g_local_user; }
AsyncFileService* engine_file_service() { return g_file_service; }
const char* engine_user_file_folder() { return g_store_folder.data ? g_store_folder.data : ""; }
