#include "render/render_context.h"

#include <algorithm>
#include <cstring>

RenderContext::RenderContext(RenderDevice* device, gpu::GpuDeviceContext* ctx, uint32_t ord) {
    init_base(ord, device, 0, 4);
    std::memset(uav_slots, 0, sizeof(uav_slots));
    context = ctx;
    last_key = 0;
    open_query_count = 0;
    open_query_capacity = kDisjointQueryCapacity;
    reset_state();
}

RenderContext::~RenderContext() { resource_states.free_storage(); }

void RenderContext::init_base(uint32_t ord, RenderDevice* device, uint16_t index, uint16_t k) {
    ordinal = ord;
    owner = device;
    context_index = index;
    kind = k;
    ResourceStateTable::init(&resource_states);
    finished = work_recorded = presentable_target = 0;
    pending_release_count = 0;
    pending_release_capacity = kPendingReleaseCapacity;
}

void RenderContext::reset_state() {
    last_key = 0;
    flags &= ~0x3FFFFu;
    for (auto*& v : render_targets) v = nullptr;
    colour_count = 0;
    depth_resource = nullptr;
    depth_view = nullptr;
    std::memset(uav_slots, 0, sizeof(uav_slots));
    if (context) context->clear_state();
}

bool RenderContext::queue_release(uint16_t handle) {
    if (pending_release_count >= pending_release_capacity) return false;
    pending_releases[pending_release_count++] = handle;
    return true;
}

void RenderContext::flush_pending_releases(RenderDevice* device) {
    for (uint32_t i = 0; i < pending_release_count; ++i) {
        uint16_t h = pending_releases[i];
        if (h & kBufferHandleBit)
            device->destroy_buffer(h & ~kBufferHandleBit);
        else
            device->destroy_texture(h);
    }
    pending_release_count = 0;
}

void RenderContext::unbind_targets() {
    RenderPass pass{};
    pass.depth_format = 255;
    begin_pass(pass, nullptr);
}

