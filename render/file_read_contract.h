#pragma once
// The asynchronous file-read contract the loaders rely on: a read is started once, polled from
// the caller's thread until its status is final (1 done, 2 failed; anything else pending), and its
// buffer is then taken over or released by the caller. The service's own working (threads,
// queueing, where names lead) is its own; MemoryFileReadService serves named blobs from memory.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/binding/blob_registry.h"
#include "script/binding/byte_block.h"

enum FileReadStatus : int32_t {
    kFileReadPending = 0,
    kFileReadDone = 1,
    kFileReadFailed = 2,
};

struct FileReadHandle;

struct FileReadRequest {
    FileReadHandle* handle;
    OwnedBuffer buffer;
    uint64_t words[2];
};

// The sizes of a named blob's two parts, as the blob registry keeps them.
struct BlobSizes {
    uint32_t header_size;
    uint32_t data_size;
};

// The engine's file read service (reads of the data files, by their path under the data folder)
// is registered under this name.
inline constexpr const char* kFileReadServiceName = "file reads";

class FileReadService {
public:
    virtual ~FileReadService() = default;
    // Starts reading a whole file into a new owned buffer; false when it cannot start.
    virtual bool start_read(FileReadRequest* request, const char* name) = 0;
    // Starts reading a blob into two caller buffers of the registered sizes.
    virtual bool start_read_parts(FileReadRequest* request, const char* name, void* header, uint32_t header_size, void* data,
                                  uint32_t data_size) = 0;
    virtual int32_t status(FileReadHandle* handle) = 0;
    // Closes the handle (the buffer is the caller's).
    virtual void close(FileReadRequest* request) = 0;
    // The registered sizes of a named blob; false when the name is unknown.
    virtual bool find_blob(const char* name, BlobSizes* out) = 0;
};

// Blobs held in memory, each read completing after a set number of polls (or failing).
class MemoryFileReadService : public FileReadService {
public:
    void add_blob(const std::string& name, std::vector<uint8_t> header, std::vector<uint8_t> data);
    void add_file(const std::string& name, std::vector<uint8_t> bytes);
    // Reads of this name finish with status 2.
    void fail(const std::string& name);
    void set_polls_until_done(uint32_t polls) { polls_ = polls; }
    uint32_t open_reads() const { return open_; }

    bool start_read(FileReadRequest* request, const char* name) override;
    bool start_read_parts(FileReadRequest* request, const char* name, void* header, uint32_t header_size, void* data,
                          uint32_t data_size) override;
    int32_t status(FileReadHandle* handle) override;
    void close(FileReadRequest* request) override;
    bool find_blob(const char* name, BlobSizes* out) override;

private:
    struct Blob {
        std::vector<uint8_t> header, data;
        bool fails = false;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Blob> blobs_;
    uint32_t polls_ = 0;
    uint32_t open_ = 0;
};

class FileSystem;

// Reads whole files through a file system (the engine's data files, for one). The reads finish
// when they are started, done or failed (a file that cannot be opened or read whole, handed to
// `report` when given, unless the file system reported why itself); callers poll them like any
// other. A file larger than `max_bytes` is refused at its open, before a byte is read. Parts reads
// are not served.
class FileSystemReadService : public FileReadService {
public:
    explicit FileSystemReadService(FileSystem* files, void (*report)(const char* name) = nullptr,
                                   int64_t max_bytes = 0x7FFFFFFF)
        : files_(files), report_(report), max_bytes_(max_bytes) {}

    bool start_read(FileReadRequest* request, const char* name) override;
    bool start_read_parts(FileReadRequest* request, const char* name, void* header, uint32_t header_size, void* data,
                          uint32_t data_size) override;
    int32_t status(FileReadHandle* handle) override;
    void close(FileReadRequest* request) override;
    bool find_blob(const char*, BlobSizes*) override { return false; }

private:
    FileSystem* files_;
    void (*report_)(const char* name);
    int64_t max_bytes_;
};

// Reads through the engine's blob registry. A library blob's record gives the size of its header
// part (word 1) and of its data part (word 3); the data part follows the header part. The reads
// finish when they are started; callers poll them like any other.
class BlobFileReadService : public FileReadService {
public:
    explicit BlobFileReadService(BlobRegistry* registry) : registry_(registry) {}

    bool start_read(FileReadRequest* request, const char* name) override;
    bool start_read_parts(FileReadRequest* request, const char* name, void* header, uint32_t header_size, void* data,
                          uint32_t data_size) override;
    int32_t status(FileReadHandle* handle) override;
    void close(FileReadRequest* request) override;
    // Unknown names end the process, as every blob lookup does.
    bool find_blob(const char* name, BlobSizes* out) override;

private:
    BlobRegistry* registry_;
};
