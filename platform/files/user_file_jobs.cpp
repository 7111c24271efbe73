/*
 * Carries out user file operations as jobs whose disk work runs on a worker thread while the
 * caller drives them with repeated update calls. A constructor may settle a job at once; otherwise
 * start only marks it and the next update launches the thread. The worker's work() leaves a code
 * in result_, which update reads once the thread has finished and turns into a final state. Backup
 * and restore start no thread themselves: they wrap write and read jobs and take over their
 * states. Bytes handed over without a copy must stay in place until the job is final or destroyed.
 */
#include "platform/files/user_file_jobs.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/os/files.h"
#include "platform/files/folder_files.h"
#include "script/binding/heap.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/engine_services.h"

namespace {

constexpr char kListNameFormat[] = "%s%s";
// For 0 to 999 this gives exactly three digits (7 becomes 007), the same form the listing accepts
// after a list_a name.
constexpr char kListNumberFormat[] = "%03d";

// n must be the length of text. The length test comes first so that the start of the tail never
// lies before the text; a text equal to the tail also matches.
bool ends_with(const char* text, size_t n, const char* tail) {
    size_t m = std::strlen(tail);
    return n >= m && std::memcmp(text + n - m, tail, m) == 0;
}

bool is_dot_entry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// A user captured by value, for jobs created after the caller's user object may be gone.
class CapturedUser : public UserFileUser {
public:
    CapturedUser(const InputDeviceId& id, uint64_t number) : id_(id), number_(number) {}
    // The reference points into this object, so it is good only as long as the captured user
    // lives.
    const InputDeviceId& identity() const override { return id_; }
    bool is_signed_in() const override { return true; }
    uint64_t user_number() const override { return number_; }

private:
    InputDeviceId id_;
    uint64_t number_;
};

}  // namespace

// ---- common job part ----

UserFileJob::UserFileJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                         const UserFileDescriptor* descriptor, bool read_or_write)
    : root_(root), dispatcher_(dispatcher), read_or_write_(read_or_write) {
    // Without a descriptor, as for delete all, the fields keep their default values.
    if (descriptor) descriptor_ = *descriptor;
    identity_ = user ? user->identity() : InputDeviceId::with_kind(0);
    user_number_ = user ? user->user_number() : 0;
}

// The worker holds a plain pointer to this job. Write and read jobs join earlier, in their own
// destructors, because their buffers go before this runs.
UserFileJob::~UserFileJob() { WorkerThread::join_and_delete(thread_); }

// Makes the job final without a worker. update then returns at once and never calls on_failure, so
// a refusal that should be reported must be reported where it is made.
void UserFileJob::refuse(uint64_t code) {
    result_ = code;
    state_ = kAsyncFailed;
}

// Launches nothing and may be called again. A state already final, from a refusal or a write with
// nothing to do, is kept. Jobs with read_or_write_ false set kAsyncPending in their constructors
// instead.
void UserFileJob::start() {
    start_requested_ = true;
    if (read_or_write_ && !async_state_is_final(state_)) state_ = kAsyncPending;
}

// Memory running out on the worker (a script may have taken nearly all of it) fails the job; it
// never ends the process.
void UserFileJob::run(void* self) {
    auto* job = static_cast<UserFileJob*>(self);
    try {
        job->work();
    } catch (const std::bad_alloc&) {
        // Only the code is set here; the next update that sees the thread finished turns it into
        // kAsyncFailed.
        job->result_ = user_file_error_code(host::kErrorNotEnoughMemory);
    }
}

// Returns true once the state is final. The first call after start launches the worker and later
// calls poll it, so the state of a running job changes only here, on the caller's side.
bool UserFileJob::update(float) {
    if (!start_requested_ || async_state_is_final(state_)) return async_state_is_final(state_);
    if (!thread_) {
        thread_ = WorkerThread::start(&UserFileJob::run, this, thread_name());
        if (!thread_) {
            refuse(user_file_error_code(host::kErrorNotEnoughMemory));
            return true;
        }
    }
    // result_ is looked at only after the worker has finished, so the two threads do not use it at
    // the same time.
    if (thread_->finished()) {
        uint32_t code = static_cast<uint32_t>(result_);
        if (code == 0) {
            // A cancel that came while the worker ran ends a successful read or write as
            // kAsyncCancelled. A read with a copy then leaves its destination alone, but a write
            // has already replaced the file. A failing code still gives kAsyncFailed.
            if (read_or_write_ && !cancel_requested_) on_success();
            state_ = read_or_write_ && cancel_requested_ ? kAsyncCancelled : kAsyncSucceeded;
        } else if (code == kUserFileCancelled) {
            state_ = kAsyncCancelled;
        } else {
            on_failure();
            state_ = kAsyncFailed;
        }
        WorkerThread::join_and_delete(thread_);
        thread_ = nullptr;
    }
    return async_state_is_final(state_);
}

