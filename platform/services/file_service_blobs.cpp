#include "platform/services/file_service_blobs.h"

#include "platform/files/folder_files.h"
#include "platform/services/engine_registry.h"

// The largest blob file read: a library of a game's shaders or named data blobs is a few
// megabytes; a larger file in one's place is refused by its size before it is read.
constexpr int64_t kLargestBlobFile = int64_t{256} << 20;

BlobStream* FileServiceBlobs::open(const char* path, uint32_t, uint32_t) {
    FileRecord* f = files_ ? files_->open_for_reading(path, kLargestBlobFile) : nullptr;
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

namespace {

BlobFileSource* open_data_blobs(const char* user) {
    auto* files = require_service<FileSystemService>(engine_service_registry(), kDataFileSystemName, user);
    return files ? new FileServiceBlobs(files) : nullptr;
}

void report_data_file_problem(const BlobFileSource* source, const char* name, const char* user, const char* problem) {
    report_file_problem(*static_cast<const FileServiceBlobs*>(source)->files(), name, user, problem);
}

// The modules below the platform layer read the data files as blobs through the binding core's hook.
[[maybe_unused]] const bool s_data_blob_files =
    (g_data_blob_files = DataBlobFiles{open_data_blobs, report_data_file_problem, FolderFiles::refuse_named_file}, true);

}  // namespace
