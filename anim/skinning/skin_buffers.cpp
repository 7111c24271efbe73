/*
 * Makes, maps, fills and gives back the device buffers that carry skinning output, streamed
 * records and per-slot draw data to the GPU. Most CPU-written data alternates between two buffers
 * or two halves of one, so that a frame does not write where the frame before it wrote. A
 * SkinnedMeshBuffers frame starts with DoubleBufferedStream::swap_and_map, which opens the
 * windows; the writers fill them and the CPU staging; DoubleBufferedStream20::swap_and_map then
 * uploads the staging, closes the windows and copies into the GPU-only buffers. A
 * StreamingVertexBuffer is simpler: its staging block is sent whole by flush.
 */
#include "anim/skinning/skin_buffers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "anim/skinned_mesh_buffers.h"
#include "render/pose.h"
#include "render/shader_library.h"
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

// Overwrites the record without releasing anything, so it must not hold live buffers. The capacity
// counts elements, and both buffers are made at the full size because they take turns.
SkinOutputBuffer* SkinOutputBuffer::init(SkinOutputBuffer* b, RenderDevice* device, int32_t capacity) {
    *b = SkinOutputBuffer{};
    b->device = device;
    b->capacity = capacity;
    const uint32_t bytes = static_cast<uint32_t>(capacity) * kElementSize;
    const BufferFormatDesc format{2, 0, kElementSize};
    const char* names[2] = {"skin output A", "skin output B"};
    for (int i = 0; i < 2; ++i)
        b->buffers[i] = device->create_buffer(debug_name(names[i]), nullptr, bytes, kBufferShaderResource | kBufferStructured,
                                              kCpuWritable, format, kNoBuffer);
    return b;
}

// Needs the device's immediate context. The index alternates between 0 and 1, so two calls in a
// row never map the same buffer.
void SkinOutputBuffer::flip_and_map(SkinOutputBuffer* b) {
    b->index ^= 1;
    const uint32_t bytes = static_cast<uint32_t>(b->capacity) * kElementSize;
    b->mapped = b->device->immediate->map_buffer(&b->mapping, 4, b->buffers[b->index], 0, bytes);
    // The mapped range can be larger than what was asked for; cutting it to the buffer's capacity
    // keeps writers that measure against it inside the elements.
    if (b->mapping.size > bytes) b->mapping.size = bytes;
    b->used = 0;
}