// A running worker is not interrupted: false means the caller must go on updating. A read or write
// remembers the request for update to settle, while a delete or list runs on to its normal result.
// With no thread there is nothing to wait for, and the job is cancelled at once.
bool UserFileJob::cancel() {
    if (read_or_write_) cancel_requested_ = true;
    if (thread_) return false;
    result_ = kUserFileCancelled;
    state_ = kAsyncCancelled;
    return true;
}

// First step of each work() that touches the store. It also creates the folder, so even a read or
// a listing leaves an empty store folder behind when none existed.
bool UserFileJob::make_store_folder(PathString* out) {
    NameHandle* folder = root_ ? root_->folder_name() : nullptr;
    if (!user_file_store_path(folder, out)) {
        // The path builder only says that it failed, so the name is checked again to choose the
        // code: a safe name means the path was too long. A job without a root has a null name and
        // gets kUserFileUnsafeName.
        result_ = user_file_name_is_safe(folder, false) ? user_file_error_code(host::kErrorFilenameTooLong)
                                                        : static_cast<uint64_t>(kUserFileUnsafeName);
        return false;
    }
    make_directories(out->data);
    return true;
}

// ---- write ----

UserFileWriteJob::UserFileWriteJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                                   const UserFileDescriptor& d, UserFileBytes data, const UserFileBytes* previous,
                                   bool copy, UserFilePrevious previous_is)
    : UserFileJob(user, root, dispatcher, &d, true) {
    // Both are set up before the first early return, because the destructor releases data_ for
    // refused jobs too.
    data_.init();
    target_.init();
    if (!user_file_descriptor_is_safe(descriptor_, false)) {
        engine_report_error("user file store: %s; nothing was written",
                            user_file_descriptor_problem(descriptor_, false).c_str());
        refuse(kUserFileUnsafeName);
        return;
    }
    // The descriptor's size limit holds for writes as it does for reads: a payload larger than a
    // set maximum is refused before anything is written.
    if (descriptor_.max_data_size != 0 && data.size > descriptor_.max_data_size) {
        engine_report_error("user file store: '%s/%s' is not written: %u bytes are more than its limit of %u; the "
                            "previous file is kept",
                            printable_file_name(name_text(descriptor_.entry_folder_name)).c_str(),
                            printable_file_name(name_text(descriptor_.data_file_name)).c_str(), data.size,
                            descriptor_.max_data_size);
        refuse(kUserFileTooLarge);
        return;
    }
    if (copy) {
        if (!data_.assign(data.data, data.size)) {
            refuse(user_file_error_code(host::kErrorNotEnoughMemory));
            return;
        }
    } else {
        // The caller's own bytes are used in place. The const is cast away only to fit the field;
        // work() passes them on as const data.
        data_.data = static_cast<uint8_t*>(const_cast<void*>(data.data));
        data_.size = data_.capacity = data.size;
    }
    // An empty payload equals an empty previous one without memcmp, whose pointers might be null.
    bool unchanged = previous && previous->size == data.size &&
                     (data.size == 0 || std::memcmp(previous->data, data.data, data.size) == 0);
    // Equal bytes settle the job without a thread only when the caller vouches for the previous
    // content. Otherwise unless_held_ makes the worker compare against the file itself before it
    // skips the write.
    if (g_user_files_disabled != 0 || (unchanged && previous_is == UserFilePrevious::vouched)) state_ = kAsyncSucceeded;
    unless_held_ = unchanged;
}

UserFileWriteJob::~UserFileWriteJob() {
    // The worker may still be reading data_, so it has to end before the release. thread_ is
    // cleared because the base destructor joins again.
    WorkerThread::join_and_delete(thread_);
    thread_ = nullptr;
    data_.release();
}