void RenderContext::begin_pass(const RenderPass& pass, const ClearValues* clear) {
    RenderDevice* d = owner;
    bool changed = pass.colour_count != colour_count;
    uint32_t min_w = 0xFFFF, min_h = 0xFFFF;
    gpu::GpuRenderTargetView* views[8] = {};
    gpu::GpuUnorderedAccessView* uavs[8] = {};
    const uint32_t n = std::min<uint32_t>(pass.colour_count, 8);
    for (uint32_t i = 0; i < std::max(n, colour_count); ++i) {
        if (i < n) {
            const TextureEntry* t = d->texture(pass.colours[i]);
            if (t) {
                views[i] = t->target_view;
                uavs[i] = t->unordered_view;
                if (t->flags & kTexturePresentable) presentable_target = 1;
                min_w = std::min<uint32_t>(min_w, t->width);
                min_h = std::min<uint32_t>(min_h, t->height);
            }
        }
        if (i >= colour_count || views[i] != render_targets[i]) changed = true;
    }
    gpu::GpuDepthStencilView* dsv = nullptr;
    gpu::GpuResource* depth_res = nullptr;
    uint8_t read_only = 0;
    if (pass.depth) {
        const TextureEntry* t = d->texture(pass.depth);
        if (t) {
            const TextureEntry* sized = (t->flags & kTextureAlias) && t->parent ? d->texture(t->parent) : t;
            dsv = t->depth_view;
            depth_res = t->resource;
            read_only = ((sized ? sized->flags : t->flags) & kTextureReadOnlyDepth) ? 1 : 0;
            if (sized) {
                min_w = std::min<uint32_t>(min_w, sized->width);
                min_h = std::min<uint32_t>(min_h, sized->height);
            }
        }
    }
    const uint8_t binding = clear ? clear->target_binding : 0;
    if (dsv != depth_view || binding != target_binding) changed = true;

    const bool back_buffer_first = n > 0 && d->back_buffer && views[0] == d->back_buffer->target_view && views[0];
    uint8_t colour_mask = clear ? clear->colour_mask : 0;
    const uint32_t* words = clear ? clear->words() : nullptr;
    const uint32_t sets = clear ? (clear->flags >> 4) : 0;
    const uint32_t colour_base = clear ? (clear->flags & 1) + ((clear->flags >> 1) & 1) : 0;
    if (back_buffer_viewport_active && back_buffer_first && clear && !clear->keep_back_buffer) {
        float colour[4];
        if ((colour_mask & 1) && sets > 0)
            std::memcpy(colour, words + colour_base, sizeof(colour));
        else
            std::memcpy(colour, kBackBufferClearColour, sizeof(colour));
        context->clear_render_target_view(views[0], colour);
        colour_mask &= static_cast<uint8_t>(~1u);
    }
    if (clear && sets > 0) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (!(colour_mask & (1u << i))) continue;
            work_recorded = 1;
            const uint32_t* set = words + colour_base + 4 * std::min(k, sets - 1);
            ++k;
            if (set[1] == 0xFFFFFFFFu) {
                // Integer clears: with an unordered view the value is written as is; without one
                // only zero can be cleared (through the target view).
                if (uavs[i]) {
                    uint32_t v[4] = {set[0], set[0], set[0], set[0]};
                    context->clear_unordered_access_view_uint(uavs[i], v);
                } else if (set[0] == 0 && views[i]) {
                    const float zero[4] = {0, 0, 0, 0};
                    context->clear_render_target_view(views[i], zero);
                }
            } else if (views[i]) {
                float colour[4];
                std::memcpy(colour, set, sizeof(colour));
                context->clear_render_target_view(views[i], colour);
            }
        }
    }
    if (clear && (clear->flags & 3) && dsv) {
        work_recorded = 1;
        float depth = 0.0f;
        if (clear->flags & 1) std::memcpy(&depth, words, 4);
        uint8_t stencil = (clear->flags & 2) ? static_cast<uint8_t>(words[clear->flags & 1]) : 0;
        context->clear_depth_stencil_view(dsv, clear->flags & 3, depth, stencil);
    }
    if (changed) {
        gpu::GpuShaderResourceView* none[32] = {};
        if (last_pass_was_compute) {
            gpu::GpuUnorderedAccessView* no_uavs[8] = {};
            context->cs_set_unordered_access_views(0, 8, no_uavs, nullptr);
            context->cs_set_shader_resources(0, 32, none);
        } else {
            for (uint32_t s = gpu::kStagePixel; s <= gpu::kStageGeometry; ++s)
                context->set_shader_resources(static_cast<gpu::ShaderStage>(s), 0, 32, none);
        }
        depth_resource = depth_res;
        depth_view = dsv;
        read_only_depth = read_only;
        target_binding = binding;
        colour_count = n;
        for (uint32_t i = 0; i < 8; ++i) render_targets[i] = views[i];
        last_pass_was_compute = 0;
        std::memset(uav_slots, 0, sizeof(uav_slots));
        context->om_set_render_targets(n, views, dsv);
    }
    if (min_w == 0xFFFF && min_h == 0xFFFF && !back_buffer_first) return;
    gpu::Viewport vp;
    if (pass.has_viewport) {
        vp = {static_cast<float>(pass.viewport_x), static_cast<float>(pass.viewport_y), static_cast<float>(pass.viewport_width),
              static_cast<float>(pass.viewport_height), pass.min_depth, pass.max_depth};
    } else if (back_buffer_first && back_buffer_viewport_active) {
        vp = back_buffer_viewport;
    } else {
        vp = {0.0f, 0.0f, static_cast<float>(min_w), static_cast<float>(min_h), 0.0f, 1.0f};
    }
    context->rs_set_viewports(1, &vp);
}

void RenderContext::finish_frame() {
    ResourceStateTable::clear(&resource_states);
    finished = 1;
    for (uint32_t i = 0; i < open_query_count; ++i) context->end(open_queries[i]);
    open_query_count = 0;
    if (context && context->get_type() == gpu::kContextDeferred) {
        unbind_targets();
        if (held_command_list) {
            host::RefCounted* list = held_command_list;
            owner->defer_release(&list, 1);
            held_command_list = nullptr;
        }
        context->finish_command_list(0, &held_command_list);
        return;
    }
    if (!presentable_target && owner->back_buffer) {
        RenderPass pass{};
        pass.kind = 1;
        pass.colour_count = 1;
        pass.colour_count_again = 1;
        pass.colours[0] = owner->textures.handle_of(owner->back_buffer);
        pass.depth_format = 255;
        struct {
            ClearValues header;
            uint32_t colour[4];
        } clear = {{0x1C, 0, 0xFF, 1}, {0, 0, 0, 0}};
        begin_pass(pass, &clear.header);
    }
    presentable_target = 0;
    unbind_targets();
}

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
    uint32_t type = map_kind == 0 ? gpu::kMapRead : map_kind == 1 ? gpu::kMapWrite : map_kind == 3 ? gpu::kMapWriteDiscard
                    : map_kind == 4 ? gpu::kMapWriteNoOverwrite : gpu::kMapReadWrite;
    gpu::MappedSubresource m;
    if (host::failed(context->map(r, 0, type, 0, &m))) return false;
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
