/*
 * Runs user file requests one at a time from a fixed array: each request method wraps its job in a
 * queue entry and returns a handle, and update() drives the first entry that has a job. When that
 * job is final, its state and result are copied to the handle, the entry is removed and the next
 * job starts in the same call. Store and handle point at each other, so whichever side goes first
 * has to cut the link. Failed saves are tracked apart from the queue until their handle is read,
 * destroyed or the store shuts down. shutdown() runs the remaining changes to their end before it
 * returns.
 */
#include "platform/files/user_file_store.h"

#include <algorithm>
#include <cstring>

#include "host/thread/thread.h"
#include "platform/files/folder_files.h"
#include "script/binding/engine_services.h"
#include "platform/files/worker_thread.h"
#include "host/thread/thread_hold.h"

// The store's queue is the frame loop's thread's alone; a run ended without the script finishes
// its writes from the watchdog's thread, so that thread is never held inside a call that changes
// the queue (HoldOff; none of them runs script code).
UserFileStore::UserFileStore(DeviceChangeSource* changes, UserFileStorageRoot* root, UserFileDispatcher* dispatcher)
    : changes_(changes), root_(root), dispatcher_(dispatcher) {
    // Entries are used as plain zeroed memory: a null job, handle or list_result is what the tests
    // below take as absent.
    std::memset(static_cast<void*>(entries_), 0, sizeof entries_);
}

// Can block for as long as the queued writes take, since shutdown() waits for them; an earlier
// explicit shutdown() is not repeated.
UserFileStore::~UserFileStore() {
    if (!shut_down_) shutdown();
}

// Keeps the pointers, not the users, so they must stay valid while the store can look them up. The
// count is clamped to 0..8: a call with 12 stores the first 8.
void UserFileStore::set_users(UserFileUser* const* users, int32_t count) {
    user_count_ = count < 0 ? 0 : count > 8 ? 8 : count;
    for (int32_t i = 0; i < user_count_; ++i) users_[i] = users[i];
}

// Takes ownership of the job and returns a handle in every case; a refused request comes back
// already failed instead of as null. The entry keeps its slot while its job runs, so a running
// request counts towards the limit too.
UserFileRequestHandle* UserFileStore::queue(AsyncOperation* job, uint8_t no_cancel, uint8_t modifying,
                                           uint8_t saves, UserFileRoom room) {
    HoldOff off;
    UserFileRequestHandle* handle = new UserFileRequestHandle(this);
    const bool engine = room == UserFileRoom::engine;
    // Engine requests and the others have separate limits, so neither can use up the other's room.
    // With count_ 18 and engine_count_ 3, the others hold 15, one below the 16 the message names,
    // so one more fits. entries_ must have space for both limits together, as nothing checks the
    // index below.
    const bool full = engine ? engine_count_ >= kEngineRoom : count_ - engine_count_ >= kQueueCapacity;
    if (full) {
        if (saves) {
            // A save refused is lost: said here, with its file, and counted as unheard when no
            // poll of its handle asks after it before the handle goes or the store shuts down.
            const auto* user_job = dynamic_cast<const UserFileJob*>(job);
            const UserFileDescriptor* d = user_job ? &user_job->descriptor() : nullptr;
            engine_report_error("user file store: the save of '%s/%s' is refused (%s); nothing was written",
                                d ? printable_file_name(name_text(d->entry_folder_name)).c_str() : "",
                                d ? printable_file_name(name_text(d->data_file_name)).c_str() : "",
                                engine ? "the engine's own requests fill their room" : "16 requests are already waiting");
            if (!shut_down_) {  // after the shutdown no count is taken any more
                handle->unread_failure_ = this;
                unread_failures_.push_back(handle);
            }
        }
        delete job;
        // No entry exists for this handle, so the link is cut: its destructor and cancel() then
        // return without searching the queue.
        handle->store_ = nullptr;
        handle->state_ = kAsyncFailed;
        handle->result_ = kUserFileQueueFull;
        return handle;
    }
    UserFileQueueEntry& e = entries_[count_++];
    // The slot may still hold the bytes of an entry that remove_entry() shifted down, including a
    // buffer pointer that now belongs to another entry.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.handle = handle;
    e.job = job;
    e.no_cancel = no_cancel;
    e.modifying = modifying;
    e.saves = saves;
    e.engine_room = engine ? 1 : 0;
    engine_count_ += e.engine_room;
    return handle;
}