void UserFileWriteJob::work() {
    // Checked again on the worker, since the flag may have been set after the constructor looked
    // at it.
    if (g_user_files_disabled != 0) return;
    PathString store, entry, info, data, temp;
    if (!make_store_folder(&store)) return;
    if (!user_file_join(&entry, store, name_text(descriptor_.entry_folder_name))) {
        result_ = user_file_error_code(host::kErrorFilenameTooLong);
        return;
    }
    // The outcome is not examined: the folder usually exists already, and if it is truly missing
    // the write of the temporary file fails and supplies the code.
    host::directory_create(entry.data);
    // The bytes last loaded, unchanged: the file being written is looked at, and left untouched
    // (its time too) when it holds them with its info file beside it.
    if (unless_held_ && user_file_join(&data, entry, name_text(descriptor_.data_file_name), kUserFileExtension) &&
        user_file_holds(data.data, descriptor_.format_tag, data_.data, data_.size) &&
        (!descriptor_.write_info ||
         (user_file_join(&info, entry, kUserFileInfoName, kUserFileExtension) &&
          host::path_kind(info.data) == host::PathKind::file)))
        return;
    // The info file is committed before the data file, and a failure here returns before the data
    // file is touched. target_ is still empty then, which leaves the report to on_failure.
    if (descriptor_.write_info) {
        UserFileInfo record;
        record.fill_from(descriptor_);
        if (!user_file_join(&info, entry, kUserFileInfoName, kUserFileExtension) ||
            !user_file_temp_path(info, &temp) || temp.length == info.length) {
            result_ = user_file_error_code(host::kErrorFilenameTooLong);
            return;
        }
        result_ = user_file_write_info(temp.data, record);
        if (result_ == 0) result_ = user_file_commit(info.data);
        if (result_ != 0) return;
    }
    // A path cut at its capacity would put the file where no listing finds it, and could make the
    // temporary name equal the final one; such writes are refused.
    if (!user_file_join(&data, entry, name_text(descriptor_.data_file_name), kUserFileExtension) ||
        !user_file_temp_path(data, &temp)) {
        result_ = user_file_error_code(host::kErrorFilenameTooLong);
        return;
    }
    // A non-empty target_ tells on_failure that the data write was reached and reports its own
    // failure, so each loss is said once.
    target_.init();
    target_.append(data.data, static_cast<size_t>(data.length));
    result_ = user_file_write_data(temp.data, descriptor_.format_tag, data_.data, data_.size);
    // Only a completely written temporary may replace the final file.
    if (result_ == 0) result_ = user_file_commit(data.data);
    if (result_ != 0) {
        // The half-written temporary goes (the file as it was stays), and the loss is said here: a
        // caller that drops the job, as a script stopping does, would otherwise never hear of it.
        host::file_delete(temp.data);
        engine_report_error("user file store: writing '%s' failed (result 0x%llx); the previous file is kept",
                            target_.data, static_cast<unsigned long long>(result_));
    }
}

// A write refused before it had a target path; a failed write of a target reported itself. A
// path that would not fit the store's paths is said with its bound.
void UserFileWriteJob::on_failure() {
    if (target_.length > 0) return;
    char reason[96];
    if (result_ == user_file_error_code(host::kErrorFilenameTooLong))
        std::snprintf(reason, sizeof reason, "its path, temporary file included, would be longer than %d characters",
                      PathString::kCapacity);
    else
        std::snprintf(reason, sizeof reason, "result 0x%llx", static_cast<unsigned long long>(result_));
    engine_report_error("user file store: writing '%s/%s' failed (%s); nothing was written",
                        printable_file_name(name_text(descriptor_.entry_folder_name)).c_str(),
                        printable_file_name(name_text(descriptor_.data_file_name)).c_str(), reason);
}

// ---- read ----

UserFileReadJob::UserFileReadJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                                 const UserFileDescriptor& d, void* destination, uint32_t destination_size, bool copy)
    : UserFileJob(user, root, dispatcher, &d, true),
      destination_(static_cast<uint8_t*>(destination)),
      destination_size_(destination_size),
      capacity_(destination_size) {
    work_.init();
    if (!user_file_descriptor_is_safe(descriptor_, false)) {
        refuse(kUserFileUnsafeName);
        return;
    }
    // The private buffer starts as a copy of the destination because on_success copies all of it
    // back, not just the payload. Bytes the reader leaves alone thus return with the values they
    // had when the job was made.
    if (copy) {
        if (!work_.assign(destination, destination_size)) refuse(user_file_error_code(host::kErrorNotEnoughMemory));
    } else {
        // Without a copy the worker fills the caller's memory directly, so its content is
        // unsettled until the job is final, and a failed read may leave it zeroed.
        work_.data = destination_;
        work_.size = work_.capacity = destination_size;
    }
}

