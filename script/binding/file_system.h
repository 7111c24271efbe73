#pragma once
// The engine's file-system service as its callers see it: open, read, write, size and close,
// with the caller advancing the handle's position by every returned count. HostFileSystem maps
// paths directly onto the real file system.
#include <cstdint>

#include "script/binding/lua_class.h"

class FileSystem;
struct PathString;

struct FileHandle {
    FileSystem* file_system;
    int64_t position;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Null when the file cannot be opened. Reading uses (path, 0, 1, -1), writing (path, 1, 0, -1).
    virtual FileHandle* open(const char* path, int32_t write, int32_t existing, int32_t mode) = 0;
    // The file opened for reading when it is at most `max_bytes` long (any size for -1); null
    // otherwise. File systems that can tell a file's size at its open refuse a larger one there,
    // before a byte is read; the default opens it and leaves the size to its caller.
    virtual FileHandle* open_for_reading(const char* path, int64_t max_bytes) {
        (void)max_bytes;
        return open(path, 0, 1, -1);
    }
    // Whether the calling thread's last open that gave no file reported why itself (a refused
    // name, something that is no regular file in its place, a file past its bound): its caller
    // then adds no report of the same failure. False after a missing file, and by default.
    virtual bool open_failure_reported() const { return false; }
    virtual int64_t read(FileHandle* handle, void* buffer, int64_t n) = 0;
    virtual int64_t write(FileHandle* handle, const void* data, int64_t n) = 0;
    virtual int64_t size(FileHandle* handle) = 0;
    virtual void close(FileHandle* handle) = 0;
    // Closes the handle and says whether what was written reached the file: file systems that
    // commit writes on close report a failed commit here (the default only closes).
    virtual bool commit(FileHandle* handle) {
        close(handle);
        return true;
    }
    // Fills `folder` (initialised here) with the folder under which `name` is stored; true when
    // the name is to be appended to it to make the file's path. The default keeps names as they
    // are: an empty folder and the name appended.
    virtual bool folder_for(const char* name, PathString& folder);
};

class HostFileSystem final : public FileSystem {
public:
    FileHandle* open(const char* path, int32_t write, int32_t existing, int32_t mode) override;
    int64_t read(FileHandle* handle, void* buffer, int64_t n) override;
    int64_t write(FileHandle* handle, const void* data, int64_t n) override;
    int64_t size(FileHandle* handle) override;
    void close(FileHandle* handle) override;
};

// Opens `path` for writing, writes all n bytes and commits; false when the open fails, the write is
// short or the file system could not commit the file (it then keeps the previous one).
bool write_whole_file(FileSystem* fs, const char* path, const void* data, int64_t n);

// The registry name of the engine's file system as this interface serves it (the data files).
inline constexpr const char* kFileLayerName = "file";

// File systems as scripts hold them (handed out by the engine; no methods of their own).
extern LuaBoundClass g_file_layer_class;