// Queued with no_cancel, so cancel() on the handle returns true and leaves the write running;
// cancel_for_change() does not look at that flag. As a save, its failure is tracked until someone
// hears of it.
UserFileRequestHandle* UserFileStore::write_async(UserFileUser* user, const UserFileDescriptor& d, UserFileBytes data,
                                                  const UserFileBytes* previous, UserFileBytes extra, bool copy,
                                                  UserFileRoom room, UserFilePrevious previous_is) {
    (void)extra;  // accepted and not used
    return queue(new UserFileWriteJob(user, root_, dispatcher_, d, data, previous, copy, previous_is), 1, 1, 1, room);
}

UserFileRequestHandle* UserFileStore::read_async(UserFileUser* user, const UserFileDescriptor& d, void* destination,
                                                 uint32_t destination_size, bool copy, UserFileRoom room) {
    return queue(new UserFileReadJob(user, root_, dispatcher_, d, destination, destination_size, copy), 0, 0, 0,
                 room);
}

UserFileRequestHandle* UserFileStore::delete_async(UserFileUser* user, const UserFileDescriptor& d) {
    return queue(new UserFileDeleteJob(user, root_, dispatcher_, d), 0, 1);
}

UserFileRequestHandle* UserFileStore::list_async(UserFileUser* user, const UserFileDescriptor& d, uint32_t capacity,
                                                 UserFileList* list) {
    return queue(new UserFileListJob(user, root_, dispatcher_, d, capacity, list), 0, 0);
}

UserFileRequestHandle* UserFileStore::delete_all_async(UserFileUser* user) {
    return queue(new UserFileDeleteAllJob(user, root_, dispatcher_), 0, 0);
}

// Counts as a save like a write does, so a refusal or failure is reported through the unread
// failures, but it is queued without no_cancel.
UserFileRequestHandle* UserFileStore::backup_async(UserFileUser* user, const UserFileDescriptor& d, UserFileBytes data) {
    return queue(new UserFileBackupJob(user, root_, dispatcher_, d, data), 0, 0, 1);
}

UserFileRequestHandle* UserFileStore::restore_async(UserFileUser* user, const UserFileDescriptor& d) {
    return queue(new UserFileRestoreJob(user, root_, dispatcher_, d), 0, 0, 1);
}

// Has no job to finish it, so it takes up a slot until its handle is destroyed or the store shuts
// down.
UserFileRequestHandle* UserFileStore::null_request(UserFileUser*, const UserFileDescriptor&, UserFileBytes, uint64_t) {
    return queue(nullptr, 0, 0);
}

// The index holds only until the next removal, which shifts later entries down. Pass a real
// handle: null would match an entry whose handle was dropped.
int32_t UserFileStore::find_entry(const UserFileRequestHandle* handle) const {
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].handle == handle) return i;
    return -1;
}

int32_t UserFileStore::find_job(const AsyncOperation* job) const {
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].job == job) return i;
    return -1;
}

// Frees what the entry owns except the job, which the caller must delete or still hold. Cutting
// the handle's link freezes its state, so copy_to_handle() has to come first.
void UserFileStore::release_entry(UserFileQueueEntry& e) {
    e.data.release();
    if (e.list_result) {
        e.list_result->release();
        delete e.list_result;
        e.list_result = nullptr;
    }
    if (e.handle) e.handle->store_ = nullptr;
    e.handle = nullptr;
}

void UserFileStore::remove_entry(int32_t i) {
    // Read before the move below overwrites the entry.
    engine_count_ -= entries_[i].engine_room;
    release_entry(entries_[i]);
    // Closes the gap and keeps queue order: with 5 entries and i = 1, the 3 entries at 2..4 move
    // to 1..3. References to entries_[i] then name the next request, and loops that remove while
    // walking go from the end.
    std::memmove(static_cast<void*>(&entries_[i]), &entries_[i + 1], sizeof(UserFileQueueEntry) * static_cast<size_t>(count_ - i - 1));
    count_ -= 1;
}

void UserFileStore::copy_to_handle(UserFileQueueEntry& e) {
    if (!e.handle || !e.job) return;
    e.handle->state_ = e.job->state();
    e.handle->result_ = e.job->result();
}

