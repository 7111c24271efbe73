#include "platform/services/file_service_blobs.h"

BlobStream* FileServiceBlobs::open(const char* path, uint32_t, uint32_t) {
    FileRecord* f = files_ ? files_->open(path, false, true, -1) : nullptr;
    return f ? new BlobStream{f, 0} : nullptr;
}

uint32_t FileServiceBlobs::read(BlobStream* stream, void* buffer, uint32_t n) {
    auto* f = static_cast<FileRecord*>(stream->handle);
    const uint32_t got = files_->read(f, buffer, n);
    f->position += got;
    return got;
}

void FileServiceBlobs::close(BlobStream* stream) {
    files_->close(static_cast<FileRecord*>(stream->handle));
    delete stream;
}

int64_t FileServiceBlobs::size(BlobStream* stream) { return files_->size(static_cast<FileRecord*>(stream->handle)); }
