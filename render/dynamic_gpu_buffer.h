#pragma once
// A dynamic GPU buffer written front to back, frame after frame: each reservation maps the next
// free bytes without waiting for the GPU. When a reservation does not fit, writing starts over
// at offset 0 and the buffer is mapped with discard, which gives fresh memory, so data that frames
// still in flight read is never overwritten.
#include <cstdint>

#include "render/render_device.h"
#include "render/render_context.h"

class DynamicGpuBuffer {
public:
    DynamicGpuBuffer(RenderDevice* device, const FixedName128& name, uint32_t bind_flags, uint32_t size, uint32_t stride);
    ~DynamicGpuBuffer();
    DynamicGpuBuffer(const DynamicGpuBuffer&) = delete;
    DynamicGpuBuffer& operator=(const DynamicGpuBuffer&) = delete;

    // Write pointer for n bytes (0: the whole buffer), mapped on `ctx` (the device's immediate
    // context); the caller fills the bytes and then unmaps `range`. Null when n exceeds the
    // capacity, or when the buffer must start over while an earlier reservation is still mapped.
    void* reserve(RenderContext& ctx, uint32_t n);
    // Ends the mapping of the latest reservation.
    void unmap(RenderContext& ctx) { ctx.unmap_buffer(&range, buffer); }

    RenderDevice* device;
    MapRange range{};
    BufferHandle buffer = kNoBuffer;
    uint32_t reuse_frame = 0;
    uint32_t capacity = 0;
    uint32_t last_offset = 0;
    uint32_t write_offset = 0;
};
