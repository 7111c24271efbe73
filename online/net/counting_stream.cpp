/*
 * Passes transfers to a wrapped stream while reads and writes advance one shared position, which
 * the end test compares with the cached size.
 */
#include "online/net/counting_stream.h"

int64_t CountingStream::size() {
    if (cached_size_ >= 0) return cached_size_;
    if (!inner_) return 0;
    cached_size_ = inner_->size();
    return cached_size_;
}

uint32_t CountingStream::read(void* buffer, uint32_t n) {
    const uint32_t got = inner_ ? inner_->read(buffer, n) : 0;
    position += got;
    return got;
}

uint32_t CountingStream::write(const void* data, uint32_t n) {
    const uint32_t put = inner_ ? inner_->write(data, n) : 0;
    position += put;
    return put;
}

bool CountingStream::close() {
    // With nothing wrapped this counts as success, so a repeated close answers true.
    const bool ok = !inner_ || inner_->close();
    inner_ = nullptr;
    return ok;
}

bool CountingStream::at_end() { return !inner_ || position >= size(); }
