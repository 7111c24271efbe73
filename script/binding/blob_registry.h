#pragma once
// Named data blobs. Engine data that modules load by name (render, animation, effect data and
// packed tables) is described by a 16-byte record and found through the BlobRegistry: once a blob
// index has been loaded, by the 64-bit lower-case FNV-1a hash of the name in the registry's table
// (the blob's bytes then lie in a file named after the hash); before that, as a loose file named
// after the blob whose 20-byte header carries the record (a record declaring more bytes than the
// file holds is damaged). Every miss is fatal: data the engine asks for by name must exist.
//
// The blob loader on top of the registry reads whole blobs into caller buffers through read
// requests, which record what they own (a stream, a buffer) so that releasing them frees exactly that.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "script/binding/name_handle.h"

// The record of one blob. Word 1 is the blob's size in bytes; the other words belong to the
// format of the module that reads the blob.
struct BlobRecord {
    uint32_t type;
    uint32_t size;
    uint32_t param0;
    uint32_t param1;
};
static_assert(sizeof(BlobRecord) == 16);

// Loose blob file: the tag (bytes 'B' 'L' 'O' 'B'), the record, then the data.
constexpr uint32_t kBlobFileTag = 0x424F4C42u;
constexpr uint32_t kBlobFileHeaderSize = 20;
constexpr const char* kLooseBlobSuffix = ".lb";
static_assert(__builtin_strlen(kLooseBlobSuffix) == 3);

// Blob index file (the table a packed data set loads into the registry): the tag, the entry
// count, then `count` entries of {uint64 name hash, 16-byte record}, all little-endian.
constexpr uint32_t kBlobIndexTag = 0x58444942u;  // 'B' 'I' 'D' 'X'
constexpr uint32_t kBlobIndexHeaderSize = 8;
constexpr uint32_t kBlobIndexEntrySize = 24;

// The name hash of a blob (64-bit FNV-1a over the ASCII-lowercased bytes).
uint64_t blob_name_hash(const char* name);

// An open file of the file source. The reader advances `position` by the bytes each read returns.
struct BlobStream {
    void* handle;
    uint64_t position;
};

// Where blob files come from (a folder, an archive).
class BlobFileSource {
public:
    virtual ~BlobFileSource() = default;
    // Opens a file for reading (mode words 0 and 1); null when it cannot be opened.
    virtual BlobStream* open(const char* path, uint32_t mode0, uint32_t mode1) = 0;
    // Reads up to n bytes; the bytes read (0 at the end or on an error).
    virtual uint32_t read(BlobStream* stream, void* buffer, uint32_t n) = 0;
    virtual void close(BlobStream* stream) = 0;
    // The file's whole size in bytes, or -1 when it cannot be told.
    virtual int64_t size(BlobStream* stream) = 0;
    // Whether the calling thread's last open that gave no file reported why itself (something
    // that is no regular file in its place, a refused name): its caller then adds no report of the
    // same failure. False after a missing file, and by default.
    virtual bool open_failure_reported() const { return false; }
};

// The engine's data files (the profile's data folder over the engine's own) as a blob source, for
// the modules below the platform layer that keeps them (the shader libraries are read this way):
// the data file system's module installs both operations at start-up.
struct DataBlobFiles {
    // A new source over the running data file system (the caller deletes it), or null when that
    // service is not running: then its missing name is reported once, naming `user`.
    BlobFileSource* (*open)(const char* user);
    // Reports a missing or damaged data file of a source that `open` gave:
    // "<user>: '<where the file is>' <problem>".
    void (*report_problem)(const BlobFileSource* source, const char* name, const char* user, const char* problem);
    // Before a source opens a file a setting named: true, with one report naming the refusal and
    // `consequence`, for a name the data files refuse; false for an accepted one.
    bool (*refuse_name)(const char* name, const char* user, const char* consequence);
};
extern DataBlobFiles g_data_blob_files;

// Files under one folder of the real file system. Paths are relative to the folder; absolute
// paths and paths with a ".." component are refused, so a blob name cannot reach outside it.
class FolderBlobFiles final : public BlobFileSource {
public:
    explicit FolderBlobFiles(const char* folder);
    BlobStream* open(const char* path, uint32_t mode0, uint32_t mode1) override;
    uint32_t read(BlobStream* stream, void* buffer, uint32_t n) override;
    void close(BlobStream* stream) override;
    int64_t size(BlobStream* stream) override;

private:
    std::string folder_;
};

