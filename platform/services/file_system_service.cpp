// The script class of file-system services.
#include "platform/services/file_system_service.h"

#include <cstdio>

#include "host/os/files.h"
#include "platform/services/engine_registry.h"
#include "script/binding/engine_services.h"
#include "script/binding/heap.h"

void FileSystemService::unmap(const View& view) { host::file_unmap(view.data, view.size); }

void FileSystemService::describe(const char* name, char* out, size_t capacity) const {
    std::snprintf(out, capacity, "%s", name ? name : "");
}

void report_file_problem(const FileSystemService& files, const char* name, const char* user, const char* problem) {
    char where[1024];
    files.describe(name, where, sizeof where);
    engine_report_error("%s: '%s' %s", user, where, problem);
}

bool read_data_file(const char* path, const char* user, uint8_t** out, uint32_t* size) {
    *out = nullptr;
    *size = 0;
    auto* files = require_service<FileSystemService>(engine_service_registry(), kDataFileSystemName, user);
    if (!files) return false;
    FileRecord* f = files->open(path, false, true, -1);
    if (!f) {
        report_file_problem(*files, path, user, "cannot be read");
        return false;
    }
    const int32_t n = files->size(f);
    uint8_t* block = n >= 0 ? static_cast<uint8_t*>(engine_heap().allocate(static_cast<size_t>(n) + 1, 16)) : nullptr;
    const uint32_t got = block ? files->read(f, block, static_cast<uint32_t>(n)) : 0;
    files->close(f);
    if (!block || got != static_cast<uint32_t>(n)) {
        if (block) engine_heap().free(block);
        report_file_problem(*files, path, user, "cannot be read");
        return false;
    }
    *out = block;
    *size = got;
    return true;
}

LuaBoundClass g_file_system_class;

namespace {
const LuaClassSpec kFileSystemSpec{.name = "FileSystemService", .bound = &g_file_system_class, .storage = kLuaStorageObject, .alignment = 8};
LUA_REGISTER_CLASS(kFileSystemSpec);
}  // namespace
