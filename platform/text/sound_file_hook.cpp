/*
 * Answers the sound library's file calls from a SoundFileSource. Opening builds a path and stores
 * it in the descriptor's hook_data, read starts a read for that path and queues it, and drain_once
 * polls the queue and reports results through the transfer callbacks. The path block belongs to
 * the open file until close frees it. One mutex guards the list of open paths and another the
 * request queue, and neither is held while the source works on an open or starts a read. The
 * folder source does its whole read inside start_read and returns a handle that is already
 * finished.
 */
#include "platform/text/sound_file_hook.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/os/files.h"
#include "host/os/utf16.h"
#include "host/thread/thread.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

using namespace host::audio;

namespace {

// A read whose outcome is known from the start. poll answers 0 for still running, 1 for done and 2
// for failed, and this class gives one of the last two, so the first drain pass takes it.
class FinishedRead : public SoundFileRead {
public:
    explicit FinishedRead(bool ok) : ok_(ok) {}
    int32_t poll() override { return ok_ ? 1 : 2; }

private:
    bool ok_;
};

}  // namespace

// With max_bytes of at least 1, the result and its terminator fit in max_bytes. For a limit of 4
// and "abc" followed by a two-byte character, the loop stops at 4 with last_start at 3, and "abc"
// is kept.
int32_t utf8_copy_whole_characters(char* out, const char* text, int32_t max_bytes) {
    int32_t copied = 0;
    int32_t last_start = 0;
    while (copied < max_bytes && text[copied] != 0) {
        if ((static_cast<unsigned char>(text[copied]) & 0xC0) != 0x80) last_start = copied;
        out[copied] = text[copied];
        ++copied;
    }
    const int32_t length = copied == max_bytes ? last_start : copied;
    out[length] = 0;
    return length;
}

// The source is not owned: it must outlive the hook and is not deleted by it.
SoundFileHook::SoundFileHook(SoundFileSource* source) : source_(source) {
    requests_.init(-1);
    std::memset(open_paths_, 0, sizeof open_paths_);
}

// Requests still queued are dropped without their callbacks, so drain should have emptied the
// queue before this runs.
SoundFileHook::~SoundFileHook() {
    for (int32_t i = 0; i < requests_.count; ++i) {
        auto& r = requests_.as<SoundReadRequest>(i);
        if (r.buffer_owned) engine_heap().free(r.buffer);
        if (r.handle_owned) delete r.handle;
    }
    requests_.release();
    for (int32_t i = 0; i < open_count_; ++i) engine_heap().free(open_paths_[i]);
}

int32_t SoundFileHook::open_by_name(const char16_t* name, int32_t, void*, bool* synchronous, FileDescriptor* out) {
    const size_t units = host::utf16_length(name);
    // The first conversion has no buffer and gives the size needed. The vector starts zeroed and
    // has one byte more, which leaves the text terminated.
    const size_t needed = host::utf16_to_utf8(name, units, nullptr, 0);
    std::vector<char> utf8(needed + 1);
    host::utf16_to_utf8(name, units, utf8.data(), utf8.size());
    char path[kSoundPathBytes + 1];
    utf8_copy_whole_characters(path, utf8.data(), kSoundPathBytes);
    return open_path(path, synchronous, out);
}

int32_t SoundFileHook::open_by_id(uint32_t file_id, int32_t, void*, bool* synchronous, FileDescriptor* out) {
    PathString path;
    path.init();
    path.format(kSoundIdFormat, file_id);
    path.append(kSoundIdExtension);
    return open_path(path.data, synchronous, out);
}