// Does not unmap: a buffer that is still mapped must be unmapped by the caller first, as
// release_buffers of the render model does. The handles are cleared, so a second call destroys
// nothing.
void SkinOutputBuffer::release(SkinOutputBuffer* b) {
    for (BufferHandle& h : b->buffers) {
        if (h && b->device) b->device->destroy_buffer(h);
        h = kNoBuffer;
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
    // A block that cannot be had gives back what was made of the buffer (std::bad_alloc).
    void* upload = engine_heap().allocate(sizeof(NamedBuffer), 16);
    if (!upload) throw std::bad_alloc();
    b->upload = new (upload) NamedBuffer();
    b->upload->create(device, static_cast<uint32_t>(b->size), 2, kBufferVertex, "streaming vertices", BufferFormatDesc{0, 0, 0});
    // Zeroed by the heap: the staging pages are touched only as records are written.
    b->staging = static_cast<unsigned char*>(engine_heap().allocate_zeroed(static_cast<size_t>(b->size > 0 ? b->size : 1), 16));
    if (!b->staging) {
        // The target is not made yet; release skips what is absent and gives back the upload
        // buffer. The record itself stays with the caller.
        release(b, device);
        throw std::bad_alloc();
    }
    // Lives on the GPU only: flush fills it by a copy, and the render model's indirect draws read
    // their arguments from it.
    b->target = device->create_buffer(debug_name("streaming vertex target"), nullptr, 2u * static_cast<uint32_t>(b->size),
                                      kBufferIndirectArgs | kBufferRaw | kBufferUnorderedAccess | kBufferShaderResource,
                                      kGpuOnly, BufferFormatDesc{0, 0, 0}, kNoBuffer);
    return b;
}

// Sends the whole staging block, not just the records written since the last flush, and returns
// the number of bytes copied to the target. Needs the device's immediate context.
int32_t StreamingVertexBuffer::flush(StreamingVertexBuffer* b) {
    NamedBuffer* u = b->upload;
    RenderContext& ctx = *b->device->immediate;
    unsigned char* segment = static_cast<unsigned char*>(u->map(ctx));
    const uint32_t size = static_cast<uint32_t>(b->size);
    // Reserves the range first and checks it afterwards. With a segment of 1,000 bytes and a block
    // of 1,000, old is 0 and the block fits; were 1,000 already used, 2,000 would exceed the
    // segment and the reservation is taken back. The sum is made in 64 bits so that it cannot wrap
    // and pass the test.
    const uint32_t old = __atomic_fetch_add(&u->used, size, __ATOMIC_ACQ_REL);
    if (segment && b->staging && uint64_t{old} + size <= u->segment_size)
        std::memcpy(segment + old, b->staging, size);
    else
        __atomic_fetch_sub(&u->used, size, __ATOMIC_ACQ_REL);  // nothing copied: no stale range
    u->mapped_flag = 0;
    ctx.unmap_buffer(&u->range, u->buffer);
    // Taken before advance(), which moves the upload on; read later, it would no longer name the
    // segment just written.
    const uint32_t offset = u->segment_offset;
    const uint32_t used = u->advance();
    ctx.copy_buffer_region(b->target, u->buffer, offset, used);
    return static_cast<int32_t>(used);
}

// Frees the staging block, so draw-argument entries that were pointed at it must be detached
// before this call. The device may be null only when neither the upload nor the target exists.
void StreamingVertexBuffer::release(StreamingVertexBuffer* b, RenderDevice* device) {
    if (b->upload) {
        b->upload->destroy(device);
        // The object was built by placement new in heap memory, so its destructor is called by
        // hand before the block is freed.
        b->upload->~NamedBuffer();
        engine_heap().free(b->upload);
        b->upload = nullptr;
    }
    if (b->target) device->destroy_buffer(b->target);
    b->target = kNoBuffer;
    if (b->staging) engine_heap().free(b->staging);
    b->staging = nullptr;
}

// ---- SkinnedMeshBuffers ----

namespace {
constexpr uint32_t kSlots = SkinnedMeshBuffers::kMaxRecords;
// These sizes must match the types the writers use: 20 is SkinDrawArgs, 32 a row of eight floats
// in boxes, 4 an int32_t, 64 a matrix of sixteen floats. Offsets and copies are computed from
// them, not from sizeof.
constexpr uint32_t kArgBytes = 20, kRecordBytes = 32, kStreamBytes = 4, kMatrixBytes = 64;
constexpr uint32_t kSpareWordBlock = kSlots * 4;  // 16,384

// Zeroed by the heap: a large block comes from fresh system pages, touched only as they are used.
void* heap_block(uint32_t bytes) { return engine_heap().allocate_zeroed(bytes, 16); }
void free_block(void* p) {
    if (p) engine_heap().free(p);
}

// A stride other than 0 describes a structured buffer and goes with kBufferStructured; raw and
// vertex buffers pass 0.
BufferHandle make_buffer(RenderDevice* device, const char* name, uint32_t size, uint32_t bind, uint32_t access,
                         uint32_t stride) {
    const BufferFormatDesc format{stride ? 2u : 0u, PixelFormat{}, stride};
    return device->create_buffer(debug_name(name), nullptr, size, bind, access, format, kNoBuffer);
}

// A window shorter than asked for counts as a failure, yet the range may then still be mapped. The
// caller must therefore pass it to unmap_window even after a null result.
void* map_window(RenderContext& ctx, MapRange* range, BufferHandle buffer, uint32_t offset, uint32_t size) {
    void* p = ctx.map_buffer(range, 4, buffer, offset, size);
    return p && range->size >= size ? p : nullptr;
}

// Does nothing to the device for a range that was not mapped, and resets the range, so calling it
// twice or after a failed map does no harm.
void unmap_window(RenderContext& ctx, MapRange* range, BufferHandle buffer) {
    if (range->mapped && range->pointer) ctx.unmap_buffer(range, buffer);
    *range = MapRange{};
}
}  // namespace

// The reserved count is ignored: the set has a fixed 4,096 slots.
SkinnedMeshBuffers* SkinnedMeshBuffers::init(SkinnedMeshBuffers* set, int32_t) { return init_on(set, g_render_system.device); }

// Expects a newly constructed or released set, since block pointers and handles are overwritten
// without being freed. The fields are set one by one because the atomics rule out assigning a
// whole fresh set.
SkinnedMeshBuffers* SkinnedMeshBuffers::init_on(SkinnedMeshBuffers* set, RenderDevice* device) {
    set->device = device;
    set->half = 0;
    set->frame_mapped = false;
    set->record_count = 0;
    set->instance_capacity = 0;
    set->instance_base = 0;
    set->instance_count.store(0, std::memory_order_relaxed);
    for (auto& w : set->written) w.store(0, std::memory_order_relaxed);
    set->instance_slots = set->material_indices = nullptr;
    set->instance_matrices = set->instance_matrices_b = nullptr;

    // The CPU blocks: draw records (20 bytes a slot, the writers' own), spare words, and the
    // staging of the draw arguments and slot records. The slot bitset is the set's own array.
    void* records = heap_block(kSlots * sizeof(SkinDrawRecord));
    // The memory is already zero, but the records hold atomics, so they are constructed in place;
    // release destroys them to match.
    set->records = records ? new (records) SkinDrawRecord[kSlots]() : nullptr;
    set->spare_words = static_cast<int32_t*>(heap_block(kSpareWordBlock));
    // A failure to get this block or the next is not reported here: swap_and_map finds the null
    // pointer and refuses the frame.
    set->outputs = static_cast<SkinDrawArgs*>(heap_block(kSlots * kArgBytes));
    set->boxes = static_cast<float(*)[8]>(heap_block(kSlots * kRecordBytes));
    if (!device) return set;

    constexpr uint32_t kCpu = kCpuWritable, kGpu = kGpuOnly;
    // The upload holds two halves of 81,920 bytes (4,096 slots of 20): half 0 starts at byte 0,
    // half 1 at 81,920. The GPU buffer below needs one half only, since the chosen half is copied
    // over it each frame.
    set->argument_upload = make_buffer(device, "skinned draw argument upload", 2 * kSlots * kArgBytes, kBufferVertex, kCpu, 0);
    set->argument_buffer = make_buffer(device, "skinned draw arguments", kSlots * kArgBytes,
                                       kBufferIndirectArgs | kBufferRaw | kBufferUnorderedAccess | kBufferShaderResource, kGpu, 0);
    const char* upload_names[2] = {"skinned stream A upload", "skinned stream B upload"};
    const char* stream_names[2] = {"skinned stream A", "skinned stream B"};
    for (int i = 0; i < 2; ++i) {
        set->stream_uploads[i] = make_buffer(device, upload_names[i], 2 * kSlots * kStreamBytes, kBufferVertex, kCpu, 0);
        set->skin_buffers[i] = make_buffer(device, stream_names[i], kSlots * kStreamBytes,
                                           kBufferRaw | kBufferUnorderedAccess | kBufferVertex, kGpu, 0);
    }
    // Matrix set B is as large as A though only its first half is used.
    const char* matrix_names[2] = {"skinned matrix set A", "skinned matrix set B"};
    for (int i = 0; i < 2; ++i)
        set->matrix_sets[i] = make_buffer(device, matrix_names[i], 2 * kSlots * kMatrixBytes,
                                          kBufferStructured | kBufferShaderResource, kCpu, kMatrixBytes);
    // Has no GPU-only twin: the CPU writes one half of this buffer per frame and nothing here
    // copies it on.
    set->slot_records = make_buffer(device, "skinned slot records", 2 * kSlots * kRecordBytes,
                                    kBufferStructured | kBufferShaderResource, kCpu, kRecordBytes);

    // The two matrix sets go into the named slots of the layout's resource set.
    set->binding.init(device, ShaderLibrary::find_resource_slot(kSkinnedInstanceLayout, -1, 0));
    const char* slot_names[2] = {kSkinnedMatrixSlotA, kSkinnedMatrixSlotB};
    // The buffers are bound whole, once. Later frames change halves by offset and instance_base,
    // not by new bindings. Without a handle array the loop does not run, and a name the layout
    // lacks is skipped.
    for (int i = 0; i < 2 && set->binding.handles; ++i) {
        const int32_t slot = set->binding.slot_by_name(slot_names[i]);
        if (slot < 0 || static_cast<uint32_t>(slot) >= set->binding.count) continue;
        set->binding.handles[slot] = resource_slot(set->matrix_sets[i]);
        device->immediate->update_resource_set(set->binding.set, set->binding.count, set->binding.handles);
    }
    return set;
}

// With a null device only the CPU blocks are freed and the buffer handles stay as they are.
// Otherwise windows still open from an unfinished frame are unmapped before their buffers are
// destroyed.
void SkinnedMeshBuffers::release(SkinnedMeshBuffers* set, RenderDevice* device) {
    if (device) {
        if (set->frame_mapped && device->immediate) {
            RenderContext& ctx = *device->immediate;
            // The order must be that of window_maps: stream A, stream B, matrix set A, matrix set
            // B. The two per-frame functions below rely on the same order.
            const BufferHandle windows[4] = {set->stream_uploads[0], set->stream_uploads[1], set->matrix_sets[0],
                                             set->matrix_sets[1]};
            for (int i = 0; i < 4; ++i) unmap_window(ctx, &set->window_maps[i], windows[i]);
        }
        for (BufferHandle* h : {&set->argument_upload, &set->argument_buffer, &set->stream_uploads[0], &set->skin_buffers[0],
                                &set->stream_uploads[1], &set->skin_buffers[1], &set->matrix_sets[0], &set->matrix_sets[1],
                                &set->slot_records}) {
            if (*h) device->destroy_buffer(*h);
            *h = kNoBuffer;
        }
        set->binding.release(device);
    }
    set->frame_mapped = false;
    // Ends the records' lifetimes while their memory is still there; the loop below frees it.
    if (set->records) std::destroy_n(set->records, kSlots);
    for (void* p : {static_cast<void*>(set->records), static_cast<void*>(set->spare_words), static_cast<void*>(set->outputs),
                    static_cast<void*>(set->boxes)})
        free_block(p);
    set->records = nullptr;
    set->spare_words = nullptr;
    set->outputs = nullptr;
    set->boxes = nullptr;
    set->instance_slots = set->material_indices = nullptr;
    set->instance_matrices = set->instance_matrices_b = nullptr;
    set->instance_capacity = 0;
    set->record_count = 0;
}

// Begins a frame and returns whether it may be written. The half flips first, so the first frame
// after init uses half 1. The cursor and slot bitset are reset even on failure, but record_count
// and the records' instance counters are not touched here.
bool DoubleBufferedStream::swap_and_map(SkinnedMeshBuffers* set) {
    set->half ^= 1;
    const uint32_t half = static_cast<uint32_t>(set->half);
    set->instance_count.store(0, std::memory_order_relaxed);
    for (auto& w : set->written) w.store(0, std::memory_order_relaxed);
    // Half 1 starts at slot 4,096, which is byte 16,384 of a stream upload and byte 262,144 of
    // matrix set A.
    set->instance_base = static_cast<int32_t>(kSlots * half);
    // Stays 0 until the four windows are open, so a refused frame offers no slots.
    set->instance_capacity = 0;
    set->frame_mapped = false;
    if (!set->device || !set->device->immediate) return false;
    RenderContext& ctx = *set->device->immediate;
    MapRange* m = set->window_maps;
    void* a = map_window(ctx, &m[0], set->stream_uploads[0], half * kSlots * kStreamBytes, kSlots * kStreamBytes);
    void* b = map_window(ctx, &m[1], set->stream_uploads[1], half * kSlots * kStreamBytes, kSlots * kStreamBytes);
    void* ma = map_window(ctx, &m[2], set->matrix_sets[0], half * kSlots * kMatrixBytes, kSlots * kMatrixBytes);
    void* mb = map_window(ctx, &m[3], set->matrix_sets[1], 0, kSlots * kMatrixBytes);
    if (!a || !b || !ma || !mb || !set->outputs || !set->boxes) {
        // A window the device did not give: nothing of this frame may be written.
        const BufferHandle windows[4] = {set->stream_uploads[0], set->stream_uploads[1], set->matrix_sets[0], set->matrix_sets[1]};
        for (int i = 0; i < 4; ++i) unmap_window(ctx, &m[i], windows[i]);
        set->instance_slots = set->material_indices = nullptr;
        set->instance_matrices = set->instance_matrices_b = nullptr;
        return false;
    }
    set->instance_slots = static_cast<int32_t*>(a);
    set->material_indices = static_cast<int32_t*>(b);
    set->instance_matrices = static_cast<float(*)[16]>(ma);
    set->instance_matrices_b = static_cast<float(*)[16]>(mb);
    set->instance_capacity = static_cast<int32_t>(kSlots);
    set->frame_mapped = true;
    return true;
}

// Ends the frame that DoubleBufferedStream::swap_and_map began; the writers must be done, because
// their windows close here. If that call failed, this one returns at once and the GPU buffers keep
// their earlier contents.
void DoubleBufferedStream20::swap_and_map(SkinnedMeshBuffers* set) {
    if (!set->frame_mapped || !set->device || !set->device->immediate) return;
    RenderContext& ctx = *set->device->immediate;
    const uint32_t half = static_cast<uint32_t>(set->half);
    // Only used slots are copied from staging, and the clamp keeps a count past 4,096 inside the
    // blocks. Three slots copy 60 bytes of arguments and 96 of slot records.
    const uint32_t used = static_cast<uint32_t>(std::clamp<int32_t>(set->record_count, 0, static_cast<int32_t>(kSlots)));
    MapRange args_map{}, records_map{};
    if (void* p = map_window(ctx, &args_map, set->argument_upload, half * kSlots * kArgBytes, kSlots * kArgBytes))
        std::memcpy(p, set->outputs, used * kArgBytes);
    if (void* p = map_window(ctx, &records_map, set->slot_records, half * kSlots * kRecordBytes, kSlots * kRecordBytes))
        std::memcpy(p, set->boxes, used * kRecordBytes);
    unmap_window(ctx, &args_map, set->argument_upload);
    unmap_window(ctx, &records_map, set->slot_records);
    const BufferHandle windows[4] = {set->stream_uploads[0], set->stream_uploads[1], set->matrix_sets[0], set->matrix_sets[1]};
    // The stream windows close before the copies below read from those uploads.
    for (int i = 0; i < 4; ++i) unmap_window(ctx, &set->window_maps[i], windows[i]);
    set->frame_mapped = false;
    set->instance_slots = set->material_indices = nullptr;
    set->instance_matrices = set->instance_matrices_b = nullptr;
    set->instance_capacity = 0;
    // Copies the full half, not just the used slots, so slots past record_count carry whatever
    // that half of the upload held.
    ctx.copy_buffer_region(set->argument_buffer, set->argument_upload, half * kSlots * kArgBytes, kSlots * kArgBytes);
    for (int i = 0; i < 2; ++i)
        ctx.copy_buffer_region(set->skin_buffers[i], set->stream_uploads[i], half * kSlots * kStreamBytes, kSlots * kStreamBytes);
}

// The index is cut to a signed 16-bit value, so 65,535 counts as -1 and gives the matrix just
// before joint 0. With a world_count of 10, joint 2 lies at byte 64 * (10 + 2 + 1) = 832. The
// joint is not checked against the pose's size.
float* pose_world_matrix(Pose* pose, int32_t joint) {
    return reinterpret_cast<float*>(pose->bytes() + 64 * (static_cast<int64_t>(pose->world_count) + static_cast<int16_t>(joint) + 1));
}

// The record must have room for two pointers; what they pointed to is not freed.
void** ptr_pair_clear(void** record) {
    record[0] = record[1] = nullptr;
    return record;
}
