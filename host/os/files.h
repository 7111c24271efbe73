#pragma once
// Files and folders on the real file system, with the error numbers of the platform the engine
// was written for (the engine converts them into its result codes). Paths are UTF-8 with '/'
// separators. Test faults can be injected through host/testing/os_faults.h.
#include <cstddef>
#include <cstdint>
#include <string>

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
constexpr uint32_t kErrorBadFileType = 222;   // something other than a regular file stands there
constexpr uint32_t kErrorFileTooLarge = 223;  // the file is larger than the bound its open gave

// The error number of the calling thread's last failed call (0 after a call that set none).
uint32_t last_error();
void set_last_error(uint32_t error);

struct File;
enum class FileAccess { read, write };
// create_always opens the file at the path (following a symbolic link there) and empties it, or
// makes it; create_new makes a new file and fails with kErrorAlreadyExists when anything stands at
// the path, a symbolic link or a second name of another file (a hard link) among it: nothing
// standing there is written through.
enum class FileCreate { create_always, open_existing, create_new };

// What stands at a path where a writer makes a file of its own name, as a report names it: "a
// symbolic link", "a second name of another file (a hard link)", "a folder", "a FIFO", "a socket",
// "a device" or "something other than a file"; null for nothing there or a lone regular file (a
// writer's leftover, or the file's old text).
const char* planted_kind(const char* path);
// Makes a new file for writing at a name the writer owns (a probe, a temporary renamed over its
// target): what stands at the path, but a folder, is removed first (removing a link removes that
// name alone: the file it names keeps its bytes), then the file is made as create_new makes it, so
// nothing that stood there, or was put there since, is written through. `*stood` receives
// planted_kind of what stood there. Null on failure, as file_open.
File* file_create_anew(const char* path, const char** stood);

// Null on failure (last_error set, last_open_failure says more). Files are opened without sharing
// semantics of their own. Only a regular file is opened, for reading or writing: a folder, a
// FIFO, a device or a socket in its place fails with kErrorBadFileType, and the open never waits
// (a FIFO nobody writes, a device that is slow to answer). A read open with a `max_bytes` of 0 or
// more fails with kErrorFileTooLarge when the file is larger, before a byte is read.
File* file_open(const char* path, FileAccess access, FileCreate create, int64_t max_bytes = -1);

// The whole of the file at `path` into `out`, opened as file_open opens it for reading (a regular
// file of at most max_bytes, never waiting); false on any failure, with last_open_failure saying
// why when the open failed.
bool file_read_whole(const char* path, int64_t max_bytes, std::string* out);

// What stands at a path, as an open finds it. `link` is a symbolic link to nothing.
enum class NodeKind : uint8_t { none, regular, directory, fifo, device, socket, link, other };
// The calling thread's last failed file_open: its error number, what stood at the path (none when
// nothing did), and for kErrorFileTooLarge the file's size and the bound it passed.
struct OpenFailure {
    uint32_t error = 0;
    NodeKind kind = NodeKind::none;
    int64_t size = -1;
    int64_t bound = -1;
};
OpenFailure last_open_failure();
// Whether the failure means that nothing is at the path (a missing file or folder on the way, or
// a name longer than the file system takes).
bool open_failure_is_missing(const OpenFailure& failure);
// The failure as the rest of a sentence about the path, for reports: "is a FIFO, not a regular
// file", "is a folder, not a regular file", "is a device, ...", "is a symbolic link to nothing",
// "is 3221225472 bytes, more than the 1048576 bytes it may be", "is missing", or "cannot be opened
// (error N)". Writes at most capacity - 1 characters.
void describe_open_failure(const OpenFailure& failure, char* out, size_t capacity);
// Reads up to n bytes; *got receives the count (0 at the end). False on an error.
bool file_read(File* file, void* buffer, uint32_t n, uint32_t* got);
// Writes n bytes; *put receives the count actually written, which may be short. False on an error.
bool file_write(File* file, const void* data, uint32_t n, uint32_t* put);
// Size in bytes, -1 on failure.
int64_t file_size(File* file);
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