UserFileReadJob::~UserFileReadJob() {
    // Joined before the release, as the worker may still be filling work_.
    WorkerThread::join_and_delete(thread_);
    thread_ = nullptr;
    work_.release();
}

void UserFileReadJob::work() {
    PathString store, entry, data;
    if (!make_store_folder(&store)) return;
    if (!user_file_join(&entry, store, name_text(descriptor_.entry_folder_name)) ||
        !user_file_join(&data, entry, name_text(descriptor_.data_file_name), kUserFileExtension)) {
        result_ = user_file_error_code(host::kErrorFilenameTooLong);
        return;
    }
    int64_t size = host::path_file_size(data.data);
    result_ = user_file_read_data(data.data, descriptor_, work_.data, capacity_);
    if (result_ == 0) {
        // The payload is the file less its 8-byte header: a file of 108 bytes gives 100. The
        // restore job relies on this count to write back no more than the backup held.
        bytes_read_ = size >= 8 ? static_cast<uint32_t>(size - 8) : 0;
    } else if (result_ != kUserFileCannotOpen && result_ != kUserFileBadTag && work_.data && capacity_ > 0) {
        // A read that failed after payload bytes arrived (too large, a bad checksum, a read error)
        // leaves none of them behind: a cut-off payload must never be taken for the file. With a
        // copy the destination is not touched at all.
        std::memset(work_.data, 0, capacity_);
    }
}

void UserFileReadJob::on_success() {
    // Different pointers mean a private copy was used. This runs inside update, so the destination
    // must still exist then, though the worker itself never touches it.
    if (work_.data != destination_ && destination_) std::memcpy(destination_, work_.data, work_.size);
}

// ---- delete ----

UserFileDeleteJob::UserFileDeleteJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                                     const UserFileDescriptor& d)
    : UserFileJob(user, root, dispatcher, &d, false) {
    // start sets kAsyncPending only for reads and writes, so the job begins in that state.
    state_ = kAsyncPending;
    // Only the entry folder name is checked, as the delete uses no other. Empty is refused as
    // well, because everything below the joined path goes.
    if (!user_file_name_is_safe(descriptor_.entry_folder_name, false)) refuse(kUserFileUnsafeName);
}

void UserFileDeleteJob::work() {
    PathString store, target;
    if (!make_store_folder(&store)) return;
    if (!user_file_join(&target, store, name_text(descriptor_.entry_folder_name))) return;
    // stack holds folders still to be walked, visited those already walked, and files what is to
    // be deleted. Nothing is removed until the walk is over, so no folder changes while it is
    // being enumerated.
    std::vector<std::string> stack, visited, files;
    // An entry folder that is a symbolic link is removed as a link; its target is never walked.
    if (host::path_kind(target.data) == host::PathKind::directory) stack.push_back(target.data);
    else files.push_back(target.data);
    while (!stack.empty()) {
        std::string folder = stack.back();
        stack.pop_back();
        visited.push_back(folder);
        host::FindItem item;
        host::FindHandle* h = host::find_first(folder.c_str(), "", &item);
        if (!h) continue;
        do {
            if (is_dot_entry(item.name)) continue;
            std::string full = folder + host::kPathSeparator + item.name;
            // Symbolic links count as files: the link is removed, never what it points at.
            if (item.is_directory) stack.push_back(full);
            else files.push_back(full);
        } while (host::find_next(h, &item));
        host::find_close(h);
    }
    for (const std::string& f : files) host::file_delete(f.c_str());
    // A folder enters visited before anything inside it, so going backwards empties children
    // before parents. Visited as a, a/d, a/b, a/b/c, the folders go as a/b/c, a/b, a/d, a.
    for (auto it = visited.rbegin(); it != visited.rend(); ++it) host::directory_remove(it->c_str());
}

// ---- delete all ----

UserFileDeleteAllJob::UserFileDeleteAllJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher)
    : UserFileJob(user, root, dispatcher, nullptr, false) {
    state_ = kAsyncPending;
}

