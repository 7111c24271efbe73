/*
 * Serves file reads from memory, from a blob registry or from the file system through one request
 * protocol. A start call clears the request, does the whole read at once and attaches a handle;
 * status reads the outcome from that handle and close deletes it. Start calls return true even
 * when the read failed, so callers must ask status, and must close the request in either case to
 * free the handle.
 */
#include "render/file_read_contract.h"

#include <algorithm>
#include <cstring>

#include "script/binding/file_system.h"
#include "script/binding/heap.h"

// Starts out as failed and turns to done only after a complete read. Only the memory service sets
// polls_left above 0.
struct FileReadHandle {
    int32_t result;        // final status once the polls are used up
    uint32_t polls_left;
};

// Adding a name again replaces both parts, but a failure mark set earlier by fail stays in place.
void MemoryFileReadService::add_blob(const std::string& name, std::vector<uint8_t> header, std::vector<uint8_t> data) {
    std::lock_guard<std::mutex> lock(mutex_);
    Blob& b = blobs_[name];
    b.header = std::move(header);
    b.data = std::move(data);
}

// The bytes go into the header part because that is the part start_read delivers. add_blob takes
// the lock itself, so it must not be held here.
void MemoryFileReadService::add_file(const std::string& name, std::vector<uint8_t> bytes) { add_blob(name, std::move(bytes), {}); }

void MemoryFileReadService::fail(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown name gets an entry too: find_blob then finds it with both sizes 0, while reads of
    // it fail.
    blobs_[name].fails = true;
}

bool MemoryFileReadService::find_blob(const char* name, BlobSizes* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blobs_.find(name ? name : "");
    if (it == blobs_.end()) return false;
    out->header_size = static_cast<uint32_t>(it->second.header.size());
    out->data_size = static_cast<uint32_t>(it->second.data.size());
    return true;
}

bool MemoryFileReadService::start_read(FileReadRequest* request, const char* name) {
    std::memset(request, 0, sizeof(*request));
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blobs_.find(name ? name : "");
    // Made for unknown and failing names as well, so these also go through the pending polls
    // before the failure shows.
    auto* h = new FileReadHandle{kFileReadFailed, polls_};
    if (it != blobs_.end() && !it->second.fails) {
        const std::vector<uint8_t>& bytes = it->second.header;
        request->buffer.init();
        if (request->buffer.resize(static_cast<int32_t>(bytes.size()), 0)) {
            if (!bytes.empty()) std::memcpy(request->buffer.data, bytes.data(), bytes.size());
            request->buffer.size = static_cast<int32_t>(bytes.size());
            h->result = kFileReadDone;
        }
    }
    request->handle = h;
    ++open_;
    return true;
}

bool MemoryFileReadService::start_read_parts(FileReadRequest* request, const char* name, void* header, uint32_t header_size,
                                             void* data, uint32_t data_size) {
    std::memset(request, 0, sizeof(*request));
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blobs_.find(name ? name : "");
    auto* h = new FileReadHandle{kFileReadFailed, polls_};
    // Both sizes must equal the stored ones exactly, as find_blob gives them. On a mismatch the
    // caller's memory is left untouched.
    if (it != blobs_.end() && !it->second.fails && it->second.header.size() == header_size &&
        it->second.data.size() == data_size) {
        if (header_size) std::memcpy(header, it->second.header.data(), header_size);
        if (data_size) std::memcpy(data, it->second.data.data(), data_size);
        h->result = kFileReadDone;
    }
    request->handle = h;
    ++open_;
    return true;
}

int32_t MemoryFileReadService::status(FileReadHandle* handle) {
    if (!handle) return kFileReadFailed;
    std::lock_guard<std::mutex> lock(mutex_);
    // Imitates a read that takes time: with polls_left at 2, two calls answer pending and the
    // third gives the result.
    if (handle->polls_left > 0) {
        --handle->polls_left;
        return kFileReadPending;
    }
    return handle->result;
}

void MemoryFileReadService::close(FileReadRequest* request) {
    // Closing twice is harmless, and the early return keeps open_ from being lowered a second
    // time. The request's buffer is not freed here.
    if (!request->handle) return;
    std::lock_guard<std::mutex> lock(mutex_);
    delete request->handle;
    request->handle = nullptr;
    --open_;
}

// ---- Blob registry ----

