/*
 * Serves model file loads from asynchronous reads that the caller polls. load_file hangs a
 * heap-allocated read request on the record, load_state copies the finished bytes into the record,
 * and end_load closes and deletes the request. Each load that started needs its end_load, or the
 * request and its count in open_ stay behind.
 */
#include "scene/script/file_read_model_files.h"

#include <cstring>
#include <new>

#include "scene/script/interactive_assets.h"
#include "script/binding/heap.h"

FileLoadRecord FileReadModelFiles::load_file(const NameArg& name) {
    FileLoadRecord record;
    FileLoadRecord::clear(&record);
    if (!files_) return record;
    auto* request = new (std::nothrow) FileReadRequest{};
    if (!request) return record;
    request->buffer.init();
    const char* text = name.c_str();
    // A refused read is undone here, so the record keeps a null request, which load_state reports
    // as failed.
    if (!files_->start_read(request, text ? text : "")) {
        request->buffer.reset();
        delete request;
        return record;
    }
    record.request = request;
    ++open_;
    return record;
}

int32_t FileReadModelFiles::load_state(FileLoadRecord& record) {
    auto* request = static_cast<FileReadRequest*>(record.request);
    if (!request) return kFileReadFailed;
    if (record.bytes.data) return kFileReadDone;  // arrived on an earlier poll
    const int32_t status = files_->status(request->handle);
    if (status == kFileReadFailed) return kFileReadFailed;
    if (status != kFileReadDone) return kFileReadPending;
    // The read's buffer is the file service's kind of storage; the record's bytes come from the
    // engine heap, so they are copied once and the read's buffer goes back at once.
    const int32_t size = request->buffer.size;
    if (size < 0 || (size > 0 && !request->buffer.data)) {
        request->buffer.reset();
        return kFileReadFailed;
    }
    // An empty file still gets one byte, because a non-null bytes.data is what marks the load as
    // done on later polls.
    auto* bytes = static_cast<uint8_t*>(engine_heap().allocate(size > 0 ? static_cast<size_t>(size) : 1));
    if (!bytes) {
        request->buffer.reset();
        return kFileReadFailed;
    }
    if (size > 0) std::memcpy(bytes, request->buffer.data, static_cast<size_t>(size));
    request->buffer.reset();
    record.bytes = ByteBufferRecord{bytes, size, size, 1};
    return kFileReadDone;
}

void FileReadModelFiles::end_load(FileLoadRecord& record) {
    auto* request = static_cast<FileReadRequest*>(record.request);
    // A null request means a read that never started or was already ended, so open_ is not lowered
    // twice.
    if (!request) return;
    files_->close(request);
    request->buffer.reset();
    delete request;
    record.request = nullptr;
    --open_;
}
