// Construction, frame end, pending releases and passes of the render context.
#include "render/render_context.h"

#include <algorithm>
#include <cstring>

// Turns pass records into device calls and remembers the targets and slots last bound, so that
// unchanged targets are not bound again. begin_pass is the centre: it resolves handles to views,
// compares them with the remembered ones, clears, rebinds on a difference and sets the viewport.
// Graphics passes then walk their command pointers, while compute passes on the immediate context
// first detach the targets through that same path. The forget functions reset the remembered state
// and have to run whenever device bindings change without the caches being updated. finish_frame
// closes the frame, into a command list for deferred contexts.
ClearShifts integer_clear_shifts(uint32_t f) {
    if ((f >= 10 && f <= 14) || (f >= 34 && f <= 38) || f == 54 || (f >= 56 && f <= 59)) return {16, 0, 16};
    if (f == 24 || f == 25) return {10, 20, 30};
    if (f == 26) return {11, 22, 0};
    if (f == 28 || (f >= 30 && f <= 32) || (f >= 49 && f <= 52) || (f >= 61 && f <= 64)) return {8, 16, 24};
    if (f == 85) return {5, 11, 0};
    if (f == 86) return {5, 10, 15};
    if (f == 115) return {4, 8, 12};
    // Formats outside the table shift by nothing, so the four clear words are equal.
    return {0, 0, 0};
}

RenderPass back_buffer_pass(const RenderDevice& device) {
    // Zero initialisation matters here: it leaves depth, viewport and UAVs unset, so begin_pass
    // picks the viewport itself.
    RenderPass pass{};
    pass.kind = 1;
    pass.colour_count = 1;
    pass.colour_count_again = 1;
    pass.colours[0] = device.textures.handle_of(device.back_buffer);
    pass.depth_format = 255;
    return pass;
}

// ---- Construction and reset ----

RenderContext::RenderContext() { forget_bindings(); }

RenderContext::RenderContext(RenderDevice* device, gpu::GpuDeviceContext* ctx, uint32_t ord) {
    init_base(ord, device, 0, 4);
    // Set before reset_state, which clears the device state only when there is a context.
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
    // The resource-state table takes its storage with the context's first request.
    finished = work_recorded = presentable_target = 0;
    // The array behind this count is never initialised, so the count must be 0 before the first
    // queue_release_slot or flush.
    pending_release_count = 0;
    pending_release_capacity = kPendingReleaseCapacity;
}

void RenderContext::reset_state() {
    last_key = 0;
    // Only the low 18 bits are dropped; the higher flags survive a reset.
    flags &= ~0x3FFFFu;
    for (auto*& v : render_targets) v = nullptr;
    colour_count = 0;
    depth_resource = nullptr;
    depth_view = nullptr;
    forget_bindings();
    if (context) context->clear_state();
}

// The slot caches have no initialisers of their own, so both constructors must reach this function
// before anything is compared with them. Afterwards the caches hold kUnknownSlot, which makes the
// next bind count as a change instead of being skipped.
void RenderContext::forget_bindings() {
    program_ = nullptr;
    extra_stages_ = 0;
    std::fill(std::begin(shaders_), std::end(shaders_), nullptr);
    std::fill(std::begin(cb_cache_), std::end(cb_cache_), kUnknownSlot);
    std::fill(std::begin(sampler_cache_), std::end(sampler_cache_), kUnknownSlot);
    std::fill(std::begin(cb_ptrs_), std::end(cb_ptrs_), nullptr);
    std::fill(std::begin(sampler_ptrs_), std::end(sampler_ptrs_), nullptr);
    forget_graphics_resource_sets();
    forget_graphics_uavs();
    vertex_format_id_ = 0;
    vertex_slots_ = instance_slots_ = 0;
    instance_count_ = 1;
    index_key_ = 0xFFFFFFFFu;
    std::fill(std::begin(vertex_buffers_), std::end(vertex_buffers_), nullptr);
    std::fill(std::begin(strides_), std::end(strides_), 0u);
    std::fill(std::begin(offsets_), std::end(offsets_), 0u);
    input_layout_known_ = false;
    rasterizer_ = nullptr;
    rasterizer_known_ = false;
    depth_state_ = nullptr;
    depth_word_ = ~uint64_t{0};
    bounds_min_ = -1.0f;
    bounds_max_ = 1.0f;
    // Cleared here and not in forget_compute, because graphics and compute share the one block.
    uav_block_ = UavBlock{};
    forget_compute();
}