// Removes only folders that directly hold a file ending in the store's extension; other folders
// and loose files in the store stay.
void UserFileDeleteAllJob::work() {
    PathString store;
    if (!make_store_folder(&store)) return;
    host::FindItem item;
    host::FindHandle* h = host::find_first(store.data, "", &item);
    if (!h) return;
    do {
        // Skips "." and ".." along with any folder whose name starts with a dot.
        if (!item.is_directory || item.name[0] == '.') continue;
        std::string folder = std::string(store.data) + host::kPathSeparator + item.name;
        bool entry_folder = false;
        host::FindItem inner;
        if (host::FindHandle* hi = host::find_first(folder.c_str(), "", &inner)) {
            do {
                // A leftover temporary does not mark an entry folder, since its name ends in .tmp.
                // One matching file is enough and ends the inner loop.
                if (!inner.is_directory && ends_with(inner.name, std::strlen(inner.name), kUserFileExtension))
                    entry_folder = true;
            } while (!entry_folder && host::find_next(hi, &inner));
            host::find_close(hi);
        }
        if (entry_folder) {
            // An error does not stop the loop: the remaining entries are still removed, and the
            // job fails with the last error seen.
            if (uint32_t error = host::remove_tree(folder.c_str())) result_ = user_file_error_code(error);
        }
    } while (host::find_next(h, &item));
    host::find_close(h);
}

// ---- list ----

UserFileListJob::UserFileListJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                                 const UserFileDescriptor& d, uint32_t capacity, UserFileList* list)
    : UserFileJob(user, root, dispatcher, &d, false), capacity_(capacity), list_(list) {
    state_ = kAsyncPending;
    // The listing form of the check lets the prefixes be empty, which the write and read jobs do
    // not allow.
    if (!user_file_descriptor_is_safe(descriptor_, true)) refuse(kUserFileUnsafeName);
}

