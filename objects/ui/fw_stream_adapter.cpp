/*
 * Reads an engine file stream at a position the adapter keeps itself. The adapter owns the stream
 * once made and closes it one time, in close() or on destruction.
 */
#include "objects/ui/fw_stream_adapter.h"

FwType* FwStreamAdapter::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwStreamAdapter", fw_type_factory_class, fw_type_init_base_object);
}

void FwStreamAdapter::set_position(int64_t position) {
    if (!stream_ || position < 0 || position == cached_) return;
    stream_->position = position;
    cached_ = position;
}

int64_t FwStreamAdapter::position() const {
    if (!stream_) return -1;
    return cached_ >= 0 ? cached_ : stream_->position;
}

int32_t FwStreamAdapter::read(void* buffer, int32_t n) {
    if (!stream_ || !buffer || n <= 0) return 0;
    // The stream is first put at the cached position. Reading 10 bytes at 100 moves both to 110; a
    // failed read leaves the cache at 100.
    stream_->position = cached_;
    const int32_t got = device_->read(stream_, buffer, n);
    if (got > 0) {
        cached_ += got;
        stream_->position = cached_;
    }
    return got;
}

void FwStreamAdapter::close() {
    if (!stream_) return;
    device_->close(stream_);
    stream_ = nullptr;
}

FwStreamAdapter* fw_open_stream(FileDevice* device, const char* name) {
    if (!device || !name) return nullptr;
    FileStream* stream = device->open(name, 0, 1, -1);
    if (!stream) return nullptr;
    FwStreamAdapter* adapter = fw_new<FwStreamAdapter>(device, stream);
    // No adapter took over the stream, so it is closed here.
    if (!adapter) device->close(stream);
    return adapter;
}
