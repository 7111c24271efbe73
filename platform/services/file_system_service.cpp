// The script class of file-system services.
#include "platform/services/file_system_service.h"

#include <climits>
#include <cstdio>

#include "platform/services/engine_registry.h"
#include "script/binding/engine_services.h"
#include "script/binding/heap.h"

void FileSystemService::describe(const char* name, char* out, size_t capacity) const {
    std::snprintf(out, capacity, "%s", name ? name : "");
}

void report_file_problem(const FileSystemService& files, const char* name, const char* user, const char* problem) {
    // The file's open failed and the data files said why: that is the one report of it.
    if (files.open_failure_reported()) return;
    char where[kFileDescriptionBytes];
    files.describe(name, where, sizeof where);
    engine_report_error("%s: '%s' %s", user, where, problem);
}

namespace {
// The read of an open file, which it closes: null, or what is wrong with the file (`too_large` may
// hold it).
const char* read_open_file(FileSystemService& files, FileRecord* file, int64_t limit, WholeFileBuffer buffer,
                           void* context, uint32_t* size, char (&too_large)[96]) {
    *size = 0;
    const char* problem = nullptr;
    const int32_t n = files.size(file);
    uint8_t* block = nullptr;
    if (n < 0) {
        problem = "cannot be read";
    } else if (n > limit) {
        std::snprintf(too_large, sizeof too_large, "is %lld bytes, more than the %lld bytes it may be",
                      static_cast<long long>(n), static_cast<long long>(limit));
        problem = too_large;
    } else if (!(block = buffer(context, static_cast<size_t>(n))) && n > 0) {
        problem = "cannot be read";
    } else {
        // A service may hand a file over in several reads; each one moves the file's position.
        uint32_t got = 0;
        while (got < static_cast<uint32_t>(n)) {
            const uint32_t part = files.read(file, block + got, static_cast<uint32_t>(n) - got);
            if (part == 0) break;
            got += part;
            file->position += part;
        }
        if (got == static_cast<uint32_t>(n)) *size = got;
        else problem = "cannot be read";
    }
    files.close(file);
    return problem;
}
}  // namespace

bool read_whole_file(FileSystemService& files, FileRecord* file, const char* path, int64_t limit, const char* user,
                     WholeFileBuffer buffer, void* context, uint32_t* size) {
    char too_large[96];
    const char* problem = read_open_file(files, file, limit, buffer, context, size, too_large);
    if (problem && user) report_file_problem(files, path, user, problem);
    return problem == nullptr;
}

bool read_whole_file(FileSystemService& files, const char* path, int64_t limit, const char* user, WholeFileBuffer buffer,
                     void* context, uint32_t* size) {
    *size = 0;
    FileRecord* file = files.open_for_reading(path, limit);
    if (!file) {
        if (user && !files.open_failure_reported()) report_file_problem(files, path, user, "cannot be read");
        return false;
    }
    return read_whole_file(files, file, path, limit, user, buffer, context, size);
}

bool read_data_file(const char* path, const char* user, int64_t limit, uint8_t** out, uint32_t* size,
                    FileProblemReport report) {
    *out = nullptr;
    *size = 0;
    auto* files = require_service<FileSystemService>(engine_service_registry(), kDataFileSystemName, user);
    if (!files) return false;
    // One spare byte past the file, from the engine heap.
    const WholeFileBuffer heap_block = [](void* context, size_t bytes) {
        auto* block = static_cast<uint8_t**>(context);
        *block = static_cast<uint8_t*>(engine_heap().allocate(bytes + 1, 16));
        return *block;
    };
    uint8_t* block = nullptr;
    char too_large[96];
    FileRecord* file = files->open_for_reading(path, limit);
    const char* problem = file ? read_open_file(*files, file, limit, heap_block, &block, size, too_large) : "cannot be read";
    if (problem) {
        if (block) engine_heap().free(block);
        *size = 0;
        // An open the data files refused was reported by them, by what is in the file's place.
        if (!file && files->open_failure_reported()) return false;
        if (report) report(user, path, problem);
        else if (!user) return false;  // the caller reports it
        else report_file_problem(*files, path, user, problem);
        return false;
    }
    *out = block;
    return true;
}

LuaBoundClass g_file_system_class;

namespace {
const LuaClassSpec kFileSystemSpec{.name = "FileSystemService", .bound = &g_file_system_class, .storage = kLuaStorageObject, .alignment = 8};
LUA_REGISTER_CLASS(kFileSystemSpec);
}  // namespace