// Fills list_ from the worker, so the caller must leave the list alone until the job is final.
// Each data file gives one entry, and files in the same folder share the info record read for it.
void UserFileListJob::work() {
    PathString store;
    if (!make_store_folder(&store)) return;
    // Collects the folders that gave at least one entry, for the choice of the next free number
    // below.
    NameHashMap taken;
    taken.init(8, -1);
    const char* prefix = name_text(descriptor_.entry_folder_name);
    size_t prefix_len = std::strlen(prefix);
    host::FindItem item;
    if (host::FindHandle* h = host::find_first(store.data, prefix, &item)) {
        do {
            if (!item.is_directory || is_dot_entry(item.name)) continue;
            size_t len = std::strlen(item.name);
            bool qualifies = false;
            for (int32_t a = 0; a < descriptor_.list_a_count && a < 4 && !qualifies; ++a) {
                // The list_a comparison goes by length. With the prefix SAVE and a list_a name of
                // two characters, want is 6: a folder name of 6 characters qualifies, and one of 9
                // does if its last three are digits.
                size_t want = prefix_len + name_length(descriptor_.list_a[a]);
                if (len == want) qualifies = true;
                else if (len == want + 3) {
                    const char* d = item.name + want;
                    qualifies = d[0] >= '0' && d[0] <= '9' && d[1] >= '0' && d[1] <= '9' && d[2] >= '0' && d[2] <= '9';
                }
            }
            // Tried only when no list_a length fitted; here the end of the folder name must match
            // the text itself.
            if (!qualifies && descriptor_.list_b_count > 0 && descriptor_.list_b[0]) {
                qualifies = ends_with(item.name, len, descriptor_.list_b[0]->c_str());
            }
            if (!qualifies) continue;
            PathString entry, info;
            if (!user_file_join(&entry, store, item.name) ||
                !user_file_join(&info, entry, kUserFileInfoName, kUserFileExtension))
                continue;
            UserFileInfo record;
            // The descriptor's values come first, so an entry without an info file is still
            // listed, with the descriptor's texts, stamp and tag.
            record.fill_from(descriptor_);
            bool info_ok = false, info_old = false;
            if (host::path_kind(info.data) == host::PathKind::file) {
                uint64_t code = 0;
                info_ok = user_file_read_info(info.data, descriptor_, &record, &code);
                // An info file with a tag that is not accepted does not hide the entry: it is
                // listed with old_tag 1 and, as info_ok is false, fits 0.
                info_old = code == kUserFileBadTag;
            }
            host::FindItem file;
            if (host::FindHandle* hf = host::find_first(entry.data, name_text(descriptor_.data_file_name), &file)) {
                do {
                    size_t flen = std::strlen(file.name);
                    if (file.is_directory || !ends_with(file.name, flen, kUserFileExtension)) continue;
                    // The entry's info file is not one of its data files.
                    if (flen == sizeof kUserFileInfoName - 1 + sizeof kUserFileExtension - 1 &&
                        std::strncmp(file.name, kUserFileInfoName, sizeof kUserFileInfoName - 1) == 0)
                        continue;
                    std::string bare(file.name);
                    // Takes out the extension wherever it occurs, not just at the end: a.usf.usf
                    // becomes a.
                    for (size_t at; (at = bare.find(kUserFileExtension)) != std::string::npos;)
                        bare.erase(at, sizeof kUserFileExtension - 1);
                    UserFileListEntry e;
                    e.init();
                    e.stamp = record.stamp;
                    name_assign(e.folder_name, Name(item.name).get());
                    name_assign(e.file_name, Name(bare.c_str()).get());
                    name_assign(e.text1, record.text1.get() ? record.text1.get() : e.text1);
                    name_assign(e.text2, record.text2.get() ? record.text2.get() : e.text2);
                    name_assign(e.text3, record.text3.get() ? record.text3.get() : e.text3);
                    name_assign(e.text4, record.text4.get() ? record.text4.get() : e.text4);
                    e.format_tag = static_cast<int32_t>(record.format_tag);
                    e.old_tag = info_old ? 1 : 0;
                    // The 8-byte header is not counted: a 108-byte file fits a capacity of 100.
                    // For a file shorter than the header the subtraction wraps, so 5 bytes become
                    // 4294967293 and do not fit an ordinary capacity.
                    e.fits = info_ok && static_cast<uint32_t>(file.size - 8) <= capacity_ ? 1 : 0;
                    // The list takes over the entry's names when the append succeeds; otherwise
                    // they are released here.
                    if (!list_->append(e)) e.release();
                    bool found = false;
                    NameArg key(item.name);
                    // find answers with the map's capacity when the key is absent.
                    if (taken.find(key) == taken.capacity) {
                        int32_t slot = taken.find_or_insert(key, &found);
                        // item.name is overwritten by the next find_next, so the map must keep an
                        // interned name rather than the text in the buffer.
                        if (slot >= 0 && !found) taken.key_at(slot) = StringPool::instance().intern(item.name);
                    }
                } while (host::find_next(hf, &file));
                host::find_close(hf);
            }
        } while (host::find_next(h, &item));
        host::find_close(h);
    }
    // Finds the lowest number whose folder name, prefix plus three digits, is not taken: with
    // SAVE000 and SAVE002 listed, next_number becomes 001. If all thousand are taken it keeps its
    // earlier value.
    for (int n = 0; n < 1000; ++n) {
        char number[16], candidate[PathString::kCapacity + 1];
        std::snprintf(number, sizeof number, kListNumberFormat, n);
        std::snprintf(candidate, sizeof candidate, kListNameFormat, prefix, number);
        if (taken.count == 0 || taken.find(NameArg(candidate)) == taken.capacity) {
            name_release(list_->next_number);
            list_->next_number = StringPool::instance().intern(number);
            break;
        }
    }
    // Whole KiB, rounded down: a limit of 1,500 bytes shows as 1.
    list_->required_kib = static_cast<int64_t>(descriptor_.max_data_size >> 10);
    uint64_t free_bytes = 0;
    // When the free space cannot be found out, the largest value stands in, so that the unknown
    // does not look like a full disk.
    list_->free_kib = host::disk_free_bytes(store.data, &free_bytes) ? static_cast<int64_t>(free_bytes >> 10)
                                                                     : 0x7FFFFFFFFFFFFFFFLL;
    taken.destroy();
}

// ---- backup ----

UserFileBackupJob::UserFileBackupJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                                     const UserFileDescriptor& d, UserFileBytes data) {
    UserFileDescriptor backup(d);
    Name folder;
    user_file_backup_name(d.entry_folder_name, &folder);
    name_assign(backup.entry_folder_name, folder.get());
    // The data is not copied, so the caller's bytes must outlast the worker. No previous content
    // is given, so the backup is written even if it equals the one on disk.
    inner_ = new UserFileWriteJob(user, root, dispatcher, backup, data, nullptr, false);
}

