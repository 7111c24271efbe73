#pragma once
// The sound library's file access hook: resolves the library's file names and ids to paths,
// takes each file's size from the program's named data, turns read requests into asynchronous
// reads and reports each finished read through the request's completion callback from a
// polling loop.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "host/audio/sound_library.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

constexpr int32_t kSoundOpenFileCapacity = 64;
constexpr int32_t kSoundPathBytes = 260;
constexpr uint32_t kSoundDrainPollMs = 20;
constexpr const char* kSoundPathFormat = "audio/%s";
constexpr const char* kSoundIdFormat = "%u";
constexpr const char* kSoundIdExtension = ".sfx";

// One read of the program's file reader.
class SoundFileRead {
public:
    virtual ~SoundFileRead() = default;
    // 0 still pending, 1 done, anything else failed.
    virtual int32_t poll() = 0;
};

// Where the hook's files come from: their sizes and their bytes.
class SoundFileSource {
public:
    virtual ~SoundFileSource() = default;
    // Size of the named data, -1 when there is none.
    virtual int64_t size_of(const char* path) = 0;
    // Starts reading `size` bytes at `position` into `buffer`; null when no read could be started.
    virtual SoundFileRead* start_read(const char* path, int64_t position, uint32_t size, void* buffer) = 0;
};

// Files below a folder of the real file system, read synchronously.
class FolderSoundFileSource : public SoundFileSource {
public:
    explicit FolderSoundFileSource(const char* folder);
    int64_t size_of(const char* path) override;
    SoundFileRead* start_read(const char* path, int64_t position, uint32_t size, void* buffer) override;

private:
    bool full_path(const char* path, PathString* out) const;
    PathString folder_;
};

struct SoundReadRequest {
    SoundFileRead* handle;
    uint8_t handle_owned;
    void* buffer;
    uint8_t buffer_owned;
    int64_t position;
    uint32_t length;
    host::audio::TransferRecord* transfer;
};

class SoundFileHook : public host::audio::FileResolver, public host::audio::IoHook {
public:
    explicit SoundFileHook(SoundFileSource* source);
    ~SoundFileHook() override;
    SoundFileHook(const SoundFileHook&) = delete;
    SoundFileHook& operator=(const SoundFileHook&) = delete;

    int32_t open_by_name(const char16_t* name, int32_t open_mode, void* flags, bool* synchronous,
                         host::audio::FileDescriptor* out) override;
    int32_t open_by_id(uint32_t file_id, int32_t open_mode, void* flags, bool* synchronous,
                       host::audio::FileDescriptor* out) override;

    int32_t batch_read(uint32_t count, host::audio::BatchItem* items, void* completion, int32_t* results) override;
    int32_t batch_write(uint32_t count, host::audio::BatchItem* items, void* completion, int32_t* results) override;
    void batch_cancel(uint32_t count, host::audio::BatchItem* items, bool** cancel_all) override;
    int32_t read(host::audio::FileDescriptor* file, uint64_t hint, host::audio::TransferRecord* transfer) override;
    int32_t write(host::audio::FileDescriptor* file, uint64_t hint, host::audio::TransferRecord* transfer) override;
    void cancel(host::audio::FileDescriptor* file, host::audio::TransferRecord* transfer, bool* cancel_all) override;
    int32_t close(host::audio::FileDescriptor* file) override;

    // Runs until the running flag is clear and no request is pending, polling every 20 ms.
    void drain();
    // One pass over the requests; the completion callbacks run after the request lock is given
    // back, so a callback may issue the next read. Returns the requests still pending.
    int32_t drain_once();
    void set_running(bool on) { running_.store(on); }

    int32_t open_files() const { return open_count_; }
    int32_t pending_requests();

private:
    int32_t open_path(const char* text, bool* synchronous, host::audio::FileDescriptor* out);

    int32_t open_count_ = 0;
    int32_t open_capacity_ = kSoundOpenFileCapacity;
    char* open_paths_[kSoundOpenFileCapacity];
    DynArray<sizeof(SoundReadRequest)> requests_;
    SoundFileSource* source_;
    std::mutex request_mutex_;
    std::mutex path_mutex_;
    std::atomic<bool> running_{false};
};

// Copies at most `max_bytes` bytes of a UTF-8 text, cutting a text that fills them before the
// last character that began within them; returns the length copied.
int32_t utf8_copy_whole_characters(char* out, const char* text, int32_t max_bytes);