// On success the heap block becomes hook_data, and close has to free it. On refusal the block is
// freed here and hook_data is null, so the caller has nothing to give back.
int32_t SoundFileHook::open_path(const char* text, bool* synchronous, FileDescriptor* out) {
    char* buffer = static_cast<char*>(engine_heap().allocate(kSoundPathBytes));
    // The library's call: a path whose block cannot be had is refused as a missing file is.
    if (!buffer) {
        out->size = 0;
        out->hook_data = nullptr;
        return kResultFail;
    }
    std::memset(buffer, 0, kSoundPathBytes);
    std::snprintf(buffer, kSoundPathBytes, kSoundPathFormat, text);
    // A negative size means that the source has no such file; an empty file, with size 0, is
    // accepted. The source is asked before the lock is taken, so a slow lookup does not hold up
    // other opens and closes.
    const int64_t size = source_->size_of(buffer);
    bool listed = false;
    if (size >= 0) {
        std::lock_guard<std::mutex> guard(path_mutex_);
        if (open_count_ < open_capacity_) {
            open_paths_[open_count_++] = buffer;
            listed = true;
        }
    }
    // A file the named data does not hold, or a 65th open file, is refused.
    if (!listed) {
        engine_heap().free(buffer);
        out->size = 0;
        out->hook_data = nullptr;
        return kResultFail;
    }
    *synchronous = true;
    out->size = size;
    out->hook_data = buffer;
    return kResultSuccess;
}

// One failed item does not stop the others: each gets its own result, and the return value is a
// failure if at least one failed.
int32_t SoundFileHook::batch_read(uint32_t count, BatchItem* items, void*, int32_t* results) {
    int32_t overall = kResultSuccess;
    for (uint32_t i = 0; i < count; ++i) {
        results[i] = read(items[i].file, items[i].hint, items[i].transfer);
        if (results[i] != kResultSuccess) overall = kResultFail;
    }
    return overall;
}

int32_t SoundFileHook::batch_write(uint32_t count, BatchItem* items, void*, int32_t* results) {
    int32_t overall = kResultSuccess;
    for (uint32_t i = 0; i < count; ++i) {
        results[i] = write(items[i].file, items[i].hint, items[i].transfer);
        if (results[i] != kResultSuccess) overall = kResultFail;
    }
    return overall;
}

void SoundFileHook::batch_cancel(uint32_t count, BatchItem* items, bool** cancel_all) {
    for (uint32_t i = 0; i < count; ++i) cancel(items[i].file, items[i].transfer, cancel_all ? cancel_all[i] : nullptr);
}

// Success means that the read was queued; its outcome comes later through the transfer's callback.
int32_t SoundFileHook::read(FileDescriptor* file, uint64_t, TransferRecord* transfer) {
    int64_t remaining = file->size - transfer->position;
    if (remaining < 0) remaining = 0;
    // The read is cut at the end of the file: with size 1000, position 900 and 256 bytes wanted,
    // it takes 100. A position past the end gives 0.
    const uint32_t size = remaining < transfer->bytes_wanted ? static_cast<uint32_t>(remaining) : transfer->bytes_wanted;
    const char* path = static_cast<const char*>(file->hook_data);
    SoundFileRead* handle = path ? source_->start_read(path, transfer->position, size, transfer->buffer) : nullptr;
    // A read that could not be started is reported as failed by the next drain pass.
    if (!handle) handle = new (std::nothrow) FinishedRead(false);
    if (handle) {
        std::lock_guard<std::mutex> guard(request_mutex_);
        if (void* slot = requests_.insert_at(requests_.count)) {
            SoundReadRequest request{handle, 1, nullptr, 0, transfer->position, size, transfer};
            // From here the queue owns the handle, and drain_once deletes it when poll no longer
            // answers 0.
            std::memcpy(slot, &request, sizeof request);
            return kResultSuccess;
        }
    }
    // The library's call, which takes no exception: a request whose entry cannot be had is
    // refused, its read (which writes into the library's buffer) waited for and given back first.
    if (handle) {
        while (handle->poll() == 0) host::sleep_ms(1);
        delete handle;
    }
    return kResultFail;
}

// The library only reads; writes are refused.
int32_t SoundFileHook::write(FileDescriptor*, uint64_t, TransferRecord*) { return kResultFail; }

// Reads finish on their own; there is nothing to stop.
void SoundFileHook::cancel(FileDescriptor*, TransferRecord*, bool*) {}

int32_t SoundFileHook::close(FileDescriptor* file) {
    char* path = static_cast<char*>(file->hook_data);
    {
        std::lock_guard<std::mutex> guard(path_mutex_);
        for (int32_t i = 0; i < open_count_; ++i) {
            // Paths are compared by address and not by text, because a file opened twice has two
            // blocks with the same text.
            if (open_paths_[i] != path) continue;
            std::memmove(open_paths_ + i, open_paths_ + i + 1, sizeof(char*) * static_cast<size_t>(open_count_ - i - 1));
            open_count_ -= 1;
            break;
        }
    }
    engine_heap().free(path);
    // A later read on this descriptor finds no path and is queued as a failed one.
    file->hook_data = nullptr;
    return kResultSuccess;
}

