#pragma once
// Hands finished schema blobs to the user file store: each accepted blob becomes one asynchronous
// write of the descriptor's file, whose handle the caller takes and polls.
#include "platform/files/user_file_store.h"
#include "records/layouts/schema_blob.h"

class UserFileSchemaSink final : public SchemaBlobSink {
public:
    // The store, user and descriptor must outlive the sink's accept calls.
    UserFileSchemaSink(UserFileStore* store, UserFileUser* user, const UserFileDescriptor* descriptor)
        : store_(store), user_(user), descriptor_(descriptor) {}
    ~UserFileSchemaSink() override { delete handle_; }
    UserFileSchemaSink(const UserFileSchemaSink&) = delete;
    UserFileSchemaSink& operator=(const UserFileSchemaSink&) = delete;

    // Queues the write (with the saver's copy flag); false when the store refused it at once (the
    // handle, already failed, is still kept for the caller to read).
    bool accept(const ByteBuffer& blob, bool copy) override;
    // The handle of the last accepted blob, now owned by the caller; null when there is none.
    UserFileRequestHandle* take_handle();

private:
    UserFileStore* store_;
    UserFileUser* user_;
    const UserFileDescriptor* descriptor_;
    UserFileRequestHandle* handle_ = nullptr;
};