UserFileBackupJob::~UserFileBackupJob() { delete inner_; }

bool UserFileBackupJob::update(float dt) {
    // A backup not yet started, or refused by the inner constructor, is not updated; the inner
    // job's state alone decides the answer.
    if (inner_->start_requested() && !async_state_is_final(inner_->state())) inner_->update(dt);
    return async_state_is_final(inner_->state());
}

// ---- restore ----

UserFileRestoreJob::UserFileRestoreJob(UserFileUser* user, UserFileStorageRoot* root, UserFileDispatcher* dispatcher,
                                       const UserFileDescriptor& d)
    : descriptor_(d), backup_descriptor_(d), user_(nullptr), root_(root), dispatcher_(dispatcher) {
    Name folder;
    user_file_backup_name(d.entry_folder_name, &folder);
    name_assign(backup_descriptor_.entry_folder_name, folder.get());
    user_number_ = user ? user->user_number() : 0;
    user_ = new CapturedUser(user ? user->identity() : InputDeviceId::with_kind(0), user_number_);
    buffer_.init();
    // The descriptor's maximum sizes the buffer and thus bounds the backup that can be restored.
    // If memory fails, read_ is never made and the restore is final from the start.
    if (!buffer_.reserve(d.max_data_size)) {
        result_ = user_file_error_code(host::kErrorNotEnoughMemory);
        state_ = kAsyncFailed;
        return;
    }
    read_ = new UserFileReadJob(user_, root, dispatcher, backup_descriptor_, buffer_.data, buffer_.size, false);
}

UserFileRestoreJob::~UserFileRestoreJob() {
    // The jobs go first: deleting them joins their workers, which may still be using buffer_.
    delete read_;
    delete write_;
    buffer_.release();
    delete user_;
}

void UserFileRestoreJob::start() {
    if (read_) read_->start();
    if (state_ == kAsyncCreated) state_ = kAsyncPending;
}

// Moves through two steps, reading the backup and then writing it to the entry's own folder. When
// the read has succeeded, the same call creates and launches the write. False is returned while
// either step is running.
bool UserFileRestoreJob::update(float dt) {
    if (async_state_is_final(state_)) return true;  // a final restore does nothing more
    // Called on every update, which does no harm as start can be repeated; it lets a restore run
    // even if the caller never started it.
    start();
    if (read_) {
        if (!async_state_is_final(read_->state())) {
            if (read_->start_requested()) read_->update(dt);
            if (!async_state_is_final(read_->state())) return false;
        }
        if (read_->state() == kAsyncSucceeded) {
            // Exactly the bytes the backup held go back.
            UserFileBytes bytes{buffer_.data, read_->bytes_read()};
            // The write borrows buffer_, which stays until the destructor. Its constructor may
            // already have settled it, for example when user files are disabled, and the block
            // below then picks up that state at once.
            write_ = new UserFileWriteJob(user_, root_, dispatcher_, descriptor_, bytes, nullptr, false);
            write_->start();
        } else {
            result_ = kUserFileNotRestored;
            // A failed or cancelled read ends the restore in the same state. write_ is not
            // created, so the entry's present files are left as they were.
            state_ = read_->state();
        }
        delete read_;
        read_ = nullptr;
    }
    if (write_) {
        if (!async_state_is_final(write_->state())) {
            if (write_->start_requested()) write_->update(dt);
            if (!async_state_is_final(write_->state())) return false;
        }
        result_ = write_->state() == kAsyncSucceeded ? write_->result() : static_cast<uint64_t>(kUserFileNotRestored);
        state_ = write_->state();
        delete write_;
        write_ = nullptr;
    }
    return true;
}

// Passes the request to the step in progress. If its worker is running this returns false and a
// later update takes over the outcome: a read cancelled that way ends the restore as
// kAsyncCancelled with kUserFileNotRestored.
bool UserFileRestoreJob::cancel() {
    AsyncOperation* inner = read_ ? static_cast<AsyncOperation*>(read_) : write_;
    if (!inner) {
        state_ = kAsyncCancelled;
        return true;
    }
    if (!inner->cancel()) return false;
    // The step stopped at once: the restore is final now, so whoever copies its state and
    // result right after this call (the store's handle) sees the cancellation.
    result_ = inner->result();
    state_ = kAsyncCancelled;
    return true;
}