// Cuts both directions of the link but leaves the entry and its job, which runs on with no one to
// report to.
void UserFileStore::forget_handle(UserFileRequestHandle* handle) {
    HoldOff off;
    int32_t i = find_entry(handle);
    if (i < 0) return;
    entries_[i].handle = nullptr;
    handle->store_ = nullptr;
}

// Moves the buffer into the entry: the struct is copied and the caller's one reset, so only
// release_entry() frees the memory. If the request has already left the queue, the buffer stays
// with the caller.
void UserFileStore::attach_buffer(UserFileRequestHandle* handle, ByteBuffer* buffer) {
    HoldOff off;
    int32_t i = find_entry(handle);
    if (i < 0) return;
    entries_[i].data.release();
    entries_[i].data = *buffer;
    buffer->init();
}

// Includes the running job, whose entry stays queued until it is final.
bool UserFileStore::has_pending_changes() const {
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].modifying) return true;
    return false;
}

void UserFileStore::cancel_for_change(const InputDeviceId& id) {
    HoldOff off;
    for (int32_t i = count_ - 1; i >= 0; --i) {
        UserFileQueueEntry& e = entries_[i];
        if (!e.job) continue;
        uint32_t user_id = e.job->user_id();
        UserFileUser* owner = nullptr;
        for (int32_t u = 0; u < user_count_ && !owner; ++u)
            if (users_[u] && users_[u]->is_signed_in() && static_cast<uint32_t>(users_[u]->user_number()) == user_id)
                owner = users_[u];
        // Skips requests of a signed-in user on another device. A request whose user number
        // matches no signed-in user has no owner and is cancelled as well.
        if (owner && !owner->identity().same_device(id)) continue;
        bool stopped = e.job->cancel();
        copy_to_handle(e);
        // A job that does not stop at once keeps its entry, and update() removes it when it turns
        // final.
        if (stopped) {
            if (current_ == e.job) current_ = nullptr;
            delete e.job;
            e.job = nullptr;
            remove_entry(i);
        }
    }
}

// Call once per frame. Device changes come first, so a job they stop frees current_ and the next
// one can start in this same call.
void UserFileStore::update(float dt) {
    HoldOff off;
    if (changes_) {
        InputDeviceId id = InputDeviceId::with_kind(4);
        uint32_t new_state = 0, old_state = 0;
        while (changes_->next_change(&id, &new_state, &old_state)) {
            // Changes that leave the device present are passed over; only a removal cancels
            // requests.
            if (new_state & kDevicePresentBit) continue;
            cancel_for_change(id);
        }
    }
    if (current_) {
        current_->update(dt);
        if (!async_state_is_final(current_->state())) return;
        int32_t i = find_job(current_);
        if (i >= 0) {
            const UserFileQueueEntry& e = entries_[i];
            if (e.saves && current_->state() == kAsyncFailed) {
                // With no handle left to ask, the failure counts as unheard at once; otherwise the
                // handle is listed and the decision waits for settle_unread_failure(). A cancelled
                // save is not counted.
                if (!e.handle || shut_down_) {
                    unheard_failures_ += 1;
                } else {
                    e.handle->unread_failure_ = this;
                    unread_failures_.push_back(e.handle);
                }
            }
            // Must precede remove_entry(), which cuts the handle's link; after that the handle
            // could no longer be given the outcome.
            copy_to_handle(entries_[i]);
            entries_[i].job = nullptr;
            remove_entry(i);
        }
        delete current_;
        current_ = nullptr;
    }
    if (!current_) {
        // The first queued job runs next; a request without a job (null_request) waits for its
        // handle and never holds up the requests behind it.
        for (int32_t i = 0; i < count_ && !current_; ++i) {
            if (entries_[i].job) {
                current_ = entries_[i].job;
                // Only started here; its first update() comes with the next call.
                current_->start();
            }
        }
    }
}

// Ends the tracking of one failed save and counts it as unheard unless heard_ is set. Clearing
// unread_failure_ keeps the handle's destructor from settling it a second time.
void UserFileStore::settle_unread_failure(UserFileRequestHandle* handle) {
    HoldOff off;
    handle->unread_failure_ = nullptr;
    if (!handle->heard_) unheard_failures_ += 1;
    unread_failures_.erase(std::remove(unread_failures_.begin(), unread_failures_.end(), handle),
                           unread_failures_.end());
}

