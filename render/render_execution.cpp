/*
 * Replays recorded draw and dispatch commands on a device context, comparing each with what was
 * bound before so that mostly changed state is sent. A pass entry point sets up the targets, then
 * walks an array of pointers to commands, each a packed byte stream read front to back. Ids found
 * there are resolved through the device's tables, and the resulting pointers sit in mirror arrays
 * beside caches of the last ids. A program must be bound before its slots, because it decides
 * which registers a slot reaches. Outside code can change the context too, so its targets and last
 * key are checked before the caches are relied on. The remaining methods map buffers, update
 * constant buffers, run queries and copy resources on the same context.
 */
#include "render/render_execution.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

// Nonzero when a command carries at least one slot value. The compute path also uses it to tell
// whether the mask header is present at all.
constexpr uint64_t kSlotCountBits = kKeySamplerCount.mask() | kKeyConstantBufferCount.mask() | kKeyResourceSetCount.mask();
// Topology lives in bits 10 to 16 of the context's flags, directly above the ten bits that
// bind_vertex_streams rewrites and below the multisample bit, so each writer must mask off its own
// field.
constexpr uint32_t kTopologyShift = 10;
constexpr uint32_t kTopologyMask = 0x7Fu << kTopologyShift;
constexpr uint32_t kMultisampleFlag = 1u << 17;
constexpr uint32_t kFormatR16Uint = 57, kFormatR32Uint = 42;

// Command fields are packed without padding, so a value may sit at an address its type could not
// be read from directly; memcpy makes the read valid at any alignment.
template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Dirty register ranges of up to five stages.
struct Ranges {
    // An empty range has lo above hi, so any() is false until the first widen(), and min/max then
    // work without a special first case.
    int32_t lo[5] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    int32_t hi[5] = {-1, -1, -1, -1, -1};
    // Keeps one span per stage. Widening by register 1 and then by 3 gives 1..3, so register 2 is
    // sent again as well; its mirror entry must therefore hold what should be bound there.
    void widen(uint32_t stage, int32_t first, int32_t last) {
        lo[stage] = std::min(lo[stage], first);
        hi[stage] = std::max(hi[stage], last);
    }
    bool any(uint32_t stage) const { return hi[stage] >= lo[stage]; }
};

}  // namespace

// Picks three shifts by format number, with grouped ranges standing in for a table. For example,
// 36 falls in 34..38 and gives {16, 0, 16}, while 33 lies between two ranges, matches nothing and
// gives {0, 0, 0}.
ClearShifts integer_clear_shifts(uint32_t f) {
    if ((f >= 10 && f <= 14) || (f >= 34 && f <= 38) || f == 54 || (f >= 56 && f <= 59)) return {16, 0, 16};
    if (f == 24 || f == 25) return {10, 20, 30};
    if (f == 26) return {11, 22, 0};
    if (f == 28 || (f >= 30 && f <= 32) || (f >= 49 && f <= 52) || (f >= 61 && f <= 64)) return {8, 16, 24};
    if (f == 85) return {5, 11, 0};
    if (f == 86) return {5, 10, 15};
    if (f == 115) return {4, 8, 12};
    return {0, 0, 0};
}

// forget() runs in the body because it copies the targets out of the context, so the context
// pointer has to be set first.
RenderExecution::RenderExecution(RenderContext* c) : context(c), device_(c->owner), dc_(c->context) { forget(); }

// Drops what is believed about the bound state without touching the device. Each cache gets a
// value meaning "not known", so the next command that names a slot binds it again. It must run
// whenever the context's state was cleared by other means, or later commands would skip bindings
// that are gone.
void RenderExecution::forget() {
    program_ = nullptr;
    extra_stages_ = 0;
    std::fill(std::begin(shaders_), std::end(shaders_), nullptr);
    std::fill(std::begin(cb_cache_), std::end(cb_cache_), kUnknownSlot);
    std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
    std::fill(std::begin(sampler_cache_), std::end(sampler_cache_), kUnknownSlot);
    std::fill(std::begin(uav_cache_), std::end(uav_cache_), kUnknownSlot);
    std::fill(std::begin(cb_ptrs_), std::end(cb_ptrs_), nullptr);
    std::fill(std::begin(sampler_ptrs_), std::end(sampler_ptrs_), nullptr);
    std::fill(std::begin(srv_), std::end(srv_), nullptr);
    std::fill(std::begin(uav_), std::end(uav_), nullptr);
    vertex_format_id_ = 0;
    vertex_slots_ = instance_slots_ = 0;
    instance_count_ = 1;
    // Not 0, because 0 is the key of a draw with no index buffer and 16-bit indices; that draw
    // would then look already bound.
    index_key_ = 0xFFFFFFFFu;
    std::fill(std::begin(vertex_buffers_), std::end(vertex_buffers_), nullptr);
    std::fill(std::begin(strides_), std::end(strides_), 0u);
    std::fill(std::begin(offsets_), std::end(offsets_), 0u);
    // The format id alone cannot say "unknown", since 0 is also a valid id meaning no layout. The
    // flag makes the first stream record send its layout even when its id is 0.
    input_layout_known_ = false;
    rasterizer_ = nullptr;
    rasterizer_known_ = false;
    depth_state_ = nullptr;
    // All ones rather than 0, because a null state with reference 0 packs to 0 and would be taken
    // as already set.
    depth_word_ = ~uint64_t{0};
    bounds_min_ = -1.0f;
    bounds_max_ = 1.0f;
    uav_block_ = UavBlock{};
    forget_compute();
    live_ = false;
    // Taking the snapshot here keeps check_external_changes() from seeing the same target change a
    // second time after a full reset.
    snapshot_targets();
}

