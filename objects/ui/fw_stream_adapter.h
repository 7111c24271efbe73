#pragma once
// The stream the framework core reads files through, over an engine file stream of a file
// device. The adapter caches the position: setting the position seeks only when it differs, and
// reads advance it by the bytes read.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "platform/files/file_device.h"

class FwStreamAdapter final : public FwObject {
public:
    FwStreamAdapter(FileDevice* device, FileStream* stream) : device_(device), stream_(stream) {}
    ~FwStreamAdapter() override { close(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }

    void set_position(int64_t position);
    // The cached position, or the stream's own when the cache is negative; -1 once closed.
    int64_t position() const;
    // The engine's file devices have no length operation: -1.
    int64_t length() const { return -1; }
    // Bytes read (0 at the end, negative on failure, 0 once closed).
    int32_t read(void* buffer, int32_t n);
    void close();
    bool is_open() const { return stream_ != nullptr; }

private:
    FileDevice* device_;
    FileStream* stream_;
    int64_t cached_ = 0;
};

// Opens the name for reading on the device; null when it cannot be opened.
FwStreamAdapter* fw_open_stream(FileDevice* device, const char* name);