void UserFileStore::shutdown() {
    // Set before the jobs below run, so a save that fails during the shutdown is counted directly
    // instead of being listed on its handle.
    shut_down_ = true;
    if (changes_) {
        changes_->stop();
        changes_->close();
        changes_ = nullptr;
    }
    // Requests that only read (reads, listings) and have not started are cancelled. Writes,
    // deletions, backups and restores still run, in queue order, so a save made just before the
    // end is not lost and its handle reports what really happened.
    for (int32_t i = count_ - 1; i >= 0; --i) {
        UserFileQueueEntry& e = entries_[i];
        // query() is true for the jobs that must run to their end. The running job is left alone
        // whatever its kind, and the loop below waits for it.
        if (!e.job || e.job == current_ || e.job->query()) continue;
        e.job->cancel();
        copy_to_handle(e);
        delete e.job;
        e.job = nullptr;
        remove_entry(i);
    }
    for (int32_t waited = 0;; ++waited) {
        bool jobs_left = false;
        for (int32_t i = 0; i < count_ && !jobs_left; ++i) jobs_left = entries_[i].job != nullptr;
        if (!jobs_left) break;
        // Taken before update(), so a worker that finishes during the update has already moved the
        // count past this value and the wait need not miss it.
        const uint64_t seen = worker_finish_count();
        update(0.0f);
        wait_for_worker_finish(seen, 1);
        // Pumps the dispatcher on every twentieth pass: waited = 19, 39 and so on.
        if (dispatcher_ && waited % 20 == 19) dispatcher_->pump(0);
    }
    // Requests without a job (null requests): their handles report cancelled.
    while (count_ > 0) {
        UserFileQueueEntry& e = entries_[count_ - 1];
        if (e.handle) {
            e.handle->state_ = kAsyncCancelled;
            e.handle->result_ = kUserFileCancelled;
        }
        release_entry(e);
        count_ -= 1;
    }
    // The loop above bypasses remove_entry(), which otherwise keeps this count in step.
    engine_count_ = 0;
    current_ = nullptr;
    // Failed saves whose handles no one read by now are past hearing of.
    while (!unread_failures_.empty()) settle_unread_failure(unread_failures_.back());
}

bool UserFileStore::base_path(PathString* out) { return user_file_base_path(out); }

// Without a root, a null folder name is passed on.
bool UserFileStore::folder_path(const UserFileStorageRoot* root, PathString* out) {
    return user_file_store_path(root ? root->folder_name() : nullptr, out);
}

UserFileRequestHandle::~UserFileRequestHandle() {
    HoldOff off;
    // Comes before the store_ test because a failed save has usually left the queue already, with
    // store_ null, and would otherwise stay listed as a dangling pointer.
    if (unread_failure_) unread_failure_->settle_unread_failure(this);
    UserFileStore* s = store_;
    if (!s) return;
    int32_t i = s->find_entry(this);
    if (i < 0) return;
    UserFileQueueEntry& e = s->entries_[i];
    if (e.job && e.job->query()) {
        // Writes, deletions, backups and restores run on to the end: a dropped handle must not
        // lose the player's data.
        e.handle = nullptr;
        return;
    }
    // The entry owns a list or buffer the job may still be using, so both stay until update()
    // finds the job final and removes the entry.
    if (e.job && (e.list_result || e.data.data)) {
        e.job->cancel();
        e.handle = nullptr;
        return;
    }
    if (e.job) {
        e.job->cancel();
        // update() would otherwise go on using the deleted job.
        if (s->current_ == e.job) s->current_ = nullptr;
        delete e.job;
        e.job = nullptr;
    }
    e.handle = nullptr;
    s->remove_entry(i);
}

// Returns true when there is nothing to stop, the request may not be cancelled, or the job stopped
// at once. On false the entry and the link remain, and update() delivers the final state later.
bool UserFileRequestHandle::cancel() {
    HoldOff off;
    UserFileStore* s = store_;
    if (!s) return true;
    int32_t i = s->find_entry(this);
    if (i < 0) return true;
    UserFileQueueEntry& e = s->entries_[i];
    if (!e.job || e.no_cancel) return true;
    bool stopped = e.job->cancel();
    // Copied while the job still exists; once the entry is removed, these values are what the
    // handle keeps.
    state_ = e.job->state();
    result_ = e.job->result();
    if (stopped) {
        if (s->current_ == e.job) s->current_ = nullptr;
        delete e.job;
        e.job = nullptr;
        s->remove_entry(i);
    }
    return stopped;
}