// The compute stage has its own caches and mirrors, so it can be dropped alone when a pass switch
// affects only that stage. Clearing the last program field matters as much as the slots: otherwise
// the next command with the same field would skip bind_compute_program() and run with no program.
void RenderExecution::forget_compute() {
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

// Clears the set ids and the register mirror together. Samplers, constant buffers and shaders stay
// cached, because rebinding targets unbinds shader resources only.
void RenderExecution::forget_graphics_resource_sets() {
    std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
    std::fill(std::begin(srv_), std::end(srv_), nullptr);
}

// The context is reset first so that the snapshot inside forget() records the targets as they are
// after the reset.
void RenderExecution::reset_state() {
    context->reset_state();
    forget();
}

// Records the targets the caches are valid for. Call it after each target change made by this
// object, or the next check takes that change for an outside one and drops caches needlessly.
void RenderExecution::snapshot_targets() {
    std::copy(std::begin(context->render_targets), std::end(context->render_targets), seen_targets_);
    seen_depth_ = context->depth_view;
    seen_colour_count_ = context->colour_count;
    seen_binding_ = context->target_binding;
}

// The context may have been reset, or its targets rebound (which unbinds every shader resource),
// by code that does not go through this object.
void RenderExecution::check_external_changes() {
    // apply_state_key() sets live_ and stores its key in the context, so a zero key after a draw
    // is read as a reset from outside. forget() clears live_, which keeps this from firing again
    // until another command has run.
    if (live_ && context->last_key == 0) {
        forget();
        return;
    }
    // A target change costs the graphics resource sets and the whole compute state, but leaves the
    // graphics program, samplers and constant buffers cached.
    if (seen_colour_count_ != context->colour_count || seen_depth_ != context->depth_view ||
        seen_binding_ != context->target_binding ||
        !std::equal(std::begin(seen_targets_), std::end(seen_targets_), std::begin(context->render_targets))) {
        forget_graphics_resource_sets();
        forget_compute();
        snapshot_targets();
    }
}

// ---- Passes ----

void RenderExecution::begin_pass(const RenderPass& pass, const ClearValues* clear) {
    // Settles outside changes first, so that any difference found after the context's own
    // begin_pass() was caused by this pass.
    check_external_changes();
    // Has to be read before the context begins the pass, which may change the flag. It tells which
    // stages the previous pass used, and so which caches are stale.
    const bool was_compute = context->last_pass_was_compute != 0;
    context->begin_pass(pass, clear);
    gpu::GpuRenderTargetView* now[8];
    std::copy(std::begin(context->render_targets), std::end(context->render_targets), now);
    const bool changed = seen_colour_count_ != context->colour_count || seen_depth_ != context->depth_view ||
                         seen_binding_ != context->target_binding || was_compute != (context->last_pass_was_compute != 0) ||
                         !std::equal(std::begin(seen_targets_), std::end(seen_targets_), std::begin(now));
    if (!changed) return;
    // Rebinding targets unbound the shader resources of the stages the last pass used.
    if (was_compute)
        forget_compute();
    else
        forget_graphics_resource_sets();
    snapshot_targets();
    // The pass carries the UAV slot values, while the program says which registers they go to. If
    // no program is bound yet, the block just waits here and bind_program() places it later.
    if (pass.has_uavs) {
        UavBlock block{pass.uav_mask, pass.uav_count, {}};
        std::copy(std::begin(pass.uav_slots), std::end(pass.uav_slots), block.slots);
        copy_uav_block(&uav_block_, &block);
        std::fill(std::begin(uav_cache_), std::end(uav_cache_), kUnknownSlot);
        std::fill(std::begin(uav_), std::end(uav_), nullptr);
        if (program_) bind_graphics_uavs();
    } else {
        // An empty block makes bind_graphics_uavs() return at once, so views from an earlier pass
        // are not attached to these targets.
        uav_block_ = UavBlock{};
    }
}

// A pass with no commands still runs when it has clear values, since begin_pass() is what performs
// the clear. With neither, nothing is touched and the previous targets stay bound.
void RenderExecution::run_graphics_pass(const RenderPass& pass, const CommandPointers& commands, const ClearValues* clear) {
    if (commands.count == 0 && !clear) return;
    begin_pass(pass, clear);
    const auto* at = reinterpret_cast<const uint8_t*>(commands.commands);
    // The array holds pointers to commands, which may be embedded in larger records. Stride 0
    // means tightly packed pointers, 8 bytes apart on a 64-bit build.
    const uint32_t stride = commands.stride ? commands.stride : sizeof(void*);
    for (uint32_t i = 0; i < commands.count; ++i) {
        const uint8_t* cmd = load<const uint8_t*>(at + static_cast<size_t>(i) * stride);
        if (cmd) apply_state_key(cmd);
    }
}

// Copies at most eight slots and returns whether the mask, the count or a used slot differed. The
// comparison has to come before the copy. Entries of dst past the new count keep their old values,
// so readers must stop at count.
bool RenderExecution::copy_uav_block(UavBlock* dst, const UavBlock* src) {
    const uint32_t n = std::min<uint32_t>(src->count, 8);
    bool changed = dst->mask != src->mask || dst->count != src->count;
    for (uint32_t i = 0; i < n; ++i) changed = changed || dst->slots[i] != src->slots[i];
    dst->mask = src->mask;
    dst->count = static_cast<uint16_t>(n);
    std::copy(src->slots, src->slots + n, dst->slots);
    return changed;
}

// ---- One draw ----

void RenderExecution::apply_state_key(const uint8_t* command) {
    check_external_changes();
    const uint64_t key = load<uint64_t>(command);
    const uint64_t last = context->last_key;
    // The difference is taken before last_key is overwritten; each test below masks out one field
    // of it.
    const uint64_t diff = key ^ last;
    context->last_key = key;
    live_ = true;
    const uint8_t* p = command + 8;

    const uint32_t program = kKeyProgram.get(key);
    // Ids in the key are one-based, and 0 leaves the current program in place. This comes before
    // the slots because bind_graphics_slots() reads the program's register maps.
    if ((diff & kKeyProgram.mask()) && program) bind_program(program);

    const uint32_t blend = kKeyBlend.get(key);
    if ((diff & kKeyBlend.mask()) && blend) {
        // Subtracting one turns the id into a table index; an index past the table's capacity
        // leaves the old blend state bound.
        if (blend - 1 < device_->blend_keys.entry_capacity()) {
            const BlendKeyValue& v = device_->blend_keys.value<BlendKeyValue>(static_cast<int32_t>(blend - 1));
            dc_->om_set_blend_state(v.state, v.blend_factor, v.sample_mask);
        }
    }

    const bool per_draw = kKeyStencilRefPerDraw.get(key) != 0;
    // The second condition covers two draws with the same state id where the earlier one supplied
    // its own stencil reference. Its reference is still on the device, so the state must be set
    // again with the table entry's value.
    if ((diff & kKeyDepthStencil.mask()) || (kKeyStencilRefPerDraw.get(last) && !per_draw)) {
        // Id 0 names no state: the device's default state is bound (never entry -1).
        const uint32_t id = kKeyDepthStencil.get(key);
        const DepthStencilKeyValue* e =
            id && id - 1 < device_->depth_stencil_keys.entry_capacity()
                ? &device_->depth_stencil_keys.value<DepthStencilKeyValue>(static_cast<int32_t>(id - 1))
                : nullptr;
        gpu::GpuDepthStencilState* state = e ? e->state : nullptr;
        const uint32_t ref = e ? e->stencil_ref : 0;
        if (per_draw) {
            // The draw function sets the state with the command's reference.
            if (state != depth_state_) depth_word_ = ~uint64_t{0};
            depth_state_ = state;
        } else {
            // Packs state and reference into one word for a single comparison. Clearing two
            // pointer bits and shifting by six leaves the low eight bits free: state 0x1000 with
            // reference 5 becomes 0x40005. draw() builds the same word, so both places must keep
            // the same packing.
            const uint64_t word = ((reinterpret_cast<uintptr_t>(state) & ~uintptr_t{3}) << 6) | ref;
            depth_state_ = state;
            if (word != depth_word_) {
                depth_word_ = word;
                dc_->om_set_depth_stencil_state(state, ref);
            }
        }
        // Without an entry the bounds become 0 to 1, not the -1 to 1 that forget() leaves behind.
        bounds_min_ = e ? e->bounds_min : 0.0f;
        bounds_max_ = e ? e->bounds_max : 1.0f;
    }

    const bool has_rect = kKeyScissor.get(key) != 0;
    ScissorRect rect{0, 0, 0, 0};
    if (has_rect) {
        std::memcpy(&rect, p, 8);
        // The rectangle occupies its eight bytes whenever the key's scissor bit is set, even if
        // all its edges are 0, so the pointer has to move past it in either case.
        p += 8;
    }
    // Two draws can share the same key yet carry different rectangles, because the key says only
    // that there is one. A nonzero rectangle therefore enters the branch below even when no key
    // bit changed.
    const bool nonzero_rect = has_rect && (rect.left | rect.top | rect.right | rect.bottom) != 0;
    const uint32_t raster = kKeyRasterizer.get(key);
    if (((diff & (kKeyRasterizer.mask() | kKeyScissor.mask())) || nonzero_rect || !rasterizer_known_) && raster) {
        if (raster - 1 < device_->rasterizers.entry_capacity()) {
            const RasterizerValue& v = device_->rasterizers.value<RasterizerValue>(static_cast<int32_t>(raster - 1));
            // Each rasterizer entry holds four prebuilt states: bit 1 of the index is
            // multisampling, bit 0 the scissor test. A multisampled target with a rectangle uses
            // variant 3, a plain draw variant 0.
            const uint32_t variant = 2 * ((context->flags & kMultisampleFlag) ? 1 : 0) + (has_rect ? 1 : 0);
            gpu::GpuRasterizerState* state = v.variants[variant];
            // The known flag is tested as well because a null state is a possible table value and
            // equals the pointer forget() leaves.
            if (state != rasterizer_ || !rasterizer_known_) {
                rasterizer_ = state;
                rasterizer_known_ = true;
                dc_->rs_set_state(state);
            }
        }
        if (has_rect) {
            const gpu::Rect r{rect.left, rect.top, rect.right, rect.bottom};
            dc_->rs_set_scissor_rects(1, &r);
        }
    }

    // Every recorded draw carries its stream pointer and mask header.
    const auto* streams = load<const StreamRecord*>(p);
    // The eight bytes are consumed even when the pointer is null; a null record keeps the streams
    // of the previous draw.
    p += 8;
    if (streams) bind_vertex_streams(streams);
    // Returns the address just past the slot values, which is where the draw arguments begin. It
    // must run even for a command with no slots, as the four header bytes are still there.
    p = bind_graphics_slots(p, key);
    draw(static_cast<uint32_t>(key & 0x1F), p);
}

// Functions 0 to 9 are the plain draws and 10 to 19 the same draws with a stencil reference from
// the command, so 15 is an instanced draw (base 5) with a reference. The first word holds the
// count in its low 24 bits and the topology above; the second holds the start and the reference
// likewise. 0x04000006 means topology 4 and a count of 6.
void RenderExecution::draw(uint32_t function, const uint8_t* args) {
    const uint32_t base = function % 10;
    const bool stencil = function >= 10 && function < 20;
    if (base == 4 || base == 9 || function >= 20) return;  // commands without arguments draw nothing
    uint32_t w[4] = {};
    // Only the indexed direct draws, bases 1 and 6, have a fourth word. Reading 16 bytes for the
    // others could run past the end of the command.
    std::memcpy(w, args, base == 1 || base == 6 ? 16 : 12);
    const bool indirect = base == 2 || base == 3 || base == 7 || base == 8;
    const bool indexed_indirect = base == 3 || base == 8;
    const uint32_t count = w[0] & 0xFFFFFF;
    if (indirect && count == 0 && !indexed_indirect) return;
    context->work_recorded = 1;
    const uint32_t topology = w[0] >> 24;
    // The current topology is kept in the context's flags instead of in this object, so forget()
    // does not need to clear it.
    if (((context->flags & kTopologyMask) >> kTopologyShift) != topology) {
        context->flags = (context->flags & ~kTopologyMask) | (topology << kTopologyShift);
        dc_->ia_set_primitive_topology(topology);
    }
    // apply_state_key() only stored the state for these draws. It is set here, once the reference
    // is known, and skipped if the same pair is already bound.
    if (stencil) {
        const uint32_t ref = w[1] >> 24;
        const uint64_t word = ((reinterpret_cast<uintptr_t>(depth_state_) & ~uintptr_t{3}) << 6) | ref;
        if (word != depth_word_) {
            depth_word_ = word;
            dc_->om_set_depth_stencil_state(depth_state_, ref);
        }
    }
    const uint32_t start = w[1] & 0xFFFFFF;
    switch (base) {
        case 0: dc_->draw(count, start); break;
        case 1: dc_->draw_indexed(count, w[2], static_cast<int32_t>(start)); break;
        case 5: dc_->draw_instanced(count, instance_count_, start, w[2]); break;
        case 6: dc_->draw_indexed_instanced(count, instance_count_, w[2], static_cast<int32_t>(start), w[3]); break;
        // Indirect draws: the third word has the argument buffer in its low half and the stride in
        // its high half, while count is the number of draws and start a byte offset.
        default: {
            const BufferEntry* b = device_->buffer(static_cast<BufferHandle>(w[2] & 0xFFFF));
            if (!b || !b->buffer || !b->bind_flags) return;
            uint32_t stride = w[2] >> 16;
            // The defaults are the sizes of the argument records, five 32-bit values when indexed
            // and four when not. Three indexed draws from offset 64 with stride 0 read at 64, 84
            // and 104.
            if (stride == 0) stride = indexed_indirect ? 20 : 16;
            for (uint32_t i = 0; i < count; ++i) {
                if (indexed_indirect)
                    dc_->draw_indexed_instanced_indirect(b->buffer, start + i * stride);
                else
                    dc_->draw_instanced_indirect(b->buffer, start + i * stride);
            }
        }
    }
}

// ---- Programs and streams ----

void RenderExecution::bind_program(uint32_t field) {
    const uint32_t ref = field - 1;
    const ShaderLibrary* lib = shader_library_in_slot(device_, (ref >> 14) & 1);
    const GraphicsProgram* p = lib ? lib->program(ref & 0x3FFF) : nullptr;
    if (!p) {
        // An unknown program binds no shaders, so nothing of a previous one is drawn with.
        program_ = nullptr;
        for (uint32_t s = 0; s < 5; ++s)
            if (shaders_[s]) {
                shaders_[s] = nullptr;
                dc_->set_shader(static_cast<gpu::ShaderStage>(s), nullptr);
            }
        return;
    }
    // Nonzero when any stage past the first two has a shader. Slot binding then covers five stages
    // instead of two.
    const uint8_t extra = (p->shaders[2] | p->shaders[3] | p->shaders[4]) != 0 ? 1 : 0;
    if (program_) {
        const GraphicsProgram* q = program_;
        if (extra != extra_stages_) {
            // While the extra stages were off, slots were sent to two stages only. Their cached
            // ids say nothing about the other three, so all of them are bound again.
            std::fill(std::begin(cb_cache_), std::end(cb_cache_), kUnknownSlot);
            std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
            std::fill(std::begin(sampler_cache_), std::end(sampler_cache_), kUnknownSlot);
        } else {
            // Equal masks mean the cached buffers already sit in the registers the new program
            // reads. If a stage gains a register, an unchanged id would otherwise be skipped and
            // that stage would miss its buffer.
            if (std::memcmp(p->constant_buffer_masks, q->constant_buffer_masks, sizeof(p->constant_buffer_masks)) != 0)
                std::fill(std::begin(cb_cache_), std::end(cb_cache_), kUnknownSlot);
            // A set slot lands on registers the program's base and count words name, so those
            // count as well as the masks.
            if (std::memcmp(p->resource_set_masks, q->resource_set_masks, sizeof(p->resource_set_masks)) != 0 ||
                std::memcmp(p->shader_resource_masks, q->shader_resource_masks, sizeof(p->shader_resource_masks)) != 0 ||
                p->resource_set_bases != q->resource_set_bases || p->resource_set_counts != q->resource_set_counts)
                std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
            if (std::memcmp(p->sampler_masks, q->sampler_masks, sizeof(p->sampler_masks)) != 0)
                std::fill(std::begin(sampler_cache_), std::end(sampler_cache_), kUnknownSlot);
        }
        if (p->uav_mask != q->uav_mask || p->uav_flag != q->uav_flag || p->uav_bases != q->uav_bases ||
            p->uav_counts != q->uav_counts) {
            std::fill(std::begin(uav_cache_), std::end(uav_cache_), kUnknownSlot);
            std::fill(std::begin(uav_), std::end(uav_), nullptr);
        }
    }
    // Stored before the UAVs are bound, because bind_graphics_uavs() takes the register map from
    // program_. The replaced program was needed until here for the comparisons.
    program_ = p;
    extra_stages_ = extra;
    for (uint32_t s = 0; s < 5; ++s) {
        gpu::GpuShader* shader = p->shader(s);
        if (shader != shaders_[s]) {
            shaders_[s] = shader;
            dc_->set_shader(static_cast<gpu::ShaderStage>(s), shader);
        }
    }
    bind_graphics_uavs();
}

// Binds layout, index buffer and vertex buffers, each only if it differs from the last record. The
// layout comes first because its slot counts decide how many vertex buffers are sent.
void RenderExecution::bind_vertex_streams(const StreamRecord* r) {
    if (r->layout_id != vertex_format_id_ || !input_layout_known_) {
        vertex_format_id_ = r->layout_id;
        input_layout_known_ = true;
        // The low 19 bits of the id name the vertex format and the bits above choose one of its
        // layouts: 0x100003 is format 3, layout 2. Id 0 binds no layout.
        const VertexFormat* f = r->layout_id ? vertex_format_of(device_, r->layout_id & 0x7FFFF) : nullptr;
        vertex_slots_ = f ? f->vertex_slots : 0;
        instance_slots_ = f ? f->instance_slots : 0;
        dc_->ia_set_input_layout(f ? vertex_format_layout(f, r->layout_id >> 19) : nullptr);
    }
    // The index width is folded into bit 31, so the same buffer used with another width counts as
    // a change and is bound again.
    const uint32_t index_key = ((r->count_flags & 0x10) ? 0x80000000u : 0u) | r->index_buffer;
    if (index_key != index_key_) {
        index_key_ = index_key;
        const BufferEntry* b = r->index_buffer ? device_->buffer(r->index_buffer) : nullptr;
        dc_->ia_set_index_buffer(b && b->bind_flags ? b->buffer : nullptr,
                                 (index_key & 0x80000000u) ? kFormatR32Uint : kFormatR16Uint, 0);
    }
    const uint32_t n = std::min<uint32_t>(r->stream_count(), 16);
    bool changed = false;
    for (uint32_t i = 0; i < n; ++i) {
        // Handles are resolved on each call and the resulting pointers compared, not the handles.
        // A handle that now leads to another buffer is therefore noticed.
        const uint16_t h = r->handles()[i];
        const BufferEntry* b = h ? device_->buffer(h) : nullptr;
        gpu::GpuBuffer* buffer = b && b->bind_flags ? b->buffer : nullptr;
        const uint32_t stride = r->strides()[i], offset = r->offsets()[i];
        if (buffer != vertex_buffers_[i] || stride != strides_[i] || offset != offsets_[i]) {
            vertex_buffers_[i] = buffer;
            strides_[i] = stride;
            offsets_[i] = offset;
            changed = true;
        }
    }
    // One change sends the whole range from slot 0. The length is the format's slot count, or the
    // record's stream count if the format has none. Slots past the record's streams are sent with
    // what an earlier record left in the arrays.
    if (changed) {
        const uint32_t slots = vertex_slots_ + instance_slots_;
        dc_->ia_set_vertex_buffers(0, std::min<uint32_t>(slots ? slots : n, 16), vertex_buffers_, strides_, offsets_);
    }
    // Rewrites just the low ten flag bits: the low nibble of the counts goes to bit 0 and the rest
    // to bit 5. For example, 0x21 becomes 0x41. Topology and multisampling above them are kept.
    context->flags = (context->flags & ~0x3FFu) | (r->stream_counts & 0xF) | ((r->stream_counts >> 4) << 5);
    // Kept for the instanced draws, whose arguments do not include an instance count.
    instance_count_ = r->instance_count;
}

// ---- Slot filters ----

gpu::GpuShaderResourceView* RenderExecution::default_view() const {
    const TextureEntry* t = device_->texture(device_->parity_textures[0]);
    return t ? t->shader_view : nullptr;
}

// One bit of the handle separates buffers from textures, and the index is what remains: 15 bits
// for a buffer, 14 for a texture. Missing entries and entries without a shader view fall back to
// the default view.
gpu::GpuShaderResourceView* RenderExecution::resource_view(uint16_t h) const {
    if (h == 0) return default_view();
    if (h & kBufferHandleBit) {
        const BufferEntry* b = device_->buffer(h & 0x7FFF);
        return b && b->bind_flags && b->shader_view ? b->shader_view : default_view();
    }
    const TextureEntry* t = device_->texture(h & 0x3FFF);
    return t && t->shader_view ? t->shader_view : default_view();
}

// Decodes handles as resource_view() does, but a missing view gives null, so a shader's writes are
// not redirected to a shared default texture.
gpu::GpuUnorderedAccessView* RenderExecution::unordered_view(uint16_t h) const {
    if (h == 0) return nullptr;
    if (h & kBufferHandleBit) {
        const BufferEntry* b = device_->buffer(h & 0x7FFF);
        return b && b->bind_flags ? b->unordered_view : nullptr;
    }
    const TextureEntry* t = device_->texture(h & 0x3FFF);
    return t ? t->unordered_view : nullptr;
}

// A slot value is either one handle, marked by bit 0x4000, or the id of a resource set. Both come
// back as an array so callers need only one loop. Value 0 and unknown sets give a count of 0 and a
// null array.
uint32_t RenderExecution::slot_handles(uint16_t value, const uint16_t** out) const {
    // The caller gets a pointer to this, so it must outlive the call. It is valid until the next
    // single-handle call on the same thread; use the result before asking for another slot.
    static thread_local uint16_t single;
    if (value & 0x4000) {
        single = static_cast<uint16_t>(value & ~0x4000);
        *out = &single;
        return 1;
    }
    const ResourceSetRecord* set = value ? device_->resource_set(value) : nullptr;
    if (!set) {
        *out = nullptr;
        return 0;
    }
    *out = const_cast<ResourceSetRecord*>(set)->handles();
    return set->count;
}

// After the four mask bytes the values follow as 16-bit numbers: samplers, sets, constant buffers.
// With 1, 2 and 1 of them, sets start at byte 6, constant buffers at 10 and the draw arguments at
// 12. Values are packed, so the mask says which slot each one belongs to.
const uint8_t* RenderExecution::bind_graphics_slots(const uint8_t* header, uint64_t key) {
    const uint16_t cb_mask = load<uint16_t>(header);
    const uint8_t rs_mask = header[2], sampler_mask = header[3];
    const uint32_t ns = kKeySamplerCount.get(key), nr = kKeyResourceSetCount.get(key), nc = kKeyConstantBufferCount.get(key);
    const uint8_t* samplers = header + 4;
    const uint8_t* sets = samplers + 2 * ns;
    const uint8_t* cbs = sets + 2 * nr;
    const uint8_t* end = cbs + 2 * nc;
    const GraphicsProgram* p = program_;
    // The end is computed first and returned even when nothing can be bound, as the caller still
    // has to find the draw arguments.
    if (!p || !(key & kSlotCountBits)) return end;
    const uint32_t stages = extra_stages_ ? 5 : 2;

    // Samplers: slot s is register s; id 0 binds nothing.
    {
        Ranges r;
        uint32_t k = 0;
        // k counts values and s is the slot of the lowest bit left. With mask 1010 in binary, the
        // first value goes to register 1 and the second to 3. The loop also stops at the stored
        // count, so extra mask bits do not read into the next section.
        for (uint32_t m = sampler_mask; m && k < ns; m &= m - 1, ++k) {
            const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
            const uint16_t v = load<uint16_t>(samplers + 2 * k);
            // Unchanged slots are skipped, but the loop step still advances k, which keeps the
            // following values matched to their slots.
            if (sampler_cache_[s] == v) continue;
            sampler_cache_[s] = v;
            sampler_ptrs_[s] = v && v - 1u < device_->samplers.entry_capacity()
                                   ? device_->samplers.value<SamplerValue>(v - 1).state
                                   : nullptr;
            for (uint32_t st = 0; st < stages; ++st)
                if (p->sampler_masks[st] & (1u << s)) r.widen(st, static_cast<int32_t>(s), static_cast<int32_t>(s));
        }
        for (uint32_t st = 0; st < stages; ++st)
            if (r.any(st))
                dc_->set_samplers(static_cast<gpu::ShaderStage>(st), static_cast<uint32_t>(r.lo[st]),
                                  static_cast<uint32_t>(r.hi[st] - r.lo[st] + 1), sampler_ptrs_ + r.lo[st]);
    }
    // Resource sets: each set expands to the registers its slot names in the program.
    {
        Ranges r;
        uint32_t k = 0;
        for (uint32_t m = rs_mask; m && k < nr; m &= m - 1, ++k) {
            const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
            const uint16_t v = load<uint16_t>(sets + 2 * k);
            if (rs_cache_[s] == v) continue;
            rs_cache_[s] = v;
            const uint16_t* handles;
            const uint32_t have = slot_handles(v, &handles);
            // Each slot has four bits in both words. The base counts in steps of two registers and
            // the count is stored less one: a base nibble of 3 and a count nibble of 1 give
            // registers 6 and 7. The set may hold fewer handles, and then its size is the limit.
            const uint32_t base = 2 * ((p->resource_set_bases >> (4 * s)) & 0xF);
            const uint32_t n = std::min(have, ((p->resource_set_counts >> (4 * s)) & 0xF) + 1);
            uint32_t used = 0;
            // Collects the registers read by the stages that use this slot. Handles for other
            // registers are replaced by null, so unused resources are not bound.
            for (uint32_t st = 0; st < 5; ++st)
                if (p->resource_set_masks[st] & (1u << s)) used |= p->shader_resource_masks[st];
            // Registers beyond the 32 the stages share are never written.
            const uint32_t last = std::min(base + (n ? n : 1), 32u);
            // An empty set still covers one register, which is set to null; that way the view from
            // the previous set does not stay bound there.
            for (uint32_t i = base; i < last; ++i)
                srv_[i] = (i - base < n && (used & (1u << i))) ? resource_view(handles[i - base]) : nullptr;
            if (base >= last) continue;
            for (uint32_t st = 0; st < stages; ++st)
                if (p->resource_set_masks[st] & (1u << s))
                    r.widen(st, static_cast<int32_t>(base), static_cast<int32_t>(last - 1));
        }
        for (uint32_t st = 0; st < stages; ++st)
            if (r.any(st))
                dc_->set_shader_resources(static_cast<gpu::ShaderStage>(st), static_cast<uint32_t>(r.lo[st]),
                                          static_cast<uint32_t>(r.hi[st] - r.lo[st] + 1), srv_ + r.lo[st]);
    }
    // Constant buffers: slot s is register s; handle 0 binds null.
    {
        Ranges r;
        uint32_t k = 0;
        // Limits the mask to 14 slots, the number of constant buffer registers a stage has in
        // Direct3D 11.
        for (uint32_t m = cb_mask & 0x3FFFu; m && k < nc; m &= m - 1, ++k) {
            const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
            const uint16_t v = load<uint16_t>(cbs + 2 * k);
            if (cb_cache_[s] == v) continue;
            cb_cache_[s] = v;
            const ConstantBufferRecord* rec = v ? device_->constant_buffer(v) : nullptr;
            cb_ptrs_[s] = rec ? rec->buffer : nullptr;
            for (uint32_t st = 0; st < stages; ++st)
                if (p->constant_buffer_masks[st] & (1u << s)) r.widen(st, static_cast<int32_t>(s), static_cast<int32_t>(s));
        }
        for (uint32_t st = 0; st < stages; ++st)
            if (r.any(st))
                dc_->set_constant_buffers(static_cast<gpu::ShaderStage>(st), static_cast<uint32_t>(r.lo[st]),
                                          static_cast<uint32_t>(r.hi[st] - r.lo[st] + 1), cb_ptrs_ + r.lo[st]);
    }
    return end;
}

namespace {
// Expands a UAV block into registers: slot s covers base..base + n - 1 of the program.
template <typename Resolve>
bool expand_uavs(const UavBlock& block, uint16_t* cache, gpu::GpuUnorderedAccessView** views, uint32_t bases, uint32_t counts,
                 uint32_t reg_mask, Resolve resolve, int32_t* lo, int32_t* hi) {
    *lo = INT_MAX;
    *hi = -1;
    // Works through the block as the slot filters do, but base and count take three bits per slot
    // and there are eight registers. For slot 1, bases 0x10 and counts 0x08 give base 2 and two
    // registers, 2 and 3. The returned range covers only slots that changed, and false means there
    // is nothing to send.
    uint32_t k = 0;
    for (uint32_t m = block.mask; m && k < block.count; m &= m - 1, ++k) {
        const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
        const uint16_t v = block.slots[k];
        if (cache[s] == v) continue;
        cache[s] = v;
        const uint32_t base = (bases >> (3 * s)) & 7;
        const uint32_t max_n = ((counts >> (3 * s)) & 7) + 1;
        uint32_t n = 0;
        for (uint32_t i = 0; i < max_n && base + i < 8; ++i) {
            gpu::GpuUnorderedAccessView* view = nullptr;
            // Counts handles, not views: a handle whose view is null still belongs to the range,
            // so that the null is sent to the device.
            if (resolve(v, i, &view)) ++n;
            views[base + i] = (reg_mask & (1u << (base + i))) ? view : nullptr;
        }
        if (n == 0) continue;
        *lo = std::min(*lo, static_cast<int32_t>(base));
        *hi = std::max(*hi, static_cast<int32_t>(std::min(base + n, 8u) - 1));
    }
    return *hi >= *lo;
}
}  // namespace

// Does nothing until both a program and a non-empty block exist, so begin_pass() and
// bind_program() may call it in either order; the later of the two does the work. UAVs of graphics
// stages are set together with the render targets, which is why the context's current targets are
// passed along.
void RenderExecution::bind_graphics_uavs() {
    if (!program_ || uav_block_.count == 0) return;
    auto resolve = [&](uint16_t v, uint32_t i, gpu::GpuUnorderedAccessView** out) {
        const uint16_t* handles;
        const uint32_t n = slot_handles(v, &handles);
        if (i >= n) return false;
        *out = unordered_view(handles[i]);
        return true;
    };
    int32_t lo, hi;
    if (!expand_uavs(uav_block_, uav_cache_, uav_, program_->uav_bases, program_->uav_counts, program_->uav_mask, resolve, &lo, &hi))
        return;
    // In Direct3D 11 an initial count of all ones keeps the hidden counter of an append or consume
    // buffer, so binding again does not reset it.
    static const uint32_t kInitialCounts[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                               0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    dc_->om_set_render_targets_and_unordered_access_views(context->colour_count, context->render_targets, context->depth_view,
                                                         static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), uav_ + lo,
                                                         kInitialCounts);
}

// The compute counterpart needs no targets. It runs for each command but is cheap when nothing
// changed, as the cached slot values leave an empty range.
void RenderExecution::bind_compute_uavs() {
    if (!compute_ || uav_block_.count == 0) return;
    auto resolve = [&](uint16_t v, uint32_t i, gpu::GpuUnorderedAccessView** out) {
        const uint16_t* handles;
        const uint32_t n = slot_handles(v, &handles);
        if (i >= n) return false;
        *out = unordered_view(handles[i]);
        return true;
    };
    int32_t lo, hi;
    if (!expand_uavs(uav_block_, cuav_cache_, cuav_, compute_->uav_bases, compute_->uav_counts, compute_->uav_mask, resolve, &lo,
                     &hi))
        return;
    static const uint32_t kInitialCounts[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                               0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    dc_->cs_set_unordered_access_views(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), cuav_ + lo, kInitialCounts);
}

// Reads the same byte layout as bind_graphics_slots(). With a single stage, one lo/hi pair
// replaces the per-stage ranges and is reset between the three sections.
const uint8_t* RenderExecution::bind_compute_slots(const uint8_t* header, uint64_t key) {
    const uint16_t cb_mask = load<uint16_t>(header);
    const uint8_t rs_mask = header[2], sampler_mask = header[3];
    const uint32_t ns = kKeySamplerCount.get(key), nr = kKeyResourceSetCount.get(key), nc = kKeyConstantBufferCount.get(key);
    const uint8_t* samplers = header + 4;
    const uint8_t* sets = samplers + 2 * ns;
    const uint8_t* cbs = sets + 2 * nr;
    const uint8_t* end = cbs + 2 * nc;
    const ComputeProgram* p = compute_;
    // For other kinds of context the values are only stepped over, so the caches and mirrors stay
    // untouched.
    if (!p || (context->kind != 2 && context->kind != 4)) return end;
    int32_t lo = INT_MAX, hi = -1;
    uint32_t k = 0;
    for (uint32_t m = sampler_mask; m && k < ns; m &= m - 1, ++k) {
        const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
        const uint16_t v = load<uint16_t>(samplers + 2 * k);
        if (csampler_cache_[s] == v) continue;
        csampler_cache_[s] = v;
        csampler_ptrs_[s] = v && v - 1u < device_->samplers.entry_capacity() ? device_->samplers.value<SamplerValue>(v - 1).state
                                                                              : nullptr;
        if (p->sampler_mask & (1u << s)) lo = std::min(lo, static_cast<int32_t>(s)), hi = std::max(hi, static_cast<int32_t>(s));
    }
    if (hi >= lo) dc_->cs_set_samplers(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), csampler_ptrs_ + lo);
    lo = INT_MAX, hi = -1, k = 0;
    for (uint32_t m = rs_mask; m && k < nr; m &= m - 1, ++k) {
        const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
        const uint16_t v = load<uint16_t>(sets + 2 * k);
        if (crs_cache_[s] == v) continue;
        crs_cache_[s] = v;
        const uint16_t* handles;
        const uint32_t have = slot_handles(v, &handles);
        const uint32_t base = 2 * ((p->resource_set_bases >> (4 * s)) & 0xF);
        const uint32_t n = std::min(have, ((p->resource_set_counts >> (4 * s)) & 0xF) + 1);
        const uint32_t last = std::min(base + (n ? n : 1), 32u);
        for (uint32_t i = base; i < last; ++i)
            csrv_[i] = (i - base < n && (p->shader_resource_mask & (1u << i))) ? resource_view(handles[i - base]) : nullptr;
        if (base < last && (p->resource_set_mask & (1u << s)))
            lo = std::min(lo, static_cast<int32_t>(base)), hi = std::max(hi, static_cast<int32_t>(last - 1));
    }
    if (hi >= lo) dc_->cs_set_shader_resources(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), csrv_ + lo);
    lo = INT_MAX, hi = -1, k = 0;
    for (uint32_t m = cb_mask & 0x3FFFu; m && k < nc; m &= m - 1, ++k) {
        const uint32_t s = static_cast<uint32_t>(std::countr_zero(m));
        const uint16_t v = load<uint16_t>(cbs + 2 * k);
        if (ccb_cache_[s] == v) continue;
        ccb_cache_[s] = v;
        const ConstantBufferRecord* rec = v ? device_->constant_buffer(v) : nullptr;
        ccb_ptrs_[s] = rec ? rec->buffer : nullptr;
        if (p->constant_buffer_mask & (1u << s)) lo = std::min(lo, static_cast<int32_t>(s)), hi = std::max(hi, static_cast<int32_t>(s));
    }
    if (hi >= lo) dc_->cs_set_constant_buffers(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo + 1), ccb_ptrs_ + lo);
    return end;
}

