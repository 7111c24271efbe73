#pragma once
// The jobs of the user file store: each does its blocking file work on a worker thread of its
// own (write, read, delete, delete-all, list) or drives inner jobs (backup, restore).
#include <cstdint>

#include "platform/files/async_operation.h"
#include "platform/files/user_file_format.h"
#include "platform/files/user_file_list.h"
#include "platform/files/worker_thread.h"
#include "platform/input/input_device_id.h"
#include "records/record_database.h"

// The user a request is made for (the online service implements it).
class UserFileUser {
public:
    virtual ~UserFileUser() = default;
    virtual const InputDeviceId& identity() const = 0;
    virtual bool is_signed_in() const = 0;
    // 8 bytes whose low 32 bits are the user id.
    virtual uint64_t user_number() const = 0;
};

// Names the store folder inside the base folder.
class UserFileStorageRoot {
public:
    virtual ~UserFileStorageRoot() = default;
    virtual NameHandle* folder_name() const = 0;
};

// Pumped by the store's shutdown while it waits for running jobs.
class UserFileDispatcher {
public:
    virtual ~UserFileDispatcher() = default;
    virtual void pump(int argument) = 0;
};

struct UserFileBytes {
    const void* data;
    uint32_t size;
};

// What the previous bytes handed to a write stand for. `vouched`: the bytes the file holds, as
// its caller knows: a write of the same bytes finishes at once and writes nothing. `last_loaded`:
// the bytes the caller last loaded, from whatever file: a write of the same bytes writes nothing
// only when the file being written holds them already (its worker reads it), so a save under
// another name than the one loaded, or after the file was deleted, writes the file.
enum class UserFilePrevious : uint8_t { vouched, last_loaded };

// Common part of the jobs that run a worker thread.
class UserFileJob : public AsyncOperation {
public:
    ~UserFileJob() override;
    void start() override;
    bool update(float dt) override;
    int32_t state() const override { return state_; }
    uint64_t result() const override { return result_; }
    bool cancel() override;
    uint32_t user_id() const override { return static_cast<uint32_t>(user_number_); }
    bool start_requested() const { return start_requested_; }
    const UserFileDescriptor& descriptor() const { return descriptor_; }
    const InputDeviceId& identity() const { return identity_; }

protected:
    UserFileJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                const UserFileDescriptor* descriptor, bool read_or_write);
    // The blocking work, on the worker thread; sets result_.
    virtual void work() = 0;
    virtual const char* thread_name() const = 0;
    // Called on the main thread when the worker succeeded, before the state is set.
    virtual void on_success() {}
    // Called on the main thread when the worker failed (not when it was cancelled).
    virtual void on_failure() {}
    // Builds the store folder and creates it with its parents; false (result set) when it cannot be named.
    bool make_store_folder(PathString* out);
    void refuse(uint64_t code);
    // Waits for a running worker. Every job kind calls it from its own destructor, so the worker
    // never calls work() on an object whose derived part is already gone.
    void join_worker() {
        WorkerThread::join_and_delete(thread_);
        thread_ = nullptr;
    }

    UserFileDescriptor descriptor_;
    InputDeviceId identity_;
    uint64_t user_number_ = 0;
    UserFileStorageRoot* root_;
    UserFileDispatcher* dispatcher_;
    WorkerThread* thread_ = nullptr;
    uint64_t result_ = 0;
    int32_t state_ = kAsyncCreated;
    bool start_requested_ = false;
    bool cancel_requested_ = false;
    bool read_or_write_;

private:
    static void run(void* self);
};

class UserFileWriteJob : public UserFileJob {
public:
    UserFileWriteJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                     const UserFileDescriptor& d, UserFileBytes data, const UserFileBytes* previous, bool copy,
                     UserFilePrevious previous_is = UserFilePrevious::vouched);
    ~UserFileWriteJob() override;
    bool query() const override { return true; }  // a dropped write still lands

protected:
    void work() override;
    const char* thread_name() const override { return "UserFileWrite"; }
    // A failed write is reported with the file's path: its caller may only see a result code.
    void on_failure() override;

private:
    ByteBuffer data_;
    PathString target_;  // the file being written, set by the worker
    bool unless_held_ = false;  // the data are the bytes last loaded: written unless the file holds them
};

class UserFileReadJob : public UserFileJob {
public:
    UserFileReadJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                    const UserFileDescriptor& d, void* destination, uint32_t destination_size, bool copy);
    ~UserFileReadJob() override;
    // Payload bytes the last read delivered.
    uint32_t bytes_read() const { return bytes_read_; }

protected:
    void work() override;
    const char* thread_name() const override { return "UserFileRead"; }
    void on_success() override;

private:
    ByteBuffer work_;
    uint8_t* destination_;
    [[maybe_unused]] uint32_t destination_size_;
    uint32_t capacity_;
    uint32_t bytes_read_ = 0;
};

class UserFileDeleteJob : public UserFileJob {
public:
    UserFileDeleteJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                      const UserFileDescriptor& d);
    ~UserFileDeleteJob() override { join_worker(); }
    bool query() const override { return true; }

protected:
    void work() override;
    const char* thread_name() const override { return "UserFileDelete"; }
};

class UserFileDeleteAllJob : public UserFileJob {
public:
    UserFileDeleteAllJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher);
    ~UserFileDeleteAllJob() override { join_worker(); }
    bool query() const override { return true; }

protected:
    void work() override;
    const char* thread_name() const override { return "UserFileDeleteAll"; }
};

class UserFileListJob : public UserFileJob {
public:
    UserFileListJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                    const UserFileDescriptor& d, uint32_t capacity, UserFileList* list);
    ~UserFileListJob() override { join_worker(); }

protected:
    void work() override;
    const char* thread_name() const override { return "UserFileList"; }

private:
    uint32_t capacity_;
    UserFileList* list_;
};

// Writes the caller's bytes into the entry's backup folder.
class UserFileBackupJob : public AsyncOperation {
public:
    UserFileBackupJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                      const UserFileDescriptor& d, UserFileBytes data);
    ~UserFileBackupJob() override;
    void start() override { inner_->start(); }
    bool update(float dt) override;
    int32_t state() const override { return inner_->state(); }
    uint64_t result() const override { return inner_->result(); }
    bool cancel() override { return inner_->cancel(); }
    bool query() const override { return true; }
    uint32_t user_id() const override { return inner_->user_id(); }

private:
    UserFileWriteJob* inner_;
};

// Reads the backup folder's data file and writes exactly those bytes back to the entry.
class UserFileRestoreJob : public AsyncOperation {
public:
    UserFileRestoreJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                       const UserFileDescriptor& d);
    ~UserFileRestoreJob() override;
    void start() override;
    bool update(float dt) override;
    int32_t state() const override { return state_; }
    uint64_t result() const override { return result_; }
    bool cancel() override;
    bool query() const override { return true; }
    uint32_t user_id() const override { return static_cast<uint32_t>(user_number_); }

private:
    UserFileDescriptor descriptor_;
    UserFileDescriptor backup_descriptor_;
    UserFileUser* user_;
    UserFileStorageRoot* root_;
    UserFileDispatcher* dispatcher_;
    uint64_t user_number_;
    ByteBuffer buffer_;
    UserFileReadJob* read_ = nullptr;
    UserFileWriteJob* write_ = nullptr;
    uint64_t result_ = 0;
    int32_t state_ = kAsyncCreated;
};
