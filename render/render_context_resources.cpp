// Resource operations of the render context: mips, resource sets, buffer and texture mapping,
// constant uploads, GPU queries and copies.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "render/render_context.h"

namespace {
uint32_t map_type(uint32_t kind) {
    switch (kind) {
        case 0: return gpu::kMapRead;
        case 1: return gpu::kMapWrite;
        case 2: return gpu::kMapReadWrite;
        case 3: return gpu::kMapWriteDiscard;
        case 4: return gpu::kMapWriteNoOverwrite;
        default: return gpu::kMapReadWrite;
    }
}
}  // namespace

void RenderContext::generate_mips(TextureHandle texture, bool skip) {
    // Targets are unbound first because a texture bound for output cannot also be read as the
    // source of its own mips. This happens even when no mips end up being generated.
    unbind_targets();
    const TextureEntry* t = owner->texture(texture);
    if (t && (t->flags & kTextureGenerateMips) && !skip && t->shader_view) context->generate_mips(t->shader_view);
}

void RenderContext::update_resource_set(ResourceSetHandle set, uint32_t count, const uint16_t* handles) {
    ResourceSetRecord* r = owner->resource_set(set);
    if (!r) return;
    // Only the overlap is copied: 3 handles for a set of 5 leave the last two as they were, and 8
    // handles lose the extra three.
    const uint32_t n = std::min(count, r->count);
    std::copy(handles, handles + n, r->handles());
    // The set keeps its handle while its contents change, so a cached slot value could hide the
    // change; kUnknownSlot makes it match nothing. rs_cache_ matters just for kind 4, the graphics
    // contexts.
    if (kind == 4) std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
    std::fill(std::begin(crs_cache_), std::end(crs_cache_), kUnknownSlot);
}

// Maps nest per context: the first call does the mapping and later ones share its pointer, so each
// successful call needs its own unmap_buffer. A null return leaves range->mapped at 0 and adds
// nothing to the count. An offset equal to the buffer's size is accepted and gives an empty range.
void* RenderContext::map_buffer(MapRange* range, uint32_t map_kind, BufferHandle handle, uint32_t offset, uint32_t size) {
    *range = MapRange{nullptr, 0, offset, static_cast<int32_t>(map_kind), 1};
    BufferEntry* b = owner->buffer(handle);
    if (!b || offset > b->size || map_kind > 4) {
        range->mapped = 0;
        return nullptr;
    }
    if (size == 0) size = b->size;
    // The low three bits of context_index pick the record, so indices 1 and 9 would share one map
    // count.
    BufferMapping& m = b->mappings[context_index & 7];
    ++m.map_count;
    if (m.map_count > 1 && m.mapped) {
        range->pointer = static_cast<uint8_t*>(m.mapped) + offset;
        // A size of 0 has become the buffer's size by now; offset 64 in a 256-byte buffer then
        // gives 192 bytes.
        range->size = std::min(size, b->size - offset);
        return range->pointer;
    }
    if (!b->bind_flags) {
        m.mapped = b->cpu_block;
        range->pointer = static_cast<uint8_t*>(b->cpu_block) + offset;
        range->size = std::min(size, b->size - offset);
    } else {
        gpu::MappedSubresource ms{};
        if (host::failed(context->map(b->buffer, 0, map_type(map_kind), 0, &ms)) || !ms.data) {
            --m.map_count;
            range->mapped = 0;
            return nullptr;
        }
        m.mapped = ms.data;
        range->pointer = static_cast<uint8_t*>(ms.data) + offset;
        range->size = ms.row_pitch ? std::min(size, ms.row_pitch > offset ? ms.row_pitch - offset : 0u) : size;
        range->size = std::min(range->size, b->size - offset);
    }
    m.map_kind = static_cast<int32_t>(map_kind);
    return range->pointer;
}

// Returns how many maps are still open; 0 also covers an unknown handle or a buffer that was not
// mapped. The caller's range is cleared in each case, even if outer maps remain.
uint32_t RenderContext::unmap_buffer(MapRange* range, BufferHandle handle) {
    work_recorded = 1;
    BufferEntry* b = owner->buffer(handle);
    *range = MapRange{};
    if (!b) return 0;
    BufferMapping& m = b->mappings[context_index & 7];
    if (m.map_count == 0) return 0;
    --m.map_count;
    if (m.map_count == 0) {
        // Only the last unmap reaches the GPU, since nested maps share one pointer. Buffers
        // without bind_flags live in cpu_block and have nothing to unmap.
        if (b->bind_flags && b->buffer) context->unmap(b->buffer, 0);
        m.mapped = nullptr;
        m.map_kind = -1;
    }
    return m.map_count;
}

