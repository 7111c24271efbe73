#pragma once
// The sound library stand-in: the operations the engine's sound bridge and file hook call, with
// the library's records and values. Nothing here makes a sound; the library is an interface with
// a silent implementation, and tests drive a scripted one (host/testing/audio_fake.h).
#include <cstddef>
#include <cstdint>

namespace host::audio {

// Result codes.
constexpr int32_t kResultSuccess = 1;
constexpr int32_t kResultFail = 2;

// Callback types and the post flags that ask for them.
constexpr uint32_t kCallbackEndOfEvent = 1;
constexpr uint32_t kCallbackMarker = 4;
constexpr uint32_t kPostFlagEndOfEvent = 1;
constexpr uint32_t kPostFlagMarker = 4;

constexpr int32_t kActionStop = 0;
constexpr int32_t kCurveLinear = 4;
constexpr uint32_t kCodecExternalFile = 20;

// Callback records: the cookie first; the playing id 16 bytes in; a marker's label 32 bytes in.
struct CallbackInfo {
    void* cookie;
    uint64_t game_object;
};
// The records passed as CallbackInfo*: they begin with the same two fields.
struct EventCallbackInfo {
    void* cookie;
    uint64_t game_object;
    uint32_t playing_id;
    uint32_t event_id;
};
struct MarkerCallbackInfo {
    void* cookie;
    uint64_t game_object;
    uint32_t playing_id;
    uint32_t event_id;
    uint32_t identifier;
    uint32_t position;
    const char* label;  // UTF-8
};
static_assert(offsetof(EventCallbackInfo, playing_id) == 16);
static_assert(offsetof(MarkerCallbackInfo, label) == 32);

using EventCallback = void (*)(uint32_t type, CallbackInfo* info);
using BankCallback = void (*)(uint32_t bank_id, const void* memory, int32_t result, void* cookie);

struct ExternalSource {
    uint32_t cookie;
    uint32_t codec;
    const char16_t* path;
};

struct PlaylistItem {
    uint32_t node_id;
    uint32_t word;
    uintptr_t pointer_word;
    void* sources;  // owned by the library; freed by release_item
};
static_assert(sizeof(PlaylistItem) == 24);

struct Playlist {
    PlaylistItem* items;
    uint32_t count;
    uint32_t capacity;
};

// The library's records as the file hook reads and writes them.
struct FileDescriptor {
    int64_t size;
    uint64_t reserved;
    void* hook_data;  // the hook's own pointer
    uint64_t reserved2;
};
static_assert(offsetof(FileDescriptor, hook_data) == 16);

struct TransferRecord;
using TransferCallback = void (*)(TransferRecord* transfer, int32_t result);
struct TransferRecord {
    int64_t position;
    uint32_t bytes_wanted;
    uint32_t reserved;
    void* buffer;
    TransferCallback callback;
    void* user;
};
static_assert(offsetof(TransferRecord, bytes_wanted) == 8 && offsetof(TransferRecord, buffer) == 16 &&
              offsetof(TransferRecord, callback) == 24);

struct BatchItem {
    FileDescriptor* file;
    uint64_t hint;  // scheduling hint, passed through
    TransferRecord* transfer;
};
static_assert(sizeof(BatchItem) == 24);

// The low-level file hook the library reads its banks and streams through.
class FileResolver {
public:
    virtual ~FileResolver() = default;
    virtual int32_t open_by_name(const char16_t* name, int32_t open_mode, void* flags, bool* synchronous,
                                 FileDescriptor* out) = 0;
    virtual int32_t open_by_id(uint32_t file_id, int32_t open_mode, void* flags, bool* synchronous,
                               FileDescriptor* out) = 0;
};

class IoHook {
public:
    virtual ~IoHook() = default;
    virtual int32_t batch_read(uint32_t count, BatchItem* items, void* completion, int32_t* results) = 0;
    virtual int32_t batch_write(uint32_t count, BatchItem* items, void* completion, int32_t* results) = 0;
    virtual void batch_cancel(uint32_t count, BatchItem* items, bool** cancel_all) = 0;
    virtual int32_t read(FileDescriptor* file, uint64_t hint, TransferRecord* transfer) = 0;
    virtual int32_t write(FileDescriptor* file, uint64_t hint, TransferRecord* transfer) = 0;
    virtual void cancel(FileDescriptor* file, TransferRecord* transfer, bool* cancel_all) = 0;
    virtual int32_t close(FileDescriptor* file) = 0;
};

class SoundLibrary {
public:
    virtual ~SoundLibrary() = default;
    // The library's 32-bit id of a name: FNV-1a over the lower-cased bytes.
    virtual uint32_t id_from_name(const char* name);
    virtual int32_t load_bank(const char* name, BankCallback callback, void* cookie, uint32_t* bank_id) = 0;
    virtual int32_t unload_bank(uint32_t bank_id, const void* memory, BankCallback callback, void* cookie) = 0;
    virtual uint32_t post_event(uint32_t event_id, uint64_t game_object, uint32_t flags, EventCallback callback,
                                void* cookie, uint32_t external_count, const ExternalSource* external,
                                uint32_t playing_hint) = 0;
    virtual void execute_on_playing(int32_t action, uint32_t playing_id, int32_t transition_ms, int32_t curve) = 0;
    virtual uint32_t resolve_dialogue(const char* name, const char* const* arguments, uint32_t count, uint32_t flags,
                                      void* reserved1, void* reserved2) = 0;
    virtual Playlist* lock_playlist(uint32_t sequence) = 0;
    virtual void unlock_playlist(uint32_t sequence) = 0;
    // A new item at the end of a locked playlist (the library grows the array); null on failure.
    virtual PlaylistItem* playlist_append(Playlist* list) = 0;
    virtual void set_external_sources(PlaylistItem* item, uint32_t count, const ExternalSource* sources) = 0;
    virtual void release_item(PlaylistItem* item) = 0;
    virtual int32_t current_item(uint32_t sequence, uint32_t* node_id, uintptr_t* word) = 0;
    virtual int32_t sequence_stop(uint32_t sequence, int32_t transition_ms, int32_t curve) = 0;
    virtual int32_t sequence_close(uint32_t sequence) = 0;
    virtual int32_t sequence_pause(uint32_t sequence, int32_t transition_ms, int32_t curve) = 0;
    virtual int32_t sequence_resume(uint32_t sequence, int32_t transition_ms, int32_t curve) = 0;
    virtual int32_t sequence_skip(uint32_t sequence, int32_t transition_ms, int32_t curve) = 0;
    virtual int32_t sequence_break(uint32_t sequence) = 0;
};

// A library that plays nothing: banks load at once, posts are refused, dialogue resolves nothing.
SoundLibrary* silent_library();

}  // namespace host::audio
