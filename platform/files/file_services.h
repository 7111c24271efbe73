#pragma once
// The user file store and the asynchronous file service as services of the engine program, and
// the local user the program's requests are made for until signed-in users exist.
#include "platform/files/async_file_service.h"
#include "platform/files/user_file_store.h"
#include "script/binding/lua_class.h"

// The user of this machine's profile: always signed in, user number 1.
class LocalUser : public UserFileUser {
public:
    LocalUser() : identity_(InputDeviceId::with_kind(4)) {}
    const InputDeviceId& identity() const override { return identity_; }
    bool is_signed_in() const override { return true; }
    uint64_t user_number() const override { return 1; }

private:
    InputDeviceId identity_;
};

extern LuaBoundClass g_local_user_class;

// The running services, null before their start and after their stop.
UserFileStore* engine_user_file_store();
LocalUser* engine_local_user();
AsyncFileService* engine_file_service();
// The store's folder (<profile>/saves/<store folder>), empty before the start.
const char* engine_user_file_folder();

// The store folder's name below <profile>/saves.
constexpr const char* kEngineStoreFolder = "game";
// The asynchronous file service's folder below the profile folder.
constexpr const char* kEngineFilesFolder = "files";
// The folder below the profile that the data file system writes into (its reads fall back to the
// program's data folder), and the save folder the saved forms that scripts hand a file system use.
constexpr const char* kDataWriteFolder = "data";
constexpr const char* kSaveFolder = "saves";
// The recordings' folder inside the user file store's folder.
constexpr const char* kRecordingsFolder = "recordings";

// Registry names of the user file store's folder and of the recordings' folder inside it. (The
// data files are registered under kDataFileSystemName, kFileLayerName and kDataFileInterfaceName,
// the asynchronous file service's folder for bundles under kBundleFileService.)
constexpr const char* kUserFilesFsName = "user_files_fs";
constexpr const char* kRecordingsFsName = "recordings_fs";