void RenderContext::forget_compute() {
    compute_ = nullptr;
    last_compute_field_ = 0;
    compute_shader_ = nullptr;
    std::fill(std::begin(ccb_cache_), std::end(ccb_cache_), kUnknownSlot);
    std::fill(std::begin(crs_cache_), std::end(crs_cache_), kUnknownSlot);
    std::fill(std::begin(csampler_cache_), std::end(csampler_cache_), kUnknownSlot);
    std::fill(std::begin(cuav_cache_), std::end(cuav_cache_), kUnknownSlot);
    std::fill(std::begin(ccb_ptrs_), std::end(ccb_ptrs_), nullptr);
    std::fill(std::begin(csampler_ptrs_), std::end(csampler_ptrs_), nullptr);
    std::fill(std::begin(csrv_), std::end(csrv_), nullptr);
    std::fill(std::begin(cuav_), std::end(cuav_), nullptr);
}

void RenderContext::forget_graphics_resource_sets() {
    std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
    std::fill(std::begin(srv_), std::end(srv_), nullptr);
}

void RenderContext::forget_graphics_uavs() {
    std::fill(std::begin(uav_cache_), std::end(uav_cache_), kUnknownSlot);
    std::fill(std::begin(uav_), std::end(uav_), nullptr);
}

bool RenderContext::copy_uav_block(UavBlock* dst, const UavBlock* src) {
    const uint32_t n = std::min<uint32_t>(src->count, 8);
    // Compared before the copy overwrites dst. Slots past the count are neither compared nor
    // copied. Since dst keeps a count of at most 8, a source with a larger count reports a change
    // each time.
    bool changed = dst->mask != src->mask || dst->count != src->count;
    for (uint32_t i = 0; i < n; ++i) changed = changed || dst->slots[i] != src->slots[i];
    dst->mask = src->mask;
    dst->count = static_cast<uint16_t>(n);
    std::copy(src->slots, src->slots + n, dst->slots);
    return changed;
}

// ---- Pending releases ----

bool RenderContext::queue_release_slot(uint16_t slot) {
    // When the queue is full nothing is stored, so the caller still has to deal with the resource.
    if (pending_release_count >= pending_release_capacity) return false;
    pending_releases[pending_release_count++] = slot;
    return true;
}

void RenderContext::flush_pending_releases(RenderDevice* device) {
    for (uint32_t i = 0; i < pending_release_count; ++i) {
        const uint16_t slot = pending_releases[i];
        if (resource_slot_is_buffer(slot))
            device->destroy_buffer(resource_slot_buffer(slot));
        else
            device->destroy_texture(resource_slot_texture(slot));
    }
    pending_release_count = 0;
}

// ---- Passes ----

void RenderContext::unbind_targets() {
    // An empty pass has no colour targets, depth or UAVs, so begin_pass binds nothing in their
    // place if something was bound, and returns before it touches the viewport.
    RenderPass pass{};
    pass.depth_format = 255;
    begin_pass(pass, nullptr);
}

