// The script class of file-system services.
#include "platform/services/file_system_service.h"

#include <cstdio>

#include "script/binding/engine_services.h"

void FileSystemService::describe(const char* name, char* out, size_t capacity) const {
    std::snprintf(out, capacity, "%s", name ? name : "");
}

void report_file_problem(const FileSystemService& files, const char* name, const char* user, const char* problem) {
    char where[1024];
    files.describe(name, where, sizeof where);
    engine_report_error("%s: '%s' %s", user, where, problem);
}

LuaBoundClass g_file_system_class;

namespace {
const LuaClassSpec kFileSystemSpec{.name = "FileSystemService", .bound = &g_file_system_class, .storage = kLuaStorageObject, .alignment = 8};
LUA_REGISTER_CLASS(kFileSystemSpec);
}  // namespace
