#pragma once
// The file layer's devices: an object that serves files under a mount name, and the record of one
// file it has opened. The data files' readers and the object framework's streams read through them.
#include <cstdint>

struct FileStream;

class FileDevice {
public:
    virtual ~FileDevice() = default;
    // The stream of the opened file, or null when it cannot be opened. Readers of data files pass
    // (path, 0, 1, -1).
    virtual FileStream* open(const char* path, int32_t mode, int32_t share, int32_t flags) = 0;
    virtual void close(FileStream* stream) = 0;
    // Reads up to size bytes at the stream's position; returns the count (0 at the end, negative
    // on failure). The caller advances the position.
    virtual int32_t read(FileStream* stream, void* buffer, int32_t size) = 0;
};

struct FileStream {
    FileDevice* device;
    int64_t position;
};