namespace {
// Reads a blob's bytes in order into the given spans; true when every byte arrived.
// A read that runs short (the stored blob holds fewer bytes than asked for) fails.
bool read_blob(BlobRegistry* registry, const char* name, void* a, uint32_t na, void* b, uint32_t nb) {
    auto* request = static_cast<BlobReadRequest*>(engine_heap().allocate(sizeof(BlobReadRequest)));
    if (!request) return false;
    blob_request_clear_link(request);
    const size_t length = name ? std::strlen(name) : 0;
    bool ok = false;
    // The copy includes the terminator, so a name of exactly kNameCapacity characters writes one
    // byte more than that. Longer names fail without opening a stream.
    if (name && length <= static_cast<size_t>(BlobReadRequest::kNameCapacity)) {
        std::memcpy(request->name, name, length + 1);
        BlobRecord record;
        request->stream = registry->open_stream(*request, &record);
        request->files = registry->files;
        request->stream_owned = 1;
        ok = request->stream != nullptr;
        // The reader advances the stream position by what each read returns.
        auto read = [&](void* into, uint32_t n) {
            const uint32_t got = registry->files->read(request->stream, into, n);
            request->stream->position += got;
            return got == n;
        };
        // The second span continues where the first ended and is skipped if the first fell short.
        // Empty spans are not read, so with both sizes 0 opening the stream is enough to succeed.
        if (ok && na) ok = read(a, na);
        if (ok && nb) ok = read(b, nb);
    }
    blob_request_free(request);
    engine_heap().free(request);
    return ok;
}
}  // namespace

bool BlobFileReadService::find_blob(const char* name, BlobSizes* out) {
    BlobRecord record;
    registry_->find(&record, name);
    // A library blob's record gives the size of its header part (word 1) and of its data part
    // (word 3); the data part follows the header part in the stored blob.
    out->header_size = record.size;
    out->data_size = record.param1;
    return true;
}

bool BlobFileReadService::start_read(FileReadRequest* request, const char* name) {
    std::memset(request, 0, sizeof(*request));
    BlobRecord record;
    registry_->find(&record, name);
    auto* h = new FileReadHandle{kFileReadFailed, 0};
    request->handle = h;
    // The buffer's size is a signed 32-bit number, so a larger header is refused before the cast.
    // The tests run in order, and nothing is read unless the resize succeeded.
    if (record.size <= 0x7FFFFFFFu && request->buffer.resize(static_cast<int32_t>(record.size), 0) &&
        read_blob(registry_, name, request->buffer.data, record.size, nullptr, 0)) {
        request->buffer.size = static_cast<int32_t>(record.size);
        h->result = kFileReadDone;
    }
    return true;
}

// The sizes are not compared with the record; only a blob shorter than their sum fails. Data is
// read from right after header_size bytes, so that must be the recorded header size. A failed read
// may already have written part of the caller's memory.
bool BlobFileReadService::start_read_parts(FileReadRequest* request, const char* name, void* header, uint32_t header_size,
                                           void* data, uint32_t data_size) {
    std::memset(request, 0, sizeof(*request));
    auto* h = new FileReadHandle{kFileReadFailed, 0};
    request->handle = h;
    if (read_blob(registry_, name, header, header_size, data, data_size)) h->result = kFileReadDone;
    return true;
}

int32_t BlobFileReadService::status(FileReadHandle* handle) { return handle ? handle->result : kFileReadFailed; }

void BlobFileReadService::close(FileReadRequest* request) {
    delete request->handle;
    request->handle = nullptr;
}

bool FileSystemReadService::start_read(FileReadRequest* request, const char* name) {
    std::memset(request, 0, sizeof(*request));
    auto* h = new FileReadHandle{kFileReadFailed, 0};
    request->handle = h;
    // A missing file system and a null or empty name are handled like a file that does not open.
    FileHandle* f = files_ && name && *name ? files_->open_for_reading(name, max_bytes_) : nullptr;
    if (!f) {
        // Stays quiet when the file system has already reported the failure, so that it is not
        // reported twice.
        if (report_ && !(files_ && files_->open_failure_reported())) report_(name ? name : "");
        return true;
    }
    const int64_t n = files_->size(f);
    request->buffer.init();
    // The size is checked again after opening, against the limit and against what the signed
    // 32-bit buffer size can hold. An empty file passes and counts as done with 0 bytes.
    if (n >= 0 && n <= max_bytes_ && n <= 0x7FFFFFFF && request->buffer.resize(static_cast<int32_t>(n), 0)) {
        const int64_t got = n > 0 ? files_->read(f, request->buffer.data, n) : 0;
        f->position += got;
        if (got == n) {
            request->buffer.size = static_cast<int32_t>(n);
            h->result = kFileReadDone;
        } else {
            // A short read drops the buffer, so the caller never sees part of a file.
            request->buffer.reset();
        }
    }
    files_->close(f);
    // Reached only with an opened file, so name is not null here.
    if (h->result != kFileReadDone && report_) report_(name);
    return true;
}

// Reading in parts always fails in this service, and the caller's header and data memory is not
// written.
bool FileSystemReadService::start_read_parts(FileReadRequest* request, const char*, void*, uint32_t, void*, uint32_t) {
    std::memset(request, 0, sizeof(*request));
    request->handle = new FileReadHandle{kFileReadFailed, 0};
    return true;
}

int32_t FileSystemReadService::status(FileReadHandle* handle) { return handle ? handle->result : kFileReadFailed; }

// Deleting a null handle does nothing, so a request may be closed again. The buffer stays with the
// request.
void FileSystemReadService::close(FileReadRequest* request) {
    delete request->handle;
    request->handle = nullptr;
}