int32_t SoundFileHook::pending_requests() {
    std::lock_guard<std::mutex> guard(request_mutex_);
    return requests_.count;
}

// Returns how many requests are still waiting. Callbacks run after the lock is released, because
// one that starts another read would need the same mutex and block forever. That is why the
// transfer and result are copied out before the entry goes.
int32_t SoundFileHook::drain_once() {
    struct Completion {
        TransferRecord* transfer;
        int32_t result;
    };
    std::vector<Completion> completions;
    int32_t left;
    {
        std::lock_guard<std::mutex> guard(request_mutex_);
        // Going from the end lets the last entry fill a gap. With 3 entries and entry 0 finished,
        // entry 2 is copied to place 0; it was already polled in this pass, so none is skipped.
        for (int32_t i = requests_.count - 1; i >= 0; --i) {
            auto& r = requests_.as<SoundReadRequest>(i);
            const int32_t state = r.handle ? r.handle->poll() : 2;
            if (state == 0) continue;
            completions.push_back({r.transfer, state == 1 ? kResultSuccess : kResultFail});
            if (r.buffer_owned) engine_heap().free(r.buffer);
            if (r.handle_owned) delete r.handle;
            if (i != requests_.count - 1) std::memcpy(&r, requests_.at(requests_.count - 1), sizeof(SoundReadRequest));
            requests_.count -= 1;
        }
        left = requests_.count;
    }
    for (const Completion& c : completions)
        if (c.transfer && c.transfer->callback) c.transfer->callback(c.transfer, c.result);
    return left;
}

void SoundFileHook::drain() {
    // Clearing running_ does not end the loop while requests are queued, so reads accepted before
    // the stop still get their callbacks. The calling thread is held until then.
    while (running_.load() || pending_requests() > 0) {
        drain_once();
        host::sleep_ms(kSoundDrainPollMs);
    }
}

FolderSoundFileSource::FolderSoundFileSource(const char* folder) {
    folder_.init();
    folder_.append(folder ? folder : "");
}

bool FolderSoundFileSource::full_path(const char* path, PathString* out) const {
    out->init();
    // Refuses an empty or absolute path and one with two dots in a row anywhere, so a file called
    // a..b cannot be opened either.
    if (!path || !*path || path[0] == '/' || std::strstr(path, "..")) return false;
    return out->format("%s/%s", folder_.data, path);
}

int64_t FolderSoundFileSource::size_of(const char* path) {
    PathString full;
    if (!full_path(path, &full)) return -1;
    return host::path_file_size(full.data);
}

// Reads on the calling thread and returns when the buffer is filled or the read has failed.
SoundFileRead* FolderSoundFileSource::start_read(const char* path, int64_t position, uint32_t size, void* buffer) {
    PathString full;
    if (!full_path(path, &full)) return nullptr;
    host::File* file = host::file_open(full.data, host::FileAccess::read, host::FileCreate::open_existing);
    if (!file) return new (std::nothrow) FinishedRead(false);
    // Skip to the position by reading: the host file layer has no seek.
    bool ok = true;
    char skip[4096];
    int64_t left = position;
    while (ok && left > 0) {
        uint32_t got = 0;
        // The skip goes in blocks of up to 4096 bytes: position 10000 takes 4096, 4096 and 1808.
        const uint32_t n = left < static_cast<int64_t>(sizeof skip) ? static_cast<uint32_t>(left) : sizeof skip;
        // A read that brings no bytes counts as a failure, which ends the loop when the file is
        // shorter than the position.
        ok = host::file_read(file, skip, n, &got) && got > 0;
        left -= got;
    }
    uint32_t total = 0;
    // Short reads are continued until size is reached. A size of 0 succeeds without reading here,
    // while a file that ends early fails with the bytes read so far left in the buffer.
    while (ok && total < size) {
        uint32_t got = 0;
        ok = host::file_read(file, static_cast<char*>(buffer) + total, size - total, &got) && got > 0;
        total += got;
    }
    host::file_close(file);
    return new (std::nothrow) FinishedRead(ok);  // null: the hook reports it failed
}