// ---- Compute ----

void RenderExecution::bind_compute_program(uint32_t field) {
    if (context->kind != 2 && context->kind != 4) return;
    const uint32_t ref = field - 1;
    const ShaderLibrary* lib = shader_library_in_slot(device_, (ref >> 14) & 1);
    const ComputeProgram* p = lib ? lib->compute_program(ref & 0x3FFF) : nullptr;
    if (compute_ && p) {
        const ComputeProgram* q = compute_;
        if (p->constant_buffer_mask != q->constant_buffer_mask) std::fill(std::begin(ccb_cache_), std::end(ccb_cache_), kUnknownSlot);
        if (p->resource_set_mask != q->resource_set_mask || p->shader_resource_mask != q->shader_resource_mask ||
            p->resource_set_bases != q->resource_set_bases || p->resource_set_counts != q->resource_set_counts)
            std::fill(std::begin(crs_cache_), std::end(crs_cache_), kUnknownSlot);
        if (p->sampler_mask != q->sampler_mask) std::fill(std::begin(csampler_cache_), std::end(csampler_cache_), kUnknownSlot);
        if (p->uav_mask != q->uav_mask || p->uav_bases != q->uav_bases || p->uav_counts != q->uav_counts) {
            std::fill(std::begin(cuav_cache_), std::end(cuav_cache_), kUnknownSlot);
            std::fill(std::begin(cuav_), std::end(cuav_), nullptr);
        }
    }
    compute_ = p;
    gpu::GpuShader* shader = p ? p->compute_shader() : nullptr;
    if (shader != compute_shader_) {
        compute_shader_ = shader;
        dc_->cs_set_shader(shader);
    }
}

