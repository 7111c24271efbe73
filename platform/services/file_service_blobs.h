#pragma once
// Blob files read through a file-system service: the blob loaders of the engine (the shader
// libraries, the named data blobs of the blob library) read the data files this way, so a file of
// the profile's data folder stands in for the engine's own.
#include "platform/services/file_system_service.h"
#include "script/binding/blob_registry.h"

class FileServiceBlobs final : public BlobFileSource {
public:
    explicit FileServiceBlobs(FileSystemService* files) : files_(files) {}
    BlobStream* open(const char* path, uint32_t mode0, uint32_t mode1) override;
    uint32_t read(BlobStream* stream, void* buffer, uint32_t n) override;
    void close(BlobStream* stream) override;
    int64_t size(BlobStream* stream) override;
    bool open_failure_reported() const override { return files_ && files_->open_failure_reported(); }

    FileSystemService* files() const { return files_; }

private:
    FileSystemService* files_;
};