void RenderContext::begin_pass(const RenderPass& pass, const ClearValues* clear) {
    RenderDevice* d = owner;
    bool changed = pass.colour_count != colour_count;
    // 0xFFFF stands for no sized target seen yet; each target can only lower it.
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
                // finish_frame reads this to tell whether the frame ever drew to a presentable
                // target.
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
            // An alias brings its own view and resource, but its size and read-only flag come from
            // the parent. If the parent cannot be found, the alias's own flags are used and depth
            // does not limit the viewport.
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
    // UAVs are bound together with the targets, so other UAVs rebind the targets too.
    if (pass.has_uavs) {
        UavBlock block{pass.uav_mask, pass.uav_count, {}};
        std::copy(std::begin(pass.uav_slots), std::end(pass.uav_slots), block.slots);
        if (copy_uav_block(&uav_block_, &block)) changed = true;
    } else if (uav_block_.mask || uav_block_.count) {
        changed = true;
    }

    const bool back_buffer_first = n > 0 && d->back_buffer && views[0] == d->back_buffer->target_view && views[0];
    uint8_t colour_mask = clear ? clear->colour_mask : 0;
    const uint32_t* words = clear ? clear->words() : nullptr;
    const uint32_t sets = clear ? (clear->flags >> 4) : 0;
    // Counts the words before the colour sets. Flags 0x13 mean depth, stencil and one set: depth
    // is words[0], stencil words[1], and the colour starts at words[2].
    const uint32_t colour_base = clear ? (clear->flags & 1) + ((clear->flags >> 1) & 1) : 0;
    if (back_buffer_viewport_active && back_buffer_first && clear && !clear->keep_back_buffer) {
        float colour[4];
        if ((colour_mask & 1) && sets > 0)
            std::memcpy(colour, words + colour_base, sizeof(colour));
        else
            std::memcpy(colour, kBackBufferClearColour, sizeof(colour));
        context->clear_render_target_view(views[0], colour);
        // Target 0 has just been cleared, so its bit is removed to keep the loop below from
        // clearing it again.
        colour_mask &= static_cast<uint8_t>(~1u);
    }
    if (clear && sets > 0) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (!(colour_mask & (1u << i))) continue;
            work_recorded = 1;
            // Sets are handed out in the order of the masked targets, not by target index, and the
            // last one repeats. With mask 0b101 and two sets, target 0 takes set 0 and target 2
            // takes set 1; with one set both take set 0.
            const uint32_t* set = words + colour_base + 4 * std::min(k, sets - 1);
            ++k;
            // All ones in the second word is a NaN when read as a float, so it can mark an integer
            // clear whose value is in the first word.
            if (set[1] == 0xFFFFFFFFu) {
                // Integer clears: with an unordered view the value goes into every channel of the
                // view's format; without one only zero can be cleared (through the target view).
                if (uavs[i]) {
                    gpu::UnorderedAccessViewDesc vd{};
                    uavs[i]->get_desc(&vd);
                    const ClearShifts s = integer_clear_shifts(vd.format);
                    const uint32_t v[4] = {set[0], set[0] << s.word1, set[0] << s.word2, set[0] << s.word3};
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
        // The stencil word follows the depth word only if there is one, so the index is bit 0
        // itself: words[1] with depth, words[0] without.
        uint8_t stencil = (clear->flags & 2) ? static_cast<uint8_t>(words[clear->flags & 1]) : 0;
        context->clear_depth_stencil_view(dsv, clear->flags & 3, depth, stencil);
    }
    if (changed) {
        // New targets unbind the shader resources of the stages the last pass used, so that no
        // target is still bound as an input.
        gpu::GpuShaderResourceView* none[32] = {};
        if (last_pass_was_compute) {
            gpu::GpuUnorderedAccessView* no_uavs[8] = {};
            context->cs_set_unordered_access_views(0, 8, no_uavs, nullptr);
            context->cs_set_shader_resources(0, 32, none);
            // The device now holds nulls in these slots. If the caches kept the old values, the
            // next dispatch would take its slots as bound and skip them.
            forget_compute();
        } else {
            for (uint32_t s = gpu::kStagePixel; s <= gpu::kStageGeometry; ++s)
                context->set_shader_resources(static_cast<gpu::ShaderStage>(s), 0, 32, none);
            forget_graphics_resource_sets();
        }
        depth_resource = depth_res;
        depth_view = dsv;
        read_only_depth = read_only;
        target_binding = binding;
        colour_count = n;
        // Copies all eight, so entries past n become null and no stale view is left to compare
        // with.
        for (uint32_t i = 0; i < 8; ++i) render_targets[i] = views[i];
        last_pass_was_compute = 0;
        // Must come before expand_graphics_uavs, which reports only changes: with old cache
        // entries it could leave out registers that this call has to bind.
        forget_graphics_uavs();
        if (pass.has_uavs) {
            // The block's registers come from the bound program; without one they are sent when a
            // program is bound.
            int32_t lo = 0, hi = -1;
            const bool any = expand_graphics_uavs(&lo, &hi);
            // The range is inclusive: lo 2 and hi 4 send three views starting at register 2, read
            // from uav_ + 2.
            context->om_set_render_targets_and_unordered_access_views(
                n, views, dsv, any ? static_cast<uint32_t>(lo) : 0, any ? static_cast<uint32_t>(hi - lo + 1) : 0,
                any ? uav_ + lo : nullptr, kUavInitialCounts);
        } else {
            uav_block_ = UavBlock{};
            context->om_set_render_targets(n, views, dsv);
        }
    }
    // Without a sized target there is nothing to derive a viewport from, so the previous one
    // stays. This point is also reached when the targets did not change, since the viewport may
    // still differ.
    if (min_w == 0xFFFF && min_h == 0xFFFF && !back_buffer_first) return;
    gpu::Viewport vp;
    if (pass.has_viewport) {
        vp = {static_cast<float>(pass.viewport_x), static_cast<float>(pass.viewport_y), static_cast<float>(pass.viewport_width),
              static_cast<float>(pass.viewport_height), pass.min_depth, pass.max_depth};
    } else if (back_buffer_first && back_buffer_viewport_active) {
        vp = back_buffer_viewport;
    } else {
        // Width and height shrink separately: targets of 800x600 and 640x720 give a viewport of
        // 640x600.
        vp = {0.0f, 0.0f, static_cast<float>(min_w), static_cast<float>(min_h), 0.0f, 1.0f};
    }
    context->rs_set_viewports(1, &vp);
}

void RenderContext::run_graphics_pass(const RenderPass& pass, const CommandPointers& commands, const ClearValues* clear) {
    // A pass with neither commands nor a clear leaves the current targets bound; a clear alone
    // still runs begin_pass.
    if (commands.count == 0 && !clear) return;
    begin_pass(pass, clear);
    const auto* at = reinterpret_cast<const uint8_t*>(commands.commands);
    // A stride of 0 means tightly packed pointers. With stride 24, command 2 is read 48 bytes in,
    // so pointers may sit inside larger records; null ones are skipped.
    const uint32_t stride = commands.stride ? commands.stride : sizeof(void*);
    for (uint32_t i = 0; i < commands.count; ++i) {
        const uint8_t* cmd;
        std::memcpy(&cmd, at + static_cast<size_t>(i) * stride, sizeof(cmd));
        if (cmd) apply_state_key(cmd);
    }
}

void RenderContext::begin_pass_forward(const RenderPass& pass, const CommandPointers& commands, const ClearValues* clear) {
    run_graphics_pass(pass, commands, clear);
}

void RenderContext::run_compute_pass(const RenderPass& pass, const CommandPointers& commands) {
    if (commands.count == 0) return;
    if (kind == 4) {
        if (colour_count || depth_view) unbind_targets();
        // Set after unbind_targets, because begin_pass resets it to 0 when it rebinds. The next
        // target change then clears the compute stage's inputs instead of the graphics ones.
        last_pass_was_compute = 1;
        forget_graphics_resource_sets();
    }
    if (kind == 2 || kind == 4) {
        UavBlock block{pass.uav_mask, pass.uav_count, {}};
        std::copy(std::begin(pass.uav_slots), std::end(pass.uav_slots), block.slots);
        // Must follow unbind_targets, which empties this shared block. A later graphics pass
        // without UAVs finds the block non-empty and rebinds its targets for that reason.
        copy_uav_block(&uav_block_, &block);
        // The previous pass's views are dropped in cache and on the device alike, even if the new
        // block is equal, so the dispatches resolve their UAVs afresh.
        std::fill(std::begin(cuav_cache_), std::end(cuav_cache_), kUnknownSlot);
        std::fill(std::begin(cuav_), std::end(cuav_), nullptr);
        context->cs_set_unordered_access_views(0, 8, cuav_, kUavInitialCounts);
    }
    execute_compute_commands(commands);
}

// ---- Frame end ----

void RenderContext::finish_frame() {
    ResourceStateTable::clear(&resource_states);
    finished = 1;
    for (uint32_t i = 0; i < open_query_count; ++i) context->end(open_queries[i]);
    open_query_count = 0;
    if (context && context->get_type() == gpu::kContextDeferred) {
        unbind_targets();
        if (held_command_list) {
            host::RefCounted* list = held_command_list;
            // finish_command_list writes its result over this pointer, so the old list has to be
            // handed to the device first.
            owner->defer_release(&list, 1);
            held_command_list = nullptr;
        }
        context->finish_command_list(0, &held_command_list);
        return;
    }
    // If no pass touched a presentable target this frame, the back buffer is cleared to zero here
    // rather than keeping its old content.
    if (!presentable_target && owner->back_buffer) {
        RenderPass pass = back_buffer_pass(*owner);
        // The colour must directly follow the 4-byte header, as words() reads from there. 0x1C
        // holds one colour set and neither depth nor stencil clear; the mask 0xFF reaches only
        // target 0, since the pass has one.
        struct {
            ClearValues header;
            uint32_t colour[4];
        } clear = {{0x1C, 0, 0xFF, 1}, {0, 0, 0, 0}};
        begin_pass(pass, &clear.header);
    }
    // Reset after the pass above, which can set it again through begin_pass; otherwise the next
    // frame would start out marked as presented to.
    presentable_target = 0;
    unbind_targets();
}