void RenderExecution::run_compute_pass(const RenderPass& pass, const CommandPointers& commands) {
    if (commands.count == 0) return;
    check_external_changes();
    if (context->kind == 4) {
        // A resource still bound as a target cannot be read or written by the compute stage in
        // Direct3D 11, so the targets are released before the first dispatch.
        if (context->colour_count || context->depth_view) context->unbind_targets();
        // Tells the next graphics pass that the compute stage was used last, so begin_pass() drops
        // the compute caches instead of the graphics ones.
        context->last_pass_was_compute = 1;
        forget_graphics_resource_sets();
        // Records the unbinding done here as known; otherwise the next check would treat it as an
        // outside change and discard the compute state this pass builds up.
        snapshot_targets();
    }
    if (context->kind == 2 || context->kind == 4) {
        UavBlock block{pass.uav_mask, pass.uav_count, {}};
        std::copy(std::begin(pass.uav_slots), std::end(pass.uav_slots), block.slots);
        copy_uav_block(&uav_block_, &block);
        std::fill(std::begin(cuav_cache_), std::end(cuav_cache_), kUnknownSlot);
        std::fill(std::begin(cuav_), std::end(cuav_), nullptr);
        static const uint32_t kInitialCounts[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                   0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        // The mirror was just cleared, so this unbinds all eight registers. Views of an earlier
        // pass are gone even where the new program names no UAV.
        dc_->cs_set_unordered_access_views(0, 8, cuav_, kInitialCounts);
    }
    execute_compute_commands(commands);
}

// Compute commands have no rectangle or stream pointer: the key is followed directly by the
// optional slots and then the arguments. The last program is tracked in last_compute_field_, so
// the context's last key, used for draws, is left alone.
void RenderExecution::execute_compute_commands(const CommandPointers& commands) {
    const auto* at = reinterpret_cast<const uint8_t*>(commands.commands);
    const uint32_t stride = commands.stride ? commands.stride : sizeof(void*);
    const bool touches_device = context->kind == 2 || context->kind == 4;
    for (uint32_t i = 0; i < commands.count; ++i) {
        const uint8_t* cmd = load<const uint8_t*>(at + static_cast<size_t>(i) * stride);
        if (!cmd) continue;
        const uint64_t key = load<uint64_t>(cmd);
        const uint8_t* p = cmd + 8;
        const uint32_t field = kKeyProgram.get(key);
        if (field != last_compute_field_) {
            if (touches_device) last_compute_field_ = field;
            if (field) bind_compute_program(field);
        }
        // Unlike a draw, a dispatch without slot values has no mask header either, so its
        // arguments start right after the key.
        if (key & kSlotCountBits) p = bind_compute_slots(p, key);
        if (!touches_device) continue;
        // Follows the program binding, whose register map it needs, and precedes the dispatch that
        // uses the views.
        bind_compute_uavs();
        const uint32_t mode = static_cast<uint32_t>(key & 0x1F);
        if (mode >= 2) continue;  // a dispatch recorded without arguments does nothing
        context->work_recorded = 1;
        // Mode 1 stores a 2-byte buffer handle followed directly by a 4-byte offset, which is why
        // the offset is read at byte 2. Mode 0 stores three 32-bit group counts.
        if (mode == 1) {
            const BufferEntry* b = device_->buffer(load<uint16_t>(p));
            if (b && b->bind_flags && b->buffer) dc_->dispatch_indirect(b->buffer, load<uint32_t>(p + 2));
        } else {
            dc_->dispatch(load<uint32_t>(p), load<uint32_t>(p + 4), load<uint32_t>(p + 8));
        }
    }
}

// ---- Resource operations ----

void RenderExecution::generate_mips(TextureHandle texture, bool skip) {
    context->unbind_targets();
    const TextureEntry* t = device_->texture(texture);
    if (t && (t->flags & kTextureGenerateMips) && !skip && t->shader_view) dc_->generate_mips(t->shader_view);
}

// Overwrites handles in place, up to the set's fixed size; surplus handles are ignored.
void RenderExecution::update_resource_set(ResourceSetHandle set, uint32_t count, const uint16_t* handles) {
    ResourceSetRecord* r = device_->resource_set(set);
    if (!r) return;
    const uint32_t n = std::min(count, r->count);
    std::copy(handles, handles + n, r->handles());
    // The slot caches compare set ids, not contents. A set with new handles keeps its id and would
    // be skipped as already bound, so the cached ids must go.
    if (context->kind == 4) std::fill(std::begin(rs_cache_), std::end(rs_cache_), kUnknownSlot);
    std::fill(std::begin(crs_cache_), std::end(crs_cache_), kUnknownSlot);
}

namespace {
uint32_t map_type(uint32_t kind) {
    switch (kind) {
        case 0: return gpu::kMapRead;
        case 1: return gpu::kMapWrite;
        case 2: return gpu::kMapReadWrite;
        case 3: return gpu::kMapWriteDiscard;
        // Stands for kind 4, since map_buffer() refuses anything larger before it gets here.
        default: return gpu::kMapWriteNoOverwrite;
    }
}
}  // namespace

// Maps are counted per buffer and context, so nested maps share one pointer and only the outermost
// one reaches the device. On failure the result is null and range->mapped is 0. An offset equal to
// the buffer's size is accepted and gives an empty range.
void* RenderExecution::map_buffer(MapRange* range, uint32_t kind, BufferHandle handle, uint32_t offset, uint32_t size) {
    *range = MapRange{nullptr, 0, offset, static_cast<int32_t>(kind), 1};
    BufferEntry* b = device_->buffer(handle);
    if (!b || offset > b->size || kind > 4) {
        range->mapped = 0;
        return nullptr;
    }
    // Size 0 asks for everything from the offset on: the full size is taken here and trimmed
    // below, so offset 64 in a 256-byte buffer gives 192 bytes.
    if (size == 0) size = b->size;
    BufferMapping& m = b->mappings[context->context_index & 7];
    ++m.map_count;
    // A nested map returns the existing pointer; the kind used by the first map stays in force.
    if (m.map_count > 1 && m.mapped) {
        range->pointer = static_cast<uint8_t*>(m.mapped) + offset;
        range->size = std::min(size, b->size - offset);
        return range->pointer;
    }
    // A buffer without bind flags lives in plain memory, so it needs no device call here and none
    // when it is unmapped.
    if (!b->bind_flags) {
        m.mapped = b->cpu_block;
        range->pointer = static_cast<uint8_t*>(b->cpu_block) + offset;
        range->size = std::min(size, b->size - offset);
    } else {
        gpu::MappedSubresource ms{};
        if (host::failed(dc_->map(b->buffer, 0, map_type(kind), 0, &ms)) || !ms.data) {
            // Takes back the count added above. Otherwise the next unmap would try to release a
            // mapping that was never made.
            --m.map_count;
            range->mapped = 0;
            return nullptr;
        }
        m.mapped = ms.data;
        range->pointer = static_cast<uint8_t*>(ms.data) + offset;
        range->size = ms.row_pitch ? std::min(size, ms.row_pitch > offset ? ms.row_pitch - offset : 0u) : size;
        range->size = std::min(range->size, b->size - offset);
    }
    m.map_kind = static_cast<int32_t>(kind);
    return range->pointer;
}

// Returns how many maps are still open; 0 also covers an unknown buffer or one that was not
// mapped. The caller's range is cleared before these checks, so its pointer is gone in each case,
// even if outer maps remain.
uint32_t RenderExecution::unmap_buffer(MapRange* range, BufferHandle handle) {
    context->work_recorded = 1;
    BufferEntry* b = device_->buffer(handle);
    *range = MapRange{};
    if (!b) return 0;
    BufferMapping& m = b->mappings[context->context_index & 7];
    if (m.map_count == 0) return 0;
    --m.map_count;
    if (m.map_count == 0) {
        // Only the last unmap releases the memory on the device. Until then the pointers handed to
        // outer maps must stay valid.
        if (b->bind_flags && b->buffer) dc_->unmap(b->buffer, 0);
        m.mapped = nullptr;
        m.map_kind = -1;
    }
    return m.map_count;
}

void RenderExecution::update_constant_buffer(ConstantBufferHandle cb, const void* data, uint32_t size) {
    ConstantBufferRecord* r = device_->constant_buffer(cb);
    if (!r) return;
    context->work_recorded = 1;
    size = std::min(size, r->size);  // never past the record's shadow copy
    // The shadow copy is written even if the device map below fails, so upload_constant_buffer()
    // can send the data later.
    std::memcpy(r->shadow(), data, size);
    gpu::MappedSubresource ms{};
    if (r->buffer && host::succeeded(dc_->map(r->buffer, 0, gpu::kMapWriteDiscard, 0, &ms)) && ms.data) {
        std::memcpy(ms.data, data, size);
        dc_->unmap(r->buffer, 0);
    }
    std::fill(std::begin(cb_cache_), std::end(cb_cache_), kUnknownSlot);
}

// Sends the whole shadow copy. A discard map gives memory with undefined contents, so all bytes of
// the record have to be written. The buffer object stays the same, and the slot caches need no
// change.
void RenderExecution::upload_constant_buffer(ConstantBufferHandle cb) {
    ConstantBufferRecord* r = device_->constant_buffer(cb);
    if (!r || !r->buffer) return;
    gpu::MappedSubresource ms{};
    if (host::succeeded(dc_->map(r->buffer, 0, gpu::kMapWriteDiscard, 0, &ms)) && ms.data) {
        std::memcpy(ms.data, r->shadow(), r->size);
        dc_->unmap(r->buffer, 0);
    }
}

// Takes an entry from the shared pool and starts a query on it; null means the pool or the list of
// open queries is full. read_query() gives the entry back.
QueryEntry* RenderExecution::begin_query(uint32_t flags) {
    const bool disjoint = flags == kQueryFlagDisjoint;
    // Checked before the pool is touched, so a refusal does not leave an entry allocated.
    if (disjoint && context->open_query_count >= std::min(context->open_query_capacity, RenderContext::kDisjointQueryCapacity))
        return nullptr;
    QueryEntry* e;
    {
        // The pool belongs to the device and is shared by its contexts, so allocation is done
        // under its lock. The work on the entry afterwards is outside it.
        std::lock_guard<std::recursive_mutex> lock(*device_->queries.pool.mutex);
        const int32_t i = device_->queries.pool.allocate();
        if (i < 0) return nullptr;
        e = &device_->queries.at(i);
    }
    const uint32_t type = flags == kQueryFlagTimestamp ? gpu::kQueryTimestamp : disjoint ? gpu::kQueryTimestampDisjoint : gpu::kQueryEvent;
    // A pooled entry keeps its query object from earlier use. It is reused if the type fits, which
    // saves creating one, and released otherwise.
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
        device_->device->create_query(&d, &e->query);
    }
    e->owner = context;
    e->flags = flags;
    if (flags == kQueryFlagConstantOne) e->value = 1;
    if (flags == kQueryFlagValue80 || flags == kQueryFlagValue100 || flags == 0x600) e->value = 0;
    if (!e->query) return e;
    // Only a disjoint query spans an interval: it is begun here and listed as open until it is
    // ended. Timestamp and event queries have no begin in Direct3D 11, and end() alone issues
    // them.
    if (disjoint) {
        dc_->begin(e->query);
        context->open_queries[context->open_query_count++] = e->query;
    } else {
        dc_->end(e->query);
    }
    return e;
}

