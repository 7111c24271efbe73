#pragma once
// A stream adaptor that counts the bytes it moved.
#include <cstdint>

#include "platform/files/async_file_service.h"

// Forwards to a wrapped stream and adds every byte count a transfer returns to `position`. The
// size is cached once known. Without a wrapped stream transfers move nothing and the end test
// answers true.
class CountingStream final : public AsyncFileStream {
public:
    explicit CountingStream(AsyncFileStream* inner) : inner_(inner) {}
    int64_t size() override;
    uint32_t read(void* buffer, uint32_t n) override;
    uint32_t write(const void* data, uint32_t n) override;
    // Closes the wrapped stream (which frees it) and gives its answer; the adaptor stays with its
    // owner.
    bool close() override;
    bool leaves_partial_file() const override { return inner_ ? inner_->leaves_partial_file() : true; }
    bool at_end();

private:
    AsyncFileStream* inner_;
    int64_t cached_size_ = -1;
};
