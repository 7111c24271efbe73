#include "anim/skinning/skin_buffers.h"

#include <cstring>

#include "render/pose.h"
#include "render/upload_ring.h"
#include "script/binding/heap.h"

namespace {
FixedName128 debug_name(const char* text) {
    FixedName128 n;
    FixedName128::assign(&n, text);
    return n;
}
constexpr uint32_t kCpuWritable = 0x14;  // dynamic
constexpr uint32_t kGpuOnly = 0x6;
}  // namespace

SkinOutputBuffer* SkinOutputBuffer::init(SkinOutputBuffer* b, RenderDevice* device, int32_t capacity) {
    *b = SkinOutputBuffer{};
    b->device = device;
    b->capacity = capacity;
    const uint32_t bytes = static_cast<uint32_t>(capacity) * kElementSize;
    const BufferFormatDesc format{2, 0, kElementSize};
    const char* names[2] = {"skin output A", "skin output B"};
    for (int i = 0; i < 2; ++i)
        b->buffers[i] = device->create_buffer(debug_name(names[i]), nullptr, bytes, kBufferShaderResource | kBufferStructured,
                                              kCpuWritable, format, 0);
    return b;
}

void SkinOutputBuffer::flip_and_map(SkinOutputBuffer* b) {
    b->index ^= 1;
    const uint32_t bytes = static_cast<uint32_t>(b->capacity) * kElementSize;
    b->mapped = b->device->immediate->map_buffer(&b->mapping, 4, b->buffers[b->index], 0, bytes);
    if (b->mapping.size > bytes) b->mapping.size = bytes;
    b->used = 0;
}

void SkinOutputBuffer::release(SkinOutputBuffer* b) {
    for (BufferHandle& h : b->buffers) {
        if (h && b->device) b->device->destroy_buffer(h);
        h = 0;
    }
    b->mapped = nullptr;
}

StreamingVertexBuffer* StreamingVertexBuffer::init(StreamingVertexBuffer* b, RenderDevice* device, int32_t reserved,
                                                   int32_t record_count) {
    *b = StreamingVertexBuffer{};
    b->size = record_count * static_cast<int32_t>(kRecordSize);
    b->reserved = reserved;
    b->device = device;
    b->fill_marker = kFillMarker;
    b->upload = new (engine_heap().allocate(sizeof(NamedBuffer), 16)) NamedBuffer();
    b->upload->create(device, static_cast<uint32_t>(b->size), 2, kBufferVertex, "streaming vertices", BufferFormatDesc{0, 0, 0});
    b->staging = static_cast<unsigned char*>(engine_heap().allocate(static_cast<size_t>(b->size > 0 ? b->size : 1), 16));
    if (b->staging) std::memset(b->staging, 0, static_cast<size_t>(b->size));
    b->target = device->create_buffer(debug_name("streaming vertex target"), nullptr, 2u * static_cast<uint32_t>(b->size),
                                      kBufferIndirectArgs | kBufferRaw | kBufferUnorderedAccess | kBufferShaderResource,
                                      kGpuOnly, BufferFormatDesc{0, 0, 0}, 0);
    return b;
}

int32_t StreamingVertexBuffer::flush(StreamingVertexBuffer* b) {
    NamedBuffer* u = b->upload;
    RenderContext& ctx = *b->device->immediate;
    unsigned char* segment = static_cast<unsigned char*>(u->map(ctx));
    const uint32_t size = static_cast<uint32_t>(b->size);
    const uint32_t old = __atomic_fetch_add(&u->used, size, __ATOMIC_ACQ_REL);
    if (segment && b->staging && uint64_t{old} + size <= u->segment_size)
        std::memcpy(segment + old, b->staging, size);
    else
        __atomic_fetch_sub(&u->used, size, __ATOMIC_ACQ_REL);  // nothing copied: no stale range
    u->mapped_flag = 0;
    ctx.unmap_buffer(&u->range, u->buffer);
    const uint32_t offset = u->segment_offset;
    const uint32_t used = u->advance();
    ctx.copy_buffer_region(static_cast<BufferHandle>(b->target | kBufferHandleBit), static_cast<BufferHandle>(u->buffer | kBufferHandleBit),
                           offset, used);
    return static_cast<int32_t>(used);
}

void StreamingVertexBuffer::release(StreamingVertexBuffer* b, RenderDevice* device) {
    if (b->upload) {
        b->upload->destroy(device);
        b->upload->~NamedBuffer();
        engine_heap().free(b->upload);
        b->upload = nullptr;
    }
    if (b->target) device->destroy_buffer(b->target);
    b->target = 0;
    if (b->staging) engine_heap().free(b->staging);
    b->staging = nullptr;
}

float* pose_world_matrix(Pose* pose, int32_t joint) {
    return reinterpret_cast<float*>(pose->bytes() + 64 * (static_cast<int64_t>(pose->world_count) + static_cast<int16_t>(joint) + 1));
}

void** ptr_pair_clear(void** record) {
    record[0] = record[1] = nullptr;
    return record;
}