// Returns false while the result is not ready, and the entry stays allocated so the caller can ask
// again. On true the entry has gone back to the pool and must not be used any more.
bool RenderExecution::read_query(QueryEntry* e, uint64_t* out) {
    if (!e) return false;
    uint64_t data[4] = {};
    if (e->query) {
        const uint32_t size = std::min<uint32_t>(e->query->data_size(), sizeof(data));
        // Asks without flushing, so polling does not push pending commands to the GPU. Any status
        // other than kOk, including "not ready yet", counts as no result.
        if (dc_->get_data(e->query, data, size, gpu::kAsyncGetDataDoNotFlush) != host::kOk) return false;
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
            // Puts the disjoint flag in bit 63 above the frequency. A frequency of 10,000,000 with
            // the flag set reads as 0x8000000000989680, so callers must mask the top bit off.
            value = d.frequency | (d.disjoint ? uint64_t{1} << 63 : 0);
            break;
        }
        default: break;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(*device_->queries.pool.mutex);
        // The pool wants an index, which is the entry's distance from the first one. The query
        // object stays in the entry for begin_query() to reuse.
        device_->queries.pool.release(static_cast<int32_t>(e - &device_->queries.at(0)));
    }
    *out = value;
    return true;
}

void RenderExecution::copy_resource(uint16_t dst, uint16_t src) {
    context->work_recorded = 1;
    const bool dst_buffer = (dst & kBufferHandleBit) != 0, src_buffer = (src & kBufferHandleBit) != 0;
    // Buffers and textures cannot be copied into each other, so a mixed pair is ignored.
    if (dst_buffer != src_buffer) return;
    if (dst_buffer) {
        const BufferEntry* d = device_->buffer(dst & 0x7FFF);
        const BufferEntry* s = device_->buffer(src & 0x7FFF);
        if (d && s && d->bind_flags && s->bind_flags && d->buffer && s->buffer) dc_->copy_resource(d->buffer, s->buffer);
        return;
    }
    // An alias is replaced by its parent, one level up, so the copy is made between the parents'
    // whole resources.
    auto root = [&](TextureHandle h) -> const TextureEntry* {
        const TextureEntry* t = device_->texture(h);
        return t && (t->flags & kTextureAlias) && t->parent ? device_->texture(t->parent) : t;
    };
    const TextureEntry* d = root(dst);
    const TextureEntry* s = root(src);
    if (d && s && d->resource && s->resource) dc_->copy_resource(d->resource, s->resource);
}

