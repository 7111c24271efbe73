// The render model's skinning device buffers: two output buffers, two upload rings of indirect
// draw arguments and one skinned instance set, made on the model's device and given back with it.
// The render library leaves hooks for them (it does not link this module); they are installed when
// this module is linked into a program.
#include <new>
#include <utility>

#include "anim/skinned_mesh_buffers.h"
#include "anim/skinning/skin_buffers.h"
#include "render/render_model.h"
#include "render/upload_ring.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {

template <class T>
T* make_record() {
    void* p = engine_heap().allocate(sizeof(T), 16);
    if (!p) throw std::bad_alloc();
    return new (p) T{};
}

template <class T>
void free_record(T*& record) {
    record->~T();
    engine_heap().free(record);
    record = nullptr;
}

// The ring's staging block becomes the entries the model's draws take and give back; the ring's
// target is what those draws read. Without a staging block the model keeps its own entries.
void attach(IndirectArgsBuffer& args, const StreamingVertexBuffer& ring) {
    if (!ring.staging || ring.size <= 0) return;
    engine_heap().free(args.data);
    args.data = ring.staging;
    args.capacity = static_cast<uint32_t>(ring.size);
    args.top = 0;
    args.free_head = IndirectArgsBuffer::kEmpty;
    args.buffer = ring.target;
}

// Entries whose block goes with the ring are emptied: later takes fail, give-backs do nothing.
void detach(IndirectArgsBuffer& args, const StreamingVertexBuffer& ring) {
    if (args.data != ring.staging) return;
    args.data = nullptr;
    args.capacity = 0;
    args.top = 0;
    args.free_head = IndirectArgsBuffer::kEmpty;
    args.buffer = kNoBuffer;
}

void release_buffers(RenderModel* m);

void create_buffers(RenderModel* m) {
    RenderDevice* device = m->device;
    if (!device || m->skin_output_a) return;
    // A record that cannot be had gives back those made before it (std::bad_alloc): the model
    // never keeps half a set.
    try {
        m->skin_output_a = SkinOutputBuffer::init(make_record<SkinOutputBuffer>(), device, kSkinOutputLargeElements);
        m->streaming_args_a = StreamingVertexBuffer::init(make_record<StreamingVertexBuffer>(), device, 0, kStreamingLargeRecords);
        m->skin_output_b = SkinOutputBuffer::init(make_record<SkinOutputBuffer>(), device, kSkinOutputSmallElements);
        m->streaming_args_b = StreamingVertexBuffer::init(make_record<StreamingVertexBuffer>(), device, 0, kStreamingSmallRecords);
        m->owned_skin_buffers = SkinnedMeshBuffers::init_on(make_record<SkinnedMeshBuffers>(), device);
    } catch (const std::bad_alloc&) {
        release_buffers(m);
        throw;
    }
    if (!m->skin_buffers) m->skin_buffers = m->owned_skin_buffers;
    attach(m->indirect_args_a, *m->streaming_args_a);
    attach(m->indirect_args_b, *m->streaming_args_b);
}

void release_buffers(RenderModel* m) {
    RenderDevice* device = m->device;
    for (SkinOutputBuffer** b : {&m->skin_output_a, &m->skin_output_b}) {
        if (!*b) continue;
        // A buffer still mapped from this frame is unmapped before it goes.
        SkinOutputBuffer& out = **b;
        if (out.mapped && out.mapping.mapped && out.device && out.device->immediate)
            out.device->immediate->unmap_buffer(&out.mapping, out.buffers[out.index]);
        SkinOutputBuffer::release(&out);
        free_record(*b);
    }
    for (auto [ring, args] : {std::pair{&m->streaming_args_a, &m->indirect_args_a}, std::pair{&m->streaming_args_b, &m->indirect_args_b}}) {
        if (!*ring) continue;
        detach(*args, **ring);
        StreamingVertexBuffer::release(*ring, (*ring)->device);
        free_record(*ring);
    }
    if (SkinnedMeshBuffers*& set = m->owned_skin_buffers) {
        if (m->skin_buffers == set) {
            if (set->state_block == m->skin_block) set->state_block = nullptr;
            m->skin_buffers = nullptr;
        }
        SkinnedMeshBuffers::release(set, set->device ? set->device : device);
        free_record(set);
    }
}

int32_t flush_buffers(RenderModel* m) {
    int32_t bytes = 0;
    for (StreamingVertexBuffer* ring : {m->streaming_args_a, m->streaming_args_b})
        if (ring && ring->device && ring->device->immediate) bytes += StreamingVertexBuffer::flush(ring);
    return bytes;
}

[[maybe_unused]] const bool g_installed = [] {
    g_render_model_buffer_hooks = RenderModelBufferHooks{create_buffers, release_buffers, flush_buffers};
    return true;
}();

}  // namespace
