/*
 * Turns each accepted blob into one store write and keeps only the newest handle, deleting an
 * untaken earlier one before the next write is queued.
 */
#include "platform/files/user_file_schema_sink.h"

bool UserFileSchemaSink::accept(const ByteBuffer& blob, bool copy) {
    if (!store_ || !descriptor_) return false;
    delete handle_;
    handle_ = store_->write_async(user_, *descriptor_, UserFileBytes{blob.data, blob.size}, nullptr,
                                  UserFileBytes{nullptr, 0}, copy);
    return handle_ && handle_->state() != kAsyncFailed;
}

UserFileRequestHandle* UserFileSchemaSink::take_handle() {
    UserFileRequestHandle* h = handle_;
    handle_ = nullptr;
    return h;
}
