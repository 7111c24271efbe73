#include "render/dynamic_gpu_buffer.h"

DynamicGpuBuffer::DynamicGpuBuffer(RenderDevice* d, const FixedName128& name, uint32_t bind_flags, uint32_t size,
                                   uint32_t stride)
    : device(d) {
    reuse_frame = device->release_frame();
    capacity = size;
    buffer = device->create_buffer(name, nullptr, size, bind_flags, 0x14, BufferFormatDesc{0, 0, stride}, kNoBuffer);
}

DynamicGpuBuffer::~DynamicGpuBuffer() {
    if (buffer) device->destroy_buffer(buffer);
}

void* DynamicGpuBuffer::reserve(RenderContext& ctx, uint32_t n) {
    range = MapRange{};
    const BufferEntry* entry = device->buffer(buffer);
    if (!entry || n > capacity) return nullptr;
    uint32_t kind = 4;  // write, no overwrite
    if (static_cast<uint64_t>(write_offset) + n > capacity) {
        // Starting over: the front of the buffer may still be read by frames in flight, so the
        // whole buffer is discarded, which cannot be done while a reservation is still mapped.
        if (entry->mappings[ctx.context_index & 7].map_count != 0) return nullptr;
        reuse_frame = device->release_frame();
        write_offset = 0;
        kind = 3;
    }
    void* p = ctx.map_buffer(&range, kind, buffer, write_offset, n == 0 ? entry->size : n);
    if (!p) return nullptr;
    last_offset = write_offset;
    write_offset += n;
    return p;
}
