#pragma once
// File-system services: objects registered in the service registry under fixed names, through
// which engine code reads and writes whole files synchronously. Callers add the bytes each read or
// write reports to the file record's position themselves.
#include <cstddef>
#include <cstdint>

class FileSystemService;

// The registry name of the data file system (the game's own data files).
inline constexpr const char* kDataFileSystemName = "fsys";
// The registry name of the save file system (what the game writes for the user: slot files).
inline constexpr const char* kSaveFileSystemName = "save";

// Room for what a file layer's describe gives for any name: the file's path in its folder and in
// the folder's fallback (each at most 4,000 bytes) with the words between them.
inline constexpr size_t kFileDescriptionBytes = 8 * 1024;

struct FileRecord {
    FileSystemService* owner;
    int64_t position;
};

class FileSystemService {
public:
    virtual ~FileSystemService() = default;
    // The open file, or null. The last word is a creation flag (-1: the default).
    virtual FileRecord* open(const char* path, bool write, bool read, int32_t flags) = 0;
    // The file opened for reading when it is at most `max_bytes` long (any size for -1); null
    // otherwise. Services that can tell a file's size at its open refuse a larger one there,
    // before a byte is read; the default opens it and leaves the size to its caller.
    virtual FileRecord* open_for_reading(const char* path, int64_t max_bytes) {
        (void)max_bytes;
        return open(path, false, true, -1);
    }
    // Whether the calling thread's last open that gave no file reported why itself (a refused
    // name, something that is no regular file in its place, a file past its bound): its caller
    // then adds no report of the same failure. False after a missing file, and by default.
    virtual bool open_failure_reported() const { return false; }
    virtual uint32_t read(FileRecord* file, void* buffer, uint32_t bytes) = 0;
    virtual uint32_t write(FileRecord* file, const void* buffer, uint32_t bytes) = 0;
    virtual int32_t size(FileRecord* file) = 0;
    virtual void close(FileRecord* file) = 0;
    // Closes the file and reports whether what was written reached the file (services that
    // commit writes on close say so; the default only closes).
    virtual bool commit(FileRecord* file) {
        close(file);
        return true;
    }
    // Closes a file opened for writing and leaves its target as it was: a service that writes to
    // a temporary file first drops it. The default closes the file (a service that writes in
    // place has already changed it).
    virtual void abandon(FileRecord* file) { close(file); }
    // The folder this service's files live in, used to build user-file paths.
    virtual const char* folder_name() const = 0;
    // Where the named file is (or would be), for reports: the default gives the name itself.
    // kFileDescriptionBytes hold what it gives for any name.
    virtual void describe(const char* name, char* out, size_t capacity) const;
};

// Reports a missing or damaged file of a saved form: "<user>: '<where the file is>' <problem>".
// Nothing when the calling thread's last open of `files` gave no file and the service reported why
// (open_failure_reported): one cause, one report.
void report_file_problem(const FileSystemService& files, const char* name, const char* user, const char* problem);

// Where a whole-file read puts the bytes: asked once with the file's byte count, it gives a
// buffer holding at least that many bytes (null when it cannot).
using WholeFileBuffer = uint8_t* (*)(void* context, size_t bytes);

// Reads the whole of `file`, open for reading on `files` under the name `path`, into the buffer
// `buffer` gives, and closes it; the byte count goes to `size`. False when the file reports no
// size or one above `limit`, when no buffer is given, or when it ends before that size. With a
// `user`, the problem is reported as report_file_problem does ("cannot be read", "is <n> bytes,
// more than the <limit> bytes it may be"); with null the caller reports it. A buffer given before
// a failure stays the caller's to release.
bool read_whole_file(FileSystemService& files, FileRecord* file, const char* path, int64_t limit, const char* user,
                     WholeFileBuffer buffer, void* context, uint32_t* size);
// The same for the file at `path`, opened here with the bound (open_for_reading): one that cannot
// be opened "cannot be read", unless the service reported why (open_failure_reported).
bool read_whole_file(FileSystemService& files, const char* path, int64_t limit, const char* user, WholeFileBuffer buffer,
                     void* context, uint32_t* size);

// Reads the whole file at `path` of the data file system into `out` (16-byte aligned, from the
// engine heap; the caller frees it with engine_heap().free) and its byte count into `size`; false,
// with the problem reported for `user` (a missing data file system by its name, a file that
// cannot be read or is larger than `limit` bytes by its path), when it cannot. Each kind of data
// file gives the bound of its kind, so that no file in its place is read for longer than one of
// its kind could need. With a `report`, a file's problem goes to it (user, path, problem) in place
// of report_file_problem: the engine's once-a-run report of its resource files, for one.
using FileProblemReport = void (*)(const char* user, const char* name, const char* problem);
bool read_data_file(const char* path, const char* user, int64_t limit, uint8_t** out, uint32_t* size,
                    FileProblemReport report = nullptr);

#include "script/binding/lua_class.h"
// File-system services as scripts hold them (handed out by the engine; no methods of their own).
extern LuaBoundClass g_file_system_class;