// Maps subresource 0 only, the top mip of the first slice. The outputs are zeroed before any
// check, so a false return leaves a null pointer and zero sizes.
bool RenderContext::map_texture(BufferMapping* mapping, uint32_t map_kind, TextureHandle handle, void** out_data,
                                uint32_t* out_width, uint32_t* out_height, uint32_t* out_row_pitch) {
    *out_data = nullptr;
    *out_width = *out_height = *out_row_pitch = 0;
    const TextureEntry* t = owner->texture(handle);
    if (!t || !t->resource) return false;
    uint32_t w = 1, h = 1;
    gpu::GpuResource* r = t->resource;
    if (r->dimension() == gpu::kResourceTexture1d) {
        w = static_cast<gpu::GpuTexture1d*>(r)->desc().width;
    } else if (r->dimension() == gpu::kResourceTexture2d) {
        w = static_cast<gpu::GpuTexture2d*>(r)->desc().width;
        h = static_cast<gpu::GpuTexture2d*>(r)->desc().height;
    } else if (r->dimension() == gpu::kResourceTexture3d) {
        w = static_cast<gpu::GpuTexture3d*>(r)->desc().width;
        h = static_cast<gpu::GpuTexture3d*>(r)->desc().height;
    }
    gpu::MappedSubresource m;
    if (host::failed(context->map(r, 0, map_type(map_kind), 0, &m))) return false;
    *out_data = m.data;
    *out_row_pitch = m.row_pitch;
    *out_width = std::max(1u, w);
    *out_height = std::max(1u, h);
    if (mapping) {
        mapping->mapped = m.data;
        mapping->map_count = 1;
        mapping->map_kind = static_cast<int32_t>(map_kind);
    }
    return true;
}

void RenderContext::update_constant_buffer(ConstantBufferHandle cb, const void* data, uint32_t size) {
    ConstantBufferRecord* r = owner->constant_buffer(cb);
    if (!r) return;
    work_recorded = 1;
    size = std::min(size, r->size);  // never past the record's shadow copy
    std::memcpy(r->shadow(), data, size);
    gpu::MappedSubresource ms{};
    if (r->buffer && host::succeeded(context->map(r->buffer, 0, gpu::kMapWriteDiscard, 0, &ms)) && ms.data) {
        std::memcpy(ms.data, data, size);
        context->unmap(r->buffer, 0);
    }
    std::fill(std::begin(cb_cache_), std::end(cb_cache_), kUnknownSlot);
}

void RenderContext::upload_constant_buffer(ConstantBufferHandle cb) {
    ConstantBufferRecord* r = owner->constant_buffer(cb);
    if (!r || !r->buffer) return;
    gpu::MappedSubresource ms{};
    if (host::succeeded(context->map(r->buffer, 0, gpu::kMapWriteDiscard, 0, &ms)) && ms.data) {
        std::memcpy(ms.data, r->shadow(), r->size);
        context->unmap(r->buffer, 0);
    }
}

QueryEntry* RenderContext::begin_query(uint32_t flags) {
    const bool disjoint = flags == kQueryFlagDisjoint;
    // Checked before the pool is touched, so a refused disjoint query takes no entry. The limit
    // also bounds the index used for open_queries.
    if (disjoint && open_query_count >= std::min(open_query_capacity, kDisjointQueryCapacity))
        return nullptr;
    QueryEntry* e;
    {
        std::lock_guard<std::recursive_mutex> lock(*owner->queries.pool.mutex);
        const int32_t i = owner->queries.pool.allocate();
        if (i < 0) return nullptr;
        e = &owner->queries.at(i);
    }
    const uint32_t type = flags == kQueryFlagTimestamp ? gpu::kQueryTimestamp : disjoint ? gpu::kQueryTimestampDisjoint : gpu::kQueryEvent;
    if (e->query) {
        gpu::QueryDesc d{};
        e->query->get_desc(&d);
        if (d.query != type || d.misc_flags != 0) {
            e->query->release();
            e->query = nullptr;
        }
    }
    if (!e->query) {
        const gpu::QueryDesc d{type, 0};
        owner->device->create_query(&d, &e->query);
    }
    e->owner = this;
    e->flags = flags;
    if (flags == kQueryFlagConstantOne) e->value = 1;
    if (flags == kQueryFlagValue80 || flags == kQueryFlagValue100 || flags == 0x600) e->value = 0;
    if (!e->query) return e;
    // A disjoint query spans a range, so it is begun here and noted in open_queries as still open;
    // timestamp and event queries mark a single point and take only an end.
    if (disjoint) {
        context->begin(e->query);
        open_queries[open_query_count++] = e->query;
    } else {
        context->end(e->query);
    }
    return e;
}