void RenderExecution::copy_texture_region(TextureHandle dst, uint32_t dst_sub, TextureHandle src, uint32_t src_sub) {
    context->work_recorded = 1;
    auto resolve = [&](TextureHandle h, uint32_t* sub) -> const TextureEntry* {
        const TextureEntry* t = device_->texture(h);
        if (!t) return nullptr;
        if ((t->flags & kTextureAlias) && t->parent) {
            const TextureEntry* parent = device_->texture(t->parent);
            if (!parent) return nullptr;
            // Converts a subresource index of the alias into one of its parent. With 2 mips, first
            // mip 1 and first slice 3 in a parent of 4 mips, index 3 is mip 1 of slice 1 and
            // becomes (1 + 1) + (1 + 3) * 4 = 18. The minimum of 1 avoids dividing by zero.
            const uint32_t mips = std::max<uint32_t>(1, t->mips);
            *sub = (*sub % mips) + t->first_mip + (*sub / mips + t->first_slice) * std::max<uint32_t>(1, parent->mips);
            return parent;
        }
        return t;
    };
    const TextureEntry* d = resolve(dst, &dst_sub);
    const TextureEntry* s = resolve(src, &src_sub);
    if (d && s && d->resource && s->resource) dc_->copy_subresource_region(d->resource, dst_sub, 0, 0, 0, s->resource, src_sub, nullptr);
}

// Copies a byte range to the start of the destination; there is no destination offset. Both
// handles are masked, so they may be passed with or without the buffer bit.
void RenderExecution::copy_buffer_region(BufferHandle dst, BufferHandle src, uint32_t src_offset, uint32_t size) {
    context->work_recorded = 1;
    const BufferEntry* d = device_->buffer(dst & 0x7FFF);
    const BufferEntry* s = device_->buffer(src & 0x7FFF);
    if (!d || !s || !d->bind_flags || !s->bind_flags || !d->buffer || !s->buffer) return;
    // For buffers the box counts bytes along x and its right edge is exclusive: offset 256 and
    // size 64 cover 256 up to 320. The other two dimensions must be 1 deep, or the box would be
    // empty.
    const gpu::Box box{src_offset, 0, 0, src_offset + size, 1, 1};
    dc_->copy_subresource_region(d->buffer, 0, 0, 0, 0, s->buffer, 0, &box);
}
