// The engine's asset library: named data blobs, record catalogues and text maps loaded from the data
// files (a file of the profile's data folder stands in for the engine's own) and handed to scripts
// as `engine.blobs`, whose `load(path)` gives the file's asset. Scripts receive the library and do
// not make one. A file that cannot be read or fails its checks is reported once, with its path.
#include <cstdio>

#include "platform/services/engine_registry.h"
#include "platform/services/file_service_blobs.h"
#include "script/hosting/data_blob.h"
#include "script/binding/engine_services.h"

namespace {

FileServiceBlobs* g_files = nullptr;
BlobLibrary* g_library = nullptr;

constexpr const char* kUser = "blob library";

void report_library_problem(void* context, const char* name, const char* problem) {
    if (auto* data = static_cast<FileSystemService*>(context))
        report_file_problem(*data, name, kUser, problem);
    else
        engine_report_error("%s: '%s' %s", kUser, name, problem);
}

ServiceStart blobs_start(EngineRun&) {
    auto* data = require_service<FileSystemService>(engine_service_registry(), kDataFileSystemName, "the blob library");
    g_files = new FileServiceBlobs(data);
    g_library = new BlobLibrary(g_files, report_library_problem, data);
    return data ? ServiceStart::running : ServiceStart::degraded;
}

void blobs_stop(EngineRun&) {
    delete g_library;
    delete g_files;
    g_library = nullptr;
    g_files = nullptr;
}

void blobs_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_blob_library_class.descriptor, g_library);
    lua_setfield(L, table, "blobs");
}

constinit const EngineService kBlobLibraryService{.name = "blob library",
                                                  .boot = BootStage::hosting,
                                                  .frame_stage = FrameStage::none,
                                                  .start = blobs_start,
                                                  .frame = nullptr,
                                                  .begin_frame = nullptr,
                                                  .stop = blobs_stop,
                                                  .publish = blobs_publish,
                                                  .describe = nullptr};
EngineServiceRegistration s_blob_library_service(kBlobLibraryService);

}  // namespace