// Polls without waiting. False means no entry or a result not ready, and the entry stays allocated
// so the call can be repeated; true gives the entry back to the pool, after which e must not be
// used again.
bool RenderContext::read_query(QueryEntry* e, uint64_t* out) {
    if (!e) return false;
    uint64_t data[4] = {};
    if (e->query) {
        const uint32_t size = std::min<uint32_t>(e->query->data_size(), sizeof(data));
        // The flag keeps polling from submitting queued commands, so the result arrives only once
        // something else has flushed them.
        if (context->get_data(e->query, data, size, gpu::kAsyncGetDataDoNotFlush) != host::kOk) return false;
    }
    uint64_t value = 0;
    switch (e->flags) {
        case kQueryFlagConstantOne: value = 1; break;
        case kQueryFlagValue80:
        case kQueryFlagValue100: value = e->value; break;
        case kQueryFlagTimestamp: value = data[0]; break;
        case kQueryFlagDisjoint: {
            gpu::QueryDataTimestampDisjoint d;
            std::memcpy(&d, data, sizeof(d));
            // Bit 63 carries the disjoint mark above the frequency: 10,000,000 Hz becomes
            // 0x8000000000989680 when the timestamps are unreliable.
            value = d.frequency | (d.disjoint ? uint64_t{1} << 63 : 0);
            break;
        }
        default: break;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(*owner->queries.pool.mutex);
        owner->queries.pool.release(static_cast<int32_t>(e - &owner->queries.at(0)));
    }
    *out = value;
    return true;
}

void RenderContext::copy_resource(uint16_t dst, uint16_t src) {
    work_recorded = 1;
    const bool dst_buffer = resource_slot_is_buffer(dst), src_buffer = resource_slot_is_buffer(src);
    if (dst_buffer != src_buffer) return;
    if (dst_buffer) {
        const BufferEntry* d = owner->buffer(resource_slot_buffer(dst));
        const BufferEntry* s = owner->buffer(resource_slot_buffer(src));
        if (d && s && d->bind_flags && s->bind_flags && d->buffer && s->buffer) context->copy_resource(d->buffer, s->buffer);
        return;
    }
    // An alias is replaced by its parent, so the copy covers the parent's whole resource and not
    // just the part the alias shows. Only one step up is followed.
    auto root = [&](TextureHandle h) -> const TextureEntry* {
        const TextureEntry* t = owner->texture(h);
        return t && (t->flags & kTextureAlias) && t->parent ? owner->texture(t->parent) : t;
    };
    const TextureEntry* d = root(resource_slot_texture(dst));
    const TextureEntry* s = root(resource_slot_texture(src));
    if (d && s && d->resource && s->resource) context->copy_resource(d->resource, s->resource);
}

void RenderContext::copy_texture_region(TextureHandle dst, uint32_t dst_sub, TextureHandle src, uint32_t src_sub, uint32_t x,
                                        uint32_t y) {
    work_recorded = 1;
    auto resolve = [&](TextureHandle h, uint32_t* sub) -> const TextureEntry* {
        const TextureEntry* t = owner->texture(h);
        if (!t) return nullptr;
        if ((t->flags & kTextureAlias) && t->parent) {
            const TextureEntry* parent = owner->texture(t->parent);
            if (!parent) return nullptr;
            // Turns the alias's subresource number into the parent's. With 2 mips, first_mip 1,
            // first_slice 3 and a parent of 5 mips, number 3 is mip 1 of slice 1, so it becomes
            // mip 2 of slice 4: 2 + 4 * 5 = 22.
            const uint32_t mips = std::max<uint32_t>(1, t->mips);
            *sub = (*sub % mips) + t->first_mip + (*sub / mips + t->first_slice) * std::max<uint32_t>(1, parent->mips);
            return parent;
        }
        return t;
    };
    const TextureEntry* d = resolve(dst, &dst_sub);
    const TextureEntry* s = resolve(src, &src_sub);
    if (d && s && d->resource && s->resource) context->copy_subresource_region(d->resource, dst_sub, x, y, 0, s->resource, src_sub, nullptr);
}

void RenderContext::copy_buffer_region(BufferHandle dst, BufferHandle src, uint32_t src_offset, uint32_t size) {
    work_recorded = 1;
    const BufferEntry* d = owner->buffer(dst);
    const BufferEntry* s = owner->buffer(src);
    if (!d || !s || !d->bind_flags || !s->bind_flags || !d->buffer || !s->buffer) return;
    // The box counts bytes and excludes its right edge: offset 64 and size 32 copy bytes 64 to 95,
    // which land at the start of dst.
    const gpu::Box box{src_offset, 0, 0, src_offset + size, 1, 1};
    context->copy_subresource_region(d->buffer, 0, 0, 0, 0, s->buffer, 0, &box);
}
