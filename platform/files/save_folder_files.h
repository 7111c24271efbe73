#pragma once
// The synchronous file-system service over the user's save folder (<profile>/saves): plain file
// names only (no separators, not "." or ".."), reads of whole existing files, and writes that go
// to a temporary file committed over the named file when it is closed, so a failed or cut write
// never replaces a good file. Registered in the service registry under kSaveFolderServiceName.
#include <cstdint>

#include "platform/services/file_system_service.h"

constexpr const char* kSaveFolderServiceName = "sfs0";

class SaveFolderFileSystem final : public FileSystemService {
public:
    // null: the save folder of the profile; otherwise that folder.
    explicit SaveFolderFileSystem(const char* folder = nullptr);
    ~SaveFolderFileSystem() override;

    FileRecord* open(const char* name, bool write, bool read, int32_t flags) override;
    uint32_t read(FileRecord* file, void* buffer, uint32_t bytes) override;
    uint32_t write(FileRecord* file, const void* buffer, uint32_t bytes) override;
    int32_t size(FileRecord* file) override;
    // A written file is flushed and moved over the named file; a failed write is dropped.
    void close(FileRecord* file) override;
    bool commit(FileRecord* file) override {
        close(file);
        return last_commit_;
    }
    const char* folder_name() const override { return folder_; }

    // Whether every write since the file was opened was whole and the last close committed it.
    bool last_close_committed() const { return last_commit_; }
    // A name usable as one file of the folder.
    static bool name_is_plain(const char* name);

private:
    char folder_[262];
    bool last_commit_ = false;
};