// One slot of the registry: the name hash, then the record.
struct BlobSlot {
    uint64_t key;
    BlobRecord record;
};
static_assert(sizeof(BlobSlot) == 24);

// A read of one named blob into a caller's buffer. The name field holds the blob's name; stream
// and buffer are freed on release only where their owned flags say so.
struct BlobReadRequest {
    static constexpr int32_t kNameCapacity = 513;
    static constexpr int32_t kStatusIdle = 0;
    static constexpr int32_t kStatusFinished = 1;
    static constexpr int32_t kStatusFailed = -1;

    BlobStream* stream;
    BlobFileSource* files;  // the source that closes `stream`
    void* buffer;           // engine-heap block when buffer_owned
    uint32_t size;          // bytes asked for
    uint32_t bytes_read;
    int32_t status;
    uint8_t stream_owned;
    uint8_t buffer_owned;
    char name[kNameCapacity + 1];
};

// Zeroes every field of the request and returns it.
BlobReadRequest* blob_request_clear_link(BlobReadRequest* request);
// Closes an owned stream and frees an owned buffer, clearing each; what the request does not own
// is left alone.
void blob_request_free(BlobReadRequest* request);

struct BlobRegistry {
    static constexpr uint64_t kEmptyKey = 0;

    BlobSlot* entries = nullptr;
    uint64_t empty_key = kEmptyKey;
    int32_t capacity = 0;
    int32_t limit = 0;
    int32_t count = 0;
    int32_t grow_step = -1;
    int32_t entry_size = static_cast<int32_t>(sizeof(BlobSlot));
    std::mutex lock;
    BlobFileSource* files = nullptr;
    uint8_t loaded = 0;

    explicit BlobRegistry(BlobFileSource* source = nullptr) : files(source) {}
    ~BlobRegistry();
    BlobRegistry(const BlobRegistry&) = delete;
    BlobRegistry& operator=(const BlobRegistry&) = delete;

    // The record of a named blob; fatal when the blob is missing. A loose file whose record
    // declares more data than the file holds is fatal too, unless `oversized` is given: then it is
    // set (true for such a file, or for a loose file too short for its header or with the wrong
    // tag; false otherwise) and the caller refuses the blob itself.
    BlobRecord* find(BlobRecord* out, const char* name, bool* oversized = nullptr);
    // A stream positioned at the blob's data, the record in out; fatal when the blob is missing.
    BlobStream* open_stream(const BlobReadRequest& request, BlobRecord* out);

    // Find-or-insert of a 64-bit key: the slot (found set when the key was present). A full
    // registry grows by its grow step; one that cannot grow is fatal. The caller stores key and
    // record in a new slot.
    BlobSlot* find_slot(const uint64_t* key, bool* found);
    // Room for n entries (capacity max(n + 1, n * 100 / 75)); false when the block cannot be had.
    bool reserve(int32_t n);

    // Fills the registry from a blob index and marks it loaded. False (registry unchanged, error
    // set) for an index whose tag, count or size do not agree, or with a repeated or reserved key.
    bool load_index(const void* bytes, size_t size, std::string* error);
    // The same for an index file read through the file source.
    bool load_index_file(const char* path, std::string* error);

    // The path of a hashed blob's file (the top 8 bits and the low 56 bits of the hash).
    static void packed_file_name(uint64_t hash, PathString* out);
    // The path of a named blob's loose file (the name with the suffix, cut to 261 characters).
    static void loose_file_name(const char* name, PathString* out);

private:
    // Slot of the key under the lock, or null.
    const BlobSlot* probe(uint64_t key) const;
};

// Reads whole named blobs. Reads complete when they are started (the status is finished or
// failed at once); callers poll as they would an asynchronous read.
struct BlobLoader {
    BlobRegistry* registry;

    // Starts reading `size` bytes of the named blob into buffer; the request must have been
    // cleared. A name that does not fit the request fails the read.
    void start_read(BlobReadRequest* request, const char* name, void* buffer, uint32_t size);
    // The request's status: 1 finished, -1 failed.
    int32_t poll(const BlobReadRequest* request) const { return request->status; }
};
