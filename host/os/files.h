#pragma once
// Files and folders on the real file system, with the error numbers of the platform the engine
// was written for (the engine converts them into its result codes). Paths are UTF-8 with '/'
// separators. Test faults can be injected through host/testing/os_faults.h.
#include <cstddef>
#include <cstdint>

namespace host {

constexpr char kPathSeparator = '/';

// Platform error numbers.
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorAccessDeniedCode = 5;
constexpr uint32_t kErrorInvalidHandleCode = 6;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorWriteFault = 29;
constexpr uint32_t kErrorReadFault = 30;
constexpr uint32_t kErrorHandleEof = 38;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorInvalidName = 123;
constexpr uint32_t kErrorDirNotEmpty = 145;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorFilenameTooLong = 206;

// The error number of the calling thread's last failed call (0 after a call that set none).
uint32_t last_error();
void set_last_error(uint32_t error);

struct File;
enum class FileAccess { read, write };
enum class FileCreate { create_always, open_existing };

// Null on failure (last_error set). Files are opened without sharing semantics of their own.
File* file_open(const char* path, FileAccess access, FileCreate create);
// Reads up to n bytes; *got receives the count (0 at the end). False on an error.
bool file_read(File* file, void* buffer, uint32_t n, uint32_t* got);
// Writes n bytes; *put receives the count actually written, which may be short. False on an error.
bool file_write(File* file, const void* data, uint32_t n, uint32_t* put);
// Size in bytes, -1 on failure.
int64_t file_size(File* file);
// A read-only view of the first `size` bytes of a file opened for reading, private to the
// process and valid until file_unmap (closing the file leaves it valid). Null for an empty view,
// a file under a fault plan, or a file the system does not map: the caller reads the file then.
const void* file_map(File* file, size_t size);
void file_unmap(const void* view, size_t size);
// Flushes the file's data to the disk.
bool file_flush(File* file);
void file_close(File* file);

// Moves `from` over `to`, replacing it, and writes the change through to the disk.
bool file_move_replace(const char* from, const char* to);
bool file_delete(const char* path);
// Creates one folder; fails with kErrorAlreadyExists when something exists there.
bool directory_create(const char* path);
// The process's current directory as UTF-16 (at most units - 1 units and a 0); false when it
// does not fit or cannot be read.
bool current_directory(char16_t* out, size_t units);
bool set_current_directory(const char16_t* path);
bool directory_remove(const char* path);

enum class PathKind { none, file, directory };
// Symbolic links are reported as files and never followed, so recursive walks stay in the tree.
PathKind path_kind(const char* path);
// Size of a file, -1 when there is none.
int64_t path_file_size(const char* path);

// Directory enumeration: items of `folder` whose names begin with `prefix` (all items for an
// empty prefix), "." and ".." included as the platform reports them.
struct FindItem {
    char name[256];
    bool is_directory;
    uint64_t size;
};
struct FindHandle;
FindHandle* find_first(const char* folder, const char* prefix, FindItem* item);
bool find_next(FindHandle* handle, FindItem* item);
void find_close(FindHandle* handle);

// Deletes a folder with all its contents without following symbolic links; 0 or the error number
// of the last failure.
uint32_t remove_tree(const char* path);

// Bytes available to the caller on the volume of `path`.
bool disk_free_bytes(const char* path, uint64_t* out);

// The user's profile folder for the engine's data: the override when one is set, else
// $XDG_DATA_HOME/cricket-engine, else ~/.local/share/cricket-engine. Never ends in a separator.
// Writes at most capacity - 1 characters; false when there is none.
bool user_profile_folder(char* out, size_t capacity);
// A setting that replaces the profile folder (null or empty clears it). Tests point it at a
// temporary folder.
void set_user_profile_folder(const char* path);

}  // namespace host
