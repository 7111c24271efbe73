#pragma once
// The user file store: queues save, load, list, delete, backup and restore requests, runs their
// jobs one at a time in the order queued from its per-frame update, and reports each outcome
// through the request's handle.
#include <cstdint>
#include <vector>

#include "platform/files/user_file_jobs.h"

class UserFileStore;

class UserFileRequestHandle : public AsyncOperation {
public:
    ~UserFileRequestHandle() override;
    void start() override {}
    // A poll of a finished request (its update, state or result) is how its owner hears of it.
    bool update(float) override {
        const bool done = async_state_is_final(state_);
        heard_ = heard_ || done;
        return done;
    }
    int32_t state() const override {
        heard_ = heard_ || async_state_is_final(state_);
        return state_;
    }
    uint64_t result() const override {
        heard_ = heard_ || async_state_is_final(state_);
        return result_;
    }
    bool cancel() override;

private:
    friend class UserFileStore;
    explicit UserFileRequestHandle(UserFileStore* store) : store_(store) {}
    UserFileStore* store_;  // null once the request's entry is gone
    // The store while the handle holds a failed save that no poll has asked after yet.
    UserFileStore* unread_failure_ = nullptr;
    int32_t state_ = kAsyncPending;
    uint64_t result_ = 0;
    mutable bool heard_ = false;
};

struct UserFileQueueEntry {
    UserFileRequestHandle* handle;
    AsyncOperation* job;
    UserFileList* list_result;  // owned
    ByteBuffer data;        // owned when data.owns
    uint8_t no_cancel;
    uint8_t modifying;
    uint8_t saves;  // the job writes a file: a write, a backup or a restore
    uint8_t engine_room;  // queued in the room kept for the engine's own requests
};

// Which room of the queue a request takes: the 16 entries every caller shares, or the entries
// kept for the engine's own requests (the event journal's load and save), which requests scripts
// make cannot fill.
enum class UserFileRoom : uint8_t { shared, engine };

class UserFileStore {
public:
    static constexpr int32_t kQueueCapacity = 16;
    // Entries beyond the shared 16 that only the engine's own requests take.
    static constexpr int32_t kEngineRoom = 2;

    // The change source (may be null) is stopped and closed by shutdown; its owner deletes it.
    UserFileStore(DeviceChangeSource* changes, UserFileStorageRoot* root, UserFileDispatcher* dispatcher);
    ~UserFileStore();

    // The signed-in users, consulted when an identity disappears. The store keeps the pointers.
    void set_users(UserFileUser* const* users, int32_t count);

    // Each returns a new handle owned by the caller (delete it when done). When its room is full
    // (16 requests share the queue; the engine's own have room of their own), the handle is
    // already failed with kUserFileQueueFull; a save refused so is reported, and counts as unheard
    // when no poll of its handle asks after it.
    // `previous_is` says what the previous bytes stand for (UserFilePrevious).
    UserFileRequestHandle* write_async(UserFileUser* user, const UserFileDescriptor& d, UserFileBytes data,
                                       const UserFileBytes* previous, UserFileBytes extra, bool copy,
                                       UserFileRoom room = UserFileRoom::shared,
                                       UserFilePrevious previous_is = UserFilePrevious::vouched);
    UserFileRequestHandle* read_async(UserFileUser* user, const UserFileDescriptor& d, void* destination,
                                      uint32_t destination_size, bool copy, UserFileRoom room = UserFileRoom::shared);
    UserFileRequestHandle* delete_async(UserFileUser* user, const UserFileDescriptor& d);
    UserFileRequestHandle* list_async(UserFileUser* user, const UserFileDescriptor& d, uint32_t capacity,
                                      UserFileList* list);
    UserFileRequestHandle* delete_all_async(UserFileUser* user);
    UserFileRequestHandle* backup_async(UserFileUser* user, const UserFileDescriptor& d, UserFileBytes data);
    UserFileRequestHandle* restore_async(UserFileUser* user, const UserFileDescriptor& d);
    UserFileRequestHandle* null_request(UserFileUser* user, const UserFileDescriptor& d, UserFileBytes buffer,
                                        uint64_t value);

    void forget_handle(UserFileRequestHandle* handle);
    // The handle's entry takes over the buffer; the caller's record is left empty.
    void attach_buffer(UserFileRequestHandle* handle, ByteBuffer* buffer);
    void update(float dt);
    // Waits until every job has finished; every remaining handle reports cancelled.
    void shutdown();
    bool is_shut_down() const { return shut_down_; }
    // Writes, backups and restores that failed where no one heard of it (each reported its file):
    // finished during the shutdown, finished after their handle was dropped, or failed during the
    // run with a handle that no poll asked after before the handle went or the store shut down.
    // So a dropped request counts the same whenever the script's collector frees it.
    int32_t unheard_failures() const { return unheard_failures_; }
    bool is_busy() const { return count_ > 0; }
    bool has_pending_changes() const;
    int32_t queued() const { return count_; }

    // <profile>/saves[/<sub-folder>] and that joined with the root's folder name.
    static bool base_path(PathString* out);
    static bool folder_path(const UserFileStorageRoot* root, PathString* out);

private:
    friend class UserFileRequestHandle;
    UserFileRequestHandle* queue(AsyncOperation* job, uint8_t no_cancel, uint8_t modifying, uint8_t saves = 0,
                                 UserFileRoom room = UserFileRoom::shared);
    int32_t find_entry(const UserFileRequestHandle* handle) const;
    int32_t find_job(const AsyncOperation* job) const;
    void release_entry(UserFileQueueEntry& e);
    // Releases the entry and moves the later ones down.
    void remove_entry(int32_t i);
    void copy_to_handle(UserFileQueueEntry& e);
    void cancel_for_change(const InputDeviceId& id);

    DeviceChangeSource* changes_;
    int32_t count_ = 0;
    int32_t engine_count_ = 0;  // of count_, the entries in the engine's room
    UserFileQueueEntry entries_[kQueueCapacity + kEngineRoom];
    UserFileStorageRoot* root_;
    UserFileDispatcher* dispatcher_;
    AsyncOperation* current_ = nullptr;
    int32_t user_count_ = 0;
    UserFileUser* users_[8] = {};
    bool shut_down_ = false;
    int32_t unheard_failures_ = 0;
    // Handles of failed saves that no poll has asked after yet; each counts as unheard when it
    // goes so or is still so at the shutdown.
    std::vector<UserFileRequestHandle*> unread_failures_;
    void settle_unread_failure(UserFileRequestHandle* handle);
};
