// The save folder's file-system service.
#include "platform/files/save_folder_files.h"

#include <cstdio>
#include <cstring>

#include "host/os/files.h"
#include "platform/files/user_file_format.h"

namespace {

// An open file as open hands it out. The caller holds only the address of `record`, so `record`
// must stay the first member for as_file to get back to the whole struct.
struct SaveFile {
    FileRecord record;
    host::File* file;
    bool writing;
    bool failed;
    char path[480];
    char temp[488];
};

SaveFile* as_file(FileRecord* f) { return reinterpret_cast<SaveFile*>(f); }

}  // namespace

// When no base path can be made, folder_ stays empty and open then refuses each name.
SaveFolderFileSystem::SaveFolderFileSystem(const char* folder) {
    folder_[0] = 0;
    if (folder) {
        std::snprintf(folder_, sizeof folder_, "%s", folder);
    } else {
        PathString base;
        if (user_file_base_path(&base)) std::snprintf(folder_, sizeof folder_, "%s", base.data);
    }
}

SaveFolderFileSystem::~SaveFolderFileSystem() = default;

// Separators and the colon are refused so that the joined path stays directly inside the folder. A
// name of 199 bytes passes, one of 200 does not.
bool SaveFolderFileSystem::name_is_plain(const char* name) {
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') return false;
    return std::strlen(name) < 200;
}

FileRecord* SaveFolderFileSystem::open(const char* name, bool write, bool, int32_t) {
    if (!folder_[0] || !name_is_plain(name)) return nullptr;
    auto* f = new SaveFile{};
    f->record = {this, 0};
    f->writing = write;
    const int n = std::snprintf(f->path, sizeof f->path, "%s%c%s", folder_, host::kPathSeparator, name);
    // The 8 bytes held back limit the path to 471 characters, so that `temp` has room for it with
    // ".tmp" added. A longer path is refused, never cut, since a cut one would name another file.
    if (n < 0 || static_cast<size_t>(n) >= sizeof f->path - 8) {
        delete f;
        return nullptr;
    }
    if (write) {
        make_directories(folder_);
        std::snprintf(f->temp, sizeof f->temp, "%s.tmp", f->path);
        f->file = host::file_open(f->temp, host::FileAccess::write, host::FileCreate::create_always);
    } else {
        f->file = host::file_open(f->path, host::FileAccess::read, host::FileCreate::open_existing);
    }
    if (!f->file) {
        delete f;
        return nullptr;
    }
    return &f->record;
}

// Returns 0 for an error, for the end of the file and for a file opened for writing alike.
uint32_t SaveFolderFileSystem::read(FileRecord* file, void* buffer, uint32_t bytes) {
    SaveFile* f = as_file(file);
    uint32_t got = 0;
    if (!f || f->writing || !host::file_read(f->file, buffer, bytes, &got)) return 0;
    return got;
}

uint32_t SaveFolderFileSystem::write(FileRecord* file, const void* buffer, uint32_t bytes) {
    SaveFile* f = as_file(file);
    if (!f || !f->writing) return 0;
    uint32_t put = 0;
    // The mark is never cleared: one short write makes close drop the file, even if later writes
    // succeed.
    if (!host::file_write(f->file, buffer, bytes, &put) || put != bytes) f->failed = true;
    return put;
}

int32_t SaveFolderFileSystem::size(FileRecord* file) {
    SaveFile* f = as_file(file);
    if (!f) return 0;
    const int64_t n = host::file_size(f->file);
    // The interface reports 32-bit sizes, so a file of 3 GB shows as 0x7FFFFFFF, and a size that
    // cannot be read as 0.
    return n < 0 ? 0 : (n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n));
}

// Ends the life of `file` whatever the outcome; commit and last_close_committed learn the result
// from last_commit_. The flush comes before the move so that the old file is replaced only by
// bytes already handed to the disk, and the handle is closed first because Windows may refuse to
// rename an open file.
void SaveFolderFileSystem::close(FileRecord* file) {
    SaveFile* f = as_file(file);
    if (!f) return;
    last_commit_ = false;
    if (f->writing) {
        const bool flushed = host::file_flush(f->file);
        host::file_close(f->file);
        if (!f->failed && flushed && host::file_move_replace(f->temp, f->path)) {
            last_commit_ = true;
        } else {
            host::file_delete(f->temp);
        }
    } else {
        host::file_close(f->file);
        last_commit_ = true;
    }
    delete f;
}
